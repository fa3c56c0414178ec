#ifndef SERVERSETUP_H
#define SERVERSETUP_H

#include <QList>
#include <QObject>
#include <QString>

// What the updater knows about the server suite installed here: its server
// folder, the port candidates of its database and web services, and the
// control of its services (through the platform's service control).
class ServerSetup : public QObject
{
    Q_OBJECT
public:
    ServerSetup(QString serverDir, QObject* parent = nullptr);

    static bool isServiceInstalled(QString name);
    static bool isServiceRunning(QString name);
    static QString serviceFilePath(QString name);
    static QString serviceStatusText(QString name, bool details);
    static bool startService(QString name, bool useController);
    static bool stopService(QString name);
    static bool restartService(QString name, bool useController);
    static bool uninstallService(QString name);

    bool isServerDirWritable() const;
    // True when the service's executable lies inside the server folder
    // (the folder followed by "/", so "…/server-old" is another folder).
    bool isServiceInServerDir(QString name) const;

    QString mServerDir;
    QList<quint16> mMysqlPorts;
    QList<quint16> mHttpPorts;
};

#endif // SERVERSETUP_H
