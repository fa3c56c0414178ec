#ifndef SYSTEMDSERVICECONTROL_H
#define SYSTEMDSERVICECONTROL_H

#include "ServiceControl.h"

#include <QMap>
#include <QStringList>

// Service control through systemctl, run with argument lists and time limits,
// blocking without an event loop; the name always follows "--". The
// executable path is the path of the unit's ExecStart; an "enabled" unit file starts automatically. Install
// writes "<name>.service" into unitDir and reloads systemd; the unit is not
// enabled, so nothing starts at boot until someone enables it. Uninstall
// stops and disables the service and removes such a unit again.
class SystemdServiceControl : public ServiceControl
{
public:
    explicit SystemdServiceControl(const QString& program = QStringLiteral("systemctl"),
                                   const QString& unitDir = QStringLiteral("/etc/systemd/system"));

    bool isInstalled(const QString& name) override;
    bool isRunning(const QString& name) override;
    QString executablePath(const QString& name) override;
    QString description(const QString& name) override;
    StartType startType(const QString& name) override;
    bool start(const QString& name) override;
    bool stop(const QString& name) override;
    bool uninstall(const QString& name) override;
    bool install(const QString& name, const QString& program, const QStringList& arguments,
                 const QString& workingDirectory) override;

    // Limits of each systemctl run.
    int startLimitMs = 30000;
    int finishLimitMs = 30000;

    // One word of a unit's ExecStart= line: quoted, with the escapes and
    // doubled "%" (and, in an argument, "$") that make systemd read it back
    // unchanged as one word.
    static QString execWord(const QString& word, bool argument);

private:
    QMap<QString, QString> show(const QString& name);
    bool runCommand(const QString& command, const QString& name);
    QString unitFilePath(const QString& name) const;
    bool reload();

    QString mProgram;
    QString mUnitDir;
};

#endif // SYSTEMDSERVICECONTROL_H
