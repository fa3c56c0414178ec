#include "ChildProcess.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

ChildProcess::ChildProcess(QObject* parent)
    : QProcess(parent)
    , mParentPid(qint64(::getpid()))
{
}

void ChildProcess::setupChildProcess()
{
    // Runs in the child between fork and exec: only async-signal-safe calls.
    // The signal is sent when the thread that forked ends, so the starting
    // thread waits for its child (every user here does).
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before the line above.
    if (qint64(::getppid()) != mParentPid)
        ::_exit(127);
}
