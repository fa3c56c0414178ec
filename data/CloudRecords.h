#ifndef CLOUDRECORDS_H
#define CLOUDRECORDS_H

#include "SyncItem.h"

#include <QList>
#include <QString>
#include <QVariant>

class DataDBManager;

// What data.db keeps of the exchange with the cloud-management service: the
// orders it gave that were taken (table "cloud_taken", ids kept 30 days)
// with the answer each got once it was finished, and the settings changes waiting to be sent to it (table "sync").
// DataDBManager owns it and forwards its calls to it; it runs on the calling
// thread's connection of that manager (the GUI thread's, in practice).
class CloudRecords
{
public:
    explicit CloudRecords(DataDBManager& db) : mDb(db) {}

    // Whatever reply brings an order again, in this run or a later one, the
    // note tells it was taken: takeOrder() notes the kind ("event", "item")
    // and id, for a remote event before it is carried out, for a pushed item
    // once it is in force. First: not taken before; Again: taken before;
    // Failed: nothing could be noted (an event must then not be carried out,
    // an item not be confirmed).
    enum class Taken { First, Again, Failed };
    Taken takeOrder(const QString& kind, uint id);
    bool isOrderTaken(const QString& kind, uint id);
    // A taken order was finished with this answer to the service ("done", or
    // "failed: " and the reason), given again should the order come again.
    bool finishOrder(const QString& kind, uint id, const QString& outcome);
    // The answer noted for a finished order; empty for one not taken, or
    // taken and not finished (a restart cut it short).
    QString orderOutcome(const QString& kind, uint id);

    // A change of field ("ini", "nazov", "ip") replaces one still waiting.
    bool addSyncItem(QString field, QVariant data);
    // ts 0: every item of the field; otherwise those queued until ts.
    void delSyncItem(QString field, uint ts);
    QList<SyncItem> loadSyncItems();

private:
    // The table, made at the first order (a start writes nothing before the
    // file has been checked); a table of an earlier version gets its
    // outcome column.
    bool prepareOrderTable();

    DataDBManager& mDb;
    bool mOrderTableReady = false;
};

#endif // CLOUDRECORDS_H
