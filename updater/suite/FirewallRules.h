#ifndef FIREWALLRULES_H
#define FIREWALLRULES_H

#include <QString>

// The firewall rules of the server suite (through the platform's
// FirewallControl), each run's outcome as a yes or no with its warning in
// the log. Static; blocks within the firewall tool's limits; called by
// ServerSetup in the thread it runs in.
class FirewallRules
{
public:
    static bool forProgram(const QString& ruleName, const QString& program);
    static bool forPort(const QString& ruleName, quint16 port, bool udp);
    static bool forService(const QString& ruleName, const QString& service);
    static bool remove(const QString& ruleName);
};

#endif // FIREWALLRULES_H
