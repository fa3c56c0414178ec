#ifndef SCRIPTEDSERVICECONTROL_H
#define SCRIPTEDSERVICECONTROL_H

#include "ServiceControl.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// Services with scripted states, for tests and for trying the updater where
// no service manager runs. The states live in a small JSON file (so a test
// and a program it starts share them) or, without a file, in memory:
//   { "ZHL": { "installed": true, "running": true, "path": "/opt/suite/server/ZHL",
//              "description": "...", "startType": "Auto",
//              "neverStops": false, "neverStarts": false, "log": ["stop", "start"] } }
// Every operation that changes something is appended to the service's "log".
class ScriptedServiceControl : public ServiceControl
{
public:
    explicit ScriptedServiceControl(const QString& stateFile = QString());

    struct Service {
        bool installed = true;
        bool running = false;
        QString path;
        QString description;
        StartType startType = Auto;
        bool neverStops = false;
        bool neverStarts = false;
    };
    void setService(const QString& name, const Service& service);
    // Operations recorded for the service, oldest first.
    QStringList log(const QString& name);
    // Arguments of the last install.
    QStringList arguments(const QString& name);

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

    // Writes a state file with one service (for tests that start a program).
    static bool writeStateFile(const QString& stateFile, const QString& name, const Service& service);

private:
    QJsonObject load();
    void save(const QJsonObject& state);
    QJsonObject service(const QString& name);
    void record(const QString& name, const QString& op, const QJsonObject& changes);

    QString mStateFile;
    QJsonObject mMemory;
};

#endif // SCRIPTEDSERVICECONTROL_H
