#include "SystemdServiceControl.h"
#include "ProcessRunner.h"

#include <QDebug>

SystemdServiceControl::SystemdServiceControl(const QString& program)
    : mProgram(program)
{
}

QMap<QString, QString> SystemdServiceControl::show(const QString& name)
{
    QMap<QString, QString> values;
    if (!isValidName(name)) {
        qWarning() << "Service name refused:" << name;
        return values;
    }
    const ProcessRunner::Result r = ProcessRunner::run(
            mProgram,
            {QStringLiteral("show"), QStringLiteral("--property=LoadState,ActiveState,ExecStart,Description,UnitFileState"),
             QStringLiteral("--"), name},
            startLimitMs, finishLimitMs);
    if (!r.ok()) {
        qWarning() << "systemctl show failed for" << name << "exit code:" << r.exitCode;
        return values;
    }
    const QStringList lines = QString::fromLocal8Bit(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            values.insert(line.left(eq), line.mid(eq + 1).trimmed());
    }
    return values;
}

bool SystemdServiceControl::runCommand(const QString& command, const QString& name)
{
    if (!isValidName(name)) {
        qWarning() << "Service name refused:" << name;
        return false;
    }
    const ProcessRunner::Result r =
            ProcessRunner::run(mProgram, {command, QStringLiteral("--"), name}, startLimitMs, finishLimitMs);
    if (!r.ok()) {
        qWarning() << "systemctl" << command << name << "failed, exit code:" << r.exitCode
                   << (r.finished ? "" : "(not finished in time)");
        return false;
    }
    return true;
}

bool SystemdServiceControl::isInstalled(const QString& name)
{
    const QString load = show(name).value(QStringLiteral("LoadState"));
    return load == QLatin1String("loaded");
}

bool SystemdServiceControl::isRunning(const QString& name)
{
    const QMap<QString, QString> v = show(name);
    if (v.value(QStringLiteral("LoadState")) != QLatin1String("loaded"))
        return false;
    const QString active = v.value(QStringLiteral("ActiveState"));
    return !active.isEmpty() && active != QLatin1String("inactive") && active != QLatin1String("failed");
}

QString SystemdServiceControl::executablePath(const QString& name)
{
    // "{ path=/opt/x/ZHL ; argv[]=/opt/x/ZHL -d ; ... }"
    const QString exec = show(name).value(QStringLiteral("ExecStart"));
    const int p = exec.indexOf(QLatin1String("path="));
    if (p < 0)
        return QString();
    const int end = exec.indexOf(QLatin1String(" ;"), p);
    return exec.mid(p + 5, end < 0 ? -1 : end - p - 5).trimmed();
}

QString SystemdServiceControl::description(const QString& name)
{
    return show(name).value(QStringLiteral("Description"));
}

ServiceControl::StartType SystemdServiceControl::startType(const QString& name)
{
    return show(name).value(QStringLiteral("UnitFileState")) == QLatin1String("enabled") ? Auto : Manual;
}

bool SystemdServiceControl::start(const QString& name)
{
    return runCommand(QStringLiteral("start"), name);
}

bool SystemdServiceControl::stop(const QString& name)
{
    if (!runCommand(QStringLiteral("stop"), name))
        return false;
    return !isRunning(name);
}

bool SystemdServiceControl::uninstall(const QString& name)
{
    // A unit file belongs to the package that installed it; the service is
    // stopped and disabled, which is what removal means here.
    return runCommand(QStringLiteral("disable"), name) && (!isRunning(name) || stop(name));
}

bool SystemdServiceControl::install(const QString& name, const QString& program, const QStringList& arguments,
                                    const QString& workingDirectory)
{
    // Written by the platform work: a unit with this command, then daemon-reload.
    Q_UNUSED(name);
    Q_UNUSED(program);
    Q_UNUSED(arguments);
    Q_UNUSED(workingDirectory);
    return false;
}
