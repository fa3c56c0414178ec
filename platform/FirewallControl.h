#ifndef FIREWALLCONTROL_H
#define FIREWALLCONTROL_H

#include "ProcessRunner.h"

#include <QString>

// Inbound allow rules of the machine's firewall, named by a rule name. Each
// operation reports the run of the firewall tool; ok() is the only success.
// A rule kind the platform's firewall cannot express gives a result that
// was never started, with a warning.
class FirewallControl
{
public:
    virtual ~FirewallControl();

    virtual ProcessRunner::Result addProgramRule(const QString& ruleName, const QString& program) = 0;
    virtual ProcessRunner::Result addPortRule(const QString& ruleName, quint16 port, bool udp) = 0;
    virtual ProcessRunner::Result addServiceRule(const QString& ruleName, const QString& service) = 0;
    // Removes every rule of that name.
    virtual ProcessRunner::Result deleteRule(const QString& ruleName) = 0;

    // The process-wide backend: nft with the given program, table ("inet
    // filter") and chain ("input").
    static FirewallControl* instance();
    static void configure(const QString& program, const QString& table, const QString& chain);
    // Installs another instance (not owned); nullptr restores the configured one.
    static void setInstance(FirewallControl* control);
};

#endif // FIREWALLCONTROL_H
