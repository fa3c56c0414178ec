#ifndef BACKUPMANAGER_H
#define BACKUPMANAGER_H

#include <QObject>
#include <QString>

class DataDBManager;
class LogsThread;
class PreruseniaThread;
class TEVSettings;

// Keeps a second copy of every event photo in the backup folder, filed by day
// ("<backup>/yyyy/MM/dd/"), and one copy of the settings file. Called once a
// minute; a photo pass runs in its own thread every "timeout/backupPrerus"-th
// minute when none is running.
class BackupManager : public QObject
{
    Q_OBJECT
public:
    BackupManager(TEVSettings* settings, DataDBManager* db, QString backupFolder,
                  QString settingsFileName, QObject* parent = nullptr);
    BackupManager(TEVSettings* settings, DataDBManager* db, QObject* parent = nullptr);
    ~BackupManager() override;

    // Ends a running photo pass before its next event and waits for it; the
    // owner calls it before the data database goes.
    void stopAndWait();

    void doIniBackup();
    void doLogsBackup();

signals:
    void doSyncSett();

public slots:
    void doBackup();
    void doTerminate();

private slots:
    void onSettingsChanged(QString key);

private:
    friend class TestBackup;
    friend class TestMaintenance;

    void init();
    void readPrerusInterval();

    TEVSettings* mSettings = nullptr;
    DataDBManager* mDb = nullptr;
    quint32 mMinutes = 0;
    QString mSettingsFileName;
    QString mBackupFolder;
    PreruseniaThread* mPrerusThread = nullptr;
    LogsThread* mLogsThread = nullptr;
    quint32 mPrerusInterval = 2;
    quint32 mLogsInterval = 367;
};

#endif // BACKUPMANAGER_H
