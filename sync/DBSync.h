#ifndef DBSYNC_H
#define DBSYNC_H

#include "ClovekData.h"
#include "Prerusenie.h"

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

// Keeps the terminal's local data in step with the attendance server: decides
// once a minute what to synchronise, applies the event-kind, people and
// balance lists the server sends, runs the upload thread that sends
// unconfirmed events again, marks people and events synchronised when the
// server confirms them and keeps the client's two local hashes current.
// Context property "dbSync"; every slot runs in the GUI thread.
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

private slots:
    void onSettingsChanged(QString key);
    void doIncPrerusCount();
    void doZapisPrerusenie(uint aPid, uint aSmer, uint aDochId, QString imgPath = QString(),
                           uint localPid = 0, uint time = 0);

private:
    friend class TestDBSync;
    friend class TestBaseSync;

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

    // While a people list is applied the hash is computed once at its end,
    // not after every single row.
    bool mApplyingList = false;
    bool mHashPending = false;
    QDateTime mFixedNow;
};

#endif // DBSYNC_H
