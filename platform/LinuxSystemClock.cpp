/*
 * Builds a timedatectl command line and runs it as a child process, but only when the setting
 * allows it. The command is built before that check so that a refusal can log exactly what would
 * have run.
 */
#include "LinuxSystemClock.h"
#include "ChildProcess.h"
#include "Globals.h"
#include "LogUnit.h"
#include "TEVSettings.h"

#include <QDebug>
#include <QProcess>

TEV_LOG_UNIT(lcSystemClock, "tev.systemclock")

QStringList LinuxSystemClock::command(const QDateTime& dateTime)
{
    // The "@" form names an absolute moment, so the machine's time zone plays no part: "@86400" is
    // 1970-01-02 00:00 UTC. Milliseconds are dropped.
    return {QStringLiteral("timedatectl"), QStringLiteral("--no-ask-password"), QStringLiteral("set-time"),
            QStringLiteral("@%1").arg(dateTime.toSecsSinceEpoch())};
}

// Returns 0 on success, -2 when disabled, -3 when the program did not start, finish in time or
// exit normally, otherwise its own exit code.
int LinuxSystemClock::setDateTime(const QDateTime& dateTime)
{
    QStringList args = command(dateTime);
    const bool enabled = gSettings
            && gSettings->value(QStringLiteral("global/clockControl"), false).toBool();
    if (!enabled) {
        qCWarning(lcSystemClock) << "LinuxSystemClock::setDateTime() - clock control disabled, would run:"
                                 << args.join(QLatin1Char(' '))
                                 << "(" << dateTime.toString(Qt::ISODate) << ")";
        return -2;
    }
    const QString program = args.takeFirst();
    ChildProcess process;
    process.start(program, args);
    if (!process.waitForFinished(10000)) {
        qCWarning(lcSystemClock) << "LinuxSystemClock::setDateTime() -" << program << "did not finish";
        process.kill();
        process.waitForFinished(1000);
        return -3;
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return -3;
    if (process.exitCode() != 0)
        qCWarning(lcSystemClock) << "LinuxSystemClock::setDateTime() -" << program << "exit code" << process.exitCode()
                                 << process.readAllStandardError();
    return process.exitCode();
}
