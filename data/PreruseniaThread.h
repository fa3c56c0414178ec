#ifndef PRERUSENIATHREAD_H
#define PRERUSENIATHREAD_H

#include <QString>
#include <QThread>
#include <atomic>

class DataDBManager;
struct PrerusenieData;

// One photo backup pass: copies the photos of events not yet backed up into
// the dated backup folder and marks the events backed up. Runs on its own
// connection to the data database.
class PreruseniaThread : public QThread
{
    Q_OBJECT
public:
    PreruseniaThread(DataDBManager* db, QObject* parent = nullptr);

    // Starts a pass into the given backup folder (GUI thread; the thread must
    // be idle). A stop requested before this call is forgotten.
    void startPass(const QString& backupFolder, QThread::Priority priority = QThread::LowestPriority);
    // Ends a running pass before its next event.
    void stop() { mStop = true; }

    // Backup file name of an event: "<time>-<dochid>-<pid>-<dir>-.jpg" with
    // the local time as yyyyMMddhhmmss and the attendance number in 8 digits.
    static QString backupName(const PrerusenieData& e);

protected:
    void run() override;

private:
    bool backupEvent(const PrerusenieData& e);

    QString mBackupFolder;
    std::atomic_bool mStop{false};
    DataDBManager* mDb = nullptr;
};

#endif // PRERUSENIATHREAD_H
