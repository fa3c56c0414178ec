#ifndef SERVERLINK_H
#define SERVERLINK_H

#include "ServerStates.h"
#include "TermData.h"

#include <QNetworkProxy>
#include <QObject>
#include <QString>
#include <QVariantMap>

class AsyncPinger;
class FileLog;
class Kyvor;
class MysqlManager;
class QTimer;
class TEVSettings;

// The terminal's link to its attendance server: the link state the screens
// show (kept in the terminal record's proxyState), the ping that follows it
// within seconds, the search for a server on the local network, the check of
// a server typed on the setup screen, and the network proxy of both clients.
// Thread: the GUI thread. Owner: Base, which creates it with the terminal
// record and hands it the two clients (MysqlManager, the attendance server's
// client; Kyvor, the cloud client) as init makes them.
class ServerLink : public QObject
{
    Q_OBJECT
public:
    ServerLink(TEVSettings* settings, TermData& data, bool networking, FileLog& log,
               MysqlManager* server, Kyvor* cloud, QObject* parent = nullptr);

    // The clients, each once it is made (the proxy is built before either).
    void setServer(MysqlManager* server) { mServer = server; }
    void setCloud(Kyvor* cloud) { mCloud = cloud; }
    // "global/networking" as it changes: no ping and no poll without it.
    void setNetworking(bool on) { mNetworking = on; }

    // Pings the attendance server every "timeout/linkCheck" seconds (4; 0
    // off), so the link state on screen follows it within seconds.
    void startLinkCheck();
    void startFindServer();
    Q_INVOKABLE void checkServerSetup(QString host, ushort port);
    void proxyChangedState(ServerStates status);
    Q_INVOKABLE int proxyState() const;
    // Builds the proxy from the "proxy/*" settings; for the whole program too
    // when applicationProxy is set.
    void setNetworkProxy(bool applicationProxy);
    // Switches the proxy on or off and hands it to both clients.
    Q_INVOKABLE void setNetworkProxy(bool networkProxyEnabled, bool networkProxy4All);
    const QNetworkProxy& proxy() const { return mProxy; }

signals:
    void proxyStateChanged(int status);
    void serverFinded(QString serverHost, ushort serverPort);
    void findServerDone(bool isOK);
    // The link state fell: background work that needs the server stops.
    void linkDropped();

private slots:
    // A ping of the link check: a change against the known link state has
    // the attendance-server client poll at once, which sets the state.
    void linkPingFinished(bool reachable);
    void findServerResponse(QVariantMap data);

private:
    friend class TestBaseSync;

    TEVSettings* mSettings;
    TermData& mData;
    bool mNetworking;
    FileLog& mLog;
    MysqlManager* mServer;
    Kyvor* mCloud;
    AsyncPinger* mLinkPinger = nullptr;
    QTimer* mLinkTimer = nullptr;
    QNetworkProxy mProxy;
};

#endif // SERVERLINK_H
