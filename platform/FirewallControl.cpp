/*
 * Hands out the installed firewall backend, or else an nft one that configure sets up or first use
 * creates with defaults.
 */
#include "FirewallControl.h"
#include "NftFirewallControl.h"

#include <memory>

namespace {
FirewallControl* installed = nullptr;
std::unique_ptr<FirewallControl> configured;
}

FirewallControl::~FirewallControl() = default;

FirewallControl* FirewallControl::instance()
{
    if (installed)
        return installed;
    if (!configured)
        configured.reset(new NftFirewallControl);
    return configured.get();
}

void FirewallControl::configure(const QString& program, const QString& table, const QString& chain)
{
    // Destroys the previous configured backend, so callers should not keep its pointer across this
    // call.
    configured.reset(new NftFirewallControl(program, table, chain));
}

void FirewallControl::setInstance(FirewallControl* control)
{
    installed = control;
}
