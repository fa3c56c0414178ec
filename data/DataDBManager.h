#ifndef DATADBMANAGER_H
#define DATADBMANAGER_H

#include "ClovekData.h"
#include "CloudRecords.h"
#include "DataVars.h"
#include "FingerData.h"
#include "FileIdentity.h"
#include "FingerStore.h"
#include "PrerusLog.h"
#include "PrerusenieData.h"
#include "SQLiteManager.h"
#include "SyncItem.h"

#include <QByteArray>
#include <QList>
#include <QSqlQuery>
#include <QVector>

#include <functional>
#include <QString>
#include <QVariant>

class FingersList;
class LudiaModel;
class PeopleList;

// The data database "./data.db": people (table ludia) and recorded events
// (table prerusenia) itself, and through the parts it owns the fingerprint
// templates (FingerStore), the cloud service's records (CloudRecords) and
// named values (DataVars). The constructor creates a new file or brings an
// older one up to the current schema (DataSchema). Made by the controller in
// the GUI thread, which owns it.
//
// The store operations may be called from worker threads only inside an open
// SQLiteManager::ThreadConnection of that thread.
class DataDBManager : public SQLiteManager
{
    Q_OBJECT
public:
    // checkNow false: the file's pages are not checked here (a StoreCheck
    // does it elsewhere); failure() then tells only whether it could be opened.
    DataDBManager(QString fileName, bool openNow, QObject* parent = nullptr, bool checkNow = true);
    ~DataDBManager() override;

    // Empty when the file opened and its check at construction found it
    // sound; otherwise why nothing can be recorded in it (the file cannot be
    // opened, is not a database or is damaged).
    QString failure() const { return mFailure; }
    // The file was found damaged or no database: it is closed for this run
    // (SQLiteManager::closeForGood) and waits for a technician.
    bool isBroken() const { return mBroken; }
    // After a failure while running: opens the file again when needed and
    // makes one durable write. Empty when it went through; otherwise why not.
    // A file found damaged is not opened again.
    QString recheck();
    // A failure while running showed the file damaged: as isBroken().
    void markBroken(const QString& cause);
    // Writes the journal lines of stored events that the journal did not
    // take; empty when none is left, otherwise why not.
    QString flushJournal();
    // Empty while the file's name still leads to the file held open;
    // otherwise why not (it was removed, or another file took its name),
    // without the file's name.
    // Such a file is no store any more: nothing recorded into it counts.
    QString fileGone() const;
    // At the start, the lines of stored events that interrupts.log lacked
    // (kept back when a run ended before it could write them): how many were
    // written, and how many are still kept back for the journal's return.
    int journalLinesRestored() const { return mJournalLinesRestored; }
    int journalLinesOwed() const { return mPrerusLog.backlogLines(); }

    // The check behind failure() on an open connection to a data store: every
    // page read, and its two main tables present. Empty when sound;
    // *damaged (when given) tells whether a failure shows the file damaged
    // rather than unreadable for now.
    static QString checkStore(QSqlDatabase db, bool* damaged = nullptr);

    // ---- people
    ClovekData nacitajCloveka(uint id, bool byDochId);
    ClovekData nacitajCloveka(QString karta);
    // Loads the people list into the model (rows changed, not reset).
    bool nacitajLudi(LudiaModel* model);
    bool nacitajLudi(QList<ClovekData>& list);
    // The people in the list's order (colour group, then the order setting
    // "global/orderPeople"), without balances, with their template counts;
    // idWidth: the digit count of the widest attendance number, at least 4.
    bool nacitajZoznamLudi(PeopleList& list, int& idWidth);
    // The same list as records.
    bool nacitajZoznamLudi(QVector<ClovekData>& list, int& idWidth);
    int pocetAdminov();
    // Adds the person; a person with the same attendance number is updated in
    // place and keeps its uid (and so its events and fingerprint templates).
    // emitSync false: no sigSync (a whole list applied computes its hash once).
    bool pridajCloveka(const ClovekData& c, bool emitSync = true);
    bool upravCloveka(const ClovekData& c, bool emitSync);
    bool zmazCloveka(uint uid, bool emitSignals);
    bool setClovekSyn(uint uid, int syn);
    void setClovekIOstatus(uint uid, uint status);
    uint getClovekIOstatus(uint uid);
    QString getLudiaSyncString(bool withSaldo);

    // ---- events
    // Records an event (journal line, row, person's event count); time 0 means
    // now. Returns the new event id, 0 when nothing was recorded.
    uint zapisPrerusenie(uint pid, uint smer, QString karta, uint uid, uint dochid, uint time);
    PrerusenieData nacitajPoslednePrerusenie(uint uid);
    PrerusenieData nacitajPoslednePrerusenie(uint uid, uint pid);
    bool vymazPrerusenie(uint id);
    bool setPrerusSyn(uint id, int syn);
    bool setPrerusBackup(uint id, int backup);
    void nacitajPrerusenia(QList<PrerusenieData>& list, bool forSyn, bool forBackup);
    // Up to limit events the server has not confirmed, with ids above
    // afterId, by id: one batch of the upload pass after another.
    void loadUnsyncedAfter(QList<PrerusenieData>& list, uint afterId, int limit);
    void nacitajNepotrebnePrerusenia(QList<uint>& ids, bool isSyn);

    // ---- fingerprint templates (FingerStore)
    FingerData loadFinger(uint fpID) { return mFingers.load(fpID); }
    bool saveFinger(const FingerData& data) { return mFingers.save(data); }
    QByteArray getFingerTemplate(uint fpID, uint tplID) { return mFingers.templateData(fpID, tplID); }
    bool deleteFingerTemplate(uint fpID, uint tplID) { return mFingers.deleteTemplate(fpID, tplID); }
    bool deleteFingerTemplateByUid(uint uid, int finger) { return mFingers.deleteByUid(uid, finger); }
    bool loadFingers(FingersList* list, uint uid) { return mFingers.loadAll(list, uid); }

    // ---- orders of the cloud service carried out, settings waiting for it (CloudRecords)
    using Taken = CloudRecords::Taken;
    Taken takeCloudOrder(const QString& kind, uint id) { return mCloud.takeOrder(kind, id); }
    bool isCloudOrderTaken(const QString& kind, uint id) { return mCloud.isOrderTaken(kind, id); }
    bool finishCloudOrder(const QString& kind, uint id, const QString& outcome)
    {
        return mCloud.finishOrder(kind, id, outcome);
    }
    QString cloudOrderOutcome(const QString& kind, uint id) { return mCloud.orderOutcome(kind, id); }
    bool addSyncItem(QString field, QVariant data) { return mCloud.addSyncItem(field, data); }
    void delSyncItem(QString field, uint ts) { mCloud.delSyncItem(field, ts); }
    QList<SyncItem> loadSyncItems() { return mCloud.loadSyncItems(); }

    // ---- named values (DataVars)
    bool var_set(QString key, QVariant value) { return mVars.set(key, value); }
    QVariant var_get(QString key, QVariant defaultValue) { return mVars.get(key, defaultValue); }
    bool var_del(QString key) { return mVars.remove(key); }

signals:
    void sigZmazCloveka(uint uid);
    void sigSync();
    void sigPrerusenieZapisane(uint pid);
    // An event was stored but its journal line could not be written yet
    // (it is kept and written once the journal takes it).
    void journalFailed(const QString& cause);

public slots:
    int countFingers() { return mFingers.count(); }

private:
    friend class TestDataDBManager;
    // They run their statements on this manager's connections.
    friend class CloudRecords;
    friend class DataSchema;
    friend class DataVars;
    friend class FingerStore;

    // On the manager's own connection: the kept statement; in a worker thread: local.
    QSqlQuery& keptStatement(QSqlQuery& kept, QSqlQuery& local) const;
    // Runs sql on q, compiling it only when q does not hold it yet (or holds
    // it for a connection that was reopened since); bind() binds the values.
    bool execKept(QSqlQuery& q, const QString& sql, const std::function<void(QSqlQuery&)>& bind);
    // The check behind failure().
    QString checkFile();
    // A store that never held an event, under a journal that names events:
    // why it is not used (nothing is made or written over it); empty otherwise.
    QString emptyUnderJournal();
    // Closed for this run with the cause, which goes to standard error too.
    void refuse(const QString& cause);
    // Writes the line of every stored event that the journal lacks, after
    // the newest stored event the journal names.
    void writeMissingJournalLines();
    // The event's row and the person's event count, in one transaction.
    uint insertEvent(uint pid, uint smer, const QString& karta, uint uid, uint time);
    QString mFailure;
    bool mBroken = false;
    FileIdentity mIdentity;  // of the file opened at the start
    int mJournalLinesRestored = 0;

    FingerStore mFingers{*this};
    CloudRecords mCloud{*this};
    DataVars mVars{*this};

    PrerusLog mPrerusLog;
    // The look-up by card runs on every card read; on the manager's own
    // connection its statement is compiled once and kept.
    QSqlQuery mCardQuery;
    // Reconciling a server list adds people by the thousand.
    QSqlQuery mAddPersonQuery;
    // Recording an event: its transaction, its row and the person's count.
    QSqlQuery mBeginQuery;
    QSqlQuery mAddEventQuery;
    QSqlQuery mCountEventQuery;
    QSqlQuery mCommitQuery;
};

#endif // DATADBMANAGER_H
