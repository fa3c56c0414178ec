/*
 * Starts the child, polls it until it ends or its time is up, and fills the Result according to
 * how far it got. In ProcessEvents mode other slots can run inside this call, so callers must cope
 * with being re-entered.
 */
#include "ProcessRunner.h"
#include "ChildProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

ProcessRunner::Result ProcessRunner::run(const QString& program, const QStringList& arguments, int startMs,
                                         int finishMs, const QString& workingDirectory, Events events)
{
    Result r;
    ChildProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(startMs)) {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
        return r;
    }
    r.started = true;
    QElapsedTimer timer;
    timer.start();
    while (process.state() != QProcess::NotRunning) {
        // The limit counts from the successful start, not from the call.
        if (timer.elapsed() >= finishMs)
            break;
        if (events == BlockEvents) {
            // At least 1, because waitForFinished() takes a negative time as no limit at all.
            process.waitForFinished(qMax(1, int(finishMs - timer.elapsed())));
            continue;
        }
        // Short slices keep events flowing: with 500 ms left it waits 50, with 20 left it waits
        // 20.
        process.waitForFinished(qBound(1, int(finishMs - timer.elapsed()), 50));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        // Output written before the kill is kept, while finished stays false and exitCode stays
        // -1.
        r.out = process.readAllStandardOutput();
        r.err = process.readAllStandardError();
        return r;
    }
    r.finished = true;
    r.crashed = process.exitStatus() == QProcess::CrashExit;
    r.exitCode = process.exitCode();
    r.out = process.readAllStandardOutput();
    r.err = process.readAllStandardError();
    return r;
}
