/*
 * Swaps the process-wide backend; the destructor uninstalls through the pointer it was given, so
 * the control must outlive the scope.
 */
#include "ServiceBackendScope.h"

ServiceBackendScope::ServiceBackendScope(ServiceControl* control, const QStringList& removeAtEnd)
    : mControl(control)
    , mRemove(removeAtEnd)
{
    ServiceControl::setInstance(control);
}

ServiceBackendScope::~ServiceBackendScope()
{
    for (const QString& name : qAsConst(mRemove)) {
        if (mControl->isInstalled(name))
            mControl->uninstall(name);
    }
    ServiceControl::setInstance(nullptr);
}
