#ifndef NETWORKMANAGER_H
#define NETWORKMANAGER_H

#include "FileLog.h"

#include <QNetworkInterface>
#include <QObject>

// Chooses the terminal's own network interface once, at construction, logs
// every interface to "netman.log" and answers from what it recorded then.
class NetworkManager : public QObject
{
    Q_OBJECT
public:
    explicit NetworkManager(QObject* parent = nullptr);
    ~NetworkManager() override;

    // The interface that would be chosen from this list (invalid when none qualifies).
    static QNetworkInterface chooseInterface(const QList<QNetworkInterface>& interfaces);

signals:
    void onSettingsChanged();

public slots:
    void getStatic(QString& aIP, QString& aMask, QString& aGW, QString& aDNS);
    QString getIP();
    QString getMask();
    QString getGateway();
    QString getDNS();
    QString getMac();
    bool isNetActive();

private:
    QNetworkInterface mInterface;
    FileLog mLog;
};

#endif // NETWORKMANAGER_H
