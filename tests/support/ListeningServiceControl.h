#ifndef LISTENINGSERVICECONTROL_H
#define LISTENINGSERVICECONTROL_H

#include "ScriptedServiceControl.h"

#include <QMap>
#include <QTcpServer>

#include <functional>
#include <memory>

// Scripted services that really listen: when a service starts, portFor(name)
// says on which port it serves (0: it fails and is not running, as a server
// that cannot bind exits); the port is then held open on 127.0.0.1 until
// the service stops or is uninstalled. The test decides the port the way
// the real program would, usually from the configuration file just written.
class ListeningServiceControl : public ScriptedServiceControl
{
public:
    std::function<quint16(const QString& name)> portFor;

    bool start(const QString& name) override;
    bool stop(const QString& name) override;
    bool uninstall(const QString& name) override;
    bool isRunning(const QString& name) override;

    // Ports on which services were started, in order, 0 for a failed start.
    QList<quint16> startedPorts;

private:
    QMap<QString, std::shared_ptr<QTcpServer>> mServers;
};

#endif // LISTENINGSERVICECONTROL_H
