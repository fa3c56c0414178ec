#ifndef MAINTAINER_H
#define MAINTAINER_H

#include <QObject>

class DataDBManager;
class LDBMaintenanceThread;
class TEVSettings;

// Deletes old, backed-up events and their photos, in its own thread at idle
// priority; the controller calls it every few hours.
class Maintainer : public QObject
{
    Q_OBJECT
public:
    Maintainer(TEVSettings* settings, DataDBManager* db, QObject* parent = nullptr);
    ~Maintainer() override;

    // Ends a running pass before its next event and waits for it; the owner
    // calls it before the data database goes.
    void stopAndWait();

public slots:
    void doMaintenance();

private:
    friend class TestMaintenance;

    TEVSettings* mSettings = nullptr;
    DataDBManager* mDb = nullptr;
    LDBMaintenanceThread* mThread = nullptr;
};

#endif // MAINTAINER_H
