#ifndef LDBMAINTENANCETHREAD_H
#define LDBMAINTENANCETHREAD_H

#include <QThread>

class DataDBManager;
class TEVSettings;

// One maintenance pass: deletes the events that are backed up, old enough
// and (by default) confirmed by the attendance server, with their photos.
// Runs on its own connection to the data database; an interruption request
// ends the pass before its next event.
class LDBMaintenanceThread : public QThread
{
    Q_OBJECT
public:
    LDBMaintenanceThread(TEVSettings* settings, DataDBManager* db, QObject* parent = nullptr);

protected:
    void run() override;

private:
    TEVSettings* mSettings = nullptr;
    DataDBManager* mDb = nullptr;
};

#endif // LDBMAINTENANCETHREAD_H
