#ifndef CLOUDHOST_H
#define CLOUDHOST_H

#include "TermData.h"

#include <QString>

// What the cloud-management client (Kyvor) needs of the terminal: the
// terminal record, a fresh CPU figure and the pending settings changes. The
// client is given its host when it is made; in the terminal that is Base.
class CloudHost
{
public:
    virtual ~CloudHost();

    virtual const TermData& cloudTermData() const = 0;
    virtual void cloudFlushUsages() = 0;
    // The pending sync items as "ts:field:data" joined with "|".
    virtual QString cloudSyncItems() = 0;
};

#endif // CLOUDHOST_H
