/*
 * Carries SIGTERM and SIGINT out of signal context into the Qt event loop through a socket pair.
 * The handler writes the signal number as one byte to signalFds[0]; the notifier sees signalFds[1]
 * become readable, and onSignal() emits terminationRequested() before it asks the application to
 * quit. The descriptors are file-wide because a signal handler gets no object pointer, so two
 * instances cannot exist side by side.
 */
#include "TerminationSignals.h"
#include "LogUnit.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

TEV_LOG_UNIT(lcSignals, "tev.signals")

namespace {
int signalFds[2] = {-1, -1};
}

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalFds) != 0) {
        qCWarning(lcSignals) << "TerminationSignals: socketpair() failed, signals end the program abruptly";
        return;
    }
    mNotifier = new QSocketNotifier(signalFds[1], QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, &TerminationSignals::onSignal);

    struct sigaction action = {};
    action.sa_handler = &TerminationSignals::handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    // Default handling returns before the sockets close, so a later signal does not send the
    // handler to a closed descriptor.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    if (signalFds[0] >= 0) {
        ::close(signalFds[0]);
        ::close(signalFds[1]);
        signalFds[0] = signalFds[1] = -1;
    }
}

void TerminationSignals::handler(int signalNumber)
{
    const char n = char(signalNumber);
    // Only async-signal-safe work here: hand the number to the event loop.
    ssize_t written = ::write(signalFds[0], &n, 1);
    (void)written;
}

void TerminationSignals::onSignal()
{
    mNotifier->setEnabled(false);
    char n = 0;
    if (::read(signalFds[1], &n, 1) == 1) {
        qCWarning(lcSignals) << "TerminationSignals: signal" << int(n) << "- quitting";
        emit terminationRequested(int(n));
        QCoreApplication::quit();
    }
    mNotifier->setEnabled(true);
}
