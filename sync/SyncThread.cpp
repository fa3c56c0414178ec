#include "SyncThread.h"
#include "DataDBManager.h"
#include "Globals.h"
#include "LogUnit.h"
#include "PrerusenieData.h"
#include "UploadPacing.h"

#include <QDebug>
#include <QList>

#include <climits>

TEV_LOG_UNIT(lcUpload, "tev.upload")

SyncThread::SyncThread(DataDBManager* dbMan, QObject* parent)
    : QThread(parent)
    , dbMan(dbMan)
{
}

SyncThread::~SyncThread()
{
    mTerminate = true;
    wait();
}

void SyncThread::setSyncDelay(uint ms)
{
    qCDebug(lcUploadDetail) << "SyncThread::setSyncDelay(" << ms << ")";
    mSyncDelay = ms;
}

void SyncThread::pause(uint ms)
{
    const uint slice = 20;
    while (ms > 0 && !mTerminate) {
        const uint step = qMin(ms, slice);
        QThread::msleep(step);
        ms -= step;
    }
}

int SyncThread::handOver(uint after, uint last)
{
    int sent = 0;
    for (bool more = true; more && !mTerminate;) {
        QList<PrerusenieData> prerusenia;
        dbMan->loadUnsyncedAfter(prerusenia, after, BATCH);
        more = prerusenia.size() == BATCH;
        qCDebug(lcUploadDetail) << "SyncThread::run() prerus_history - count:" << prerusenia.count();
        for (const PrerusenieData& e : qAsConst(prerusenia)) {
            if (mTerminate) {
                qCDebug(lcUploadDetail) << "SyncThread::run() - breaking foreach (doTerminate)";
                break;
            }
            if (e.id > last)
                return sent;
            after = e.id;
            if (e.dochid != 0) {
                emit sigZapisPrerusenie(e.pid, e.smer, e.dochid, eventPhotoPath(e.id), e.id, e.time);
                ++sent;
                const uint ms = mPacing ? mPacing->nextPause() : uint(mSyncDelay);
                emit pausing(ms);
                pause(ms);
            } else if (!dbMan->setPrerusSyn(e.id, 1)) {
                // The person is gone: nothing to send, the event is done with.
                qCWarning(lcUpload) << "SyncThread::run() - dbMan->setPrerusSyn(" << e.id << ", 1) FAILED!";
            }
        }
    }
    return sent;
}

void SyncThread::run()
{
    qCDebug(lcUploadDetail) << "SyncThread::run()";
    const QString typ = QStringLiteral("prerus_history");
    emit syncBegin(typ);

    // The GUI thread's connection may not be used here: this pass works on a
    // connection of its own, closed again before the thread ends.
    SQLiteManager::ThreadConnection connection(dbMan);
    if (!connection.isOpen()) {
        qCWarning(lcUpload) << "SyncThread::run() - cannot open a database connection for the upload pass";
        emit syncEnd(typ, 0, 1);
        return;
    }

    // From the event after the resume point to the last one, then from the
    // first one up to the resume point.
    uint start = mResumeAfter;
    int sent = handOver(start, UINT_MAX);
    if (start != 0 && !mTerminate)
        sent += handOver(0, start);
    if (!mTerminate)
        mResumeAfter.compare_exchange_strong(start, 0u); // unless a refusal came meanwhile
    if (sent == 0)
        qCDebug(lcUploadDetail) << "SyncThread::run(): prerusenia->count() == 0";
    emit syncEnd(typ, sent, 0);
}
