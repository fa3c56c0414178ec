/*
 * Starts a program, watches a file it writes for a given text and reads its memory use from
 * Linux's /proc. All times count from the one clock that start() sets, so start() has to come
 * before any waiting. The waits for a line block the calling thread, while runUntil() keeps its
 * events moving.
 */
#include "ProgramRun.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

ProgramRun::ProgramRun(const QString& program, const QString& workDir, const QString& readyFile,
                       const QByteArray& readyLine)
    : mProgram(program), mWorkDir(workDir), mReadyFile(QDir(workDir).filePath(readyFile)), mReadyLine(readyLine)
{
}

ProgramRun::~ProgramRun()
{
    // Ends the program before the QProcess member is destroyed, so a run left early does not leave
    // it behind.
    stop();
}

bool ProgramRun::start()
{
    mProcess.setWorkingDirectory(mWorkDir);
    mProcess.setStandardOutputFile(QProcess::nullDevice());
    mProcess.setStandardErrorFile(QProcess::nullDevice());
    // Only lines written from now on count (the file may hold earlier runs).
    mReadyOffset = QFileInfo(mReadyFile).size();
    // Started before the process, so the time to launch it is part of every figure.
    mSinceStart.start();
    mProcess.start(mProgram, QStringList());
    return mProcess.waitForStarted(10000);
}

double ProgramRun::waitReady(int timeoutMs)
{
    return waitForLine(mReadyLine, nullptr, timeoutMs);
}

double ProgramRun::waitForLine(const QByteArray& text, QByteArray* line, int timeoutMs)
{
    // Polled every millisecond: the error is small against the start-up times measured.
    while (mSinceStart.elapsed() < timeoutMs && mProcess.state() == QProcess::Running) {
        QFile file(mReadyFile);
        // The file may not exist yet; a failed open just means another try after the pause.
        if (file.open(QIODevice::ReadOnly) && file.seek(mReadyOffset)) {
            const QByteArray written = file.readAll();
            const int at = written.indexOf(text);
            if (at >= 0) {
                const double ms = double(mSinceStart.nsecsElapsed()) / 1e6;
                if (line) {
                    // On the first line lastIndexOf() gives -1, so begin becomes 0; otherwise it
                    // is the character after the preceding newline.
                    const int begin = written.lastIndexOf('\n', at) + 1;
                    const int end = written.indexOf('\n', at);
                    *line = written.mid(begin, end < 0 ? -1 : end - begin);
                }
                return ms;
            }
        }
        QThread::usleep(1000);
    }
    return -1;
}

double ProgramRun::peakMiB() const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(mProcess.processId()));
    if (mProcess.state() != QProcess::Running || !status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The kernel gives the figure in kB: "VmHWM: 20480 kB" yields 20480 / 1024 = 20 MiB.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

double ProgramRun::residentMiB() const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(mProcess.processId()));
    if (mProcess.state() != QProcess::Running || !status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

void ProgramRun::runUntil(qint64 msSinceStart) const
{
    // Asked for 5000 ms when 1200 have passed, it waits 3800; a moment already past returns at
    // once.
    const qint64 left = msSinceStart - mSinceStart.elapsed();
    if (left <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(int(left), &loop, &QEventLoop::quit);
    loop.exec();
}

void ProgramRun::stop()
{
    if (mProcess.state() == QProcess::NotRunning)
        return;
    mProcess.terminate();
    // Allows ten seconds for an orderly end before killing the process, so stop() can block for
    // about 15 seconds.
    if (!mProcess.waitForFinished(10000)) {
        mProcess.kill();
        mProcess.waitForFinished(5000);
    }
}

QString ProgramRun::terminalProgram()
{
    const QString other = qEnvironmentVariable("TEV_BENCH_PROGRAM");
    return other.isEmpty() ? QStringLiteral(TEV_BENCH_TERMINAL) : other;
}

QString ProgramRun::bareWindowProgram()
{
    return QStringLiteral(TEV_BENCH_BARE_WINDOW);
}
