#ifndef SERVICEBACKENDSCOPE_H
#define SERVICEBACKENDSCOPE_H

#include "ServiceControl.h"

#include <QStringList>

// Makes a service backend the process-wide one while it lives. On leaving,
// the named services still installed there are removed (their processes
// stopped), also when a check failed half-way, and the configured backend
// is restored.
class ServiceBackendScope
{
public:
    explicit ServiceBackendScope(ServiceControl* control, const QStringList& removeAtEnd = QStringList());
    ~ServiceBackendScope();
    ServiceBackendScope(const ServiceBackendScope&) = delete;
    ServiceBackendScope& operator=(const ServiceBackendScope&) = delete;

private:
    ServiceControl* mControl;
    QStringList mRemove;
};

#endif // SERVICEBACKENDSCOPE_H
