#include "NftFirewallControl.h"

NftFirewallControl::NftFirewallControl(const QString& program, const QString& table, const QString& chain)
    : mProgram(program)
    , mTable(table)
    , mChain(chain)
{
}

ProcessRunner::Result NftFirewallControl::addProgramRule(const QString&, const QString&) { return {}; }
ProcessRunner::Result NftFirewallControl::addPortRule(const QString&, quint16, bool) { return {}; }
ProcessRunner::Result NftFirewallControl::addServiceRule(const QString&, const QString&) { return {}; }
ProcessRunner::Result NftFirewallControl::deleteRule(const QString&) { return {}; }
