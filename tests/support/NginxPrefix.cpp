/*
 * Runs an nginx master in a folder of its own and ends it again. writeConfig has to come before
 * start, because nginx is started on the configuration it writes. start notes the master's pid in
 * mPids, and stopAll, which the destructor calls too, ends the noted masters and the one in the
 * pid file. The process checks read /proc, so they need Linux.
 */
#include "NginxPrefix.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {
// The state letter and parent of a process from /proc/<pid>/stat; false
// when it is gone.
bool processState(qint64 pid, char* state, qint64* parent)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The name in the second field stands in parentheses and may itself hold spaces or ")", so
    // fields are counted from the last ")". In "12 (a) b) S 1" the rest splits into "S" and "1".
    const int close = text.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() < 2 || fields.at(0).isEmpty())
        return false;
    *state = fields.at(0).at(0);
    *parent = fields.at(1).toLongLong();
    return true;
}

bool isNginx(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "nginx";
}

QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool numeric = false;
        const qint64 child = name.toLongLong(&numeric);
        char state = 0;
        qint64 parent = 0;
        if (numeric && processState(child, &state, &parent) && parent == pid)
            children << child;
    }
    return children;
}
} // namespace

// cleanPath drops a trailing slash, so "/tmp/a" and "/tmp/a/" both give "/tmp/a/".
NginxPrefix::NginxPrefix(const QString& prefix)
    : mPath(QDir::cleanPath(prefix) + QLatin1Char('/'))
{
}

NginxPrefix::~NginxPrefix()
{
    stopAll();
}

QByteArray NginxPrefix::quoted(const QString& text)
{
    // Backslashes are doubled first; the other way round, the one added before a quote would be
    // doubled too.
    QByteArray out = text.toLocal8Bit();
    out.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + out + '"';
}

bool NginxPrefix::writeConfig(const QByteArray& http) const
{
    QDir dir(mPath);
    for (const char* sub : {"conf", "logs", "temp"}) {
        if (!dir.mkpath(QLatin1String(sub)))
            return false;
    }
    // nginx resolves these relative paths against the -p prefix, which keeps the files inside the
    // folder.
    QByteArray conf = "daemon off;\n"
                      "worker_processes 1;\n"
                      "pid logs/nginx.pid;\n"
                      "error_log logs/error.log notice;\n";
    if (::geteuid() == 0)
        conf += "user root;\n";  // workers reach the private temporary folder
    conf += "events { worker_connections 64; }\n"
            "http {\n"
            "    access_log logs/access.log;\n"
            "    client_body_temp_path temp/client_body;\n"
            "    proxy_temp_path temp/proxy;\n"
            "    fastcgi_temp_path temp/fastcgi;\n"
            "    uwsgi_temp_path temp/uwsgi;\n"
            "    scgi_temp_path temp/scgi;\n"
            + http + "}\n";
    QFile file(mPath + QStringLiteral("conf/nginx.conf"));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(conf) == conf.size();
}

QStringList NginxPrefix::arguments() const
{
    return {QStringLiteral("-p"), mPath, QStringLiteral("-c"), QStringLiteral("conf/nginx.conf"), QStringLiteral("-e"),
            mPath + QStringLiteral("logs/error.log")};
}

qint64 NginxPrefix::start()
{
    QProcess process;
    process.setProgram(program());
    process.setArguments(arguments());
    process.setWorkingDirectory(mPath);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        return 0;
    track(pid);
    return pid;
}

qint64 NginxPrefix::pidFromFile() const
{
    QFile file(mPath + QStringLiteral("logs/nginx.pid"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.read(64).trimmed().toLongLong();
}

QByteArray NginxPrefix::errorLog() const
{
    QFile file(mPath + QStringLiteral("logs/error.log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void NginxPrefix::track(qint64 pid)
{
    if (pid > 0 && !mPids.contains(pid))
        mPids << pid;
}

void NginxPrefix::stopAll()
{
    // Catches a master that was not started through start(); track ignores 0 and pids already
    // listed.
    track(pidFromFile());
    for (qint64 master : qAsConst(mPids)) {
        if (!isAlive(master))
            continue;
        // A pid may have passed to another program since it was noted, so only a process named
        // nginx is signalled.
        if (!isNginx(master))
            continue;
        // Workers are listed while the master lives: once it is gone they get another parent and
        // childrenOf would miss them.
        const QList<qint64> workers = childrenOf(master);
        ::kill(pid_t(master), SIGTERM);
        QTest::qWaitFor([master] { return !isAlive(master); }, 5000);
        // Whatever is left after at most five seconds is killed, with the name checked again just
        // before.
        for (qint64 pid : workers + QList<qint64>{master}) {
            if (isAlive(pid) && isNginx(pid))
                ::kill(pid_t(pid), SIGKILL);
        }
    }
    mPids.clear();
}

bool NginxPrefix::isAlive(qint64 pid)
{
    // A zombie keeps its /proc entry until its parent reaps it, so the state letter counts as
    // well.
    char state = 0;
    qint64 parent = 0;
    return pid > 0 && processState(pid, &state, &parent) && state != 'Z' && state != 'X';
}
