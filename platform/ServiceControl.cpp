/*
 * Picks the process-wide service backend: one set from outside goes first, then the one
 * configure() built, and failing both a systemd one made on first use. A later configure() deletes
 * the backend it replaces, so pointers taken from instance() before it must not be kept.
 */
#include "ServiceControl.h"
#include "LogUnit.h"
#include "ScriptedServiceControl.h"
#include "SupervisorServiceControl.h"
#include "SystemdServiceControl.h"

#include <QDebug>
#include <QRegularExpression>

#include <memory>

TEV_LOG_UNIT(lcServices, "tev.services")

namespace {
// Not owned: it must outlive its use here.
ServiceControl* installed = nullptr;
std::unique_ptr<ServiceControl> configured;
}

ServiceControl::~ServiceControl() = default;

bool ServiceControl::isValidName(const QString& name)
{
    // The first class lacks "-", so "-x" fails while "a-x" passes.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_.@][A-Za-z0-9_.@-]*$"));
    return re.match(name).hasMatch();
}

ServiceControl* ServiceControl::instance()
{
    if (installed)
        return installed;
    if (!configured)
        configured.reset(new SystemdServiceControl);
    return configured.get();
}

void ServiceControl::configure(const QString& backend, const QString& stateFile, const QString& registryDir)
{
    if (backend.compare(QLatin1String("fake"), Qt::CaseInsensitive) == 0) {
        configured.reset(new ScriptedServiceControl(stateFile));
    } else if (backend.compare(QLatin1String("supervisor"), Qt::CaseInsensitive) == 0) {
        configured.reset(new SupervisorServiceControl(registryDir));
    } else {
        // An empty backend selects systemd without a warning.
        if (!backend.isEmpty() && backend.compare(QLatin1String("systemd"), Qt::CaseInsensitive) != 0)
            qCWarning(lcServices) << "Unknown service backend" << backend << "- using systemd";
        configured.reset(new SystemdServiceControl);
    }
}

void ServiceControl::setInstance(ServiceControl* control)
{
    installed = control;
}
