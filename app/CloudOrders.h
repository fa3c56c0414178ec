#ifndef CLOUDORDERS_H
#define CLOUDORDERS_H

#include "DataDBManager.h"
#include "SyncItem.h"
#include "TermData.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QVector>

class Kyvor;
class MysqlManager;
class QTemporaryDir;
class TEVSettings;
class TermRecord;

// What the cloud-management service ("Kyvor") orders, taken from the replies
// of its client (Kyvor): the items it pushes (terminal record fields, the
// settings text), the remote events (REBOOT, LOGS, INFO, UPDATE) and the
// server move of its "term" answer; also the settings changes it took over
// and the pending ones the next poll sends. Each order kind is one row of
// the table in CloudOrders.cpp: how it is noted in the data database, whether
// it runs at least once or at most once, and its handler. Confirmations go
// back through the client's typed requests.
// Thread: the GUI thread; the log archivers (TarbalThread) run in threads of
// their own and are waited for on destruction. Owner: Base, which makes it
// once the cloud client is made, with the terminal record, the data database
// and the attendance-server client (MysqlManager).
class CloudOrders : public QObject
{
    Q_OBJECT
public:
    CloudOrders(TEVSettings* settings, TermData& data, TermRecord& record, DataDBManager* store,
                MysqlManager* server, Kyvor* cloud, const QString& backupDir,
                QObject* parent = nullptr);
    ~CloudOrders() override;

    // Takes the cloud client's replies, and its reply-stamp bar from the data
    // database (kept there whenever it goes up).
    void connectClient();
    // The pending sync items as "ts:field:data" joined with "|", noted as the
    // ones this poll sends.
    QString syncItems();
    // A pushed item by its row: true when its kind is known and it is in
    // force (applied now, or already).
    bool applyKyvorItem(QString field, QVariant data);
    // The service's "term" answer: the attendance server and its token.
    void setTermSchema(QVariantMap schema, bool save);
    // Carries a remote event out by its row (what it brings: data).
    void doKyvorEvent(uint eid, const QString& typ, const QVariantMap& data = QVariantMap());
    // Ends the running log archivers and removes their folders.
    void waitForArchivers();
    // The journal line of the update report this start read (a new version
    // that did not come up): the outcome of an order that runs at most once
    // and was cut short by the restart (an UPDATE).
    void setUpdateResult(const QString& result) { mUpdateResult = result; }

    // The kind of a remote event confirmed to the service whose answer is
    // awaited (a restart, a log upload under way); empty when none is.
    QString awaitedKind(uint eid) const { return mEventTypes.value(eid); }
    // Log archivers still making their archive.
    int archiversRunning() const { return mTarballs.size(); }

signals:
    // A reply was dealt with, whatever it held.
    void replyHandled();
    void workingStart();
    void workingEnd();
    void rebootRequested(QString why);
    // The service's "upd" answer: the installed and the offered version.
    void updateInfo(QVariantMap res);

public slots:
    void kyvorReply(QString reply, int status, QString errMsg, QString url);
    void downloadFinished(int jobID, int errCode);

private slots:
    void tarbalFinished(QObject* object, QString file, int status);

private:
    // How an order is noted as taken in the data database (cloud_taken), and
    // when it is answered.
    enum class Noted {
        InForce,        // "item": once written and flushed, then confirmed (done/sync);
                        // a noted copy that comes again is confirmed again, not applied
        OnConfirmation, // "event": confirmed (done/events) first, noted when the
                        // service's answer lists it, then run
        AnsweredLater,  // "event": noted when taken, answered when finished
                        // (done/events, or events_failed)
        AnsweredAtOnce, // "event": noted and answered (done/events) when taken
        Never,          // no id: the service's stamps guard it
    };
    // A run that ends before the note runs again (at least once), or what
    // was noted never runs again (at most once). It decides what an order
    // answered later or at once does when a restart cut it short; for the
    // others it follows from how they are noted (in force, or never: at
    // least once; on the confirmation: at most once), as their rows say.
    enum class Runs { AtLeastOnce, AtMostOnce };
    // Carries the order out: its id (0 for none) and what it brings. For a
    // pushed item: whether it is in force. Null: nothing runs on the
    // terminal (the order is only noted and answered).
    using Handler = bool (*)(CloudOrders& orders, uint id, const QVariant& data);
    struct Order
    {
        const char* kind; // the item's field, the event's type, or "term"
        Noted noted;
        Runs runs;
        Handler handler;
    };
    // The order kinds, one row each.
    static const QVector<Order>& orders();
    // The row of a pushed item, of a remote event, of another order; null
    // for a kind of no such row.
    static const Order* itemOrder(const QString& field);
    static const Order* eventOrder(const QString& typ);
    static const Order* findOrder(const QString& kind);

    void handleSyncReply(const QVariantMap& res);
    // Items the service took over leave the pending list.
    void dropTakenItems(const QVariantMap& doneItems);
    void applyPushedItems(const QVariantMap& items);
    // The items applied by this batch are in force: the terminal record
    // stored, and what they wrote in tev.ini written and flushed to the disk.
    bool pushedItemsInForce();
    void takeRemoteEvents(const QVariantMap& events);
    void handleDoneEvents(const QVariantMap& reply);
    // An order answered when finished or at once: carried out once and
    // answered ("done events", or "events_failed", its reason in tev.log);
    // one that comes again is answered again. One that a restart cut short
    // runs again when it runs at least once; otherwise it is reported
    // failed, with the update's own result when this start read one.
    void takeAnsweredOrder(uint eid, const Order& order, const QVariantMap& data);
    // outcome: "done", or "failed: " and the reason (to tev.log); noted,
    // then sent.
    void finishOrder(uint eid, const QString& typ, const QString& outcome);
    void answerOrder(uint eid, const QString& outcome);
    void sendLogsDoneFailed(uint eid, const QString& reason);
    // Notes a cloud order (remote event or pushed item) as taken; see
    // DataDBManager::takeCloudOrder. Failed without a data database.
    DataDBManager::Taken takeCloudOrder(const QString& kind, uint id);
    bool eventTakenBefore(uint eid);
    void keepReplyStamp();

    // The handlers.
    // A pushed text field of the terminal record, its name, its settings
    // text, its vendor id.
    bool applyRecordText(QString TermData::*field, const QVariant& data);
    bool applyName(const QVariant& data);
    bool applySettingsText(const QVariant& data);
    bool applyVendorId(const QVariant& data);
    // The record stored once a field of it changed.
    bool storeRecord();
    void restartTerminal(uint eid);
    void collectLogs(uint eid, const QVariantMap& data);

    TEVSettings* mSettings;
    TermData& mData;
    TermRecord& mRecord;
    DataDBManager* mStore;
    MysqlManager* mServer;
    Kyvor* mCloud;
    const QString mBackupDir;

    QMap<int, uint> mDownloadEvents;      // downloader job -> cloud event id
    QMap<uint, QString> mEventTypes;      // events waiting for the service's answer
    QHash<QObject*, uint> mTarballs;      // running log archivers and their events
    QHash<QObject*, QTemporaryDir*> mTarballDirs; // the folder of each archive
    QMap<QString, SyncItem> mSentItems;   // the sync items as the last poll sent them
    bool mIniPushed = false;              // an "ini" item of this batch changed the text
    bool mSettingsWritten = false;        // an item of this batch wrote tev.ini
    QSet<uint> mRunning;                  // answered orders taken in this run, not finished yet
    QString mUpdateResult;
};

#endif // CLOUDORDERS_H
