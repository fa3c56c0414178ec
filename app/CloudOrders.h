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

class Kyvor;
class MysqlManager;
class QTemporaryDir;
class TEVSettings;
class TermRecord;

// What the cloud-management service ("Kyvor") orders, taken from the replies
// of its client (Kyvor): the settings changes it took over, the items it
// pushes (terminal record fields, the settings text) and the remote events (LOGS
// uploads an archive of the logs, REBOOT restarts the terminal once the
// service has the confirmation). An order is noted in the data database:
// a remote event before it is carried out (at most once), a pushed item
// once it is in force (at least once); confirmations go back through the
// client's typed requests. Also the pending settings changes the next poll
// sends.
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
    bool applyKyvorItem(QString field, QVariant data);
    // The service's "term" answer: the attendance server and its token.
    void setTermSchema(QVariantMap schema, bool save);
    void doKyvorEvent(uint eid, QString typ);
    // Ends the running log archivers and removes their folders.
    void waitForArchivers();
    // The journal line of the update report this start read (a new version
    // that did not come up): the outcome of an UPDATE order cut short.
    void setUpdateResult(const QString& result) { mUpdateResult = result; }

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
    friend class TestBaseCloud;

    void handleSyncReply(const QVariantMap& res);
    // Items the service took over leave the pending list.
    void dropTakenItems(const QVariantMap& doneItems);
    void applyPushedItems(const QVariantMap& items);
    // The items applied by this batch are in force: the terminal record
    // stored, and what they wrote in tev.ini written and flushed to the disk.
    bool pushedItemsInForce();
    void takeRemoteEvents(const QVariantMap& events);
    void handleDoneEvents(const QVariantMap& reply);
    // UPDATE, INFO and LOGS: carried out once and answered when finished
    // ("done events", or "events_failed", its reason in tev.log); one that
    // comes again is answered again. One that a restart cut short: LOGS and
    // INFO run again, UPDATE is reported failed with the update's own result
    // when this start read one, otherwise as cut short.
    void takeAnsweredOrder(uint eid, const QString& typ, const QVariantMap& data);
    // outcome: "done", or "failed: " and the reason (to tev.log); noted,
    // then sent.
    void finishOrder(uint eid, const QString& typ, const QString& outcome);
    void answerOrder(uint eid, const QString& outcome);
    void sendLogsDoneFailed(uint eid, const QString& reason);
    // Notes a cloud order (remote event or pushed item) as taken; see
    // DataDBManager::takeCloudOrder. Failed without a data database.
    DataDBManager::Taken takeCloudOrder(const QString& kind, uint id);
    bool eventTakenBefore(uint eid);
    static bool knownKyvorItem(const QString& field);
    void keepReplyStamp();

    TEVSettings* mSettings;
    TermData& mData;
    TermRecord& mRecord;
    DataDBManager* mStore;
    MysqlManager* mServer;
    Kyvor* mCloud;
    const QString mBackupDir;

    QMap<int, uint> mDownloadEvents;      // downloader job -> cloud event id
    QMap<uint, QString> mEventTypes;      // events waiting for the service's answer
    QMap<uint, QVariantMap> mEventData;   // data of LOGS, UPDATE and INFO events
    QHash<QObject*, uint> mTarballs;      // running log archivers and their events
    QHash<QObject*, QTemporaryDir*> mTarballDirs; // the folder of each archive
    QMap<QString, SyncItem> mSentItems;   // the sync items as the last poll sent them
    bool mIniPushed = false;              // an "ini" item of this batch changed the text
    bool mSettingsWritten = false;        // an item of this batch wrote tev.ini
    QSet<uint> mRunning;                  // answered orders taken in this run, not finished yet
    QString mUpdateResult;
};

#endif // CLOUDORDERS_H
