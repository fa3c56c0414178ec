#ifndef CLOUDRECORDS_H
#define CLOUDRECORDS_H

#include "SyncItem.h"

#include <QList>
#include <QString>
#include <QVariant>

class DataDBManager;

// What data.db keeps of the exchange with the cloud-management service: the
// orders it gave that were carried out (table "cloud_taken", ids kept 30
// days), and the settings changes waiting to be sent to it (table "sync").
// DataDBManager owns it and forwards its calls to it; it runs on the calling
// thread's connection of that manager (the GUI thread's, in practice).
class CloudRecords
{
public:
    explicit CloudRecords(DataDBManager& db) : mDb(db) {}

    // A remote event or a pushed item is carried out at most once, whatever
    // reply brings it again, in this run or a later one: takeOrder() notes the
    // kind ("event", "item") and id before it is carried out. First: not
    // taken before, carry it out; Again: taken before; Failed: nothing could
    // be noted, so it must not be carried out.
    enum class Taken { First, Again, Failed };
    Taken takeOrder(const QString& kind, uint id);
    bool isOrderTaken(const QString& kind, uint id);

    // A change of field ("ini", "nazov", "ip") replaces one still waiting.
    bool addSyncItem(QString field, QVariant data);
    // ts 0: every item of the field; otherwise those queued until ts.
    void delSyncItem(QString field, uint ts);
    QList<SyncItem> loadSyncItems();

private:
    DataDBManager& mDb;
    bool mOrderTableReady = false;
};

#endif // CLOUDRECORDS_H
