/*
 * Runs 7za on a file pattern in a worker thread, and clears away archive folders whose process is
 * gone. run() calls pack(), which checks that something matches, finds the archiver, starts it and
 * polls it until it ends, is interrupted or exceeds the time limit; the resulting status goes out
 * with the archive path in one signal. The folder clean-up is static and separate: it relies on
 * the process id that workFolderTemplate() puts into each folder name.
 */
#include "TarbalThread.h"
#include "ChildProcess.h"
#include "LogUnit.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <limits>
#include <unistd.h>

TEV_LOG_UNIT(lcTarball, "tev.tarball")

int TarbalThread::sTimeLimitMs = 10 * 60 * 1000;

TarbalThread::TarbalThread(QString files, QString archivePath, QObject* parent)
    : QThread(parent)
    , mFiles(std::move(files))
    , mArchivePath(std::move(archivePath))
{
    qCDebug(lcTarball) << "TarbalThread::TarbalThread(" << mFiles << mArchivePath << ")";
}

TarbalThread::~TarbalThread()
{
    // Once 7za runs, pack() notices the request within about 100 ms and kills it; the wait keeps
    // the members alive until run() has returned.
    requestInterruption();
    wait();
}

QString TarbalThread::archiverProgram()
{
    const QFileInfo local(QDir::current().absoluteFilePath(QStringLiteral("7za")));
    if (local.isFile() && local.isExecutable())
        return local.absoluteFilePath();
    return QStandardPaths::findExecutable(QStringLiteral("7za"));
}

QString TarbalThread::workFolderTemplate()
{
    return QDir::temp().filePath(QStringLiteral("tev-logs-%1-XXXXXX").arg(QCoreApplication::applicationPid()));
}

int TarbalThread::removeStaleWorkFolders()
{
    // Must stay in step with workFolderTemplate(): the digits are the process id, the six
    // characters what replaces XXXXXX.
    static const QRegularExpression name(QStringLiteral("^tev-logs-(\\d+)-[A-Za-z0-9]{6}$"));
    const QDir temp = QDir::temp();
    int removed = 0;
    const QFileInfoList entries =
            temp.entryInfoList({QStringLiteral("tev-logs-*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        const QRegularExpressionMatch m = name.match(entry.fileName());
        if (!m.hasMatch() || entry.isSymLink() || entry.ownerId() != ::getuid())
            continue;
        // kill() takes 0 as the caller's own process group, and an id beyond pid_t would be cut to
        // a different number by the cast, so both are skipped.
        bool ok = false;
        const qint64 pid = m.captured(1).toLongLong(&ok);
        if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
            continue;
        // Another terminal of this user still working in it.
        if (pid == QCoreApplication::applicationPid() || ::kill(pid_t(pid), 0) == 0 || errno == EPERM)
            continue;
        if (QDir(entry.absoluteFilePath()).removeRecursively()) {
            qCWarning(lcTarball) << "TarbalThread: removed the folder of a terminal that was stopped:" << entry.absoluteFilePath();
            ++removed;
        } else {
            qCWarning(lcTarball) << "TarbalThread: could not remove" << entry.absoluteFilePath();
        }
    }
    return removed;
}

void TarbalThread::run()
{
    qCDebug(lcTarball) << "TarbalThread::run()";
    const int status = pack();
    // This three-argument signal is emitted on the worker while run() is still active, so
    // QThread's own finished() comes later.
    emit finished(this, mArchivePath, status);
}

int TarbalThread::pack()
{
    // 7za makes an empty archive and reports success when nothing matches.
    const QFileInfo pattern(mFiles);
    const QStringList matches = QDir(pattern.path()).entryList({pattern.fileName()}, QDir::Files);
    if (matches.isEmpty()) {
        qCWarning(lcTarball) << "TarbalThread::run() - no file matches" << mFiles;
        return 1;
    }

    const QString program = archiverProgram();
    if (program.isEmpty()) {
        qCWarning(lcTarball) << "TarbalThread::run() - 7za not found";
        return -1;
    }
    ChildProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-tzip"), mArchivePath, mFiles});
    if (!process.waitForStarted(30000)) {
        qCWarning(lcTarball) << "TarbalThread::run() - 7za not started:" << process.errorString();
        return -1;
    }
    QElapsedTimer clock;
    clock.start();
    while (!process.waitForFinished(100)) {
        process.readAll(); // keep the pipe from filling up
        // waitForFinished() also returns false when the process has already ended; without this
        // check the loop would go on until the time limit.
        if (process.state() == QProcess::NotRunning)
            break;
        if (isInterruptionRequested() || clock.elapsed() > sTimeLimitMs) {
            qCWarning(lcTarball) << "TarbalThread::run() - 7za stopped";
            process.kill();
            process.waitForFinished(5000);
            return -1;
        }
    }
    process.readAll();
    // After a crash the exit code is not meaningful, so the outcome is reported as -1.
    if (process.exitStatus() != QProcess::NormalExit)
        return -1;
    const int code = process.exitCode();
    if (code != 0)
        qCWarning(lcTarball) << "TarbalThread::run() - 7za exit code" << code;
    return code;
}
