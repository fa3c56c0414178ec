#ifndef PROCESSRUNNER_H
#define PROCESSRUNNER_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs an outside program as a child process with an argument list (never a
// shell), its standard input empty, and waits for it with a start limit and
// an end limit, letting pending events run while it waits unless asked to
// block. A program that overruns its end limit is killed and waited for, so
// no child outlives the call; the child is a ChildProcess, so it does not
// outlive a caller that is killed either.
class ProcessRunner
{
public:
    struct Result {
        bool started = false;
        bool finished = false;  // ended within the limit
        bool crashed = false;
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
        // Started, ended in time, not crashed, exit code 0.
        bool ok() const { return started && finished && !crashed && exitCode == 0; }
    };

    enum Events { ProcessEvents, BlockEvents };

    static Result run(const QString& program, const QStringList& arguments, int startMs, int finishMs,
                      const QString& workingDirectory = QString(), Events events = ProcessEvents);
};

#endif // PROCESSRUNNER_H
