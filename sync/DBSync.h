#ifndef DBSYNC_H
#define DBSYNC_H

#include "ClovekData.h"
#include "Prerusenie.h"
#include "ServerStates.h"
#include "UploadPacing.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

class CiselnikyDBManager;
class DataDBManager;
class MysqlManager;
class PrerusenieModel;
class SyncThread;
class TEVSettings;
class QThread;
class QTimer;

// Keeps the terminal's local data in step with the attendance server: decides
// once a minute what to synchronise, applies the event-kind, people and
// balance lists the server sends, runs the upload thread that sends
// unconfirmed events again, marks people and events synchronised when the
// server confirms them and keeps the client's two local hashes current.
// Context property "dbSync"; every slot runs in the GUI thread. The people and
// balance lists are applied in a worker thread, one list after the other;
// syncEnd("ludia", ...) follows when a list is applied and its hash computed.
class DBSync : public QObject
{
    Q_OBJECT
public:
    DBSync(CiselnikyDBManager* cisDBMan, DataDBManager* dbMan, MysqlManager* mysqlMan,
           PrerusenieModel* prerusModel, TEVSettings* settings, QObject* parent = nullptr);
    ~DBSync() override;

    // Removes the first person with that uid from the list; false when none.
    static bool zmazClovekaZoZoznamu(uint uid, QList<ClovekData>& list);

    // Stops the upload thread and waits for it to end (before the data
    // database goes away).
    void stopSyncThread();

    // The first upload after the link came back waits this long, chosen at
    // random within [min, max] ms, so that terminals which see their server
    // return at the same moment do not all send in the same second.
    void setCatchUpSpread(int minMs, int maxMs);
    // The pause of the upload pass, stretched by slow answers.
    const UploadPacing& pacing() const { return mPacing; }

signals:
    void syncBegin(QString typ);
    void syncEnd(QString typ, int uprav, int chyb);

public slots:
    void doSync();
    void doSyncPrerus(QList<Prerusenie>* prerusList);
    void doSyncClovek(QList<ClovekData>* ludiaList);
    void doSyncSaldo(QList<ClovekData>* ludiaList);
    void doSetClovekSyn(uint uid);
    void doZmazCloveka(uint uid);
    void doObnovHash();
    void doSetPrerusSyn(uint pid);
    void doObnovPrerusenia(bool canEmit);
    void doObnovPrerusenia();
    void doNacitajNastaveniaDoMysql();
    void doTerminate();
    // The people hash computed again in the worker (as after a list). Until it
    // is known the client compares no people hash with the server's.
    void refreshPeopleHash();

private slots:
    // The link state of the attendance-server client: on its return to a
    // working link the events not yet confirmed are uploaded soon, not only
    // at the next regular upload pass.
    void onLinkStateChanged(ServerStates state);
    void startCatchUp();
    // The server refused this event: the next upload run sends the events
    // behind it first and tries it again at its end.
    void onEventRefused(uint pid);
    void onSettingsChanged(QString key);
    void doIncPrerusCount();
    void doZapisPrerusenie(uint aPid, uint aSmer, uint aDochId, QString imgPath = QString(),
                           uint localPid = 0, uint time = 0);

private:
    friend class TestDBSync;
    friend class TestBaseSync;

    // A list waiting for the worker; Hash: only the people hash again.
    struct ListJob
    {
        enum Kind { People, Balances, Hash };
        Kind kind = People;
        QList<ClovekData> list;
        quint32 time = 0;  // Balances: the time of the pass
    };
    struct ListResult
    {
        ListJob::Kind kind = ListJob::People;
        quint64 serial = 0;
        bool failed = false;   // the local people could not be read
        bool added = false;    // Balances: people were added
        int uprav = 0;
        int chyb = 0;
        QString hash;          // empty: unchanged
        // Local changes the server has not confirmed, to be sent to it.
        QList<ClovekData> toUpdate;
        QList<ClovekData> toAdd;
    };
    // In the worker, on its own connection.
    static ListResult reconcilePeople(DataDBManager* dbMan, const QList<ClovekData>& server);
    static ListResult applyBalances(DataDBManager* dbMan, const QList<ClovekData>& server, quint32 time);

    // Starts the upload thread unless it runs; false when it was running.
    bool startUpload();
    void startListJob();
    void listJobDone(const ListResult& result);
    bool listJobRunning() const;

    // The current time; a test may fix it.
    QDateTime now() const;
    void storePrerusHash();

    CiselnikyDBManager* cisDBMan = nullptr;
    DataDBManager* dbMan = nullptr;
    MysqlManager* mysqlMan = nullptr;
    PrerusenieModel* prerusModel = nullptr;
    TEVSettings* settings = nullptr;

    quint32 mPrerusCount = 0;
    quint32 mSyncCount = 0;
    quint32 mPrerusInterval = 373;
    quint32 mIntersSyncInterval = 5;
    SyncThread* mSyncThread = nullptr;

    QList<ListJob> mListJobs;
    QThread* mListWorker = nullptr;
    quint64 mListSerial = 0;

    // While a people list is applied the hash is computed once at its end,
    // not after every single row.
    bool mApplyingList = false;
    bool mHashPending = false;
    QDateTime mFixedNow;

    UploadPacing mPacing;
    QTimer* mCatchUpTimer = nullptr;
    int mCatchUpMinMs = 1000;
    int mCatchUpMaxMs = 4000;
    bool mLinkWorking = false;
};

#endif // DBSYNC_H
