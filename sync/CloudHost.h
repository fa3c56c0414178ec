#ifndef CLOUDHOST_H
#define CLOUDHOST_H

#include "TermData.h"

#include <QString>

// What the cloud-management client needs of the controller: the terminal
// record, a fresh CPU figure and the pending settings changes. The
// controller registers itself as the one instance while it exists.
class CloudHost
{
public:
    virtual ~CloudHost();

    virtual const TermData& cloudTermData() const = 0;
    virtual void cloudFlushUsages() = 0;
    // The pending sync items as "ts:field:data" joined with "|".
    virtual QString cloudSyncItems() = 0;

    static CloudHost* instance();
    static void setInstance(CloudHost* host);
};

#endif // CLOUDHOST_H
