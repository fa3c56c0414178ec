#ifndef PROGRAMRUN_H
#define PROGRAMRUN_H

#include <QElapsedTimer>
#include <QProcess>
#include <QString>

// One run of a program (the terminal or the bare window) for the memory and
// start-up benchmarks: started in a working folder with its output dropped,
// ready when a line appears in a file it writes there, stopped with SIGTERM.
class ProgramRun
{
public:
    ProgramRun(const QString& program, const QString& workDir, const QString& readyFile, const QByteArray& readyLine);
    ~ProgramRun();

    QString program() const { return mProgram; }
    bool start();
    // Milliseconds from start() to the ready line; -1 when it did not come in time.
    double waitReady(int timeoutMs = 30000);
    // Milliseconds from start() to a line of the ready file (written since
    // start()) that holds the text; the whole line in *line. -1 when it did
    // not come in time.
    double waitForLine(const QByteArray& text, QByteArray* line = nullptr, int timeoutMs = 30000);
    // Highest resident memory of the process so far, in MiB (VmHWM); -1 when it is gone.
    double peakMiB() const;
    // Resident memory of the process now, in MiB (VmRSS); -1 when it is gone.
    double residentMiB() const;
    // Lets the caller's event loop run until this many milliseconds have passed since start().
    void runUntil(qint64 msSinceStart) const;
    void stop();

    // The terminal of this build, or the one named by TEV_BENCH_PROGRAM (to
    // measure another build the same way).
    static QString terminalProgram();
    static QString bareWindowProgram();

private:
    QString mProgram;
    QString mWorkDir;
    QString mReadyFile;
    QByteArray mReadyLine;
    qint64 mReadyOffset = 0;
    QProcess mProcess;
    QElapsedTimer mSinceStart;
};

#endif // PROGRAMRUN_H
