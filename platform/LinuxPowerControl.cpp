#include "LinuxPowerControl.h"
#include "ChildProcess.h"
#include "Globals.h"
#include "LogUnit.h"
#include "TEVSettings.h"

#include <QDebug>
#include <QProcess>

TEV_LOG_UNIT(lcPower, "tev.power")

QStringList LinuxPowerControl::command(bool reboot, bool force)
{
    // Never "--force": that kills every process without stopping the
    // services, and the terminal's own orderly end on SIGTERM is what keeps
    // its databases and photos whole. A forced request is the same request.
    Q_UNUSED(force)
    return QStringList{QStringLiteral("systemctl"), reboot ? QStringLiteral("reboot") : QStringLiteral("poweroff")};
}

bool LinuxPowerControl::shutdown(bool reboot, bool force)
{
    QStringList args = command(reboot, force);
    const bool enabled = gSettings
            && gSettings->value(QStringLiteral("global/powerControl"), false).toBool();
    if (!enabled) {
        qCWarning(lcPower) << "LinuxPowerControl::shutdown() - power control disabled, would run:"
                           << args.join(QLatin1Char(' '));
        return false;
    }
    const QString program = args.takeFirst();
    ChildProcess process;
    process.start(program, args);
    if (!process.waitForFinished(10000)) {
        qCWarning(lcPower) << "LinuxPowerControl::shutdown() -" << program << "did not finish";
        return false;
    }
    const bool ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok)
        qCWarning(lcPower) << "LinuxPowerControl::shutdown() -" << program << "exit code" << process.exitCode()
                           << process.readAllStandardError();
    return ok;
}
