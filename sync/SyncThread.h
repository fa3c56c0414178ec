#ifndef SYNCTHREAD_H
#define SYNCTHREAD_H

#include <QString>
#include <QThread>

#include <atomic>

class DataDBManager;
class UploadPacing;

// Sends the events the attendance server has not confirmed yet again: reads
// them in a worker thread (on a database connection of its own), BATCH at a
// time, and hands them one by one, with a pause between two, to the GUI
// thread, where the synchronisation coordinator uploads each. A full batch
// is followed at once by the next, at the same pacing, until every waiting
// event was handed over. Never talks to the network itself.
class SyncThread : public QThread
{
    Q_OBJECT
public:
    SyncThread(DataDBManager* dbMan, QObject* parent = nullptr);
    ~SyncThread() override;

    static const int BATCH = 1000;

    void setSyncDelay(uint ms);
    uint syncDelay() const { return mSyncDelay; }
    // The pacing that gives the pause after each event; without one the
    // pause is the sync delay.
    void setPacing(UploadPacing* pacing) { mPacing = pacing; }
    // The next run starts after this event and ends with it: an event the
    // server refused goes after those recorded behind it, which it would
    // otherwise hold back (a refusal worsens the link, and that stops the
    // run). A run that gets round to its end starts the next one from the
    // first waiting event again. Any thread.
    void resumeAfter(uint id) { mResumeAfter = id; }

signals:
    void syncBegin(QString typ);
    void syncEnd(QString typ, int uprav, int chyb);
    void sigZapisPrerusenie(uint aPid, uint aSmer, uint aDochId, QString imgPath = QString(),
                            uint localPid = 0, uint time = 0);
    // The pause chosen after the event just handed over, emitted on the
    // worker as it begins.
    void pausing(uint ms);

protected:
    void run() override;

private:
    friend class DBSync;
    friend class TestSyncThread;

    // Sleeps ms milliseconds or until the stop flag is set.
    void pause(uint ms);
    // Hands over the waiting events after the event `after` up to the event
    // `last`, batch after batch, until the stop flag is set; returns how many.
    int handOver(uint after, uint last);

    // Stop flag: set by the coordinator from the GUI thread, read by the
    // worker before each event; cleared by the coordinator before each start.
    std::atomic<bool> mTerminate{false};
    DataDBManager* dbMan = nullptr;
    std::atomic<uint> mSyncDelay{500};
    std::atomic<uint> mResumeAfter{0};
    UploadPacing* mPacing = nullptr;
};

#endif // SYNCTHREAD_H
