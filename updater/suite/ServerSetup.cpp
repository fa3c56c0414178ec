/*
 * Installs, starts and checks the suite's database, web and HTTP services, and runs its nginx
 * proxy. The installers try candidate ports in order: the port is written into the server's
 * configuration, the service is started, and startServing() decides by a real connection whether
 * it serves; a port that fails gives way to the next. nginx is no service here but a detached
 * process, recognised by its pid. Services, processes and the process list are reached through
 * ServiceControl, ProcessRunner and ProcessList. Calls that wait for a service, a program or a
 * port block their thread.
 */
#include "ServerSetup.h"

#include "IniFileEditor.h"
#include "LogUnit.h"
#include "ProcessList.h"
#include "ProcessRunner.h"
#include "ProgramNames.h"
#include "ServiceControl.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QTcpSocket>
#include <QThread>

TEV_LOG_UNIT(lcSuite, "updater.suite")

namespace {
// Overrides for the whole process, empty by default: applicationDir() and nginxProgram() then work
// out the usual place. No lock guards them, so they have to be set before another thread reads
// them.
QString gApplicationDir;
QString gNginxProgram;
}

ServerSetup::ServerSetup(QString serverDir, QObject* parent)
    : ServerSetup(serverDir, Options(), parent)
{
}

ServerSetup::ServerSetup(QString serverDir, const Options& options, QObject* parent)
    : QObject(parent)
    , mServerDir(serverDir)
    , mMysqlPorts(options.mysqlPorts)
    , mHttpPorts(options.httpPorts)
    , mOptions(options)
{
}

bool ServerSetup::isServiceInstalled(QString name)
{
    return ServiceControl::instance()->isInstalled(name);
}

bool ServerSetup::isServiceRunning(QString name)
{
    return ServiceControl::instance()->isRunning(name);
}

QString ServerSetup::serviceFilePath(QString name)
{
    return ServiceControl::instance()->executablePath(name);
}

QString ServerSetup::serviceStatusText(QString name, bool details)
{
    ServiceControl* control = ServiceControl::instance();
    if (!control->isInstalled(name))
        return QStringLiteral("The service '%1' is not installed.").arg(name);
    QString text = QStringLiteral("The service '%1' is %2 and %3.")
                           .arg(name)
                           .arg(QStringLiteral("installed"))
                           .arg(control->isRunning(name) ? QStringLiteral("running") : QStringLiteral("not running"));
    if (details) {
        text += QStringLiteral("\n\npath: %1\ndescription: %2\nstartup: %3")
                        .arg(control->executablePath(name))
                        .arg(control->description(name))
                        .arg(control->startType(name) == ServiceControl::Manual ? QStringLiteral("Manual")
                                                                                : QStringLiteral("Auto"));
    }
    return text;
}

bool ServerSetup::startService(QString name, bool useController)
{
    qCDebug(lcSuiteSteps) << "ServerSetup::startService(" << name << (useController ? "true" : "false") << ")";
    // Both ways go through the service manager; a start it refuses is a failure.
    const bool ok = ServiceControl::instance()->start(name);
    if (!ok)
        qCDebug(lcSuiteSteps) << "Service not start:" << name;
    return ok;
}

bool ServerSetup::stopService(QString name)
{
    qCDebug(lcSuite) << "ServerSetup::stopService(" << name << ")";
    return ServiceControl::instance()->stop(name);
}

bool ServerSetup::restartService(QString name, bool useController)
{
    if (isServiceRunning(name))
        stopService(name);
    return startService(name, useController);
}

bool ServerSetup::uninstallService(QString name)
{
    ServiceControl* control = ServiceControl::instance();
    if (control->isRunning(name))
        control->stop(name);
    return control->uninstall(name);
}

bool ServerSetup::isServerDirWritable() const
{
    const QFileInfo info(mServerDir);
    return info.isDir() && info.isWritable();
}

// The added slash keeps a neighbour out: with the folder /opt/suite, /opt/suite/bin/x is inside
// and /opt/suite2/bin/x is not. cleanPath() first gives both sides the same separators and
// resolves "..". A service without a path gives false.
bool ServerSetup::isServiceInServerDir(QString name) const
{
    const QString path = QDir::cleanPath(serviceFilePath(name));
    const QString dir = QDir::cleanPath(mServerDir);
    return !path.isEmpty() && !dir.isEmpty() && path.startsWith(dir + QLatin1Char('/'));
}

// ---- application folder and the suite's programs ----------------------------

QString ServerSetup::applicationDir()
{
    return gApplicationDir.isEmpty() ? QCoreApplication::applicationDirPath() : gApplicationDir;
}

void ServerSetup::setApplicationDir(const QString& dir)
{
    gApplicationDir = dir;
}

// nginxPrefix() is taken from this path too, so setNginxProgram() changes the program that runs
// but not the folder in which its configuration, logs and pid file are looked for.
QString ServerSetup::nginxPath()
{
    return applicationDir() + QStringLiteral("/server/nginx/") + programFileName(QStringLiteral("nginx.exe"));
}

QString ServerSetup::nginxProgram()
{
    return gNginxProgram.isEmpty() ? nginxPath() : gNginxProgram;
}

void ServerSetup::setNginxProgram(const QString& program)
{
    gNginxProgram = program;
}

QString ServerSetup::opensslProgram() const
{
    const QString own = mServerDir + QStringLiteral("/OpenSSL/") + programFileName(QStringLiteral("openssl.exe"));
    const QFileInfo info(own);
    return info.isFile() && info.isExecutable() ? own : QStringLiteral("openssl");
}

QString ServerSetup::mysqldProgram() const
{
    if (!mOptions.mysqldProgram.isEmpty())
        return mOptions.mysqldProgram;
    return mServerDir + QStringLiteral("/mysql/bin/") + programFileName(QStringLiteral("mysqld1.exe"));
}

QString ServerSetup::httpdProgram() const
{
    if (!mOptions.httpdProgram.isEmpty())
        return mOptions.httpdProgram;
    return mServerDir + QStringLiteral("/apache2/bin/") + programFileName(QStringLiteral("httpd1.exe"));
}

// This path is not run from here: setApacheConfig() writes it into php.ini, in native separators.
// A path from the options is taken as it stands.
QString ServerSetup::msmtpProgram() const
{
    if (!mOptions.msmtpProgram.isEmpty())
        return mOptions.msmtpProgram;
    return QDir::toNativeSeparators(mServerDir + QStringLiteral("/msmtp/") + programFileName(QStringLiteral("msmtp.exe")));
}

// Only a completed TCP connection to the IPv4 loopback address counts. The limit is at least 1 ms
// because waitForConnected() takes -1 as no limit at all.
bool ServerSetup::acceptsConnections(quint16 port, int limitMs)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    const bool connected = socket.waitForConnected(qMax(1, limitMs));
    socket.abort();
    return connected;
}

// Says whether the service itself serves on the port, and stops it again when it does not, so the
// next attempt meets a stopped service. The service must not be running before the call: its own
// listener would make the port look taken.
bool ServerSetup::startServing(const QString& name, quint16 port) const
{
    // Probed before the start, because afterwards an answer from another program could not be told
    // from the service's own.
    const bool taken = acceptsConnections(port, 500);
    bool serving = startService(name, false);
    if (serving && taken) {
        qCWarning(lcSuite) << "Port" << port << "is already used by another program";
        serving = false;
    }
    if (serving)
        serving = waitUntilServing(name, port);
    if (!serving && isServiceRunning(name))
        stopService(name);
    return serving;
}

// Polls until the port answers, the service stops or serviceStartLimitMs has passed. The limit is
// tested after the probe, so a running service gets at least one try even with a limit of 0.
bool ServerSetup::waitUntilServing(const QString& name, quint16 port) const
{
    ServiceControl* control = ServiceControl::instance();
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (!control->isRunning(name))
            return false;
        // A probe gets the time left, kept between 1 and 1000 ms: with a limit of 5000 and 4700 ms
        // gone it may take 300 ms. The state is asked again after an answer, as the service may
        // have ended meanwhile.
        if (acceptsConnections(port, qBound(1, int(mOptions.serviceStartLimitMs - timer.elapsed()), 1000)))
            return control->isRunning(name);
        if (timer.elapsed() >= mOptions.serviceStartLimitMs)
            return false;
        QThread::msleep(100);
    }
}

// ---- TLS proxy -----------------------------------------------------------------

QString ServerSetup::nginxPrefix()
{
    return QFileInfo(nginxPath()).absolutePath() + QLatin1Char('/');
}

// The start and the signals use the same arguments: a signalling nginx reads the configuration to
// find the pid file, so another prefix would reach another master or none. The configuration path
// is relative to the prefix given with -p; -e sets the log used before the configuration is read.
QStringList ServerSetup::nginxArguments(const QStringList& extra)
{
    const QString prefix = nginxPrefix();
    return QStringList{QStringLiteral("-p"), prefix, QStringLiteral("-c"), QStringLiteral("conf/nginx.conf"),
                       QStringLiteral("-e"), prefix + QStringLiteral("logs/error.log")}
           + extra;
}

bool ServerSetup::isNginxInstalled() const
{
    const QFileInfo program(nginxProgram());
    const bool installed = program.isFile() && program.isExecutable();
    qCDebug(lcSuiteSteps, "ServerSetup: nginx SSL proxy is installed: %s", installed ? "YES" : "NO");
    return installed;
}

// With a pid, asks about that process; with 0, about the master named in the pid file. False also
// covers an unreadable process list, a missing pid file and one without a positive number, so it
// does not prove that nginx has stopped.
bool ServerSetup::isNginxRunning(qint64 pid)
{
    QList<ProcessList::Entry> entries;
    if (!ProcessList::instance()->list(&entries)) {
        qCWarning(lcSuite, "ServerSetup::isNginxRunning() - process list failed with error: it cannot be read");
        return false;
    }
    qCDebug(lcSuiteDetail, "%s", qUtf8Printable(QStringLiteral("ServerSetup::isNginxRunning() - tasklist:\n") + ProcessList::dump(entries)));

    if (pid == 0) {
        // Only the suite's own nginx counts: the master named in the pid
        // file under the prefix, so another nginx on this machine is left alone.
        QFile pidFile(nginxPrefix() + QStringLiteral("logs/nginx.pid"));
        if (!pidFile.open(QIODevice::ReadOnly))
            return false;
        pid = pidFile.read(64).trimmed().toLongLong();
        if (pid <= 0)
            return false;
    }
    for (const ProcessList::Entry& e : qAsConst(entries)) {
        // The name is compared as well because a pid file can outlive its master and the system
        // may give the number to another process.
        if (e.pid == pid && e.name == QLatin1String("nginx"))
            return true;
    }
    return false;
}

// Starts a second, short-lived nginx that passes the signal to the running master. The failure
// text only introduces the log line; the caller gets no result and has to ask isNginxRunning()
// when it needs one.
void ServerSetup::signalNginx(const QString& signal, const char* failure) const
{
    const ProcessRunner::Result r =
            ProcessRunner::run(nginxProgram(), nginxArguments({QStringLiteral("-s"), signal}), mOptions.startLimitMs,
                               mOptions.finishLimitMs, nginxPrefix(), ProcessRunner::BlockEvents);
    if (!r.started)
        qCWarning(lcSuite, "%s %i %s", failure, r.exitCode, "the program did not start");
    else if (!r.finished)
        qCWarning(lcSuite, "%s %i %s", failure, r.exitCode, "it did not end in time and was killed");
    else if (r.crashed)
        qCWarning(lcSuite, "%s %i %s", failure, r.exitCode, "it crashed");
    else if (r.exitCode != 0)
        qCWarning(lcSuite, "%s %i", failure, r.exitCode);
    if (!r.err.isEmpty())
        qCWarning(lcSuite, "ServerSetup::stopNginxProxy() - error:\n%s", r.err.constData());
    if (!r.out.isEmpty())
        qCDebug(lcSuiteSteps, "ServerSetup::stopNginxProxy() - console output:\n%s", r.out.constData());
}

// Also the way to apply a changed configuration: a running proxy is told to reload, and a process
// is started only when none is found.
void ServerSetup::startNginxProxy()
{
    qCDebug(lcSuiteSteps, "ServerSetup::startNginxProxy()");
    qCDebug(lcSuiteSteps, "ServerSetup: nginx path: %s", qUtf8Printable(nginxProgram()));
    if (!isNginxInstalled())
        return;

    if (isNginxRunning(0)) {
        // An information line, written at the verbosity of the main steps.
        if (lcSuiteSteps().isDebugEnabled())
            qCInfo(lcSuiteSteps, "ServerSetup::startNginxProxy() - reloading nginx");
        signalNginx(QStringLiteral("reload"), "ServerSetup::startNginxProxy() - reload nginx failed with error:");
        return;
    }

    // The suite's configuration keeps nginx in the foreground ("daemon off;"),
    // so the detached process is the master itself.
    QProcess process;
    process.setProgram(nginxProgram());
    process.setArguments(nginxArguments());
    process.setWorkingDirectory(nginxPrefix());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        qCWarning(lcSuite, "ServerSetup: nginx SSL proxy can't started!");
        return;
    }
    // startDetached() tells only that the process was created; a bad configuration ends it shortly
    // after, which the pause gives time for. qMax() is needed since a negative value cast to ulong
    // would become an enormous sleep.
    QThread::msleep(ulong(qMax(0, mOptions.nginxStartPauseMs)));
    // Asks by the pid just received, as the new master may not have written its pid file yet.
    if (isNginxRunning(pid)) {
        qCDebug(lcSuiteSteps, "ServerSetup: nginx SSL proxy was started (PID: %lli)", pid);
    } else {
        qCWarning(lcSuite, "ServerSetup: nginx SSL proxy was installed, but not running!");
    }
}

// "stop" ends nginx at once, "quit" lets its workers finish their open requests. Either way the
// signal has been handed over, not necessarily carried out, when this returns; restartNginxProxy()
// therefore polls.
void ServerSetup::stopNginxProxy(bool fast)
{
    qCDebug(lcSuiteSteps, "ServerSetup::stopNginxProxy(fast: %s)", fast ? "YES" : "NO");
    if (!isNginxRunning(0))
        return;
    signalNginx(fast ? QStringLiteral("stop") : QStringLiteral("quit"),
                "ServerSetup::stopNginxProxy() - stop nginx failed with error:");
}

void ServerSetup::restartNginxProxy()
{
    qCDebug(lcSuiteSteps, "ServerSetup::restartNginxProxy()");
    stopNginxProxy(false);
    // A reload sent to a master that is still quitting would leave the proxy
    // stopped, so wait until it has gone.
    QElapsedTimer timer;
    timer.start();
    // When the limit passes, the loop is left but the start still follows: startNginxProxy() then
    // finds the old master and sends it a reload.
    while (isNginxRunning(0)) {
        if (timer.elapsed() >= mOptions.finishLimitMs) {
            qCWarning(lcSuite, "ServerSetup::restartNginxProxy() - nginx still runs after the graceful stop");
            break;
        }
        QThread::msleep(50);
    }
    startNginxProxy();
}

// ---- TLS proxy configuration and certificates ------------------------------------

bool ServerSetup::writeNginxInclude(const char* operation, const QString& fileName, const QString& content)
{
    // The content replaces the old include as a whole at commit(), so an nginx that reloads
    // meanwhile reads either the old file or the new one. operation is the caller's name for the
    // log.
    const QByteArray data = content.toLocal8Bit();
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        qCCritical(lcSuite, "ServerSetup::%s() - file '%s' can't open for write!", operation, qUtf8Printable(fileName));
        return false;
    }
    const qint64 written = file.write(data);
    if (written != data.size()) {
        qCWarning(lcSuite, "ServerSetup::%s() - can't write content (saved %lli / %i)", operation, written, int(data.size()));
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qCCritical(lcSuite, "ServerSetup::%s() - file '%s' can't be saved: %s", operation, qUtf8Printable(fileName),
                   qUtf8Printable(file.errorString()));
        return false;
    }
    return true;
}

namespace {
QString includeHeader()
{
    return QStringLiteral("# Automatically created by OZR on %1\n")
            .arg(QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
}

QString listenIncludeName(const QString& serverDir, bool ssl)
{
    return serverDir + QStringLiteral("/nginx/conf/listen") + (ssl ? QStringLiteral("_ssl.conf") : QStringLiteral(".conf"));
}
}

// Replaces the whole include with one directive, for example "listen 443 ssl;" for 443 with ssl. A
// running nginx keeps its old port until startNginxProxy() makes it reload.
bool ServerSetup::setNginxListenPort(quint16 port, bool ssl)
{
    qCDebug(lcSuiteSteps, "ServerSetup::setNginxListenPort(%u, ssl: %s)", unsigned(port), ssl ? "YES" : "NO");
    const QString content = includeHeader() + QStringLiteral("listen %1").arg(port)
                            + (ssl ? QStringLiteral(" ssl;\n") : QStringLiteral(";\n"));
    return writeNginxInclude("setNginxListenPort", listenIncludeName(mServerDir, ssl), content);
}

// The last listen line decides, as each one overwrites port. 0 stands for an unreadable file, no
// such line, or a last one without a usable number.
quint16 ServerSetup::getNginxListenPort(bool ssl)
{
    qCDebug(lcSuiteSteps, "ServerSetup::getNginxListenPort(ssl: %s)", ssl ? "YES" : "NO");
    const QString fileName = listenIncludeName(mServerDir, ssl);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qCCritical(lcSuite, "ServerSetup::getNginxListenPort() - file '%s' can't open for read!", qUtf8Printable(fileName));
        return 0;
    }
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    quint16 port = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromLocal8Bit(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('#')) || !line.contains(QLatin1String("listen")))
            continue;
        const QStringList parts = line.split(blanks, Qt::SkipEmptyParts);
        if (parts.size() < 2)
            continue;
        // "8080;", "443" of "127.0.0.1:443", "[::]:443"...
        const QString value = QString(parts.at(1)).remove(QLatin1Char(';')).section(QLatin1Char(':'), -1);
        bool ok = false;
        const uint number = value.toUInt(&ok);
        // Parsed as a wider number and then bounded, so 70000 gives 0 instead of wrapping to 4464.
        port = ok && number <= 65535 ? quint16(number) : 0;
    }
    return port;
}

// The ports are written as nginx variables, so configuration that refers to them need not change
// when a port does. With 0 as the redirect port the $sslRedirectPort line is left out.
bool ServerSetup::setNginxZhlPort(quint16 port, quint16 sslRedirectPort)
{
    qCDebug(lcSuiteSteps, "ServerSetup::setNginxZhlPort(%u, %u)", unsigned(port), unsigned(sslRedirectPort));
    QString content = includeHeader()
                      + QStringLiteral("\n# ZHL HTTP server\nset $zhlPort %1;\n\n# For use in http.server.location\n"
                                       "set $proxyPassURL \thttp://127.0.0.1:$zhlPort;\n")
                                .arg(port);
    if (sslRedirectPort != 0)
        content += QStringLiteral("set $sslRedirectPort \t%1;\n").arg(sslRedirectPort);
    return writeNginxInclude("setNginxZhlPort", mServerDir + QStringLiteral("/nginx/conf/zhl.conf"), content);
}

// keyFile must be the path given to -keyout in the arguments, or the permissions land on another
// file. Returns the exit code of a run that ended normally and -1 for one that did not start, was
// killed or crashed, so 0 stands for success alone.
int ServerSetup::runOpenssl(const QStringList& arguments, const QString& keyFile) const
{
    // OpenSSL makes a new key file owner-only but keeps the mode of one it
    // overwrites; so restrict an old one before the run and the result after.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (QFileInfo::exists(keyFile))
        QFile::setPermissions(keyFile, ownerOnly);
    const ProcessRunner::Result r = ProcessRunner::run(opensslProgram(), arguments, mOptions.startLimitMs,
                                                       mOptions.opensslLimitMs, QString(), ProcessRunner::BlockEvents);
    if (QFileInfo::exists(keyFile))
        QFile::setPermissions(keyFile, ownerOnly);
    if (!r.ok()) {
        if (!r.started)
            qCDebug(lcSuiteSteps, "OpenSSL did not start: %s", qUtf8Printable(opensslProgram()));
        else if (!r.finished)
            qCDebug(lcSuiteSteps, "OpenSSL did not end within %i ms and was killed", mOptions.opensslLimitMs);
        if (!r.err.isEmpty())
            qCDebug(lcSuiteSteps, "OpenSSL: %s", r.err.constData());
    }
    return r.started && r.finished && !r.crashed ? r.exitCode : -1;
}

// Makes a self-signed certificate, valid for 365 days, with a new key; an earlier pair at the same
// paths is overwritten. -nodes leaves the key without a passphrase, so that nginx can start
// unattended. OpenSSL creates no folders, so nginx/ssl has to exist.
bool ServerSetup::instalSSLCertificate()
{
    qCDebug(lcSuiteSteps, "ServerSetup::instalSSLCertificate()");
    const QString keyFile = mServerDir + QStringLiteral("/nginx/ssl/cert.key");
    const QString certFile = mServerDir + QStringLiteral("/nginx/ssl/cert.pem");
    const QStringList arguments{QStringLiteral("req"),    QStringLiteral("-x509"),
                                QStringLiteral("-nodes"), QStringLiteral("-days"),
                                QStringLiteral("365"),    QStringLiteral("-sha256"),
                                QStringLiteral("-subj"),  QStringLiteral("/C=SK/O=ZORVANDEK"),
                                QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                                QStringLiteral("-keyout"), keyFile,
                                QStringLiteral("-out"),   certFile};
    const int code = runOpenssl(arguments, keyFile);
    if (code == 0)
        return true;
    qCWarning(lcSuite, "ServerSetup::instalSSLCertificate() - certificate can't installed - error code: %i", code);
    return false;
}

// csrPath and keyPath are filled in before the run, so they hold paths even when the result is
// false. A successful call leaves a new key at the same place, and a certificate issued for an
// earlier request does not fit it.
bool ServerSetup::generateCSR(QString subject, QString& csrPath, QString& keyPath)
{
    qCDebug(lcSuiteSteps, "ServerSetup::generateCSR(%s)", qUtf8Printable(subject));
    keyPath = mServerDir + QStringLiteral("/server.key");
    csrPath = mServerDir + QStringLiteral("/server.csr");
    QStringList arguments{QStringLiteral("req"),     QStringLiteral("-new"),  QStringLiteral("-newkey"),
                          QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                          keyPath,                    QStringLiteral("-out"),  csrPath};
    // The subject is one argument, whatever it holds.
    if (!subject.isEmpty())
        arguments << QStringLiteral("-subj") << subject;
    const int code = runOpenssl(arguments, keyPath);
    if (code == 0)
        return true;
    qCWarning(lcSuite, "ServerSetup::generateCSR() - CSR can't created - error code: %i", code);
    return false;
}

// ---- database server -----------------------------------------------------------

quint16 ServerSetup::getMysqlPort()
{
    // Reads the port setMysqlConfig() stores for the server, not the one of the [client] section.
    // 0 stands for an unreadable or missing file, a missing key and a number beyond 65535.
    IniFileEditor ini(IniFileEditor::BareValues);
    if (!ini.load(mServerDir + QStringLiteral("/mysql/my.ini")))
        return 0;
    bool ok = false;
    const quint16 port = ini.value(QStringLiteral("mysqld"), QStringLiteral("port")).trimmed().toUShort(&ok);
    return ok ? port : 0;
}

// baseDir is the database folder that holds my.ini, while setApacheConfig() takes the server
// folder above it. The port goes into both sections so that client programs look where the server
// listens.
bool ServerSetup::setMysqlConfig(quint16 port, QString baseDir, QString dataDir, QString tmpDir)
{
    qCDebug(lcSuiteSteps) << "ServerSetup::setMysqlConfig(" << port << baseDir << dataDir << tmpDir << ")";
    const QString file = QDir::fromNativeSeparators(baseDir) + QStringLiteral("/my.ini");
    IniFileEditor ini(IniFileEditor::BareValues);
    if (!ini.load(file))
        return false;
    const QString portText = QString::number(port);
    const QString client = QStringLiteral("client");
    const QString server = QStringLiteral("mysqld");
    // The chain stops at the first refusal, so save() is reached with all values set and my.ini
    // otherwise stays as it was.
    return ini.setValue(client, QStringLiteral("port"), portText)
           && ini.setValue(server, QStringLiteral("port"), portText)
           && ini.setValue(server, QStringLiteral("basedir"), baseDir)
           && ini.setValue(server, QStringLiteral("datadir"), dataDir)
           && ini.setValue(server, QStringLiteral("tmpdir"), tmpDir)
           && ini.setValue(server, QStringLiteral("innodb_data_home_dir"), dataDir)
           && ini.setValue(server, QStringLiteral("innodb_log_group_home_dir"), dataDir)
           && ini.save(file);
}

// Asked before an installer touches a configuration file, so a server that is already installed
// keeps its settings.
bool ServerSetup::mayInstallServer(const QString& name) const
{
    if (!isServerDirWritable()) {
        qCWarning(lcSuite).noquote() << "Server not found in:" << mServerDir;
        return false;
    }
    if (isServiceInstalled(name)) {
        qCWarning(lcSuite) << "Service is already installed!";
        return false;
    }
    return true;
}

// Returns the port served, or 0 when none worked. my.ini is written before each attempt because
// the server reads its port from it; a port whose configuration fails is skipped.
quint16 ServerSetup::installMysqlService(QString name)
{
    qCDebug(lcSuiteSteps) << "ServerSetup::installMysqlService(" << name << ")";
    if (!mayInstallServer(name))
        return 0;
    const QString databaseDir = mServerDir + QStringLiteral("/mysql");
    const QString dataDir = databaseDir + QStringLiteral("/data");
    const QString tmpDir = mServerDir + QStringLiteral("/tmp");
    // mysqld accepts --defaults-file only as its first argument, so further ones belong behind it.
    const QStringList arguments{QStringLiteral("--defaults-file=")
                                + QDir::toNativeSeparators(databaseDir + QStringLiteral("/my.ini"))};
    for (const quint16 port : qAsConst(mMysqlPorts)) {
        if (!setMysqlConfig(port, QDir::toNativeSeparators(databaseDir), QDir::toNativeSeparators(dataDir),
                            QDir::toNativeSeparators(tmpDir)))
            continue;
        qCDebug(lcSuiteSteps) << "Installing mysql service on port" << port;
        const int result = installAndServe(name, port, mysqldProgram(), arguments, databaseDir);
        // A negative result means the failed service could not be removed, and installing the same
        // name again for the next port would collide with it.
        if (result < 0)
            return 0;
        if (result > 0)
            return port;
    }
    return 0;
}

// Gives 1 when the service serves, 0 when the next port may be tried and -1 when a failed service
// could not be removed, so callers have to test the sign and not treat it as a yes or no.
int ServerSetup::installAndServe(const QString& name, quint16 port, const QString& program,
                                 const QStringList& arguments, const QString& workingDir) const
{
    ServiceControl* control = ServiceControl::instance();
    if (!control->install(name, program, arguments, QDir::toNativeSeparators(workingDir)))
        return 0;  // not installed: the next port
    if (startServing(name, port))
        return 1;
    qCWarning(lcSuite) << "Service is installed, but not running!";
    return uninstallService(name) ? 0 : -1;
}

// ---- web server and script engine ------------------------------------------------

namespace {
// One word for the POSIX shell: in single quotes, each ' written as '\''.
QString shellWord(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
} // namespace

// The first active Listen line decides, even when its port cannot be read and gives 0; later ones
// are not looked at.
quint16 ServerSetup::findApachePort()
{
    qCDebug(lcSuiteSteps) << "ServerSetup::findApachePort()";
    QFile file(mServerDir + QStringLiteral("/apache2/conf/httpd.conf"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QString text = QString::fromUtf8(file.readAll());
    const QLatin1String directive("Listen ");
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        const int at = line.indexOf(directive);
        if (at < 0)
            continue;
        // "Listen [address:]port [protocol]": the port after the address's last ":".
        const QStringList parts = line.mid(at + directive.size()).split(QRegularExpression(QStringLiteral("\\s+")),
                                                                       Qt::SkipEmptyParts);
        bool ok = false;
        quint16 port = parts.isEmpty() ? 0 : parts.first().section(QLatin1Char(':'), -1).toUShort(&ok);
        if (!ok)
            port = 0;
        qCDebug(lcSuiteSteps) << "parts:" << parts << "port:" << port;
        return port;
    }
    return 0;
}

// Pairs are applied in order to the whole text, so a later pair also finds matches in what an
// earlier one put in. The lists must be equally long and not empty. The source is read and closed
// before the target is opened, so both may be the same file.
bool ServerSetup::replaceInFile(QString source, QStringList find, QStringList replace, QString target)
{
    qCDebug(lcSuiteSteps) << "ServerSetup::replaceInFile(" << source << target << ")";
    if (find.isEmpty() || find.size() != replace.size())
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return false;
    in.close();
    QString text = QString::fromUtf8(data);
    for (int i = 0; i < find.size(); ++i)
        text.replace(find.at(i), replace.at(i));
    const QByteArray out = text.toUtf8();
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(out) != out.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// httpd.conf is made afresh from its template, so each port finds the placeholders again and edits
// made in httpd.conf itself are lost; php.ini is edited in place. A failure with php.ini leaves
// the new httpd.conf behind.
bool ServerSetup::setApacheConfig(quint16 port, QString baseDir, QString tmpDir)
{
    qCDebug(lcSuiteSteps) << "ServerSetup::setApacheConfig(" << port << baseDir << tmpDir << ")";
    const QString base = QDir::fromNativeSeparators(baseDir);
    const QString conf = base + QStringLiteral("/apache2/conf/httpd.conf");
    if (!replaceInFile(conf + QStringLiteral(".tpl"),
                       {QStringLiteral("{ozr_server_path}"), QStringLiteral("{apache_port}")},
                       {baseDir, QString::number(port)}, conf))
        return false;

    const auto native = [&base](const QString& relative) { return QDir::toNativeSeparators(base + relative); };
    // PHP hands sendmail_path to the shell, so each word is quoted for it.
    const QString sendmail = shellWord(msmtpProgram()) + QLatin1Char(' ')
                             + shellWord(QStringLiteral("--file=") + native(QStringLiteral("/msmtp/msmtprc.ini")))
                             + QStringLiteral(" -t");
    const QString php = QStringLiteral("PHP");
    const QString phpIni = base + QStringLiteral("/php/php.ini");
    IniFileEditor ini(IniFileEditor::QuotedValues);
    // As in setMysqlConfig(), save() is reached once every value was accepted. On a Unix system
    // with the base /opt/suite, include_path becomes .:/opt/suite/us_pear/PEAR.
    return ini.load(phpIni)
           && ini.setValue(php, QStringLiteral("include_path"),
                           QLatin1Char('.') + QDir::listSeparator() + native(QStringLiteral("/us_pear/PEAR")))
           && ini.setValue(php, QStringLiteral("user_dir"), native(QStringLiteral("/www")))
           && ini.setValue(php, QStringLiteral("extension_dir"), native(QStringLiteral("/php/extensions")))
           && ini.setValue(php, QStringLiteral("upload_tmp_dir"), tmpDir)
           && ini.setValue(QStringLiteral("mail function"), QStringLiteral("sendmail_path"), sendmail)
           && ini.setValue(QStringLiteral("Session"), QStringLiteral("session.save_path"), tmpDir)
           && ini.setValue(QStringLiteral("soap"), QStringLiteral("soap.wsdl_cache_dir"), tmpDir)
           && ini.setValue(QStringLiteral("eaccelerator"), QStringLiteral("eaccelerator.cache_dir"),
                           QDir::toNativeSeparators(QDir::fromNativeSeparators(tmpDir) + QStringLiteral("/eaccelerator")))
           && ini.save(phpIni);
}

// Same course as installMysqlService(), but a configuration that cannot be written ends the whole
// attempt instead of moving on to the next port.
quint16 ServerSetup::installApacheService(QString name)
{
    qCDebug(lcSuiteSteps) << "ServerSetup::installApacheService(" << name << ")";
    if (!mayInstallServer(name))
        return 0;
    const QString baseDir = QDir::toNativeSeparators(mServerDir);
    const QString tmpDir = QDir::toNativeSeparators(mServerDir + QStringLiteral("/tmp"));
    const QStringList arguments{QStringLiteral("-f"),
                                QDir::toNativeSeparators(mServerDir + QStringLiteral("/apache2/conf/httpd.conf")),
                                QStringLiteral("-DFOREGROUND")};
    for (const quint16 port : qAsConst(mHttpPorts)) {
        if (!setApacheConfig(port, baseDir, tmpDir))
            return 0;
        qCDebug(lcSuiteSteps) << "Installing apache service on port" << port;
        qCDebug(lcSuiteSteps) << "httpd:" << httpdProgram();
        const int result = installAndServe(name, port, httpdProgram(), arguments,
                                           mServerDir + QStringLiteral("/apache2"));
        if (result < 0)
            return 0;
        if (result > 0)
            return port;
    }
    return 0;
}

// ---- the suite's HTTP service ----------------------------------------------------

QString ServerSetup::zhlSettingsPath()
{
    return applicationDir() + QStringLiteral("/zhl.ini");
}

quint16 ServerSetup::getZhlProxyPort()
{
    // A missing key converts with ok false, so a missing file, text that is no number and a number
    // above 65535 all give 0, which installZHLService() takes as no stored port.
    const QSettings settings(zhlSettingsPath(), QSettings::IniFormat);
    bool ok = false;
    const uint port = settings.value(QStringLiteral("ZHL/proxyPort")).toUInt(&ok);
    return ok && port <= 0xFFFF ? quint16(port) : quint16(0);
}

bool ServerSetup::storeZhlPort(quint16 port)
{
    QSettings settings(zhlSettingsPath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("ZHL/proxyPort"), port);
    // sync() writes now instead of when settings is destroyed, so a failure shows in status() and
    // a service started next finds the new port.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        qCWarning(lcSuite).noquote() << "Cannot write" << zhlSettingsPath();
        return false;
    }
    return true;
}

// Unlike the other two installers it registers the service once and changes only the stored port
// between attempts. Returns the port served, or 0.
quint16 ServerSetup::installZHLService(QString name)
{
    qCDebug(lcSuiteSteps).noquote() << "ServerSetup::installZHLService(" << name << ")";
    if (isServiceInstalled(name)) {
        qCWarning(lcSuite) << "Service is already installed!";
        return 0;
    }

    const QString program = applicationDir() + QLatin1Char('/') + programFileName(QStringLiteral("ZHL.exe"));
    qCDebug(lcSuiteSteps).noquote() << "ZHL exe:" << program;
    const QFileInfo info(program);
    if (!info.isFile()) {
        qCCritical(lcSuite).noquote() << QStringLiteral("'%1'' is not valid file!").arg(program);
        return 0;
    }
    if (!info.isExecutable()) {
        qCCritical(lcSuite).noquote() << QStringLiteral("'%1'' is not executable file!").arg(program);
        return 0;
    }

    qCDebug(lcSuiteSteps) << "Installing ZHL service..";
    // The service layer registers the program itself; no account or
    // password is handed over on a command line.
    if (!ServiceControl::instance()->install(name, program, QStringList(), applicationDir()))
        return 0;

    // The stored port first, then the candidates; the service reads its port
    // from zhl.ini, so the file is saved before every start. The service
    // stays installed between attempts (a failed start leaves it stopped).
    QList<quint16> ports = mHttpPorts;
    // A stored port that is also a candidate is tried twice: 8081 stored, with the candidates 8080
    // and 8081, gives 8081, 8080, 8081.
    if (const quint16 stored = getZhlProxyPort())
        ports.prepend(stored);
    for (const quint16 port : qAsConst(ports)) {
        qCDebug(lcSuiteSteps) << "Running ZHL service on port" << port;
        // The order matters: a port that could not be stored is not tried, since the service would
        // start with the old one.
        if (storeZhlPort(port) && startServing(name, port)) {
            // Their own failures are logged there; the service runs either way.
            instalSSLCertificate();
            // Written after the start has succeeded, so zhl.conf names a port that answered; a
            // running nginx takes it over at its next reload.
            setNginxZhlPort(port, 0);
            return port;
        }
        qCWarning(lcSuite) << "Service is installed, but not running!";
    }
    return 0;
}
