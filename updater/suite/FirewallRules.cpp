#include "FirewallRules.h"

#include "FirewallControl.h"
#include "LogUnit.h"
#include "ProcessRunner.h"

#include <QDebug>

TEV_LOG_UNIT(lcFirewall, "updater.firewall")

namespace {
// A firewall run succeeded only when the tool ended normally within its
// limit with exit code 0. A crash or an error exit gives the warning; a run
// that never started or was killed at its limit gives false without one (a
// refused rule was already reported by the firewall layer). The tool's
// output is written as one debug line whenever it ran.
template <typename Warn>
bool firewallRunSucceeded(const ProcessRunner::Result& r, Warn warn)
{
    if (!r.started)
        return false;
    const bool ok = r.ok();
    if (r.finished && !ok)
        warn(r.exitCode);
    if (lcFirewallSteps().isDebugEnabled()) {
        const QString output = QString::fromLocal8Bit(r.out + r.err).trimmed();
        if (!output.isEmpty())
            qCDebug(lcFirewallSteps).noquote() << output;
    }
    return ok;
}
}

bool FirewallRules::forProgram(const QString& ruleName, const QString& program)
{
    return firewallRunSucceeded(FirewallControl::instance()->addProgramRule(ruleName, program), [](int code) {
        qCWarning(lcFirewall) << "Create firewall rule for program failed, exit code:" << code;
    });
}

bool FirewallRules::forPort(const QString& ruleName, quint16 port, bool udp)
{
    return firewallRunSucceeded(FirewallControl::instance()->addPortRule(ruleName, port, udp), [](int code) {
        qCWarning(lcFirewall) << "Create firewall rule for port failed, netsh exit code:" << code;
    });
}

bool FirewallRules::forService(const QString& ruleName, const QString& service)
{
    return firewallRunSucceeded(FirewallControl::instance()->addServiceRule(ruleName, service), [](int code) {
        qCWarning(lcFirewall) << "Create firewall rule for service failed, netsh exit code:" << code;
    });
}

bool FirewallRules::remove(const QString& ruleName)
{
    return firewallRunSucceeded(FirewallControl::instance()->deleteRule(ruleName), [&ruleName](int code) {
        qCWarning(lcFirewall, "Delete firewall rule '%s' failed, netsh exit code: %i", qUtf8Printable(ruleName), code);
    });
}
