/*
 * Keeps the terminal's database and the server in step, in both directions. Calls to doSync ask
 * for balances and start the upload thread for waiting events; lists from the server arrive as
 * signals of mysqlMan. Event kinds are applied at once, while people and balances are queued and
 * applied one list at a time by a worker thread with its own database connection. Its result
 * returns through listJobDone in this object's thread, which stores the people hash, sends
 * unconfirmed local changes and starts the next list. Both threads must have ended before this
 * object goes.
 */
#include "DBSync.h"
#include "CiselnikyDBManager.h"
#include "DataDBManager.h"
#include "LogUnit.h"
#include "MysqlManager.h"
#include "PrerusenieModel.h"
#include "SyncThread.h"
#include "TEVSettings.h"

#include <QDebug>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>

TEV_LOG_UNIT(lcSync, "tev.sync")

namespace {
const QString TYP_PRERUS = QStringLiteral("prerus");
const QString TYP_LUDIA = QStringLiteral("ludia");
// Key of the stored time, in seconds, at which the last applied balances list arrived;
// applyBalances writes it and doSync reads it.
const QString LAST_SALDO_SYNC = QStringLiteral("last_saldo_sync");

// A list is applied in transactions of this many people: one commit per
// block instead of one per person, and a write of the GUI thread (an event)
// never waits long for the worker's transaction.
const int BLOCK = 500;

// Opens a transaction every BLOCK rows on the calling thread's connection.
class BlockTransactions
{
public:
    explicit BlockTransactions(SQLiteManager* manager)
        : mManager(manager)
    {
    }
    // An early return still commits the open block, but a failure here is reported to nobody, so
    // code that counts errors calls commit() itself at its end.
    ~BlockTransactions() { commit(); }
    BlockTransactions(const BlockTransactions&) = delete;
    BlockTransactions& operator=(const BlockTransactions&) = delete;

    // Before each row; false when a commit failed.
    bool next()
    {
        bool ok = true;
        // The row after a full block commits it: the call for row 501 commits rows 1 to 500 and
        // opens the next transaction. A list of exactly 500 rows is therefore committed by the
        // closing commit().
        if (mRows == BLOCK)
            ok = commit();
        // If no transaction can be opened, mOpen stays false and the next row tries again. The
        // return value tells of commits only.
        if (!mOpen)
            mOpen = mManager->beginTransaction();
        ++mRows;
        return ok;
    }
    bool commit()
    {
        mRows = 0;
        if (!mOpen)
            return true;
        // Cleared before the commit, so that the destructor does not try a failed commit a second
        // time.
        mOpen = false;
        return mManager->commitTransaction();
    }

private:
    SQLiteManager* mManager;
    bool mOpen = false;
    int mRows = 0;
};

// People compared by the fields the two-way reconciliation looks at.
bool sameForSync(const ClovekData& a, const ClovekData& b)
{
    // saldo2 and saldo3 are left out: a person who differs only there counts as unchanged here,
    // and the difference is taken over by applyBalances, which compares all three.
    return a.karta == b.karta && a.meno == b.meno && a.priez == b.priez && a.titul == b.titul
            && a.admin == b.admin && a.acc == b.acc && a.saldo1 == b.saldo1 && a.colorGrp == b.colorGrp;
}

bool sameBalances(const ClovekData& a, const ClovekData& b)
{
    return a.saldo1 == b.saldo1 && a.saldo2 == b.saldo2 && a.saldo3 == b.saldo3;
}

// The person's debug text with the card code masked: a card code is a
// credential and never goes whole into a log line.
QString personLogText(ClovekData c)
{
    return c.withMaskedCard().toString();
}

// The server's version of a known person replaces the local row, which is
// then synchronised; each failure counts in errors.
void takeServerVersion(DataDBManager* dbMan, const ClovekData& s, int& errors)
{
    if (!dbMan->upravCloveka(s, false)) {
        ++errors;
        qCCritical(lcSync).noquote() << "FAILED: dbMan->upravCloveka(" << personLogText(s) << ")";
    }
    if (!dbMan->setClovekSyn(s.uid, 1)) {
        ++errors;
        qCCritical(lcSync) << "FAILED: setClovekSyn(" << s.uid << ", 1)";
    }
}
} // namespace

DBSync::DBSync(CiselnikyDBManager* cisDBMan, DataDBManager* dbMan, MysqlManager* mysqlMan,
               PrerusenieModel* prerusModel, TEVSettings* settings, QObject* parent)
    : QObject(parent)
    , cisDBMan(cisDBMan)
    , dbMan(dbMan)
    , mysqlMan(mysqlMan)
    , prerusModel(prerusModel)
    , settings(settings)
{
    qCDebug(lcSyncSteps) << "DBSync::DBSync()";
    connect(mysqlMan, &MysqlManager::onSyncPrerusNeed, this, &DBSync::doSyncPrerus);
    connect(mysqlMan, &MysqlManager::onSyncClovekNeed, this, &DBSync::doSyncClovek);
    connect(mysqlMan, &MysqlManager::onSyncClovekOK, this, &DBSync::doSetClovekSyn);
    connect(mysqlMan, &MysqlManager::onAddPrerusOK, this, &DBSync::doSetPrerusSyn);
    connect(mysqlMan, &MysqlManager::onSyncSaldoNeed, this, &DBSync::doSyncSaldo);
    connect(dbMan, &DataDBManager::sigZmazCloveka, this, &DBSync::doZmazCloveka);
    connect(dbMan, &DataDBManager::sigSync, this, &DBSync::doObnovHash);
    connect(settings, &TEVSettings::onWrite, this, &DBSync::onSettingsChanged);
    connect(dbMan, &DataDBManager::sigPrerusenieZapisane, this, &DBSync::doIncPrerusCount);

    mPrerusCount = 0;
    mSyncCount = 0;
    // Used as a divisor: 0 becomes 1, like the interval below.
    mPrerusInterval = qMax(1u, settings->value(QStringLiteral("timeout/prerusRefresh"), 373u).toUInt());

    mSyncThread = new SyncThread(dbMan, this);
    connect(mSyncThread, &SyncThread::syncBegin, this, &DBSync::syncBegin);
    connect(mSyncThread, &SyncThread::syncEnd, this, &DBSync::syncEnd);
    // A signal emitted inside the running thread is queued to this object's thread, so
    // doZapisPrerusenie does not call mysqlMan from the upload thread.
    connect(mSyncThread, &SyncThread::sigZapisPrerusenie, this, &DBSync::doZapisPrerusenie);
    mSyncThread->setPacing(&mPacing);
    // Every answer of the server counts, a poll's as an upload's: the pass
    // after an outage starts from what the poll that found the server took.
    connect(mysqlMan, &MysqlManager::serverAnswered, this, [this](qint64 ms) { mPacing.noteAnswer(ms); });

    // Counted in doSync passes, not in time: with the default 5, every fifth pass tries an upload.
    // It is read once here, whereas the upload delay is read again for each run.
    mIntersSyncInterval = qMax(1u, settings->value(QStringLiteral("timeout/intersSyncInterval"), 5u).toUInt());

    mCatchUpTimer = new QTimer(this);
    mCatchUpTimer->setSingleShot(true);
    connect(mCatchUpTimer, &QTimer::timeout, this, &DBSync::startCatchUp);
    connect(mysqlMan, &MysqlManager::proxyStateChanged, this, &DBSync::onLinkStateChanged);
    connect(mysqlMan, &MysqlManager::eventRefused, this, &DBSync::onEventRefused);
}

void DBSync::setCatchUpSpread(int minMs, int maxMs)
{
    // Keeps 0 <= minimum <= maximum, which the random draw in onLinkStateChanged relies on. For
    // example (-5, -10) becomes 0 and 0, and the draw from 0 up to but not including 1 gives 0.
    mCatchUpMinMs = qMax(0, minMs);
    mCatchUpMaxMs = qMax(mCatchUpMinMs, maxMs);
}

DBSync::~DBSync()
{
    // Qt aborts the program when a running QThread is destroyed, and both threads hold pointers
    // into this object.
    stopSyncThread();
}

void DBSync::stopSyncThread()
{
    // A list being applied is finished first (its result is not delivered).
    if (mListWorker) {
        // The worker only posts its result and never waits for this thread, so waiting here cannot
        // lock up. A result already posted is dropped by listJobDone, which finds mListWorker
        // null; lists still queued are discarded.
        mListWorker->wait();
        delete mListWorker;
        mListWorker = nullptr;
        mListJobs.clear();
    }
    if (!mSyncThread)
        return;
    // The request has to come before the wait, which blocks the caller until the thread's run has
    // returned.
    mSyncThread->mTerminate = true;
    mSyncThread->wait();
}

QDateTime DBSync::now() const
{
    // A valid mFixedNow replaces the clock, for the balances schedule and for the arrival time of
    // a balances list alike.
    return mFixedNow.isValid() ? mFixedNow : QDateTime::currentDateTime();
}

// ---- the minute pass ----------------------------------------------------------------

void DBSync::doSync()
{
    ++mSyncCount;
    qCDebug(lcSyncSteps) << "DBSync::doSync():" << mSyncCount;
    qCDebug(lcSyncDetail) << "DBSync: mPrerusInterval=" << mPrerusInterval << ", mPrerusCount=" << mPrerusCount;

    // Stands before the server check because it needs the local database only, so the kinds are
    // reloaded during an outage too. Passes 373, 746 and so on qualify by default, and only if an
    // event was stored since the last reload.
    if (mSyncCount % mPrerusInterval == 0 && mPrerusCount != 0)
        doObnovPrerusenia(true);

    if (!mysqlMan->isNetworking() || !mysqlMan->isAccessible() || mysqlMan->proxyState() != ServerOk) {
        qCDebug(lcSyncDetail) << "DBSync::doSync() - skipping (server is not accessible)";
        return;
    }

    const QDateTime current = now();
    const quint32 nowSecs = quint32(current.toSecsSinceEpoch());
    const quint32 last = dbMan->var_get(LAST_SALDO_SYNC, 0u).toUInt();
    const quint32 cHour = current.toString(QStringLiteral("h")).toUInt();
    const quint32 sHour = settings->value(QStringLiteral("timeout/saldoSync"), QStringLiteral("1")).toUInt();
    qCDebug(lcSyncDetail) << "DBSync::doSync():"
                          << QStringLiteral("cHour=%1 | sHour=%2 | cTime=%3 | lTime=%4").arg(cHour).arg(sHour).arg(nowSecs).arg(last);
    // Balances are due after more than a day, or in the configured local hour if the last list is
    // over an hour old. With hour 1 and a list taken at 01:00, 01:30 does not ask again, being
    // 1800 seconds later. The unsigned difference also covers a clock set back: now 900 and last
    // 1000 wrap to 4294967196, which is over 86400.
    if (quint32(nowSecs - last) > 86400u || (cHour == sHour && quint32(nowSecs - 3600u) > last)) {
        qCDebug(lcSyncDetail) << "DBSync::doSync(): starting saldo sync..";
        // This is only the request. The stored time moves when applyBalances has finished, so
        // until then later passes find the balances still due and ask again.
        mysqlMan->synClovekInit(true);
    }

    if (mSyncCount % mIntersSyncInterval == 0)
        startUpload();
}

bool DBSync::startUpload()
{
    // One thread object serves all uploads, so a pass that finds it busy leaves the work to the
    // current run.
    if (mSyncThread->isRunning())
        return false;
    const uint delay = settings->value(QStringLiteral("timeout/intersSyncDelay"), 500u).toUInt();
    mSyncThread->setSyncDelay(delay);
    mPacing.setFloor(delay);
    // A previous stopSyncThread or doTerminate leaves the flag set; it has to be cleared before
    // the start, or the new run would begin with a stop request.
    mSyncThread->mTerminate = false;
    mSyncThread->start(QThread::LowPriority);
    return true;
}

// ---- the link's return ------------------------------------------------------------

void DBSync::onLinkStateChanged(ServerStates state)
{
    const bool working = state == ServerOk;
    // Only the change to working starts the timer; a repeated ServerOk neither starts it again nor
    // pushes the upload back.
    if (working && !mLinkWorking) {
        // bounded() excludes its upper limit, hence the + 1: with 2000 and 5000 the delay is
        // anything from 2000 to 5000 ms. The random part keeps terminals that regain the server
        // together from all uploading at the same instant.
        const int delay = int(QRandomGenerator::global()->bounded(mCatchUpMinMs, mCatchUpMaxMs + 1));
        qCDebug(lcSyncSteps) << "DBSync: the link works again, the waiting events go in" << delay << "ms";
        mCatchUpTimer->start(delay);
    } else if (!working) {
        mCatchUpTimer->stop();
    }
    mLinkWorking = working;
}

void DBSync::startCatchUp()
{
    // Asked again because networking and accessibility may have changed during the delay, and the
    // timer is stopped only by a change of the proxy state.
    if (!mysqlMan->isNetworking() || !mysqlMan->isAccessible() || mysqlMan->proxyState() != ServerOk)
        return;
    if (startUpload()) {
        qCDebug(lcSyncSteps) << "DBSync: upload of the waiting events started";
    } else {
        qCDebug(lcSyncSteps) << "DBSync: the upload thread already runs";
    }
}

void DBSync::onEventRefused(uint pid)
{
    qCWarning(lcSync) << "DBSync: the server refused event" << pid << "- it stays unsent, the next upload run sends the"
                      << "events behind it first and tries it again last";
    // The event is not marked as synchronised here; that mark is set in doSetPrerusSyn, once the
    // server has taken an event.
    mSyncThread->resumeAfter(pid);
}

// ---- event kinds ----------------------------------------------------------------------

void DBSync::doObnovPrerusenia(bool canEmit)
{
    qCDebug(lcSyncSteps) << "DBSync::doObnovPrerusenia";
    if (canEmit)
        emit syncBegin(TYP_PRERUS);
    cisDBMan->nacitajPrerusenia(prerusModel);
    // Starts the count of stored events afresh, so doSync does not reload again until
    // doIncPrerusCount has seen another one.
    mPrerusCount = 0;
    if (canEmit)
        emit syncEnd(TYP_PRERUS, 0, 0);
}

void DBSync::doObnovPrerusenia()
{
    doObnovPrerusenia(true);
}

void DBSync::storePrerusHash()
{
    const QString hash = cisDBMan->getPrerusHash();
    qCDebug(lcSyncDetail) << "DBSync::doSyncPrerus - prerusHash: " << hash;
    mysqlMan->mPrerusLocalHash = hash;
}

void DBSync::doSyncPrerus(QList<Prerusenie>* prerusList)
{
    qCDebug(lcSyncSteps) << "DBSync::doSyncPrerus";
    if (!prerusList) {
        qCWarning(lcSync) << "DBSync::doSyncPrerus - no list, nothing changed";
        return;
    }
    emit syncBegin(TYP_PRERUS);
    int uprav = 0;
    int chyb = 0;
    QList<uint> pids;
    // Works on its own copy, so the loop does not depend on what happens to the sender's list
    // meanwhile.
    const QList<Prerusenie> kinds = *prerusList;
    for (const Prerusenie& kind : kinds) {
        // A negative result means failure; otherwise it is the number to add to the changes.
        const int r = cisDBMan->syncPrerus(kind);
        if (r < 0) {
            ++chyb;
            qCCritical(lcSync) << "FAILED: cisDBMan->syncPrerus(" << kind.pid << kind.nazov << kind.skratka << ")";
        } else {
            uprav += r;
        }
        // Recorded even when the write failed, so the clean-up below does not take the kind for
        // one the server no longer has.
        pids.append(uint(kind.pid));
    }
    if (!pids.isEmpty()) {
        if (!cisDBMan->delOtherPrerus(pids)) {
            ++chyb;
            qCCritical(lcSync) << "FAILED: cisDBMan->delOtherPrerus(pids)";
        }
        uprav += pids.size();
    }
    if (kinds.isEmpty()) {
        if (!cisDBMan->delAllPrerus(uprav)) {
            ++chyb;
            qCCritical(lcSync) << "FAILED: cisDBMan->delAllPrerus()";
        }
    }
    cisDBMan->nacitajPrerusenia(prerusModel);
    // Taken after all writes and deletions, so that the hash describes the kinds as they are now.
    storePrerusHash();
    mPrerusCount = 0;
    emit syncEnd(TYP_PRERUS, uprav, chyb);
}

// ---- people and balances -----------------------------------------------------------------

bool DBSync::zmazClovekaZoZoznamu(uint uid, QList<ClovekData>& list)
{
    qCDebug(lcSyncDetail) << "DBSync::zmazClovekaZoZoznamu(" << uid << ")";
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).uid == uid) {
            list.removeAt(i);
            return true;
        }
    }
    return false;
}

void DBSync::doSyncClovek(QList<ClovekData>* ludiaList)
{
    qCDebug(lcSyncSteps) << "DBSync::doSyncClovek";
    if (!ludiaList) {
        qCWarning(lcSync) << "DBSync::doSyncClovek - no list, nothing changed";
        return;
    }
    // The list is copied into the job because the worker may reach it long after this slot has
    // returned.
    mListJobs.append(ListJob{ListJob::People, *ludiaList, 0});
    startListJob();
}

void DBSync::doSyncSaldo(QList<ClovekData>* ludiaList)
{
    qCDebug(lcSyncSteps) << "DBSync::doSyncSaldo";
    if (!ludiaList) {
        qCWarning(lcSync) << "DBSync::doSyncSaldo - no list, nothing changed";
        return;
    }
    // The arrival time travels with the job and not the time of applying: a list received at 01:00
    // that waits until 01:03 behind another is recorded as 01:00.
    mListJobs.append(ListJob{ListJob::Balances, *ludiaList, quint32(now().toSecsSinceEpoch())});
    startListJob();
}

bool DBSync::listJobRunning() const
{
    return mListWorker != nullptr;
}

void DBSync::startListJob()
{
    // Lists run strictly one after another in order of arrival. Calling this while a worker exists
    // is harmless, since listJobDone calls it again at the end.
    if (mListWorker || mListJobs.isEmpty())
        return;
    const ListJob job = mListJobs.takeFirst();
    if (job.kind != ListJob::Hash)
        emit syncBegin(TYP_LUDIA);
    // The hash follows from the worker; signals of single rows meanwhile only
    // mark it pending.
    mApplyingList = true;
    mHashPending = false;
    DataDBManager* db = dbMan;
    const quint64 serial = ++mListSerial;
    // Everything inside runs in the worker thread. It uses its own copies of the job and the
    // serial number, and touches this object's state only through the posted call.
    mListWorker = QThread::create([this, db, job, serial]() {
        ListResult result;
        {
            SQLiteManager::ThreadConnection connection(db);
            if (!connection.isOpen()) {
                qCWarning(lcSync) << "DBSync: no database connection for the list";
                result.failed = true;
            } else if (job.kind == ListJob::People) {
                result = reconcilePeople(db, job.list);
            } else if (job.kind == ListJob::Balances) {
                result = applyBalances(db, job.list, job.time);
            }
            // Balances of known people leave the hash alone, so it is computed for them only if
            // somebody was added. Otherwise it stays empty, which listJobDone reads as nothing to
            // store.
            if (!result.failed && (job.kind != ListJob::Balances || result.added))
                result.hash = db->getLudiaSyncString(true);
        }
        result.kind = job.kind;
        result.serial = serial;
        // Queued to this object's thread, where mysqlMan and the job queue may be used. Qt
        // discards the call if this object is destroyed first.
        QMetaObject::invokeMethod(this, [this, result]() { listJobDone(result); }, Qt::QueuedConnection);
    });
    mListWorker->start(QThread::LowPriority);
}

void DBSync::listJobDone(const ListResult& result)
{
    // The serial number tells a late result of a stopped worker from that of a worker started
    // since, when the null check alone would let it through.
    if (!mListWorker || result.serial != mListSerial)
        return;  // stopped meanwhile
    // The result is posted from inside the thread function, so the thread may still be finishing
    // and must not be deleted yet.
    mListWorker->wait();
    delete mListWorker;
    mListWorker = nullptr;
    mApplyingList = false;
    const bool hashStale = mHashPending;
    mHashPending = false;
    if (!result.hash.isEmpty()) {
        qCDebug(lcSyncDetail) << "DBSync: people hash:" << result.hash;
        if (result.kind == ListJob::People)
            mysqlMan->peopleListApplied(result.hash);
        else
            mysqlMan->mLudiaLocalHash = result.hash;
    }
    // A hash pass that could not read the people leaves the last hash; a
    // mismatch then fetches the list, which computes it again.
    if (!result.hash.isEmpty() || result.kind == ListJob::Hash)
        mysqlMan->mLudiaLocalHashPending = false;
    // Local changes the server has not confirmed go to it from here.
    for (const ClovekData& l : result.toUpdate)
        mysqlMan->upravCloveka(l);
    // These calls wait until now because the worker must not use mysqlMan; it only collects the
    // people in toUpdate and toAdd.
    for (const ClovekData& l : result.toAdd)
        mysqlMan->pridajCloveka(l);
    // A person changed here while the worker ran: the hash is computed again.
    if (hashStale)
        mListJobs.append(ListJob{ListJob::Hash, {}, 0});
    if (result.kind == ListJob::People && result.failed) {
        qCWarning(lcSync) << "Lokalnych ludi sa nepodarilo nacitat!";
        emit syncEnd(TYP_LUDIA, 0, -1);
    } else if (result.kind != ListJob::Hash) {
        emit syncEnd(TYP_LUDIA, result.uprav, result.chyb);
    }
    // Possible only now that mListWorker is null again; it also picks up the hash job queued
    // above.
    startListJob();
}

// Matches people by attendance number and returns what still has to be sent. Example: the server
// has A and B; here B was changed without confirmation, C is synchronised and D is not. A is
// added, B goes to toUpdate, C is deleted and D goes to toAdd, giving uprav 4. Runs in the worker,
// so it uses its parameters and no members.
DBSync::ListResult DBSync::reconcilePeople(DataDBManager* dbMan, const QList<ClovekData>& server)
{
    ListResult result;
    qCDebug(lcSyncDetail) << "nacitavam lokalnych ludi..";
    QList<ClovekData> local;
    if (!dbMan->nacitajLudi(local)) {
        result.failed = true;
        return result;
    }
    int& uprav = result.uprav;
    int& chyb = result.chyb;
    BlockTransactions transactions(dbMan);
    QSet<uint> matched;
    // The local people by attendance number, as read above: one query
    // instead of one per server person. A number the server lists twice
    // is read again from the database the second time.
    QHash<uint, int> byDochid;
    byDochid.reserve(local.size());
    for (int i = 0; i < local.size(); ++i)
        byDochid.insert(local.at(i).dochid, i);
    QSet<uint> seen;
    for (ClovekData s : server) {
        if (!transactions.next())
            ++chyb;
        ClovekData l;
        // The first occurrence may have added or rewritten the row, so the list read at the start
        // is out of date for it. Reading again finds a person just added and avoids a second
        // insert.
        if (seen.contains(s.dochid)) {
            l = dbMan->nacitajCloveka(s.dochid, true);
        } else {
            seen.insert(s.dochid);
            const int index = byDochid.value(s.dochid, -1);
            if (index >= 0)
                l = local.at(index);
        }
        if (l.uid != 0) {
            // The local row number replaces the server's, so that the update reaches the row found
            // by attendance number.
            s.uid = l.uid;
            if (sameForSync(s, l)) {
                qCDebug(lcSyncData) << "Ludia s dochid" << s.dochid << "su rovnaki";
            } else {
                ++uprav;
                if (l.syn != 0) {
                    // The server's version wins.
                    takeServerVersion(dbMan, s, chyb);
                } else {
                    // A local change the server has not confirmed: the terminal's version is sent.
                    result.toUpdate.append(l);
                }
            }
            matched.insert(l.uid);
        } else {
            // The person comes from the server, so the new row starts as synchronised and is not
            // sent back.
            s.syn = 1;
            if (dbMan->pridajCloveka(s, false))
                ++uprav;
            else
                ++chyb;
        }
    }

    // People the server does not have, in ascending attendance number.
    for (const ClovekData& l : qAsConst(local)) {
        if (matched.contains(l.uid))
            continue;
        ++uprav;
        // An unsynchronised person is one the server has not heard of yet, so it is sent and not
        // deleted. A synchronised one was known there and has since been removed.
        if (l.syn == 0) {
            result.toAdd.append(l);
            continue;
        }
        if (!transactions.next())
            ++chyb;
        if (!dbMan->zmazCloveka(l.uid, false)) {
            ++chyb;
            qCCritical(lcSync) << "FAILED: dbMan->zmazCloveka(" << l.uid << ")";
        }
    }
    if (!transactions.commit())
        ++chyb;
    return result;
}

// Takes over balances without deleting anybody: local people missing from the list stay as they
// are. Unknown people are added, and unchanged ones are skipped without being counted.
DBSync::ListResult DBSync::applyBalances(DataDBManager* dbMan, const QList<ClovekData>& server, quint32 time)
{
    ListResult result;
    int& uprav = result.uprav;
    int& chyb = result.chyb;
    BlockTransactions transactions(dbMan);
    for (ClovekData s : server) {
        if (!transactions.next())
            ++chyb;
        const ClovekData l = dbMan->nacitajCloveka(s.dochid, true);
        if (l.uid != 0) {
            s.uid = l.uid;
            if (sameBalances(s, l))
                continue;
            ++uprav;
            if (l.syn == 0) {
                // A local change the server has not confirmed yet: only the
                // balances are taken over, the row stays unsynchronised.
                ClovekData updated = l;
                updated.saldo1 = s.saldo1;
                updated.saldo2 = s.saldo2;
                updated.saldo3 = s.saldo3;
                if (!dbMan->upravCloveka(updated, false)) {
                    ++chyb;
                    qCCritical(lcSync).noquote() << "FAILED: dbMan->upravCloveka(" << personLogText(updated) << ")";
                }
                continue;
            }
            takeServerVersion(dbMan, s, chyb);
        } else {
            s.syn = 1;
            // Additions change the people hash: it is computed once at the end.
            if (dbMan->pridajCloveka(s, false)) {
                ++uprav;
                result.added = true;
            } else {
                ++chyb;
            }
        }
    }
    if (!transactions.commit())
        ++chyb;
    // Written after the last commit, whatever the number of errors, so a list with failed rows
    // also counts as the latest one.
    dbMan->var_set(LAST_SALDO_SYNC, time);
    return result;
}

// ---- small slots ------------------------------------------------------------------------------

void DBSync::doSetClovekSyn(uint uid)
{
    if (dbMan->setClovekSyn(uid, 1)) {
        qCDebug(lcSyncDetail) << "DBSync::doSetClovekSyn(" << uid << "): OK";
    } else {
        qCCritical(lcSync) << "DBSync::doSetClovekSyn(" << uid << "): FAILURE";
    }
}

void DBSync::doSetPrerusSyn(uint pid)
{
    if (dbMan->setPrerusSyn(pid, 1)) {
        qCDebug(lcSyncDetail) << "DBSync::doSetPrerusSyn(" << pid << "): OK";
    } else {
        qCCritical(lcSync) << "DBSync::doSetPrerusSyn(" << pid << "): FAILURE";
    }
}

void DBSync::doZmazCloveka(uint uid)
{
    qCDebug(lcSyncDetail) << "DBSync::doZmazCloveka(" << uid << ")";
    // With false the person is looked up by uid, with true by attendance number. The row must
    // still be readable when this slot runs; without an attendance number nothing is sent.
    const ClovekData c = dbMan->nacitajCloveka(uid, false);
    if (c.dochid != 0)
        mysqlMan->zmazCloveka(c);
}

void DBSync::doObnovHash()
{
    // While a worker applies a list, this computes nothing: any number of changes sets one flag,
    // and listJobDone queues a single hash job for them.
    if (mApplyingList) {
        mHashPending = true;
        return;
    }
    const QString hash = dbMan->getLudiaSyncString(true);
    qCDebug(lcSyncDetail) << "DBSync::doObnovHash():" << hash;
    mysqlMan->mLudiaLocalHash = hash;
}

void DBSync::refreshPeopleHash()
{
    // Set before the job is queued, and cleared by listJobDone when the hash job is done, even if
    // it brought no hash.
    mysqlMan->mLudiaLocalHashPending = true;
    mListJobs.append(ListJob{ListJob::Hash, {}, 0});
    startListJob();
}

void DBSync::doNacitajNastaveniaDoMysql()
{
    qCDebug(lcSyncDetail) << "DBSync::doNacitajNastaveniaDoMysql()";
    mysqlMan->loadSettings();
}

void DBSync::onSettingsChanged(QString key)
{
    qCDebug(lcSyncDetail) << "DBSync::onSettingsChanged(" << key << ")";
    // Matches the text anywhere in the key, so a whole group of settings leads to a reload by
    // mysqlMan; other keys are ignored.
    if (key.contains(QLatin1String("global")) || key.contains(QLatin1String("serverNQD")))
        doNacitajNastaveniaDoMysql();
}

void DBSync::doTerminate()
{
    qCDebug(lcSyncDetail) << "DBSync::doTerminate()";
    // Only asks and does not wait, unlike stopSyncThread; a later startUpload clears the request
    // again.
    mSyncThread->mTerminate = true;
}

void DBSync::doIncPrerusCount()
{
    ++mPrerusCount;
}

void DBSync::doZapisPrerusenie(uint aPid, uint aSmer, uint aDochId, QString imgPath, uint localPid, uint time)
{
    qCDebug(lcSyncDetail) << "DBSync::doZapisPrerusenie()";
    mysqlMan->zapisPrerusenie(aPid, aSmer, aDochId, imgPath, localPid, time);
}
