/*
 * Adds a real listening socket to the scripted service: start asks portFor for a port and keeps
 * the server in mServers, and stop or uninstall drops it, which closes the port.
 */
#include "ListeningServiceControl.h"

#include <QHostAddress>

bool ListeningServiceControl::start(const QString& name)
{
    if (!ScriptedServiceControl::start(name))
        return false;
    const quint16 port = portFor ? portFor(name) : 0;
    // The port is recorded before the bind is tried, so one that is already taken is listed too.
    startedPorts << port;
    auto server = std::make_shared<QTcpServer>();
    if (port == 0 || !server->listen(QHostAddress(QHostAddress::LocalHost), port)) {
        ScriptedServiceControl::stop(name);  // it exits at once
        return true;                         // the start request itself was accepted
    }
    mServers.insert(name, server);
    return true;
}

bool ListeningServiceControl::stop(const QString& name)
{
    mServers.remove(name);
    return ScriptedServiceControl::stop(name);
}

bool ListeningServiceControl::uninstall(const QString& name)
{
    mServers.remove(name);
    return ScriptedServiceControl::uninstall(name);
}

bool ListeningServiceControl::isRunning(const QString& name)
{
    return ScriptedServiceControl::isRunning(name) && mServers.contains(name);
}
