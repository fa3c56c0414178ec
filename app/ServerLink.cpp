/*
 * Follows the link to the attendance server and finds, checks and proxies that server. A timer
 * pings the server, and a result that contradicts the stored state makes the MysqlManager client
 * poll; proxyChangedState() then takes the new state, tells the screens and stores it in the
 * shared terminal record. The search runs through a FindServerClnt made for each request, whose
 * answers come back to findServerResponse(). The proxy is built from the settings and handed to
 * whichever clients exist at that moment.
 */
#include "ServerLink.h"
#include "AsyncPinger.h"
#include "FileLog.h"
#include "FindServerClnt.h"
#include "Globals.h"
#include "Kyvor.h"
#include "LogUnit.h"
#include "MysqlManager.h"
#include "TEVSettings.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

TEV_LOG_UNIT(lcLink, "tev.link")

ServerLink::ServerLink(TEVSettings* settings, TermData& data, bool networking, FileLog& log,
                       MysqlManager* server, Kyvor* cloud, QObject* parent)
    : QObject(parent)
    , mSettings(settings)
    , mData(data)
    , mNetworking(networking)
    , mLog(log)
    , mServer(server)
    , mCloud(cloud)
    , mProxy(QNetworkProxy::NoProxy)
{
}

void ServerLink::startFindServer()
{
    qCDebug(lcLinkSteps) << "ServerLink::startFindServer()";
    const ushort port = ushort(mSettings->value(QStringLiteral("FindServer/port"), 11111u).toUInt());
    auto* finder = new FindServerClnt(port, this);
    finder->setVerbose(int(debugLevel));
    connect(finder, &FindServerClnt::responseFromServer, this, &ServerLink::findServerResponse);
    const QVariantMap request{{QStringLiteral("app"), QStringLiteral("TEV")},
                              {QStringLiteral("version"), mData.ver}};
    // findServerResponse() may already have handled an answer and scheduled the finder for
    // deletion by the time findServer() returns, so the finder is looked at afterwards only
    // through this guard.
    QPointer<FindServerClnt> guard(finder);
    if (!finder->findServer(request, 5)) {
        emit findServerDone(false);
        return;
    }
    // A server answered without a usable address: the search is over all the
    // same, so the setup screen is told instead of waiting for ever.
    if (guard && !guard->property("finalReply").toBool()) {
        qCWarning(lcLink) << "ServerLink::startFindServer() - the server's answer holds no port, search ended";
        emit findServerDone(false);
        guard->deleteLater();
    }
}

void ServerLink::findServerResponse(QVariantMap data)
{
    qCDebug(lcLinkSteps) << "ServerLink::findServerResponse()";
    // sender() is set only while a signal is being delivered, so a direct call of this slot ends
    // here.
    auto* finder = qobject_cast<FindServerClnt*>(sender());
    if (!finder) {
        qCWarning(lcLink) << "BAD finder instance!";
        return;
    }
    if (data.contains(QStringLiteral("err"))) {
        qCWarning(lcLink) << "finder response end with error!";
        qCWarning(lcLink) << "ERROR:" << data.value(QStringLiteral("err")).toString();
        // Tells startFindServer() that the result has been reported, so it does not report the end
        // of the search a second time.
        finder->setProperty("finalReply", true);
        emit findServerDone(false);
        finder->deleteLater();
        return;
    }
    if (data.contains(QStringLiteral("proxyPort"))) {
        finder->setProperty("finalReply", true);
        qCDebug(lcLinkDetail) << "Response From Server:" << data;
        const QString host = data.value(QStringLiteral("serverIP")).toString();
        const uint rawPort = data.value(QStringLiteral("proxyPort")).toUInt();
        // A number too large for a port becomes 0 and is refused below; a plain cast would turn
        // 65616 into port 80.
        const ushort port = rawPort <= 0xFFFF ? ushort(rawPort) : 0;
        if (!host.isEmpty() && port != 0) {
            qCDebug(lcLinkSteps) << "Finded server IP:" << host << " port:" << port;
            // deleteLater() acts only later, so the connection is cut first: a further answer must
            // not announce a second server.
            disconnect(finder, &FindServerClnt::responseFromServer, this, &ServerLink::findServerResponse);
            emit serverFinded(host, port);
            emit findServerDone(true);
        } else {
            emit findServerDone(false);
        }
        finder->deleteLater();
        return;
    }
    // An answer with neither "err" nor "proxyPort" leaves finalReply unset and the finder alive,
    // so a later answer can still decide the search.
    qCDebug(lcLink) << "finder response NOT DONE - skipping..";
    qCDebug(lcLink) << "finder Response DATA:\n" << data;
}

void ServerLink::checkServerSetup(QString host, ushort port)
{
    qCDebug(lcLinkSteps) << "ServerLink::checkServerSetup(" << host << port << ")";
    // Before the client is made the request is dropped without a signal.
    if (!mServer)
        return;
    mServer->resetProxyState();
    mServer->setServerHost(host);
    mServer->setServerPort(port);
    mServer->doUpdate();
}

void ServerLink::proxyChangedState(ServerStates status)
{
    qCDebug(lcLinkDetail) << "ServerLink::proxyChangedState(" << int(status) << ")";
    // Sent on every call, even for an unchanged state, and before the record is updated: a
    // directly connected slot that calls proxyState() still reads the old state.
    emit proxyStateChanged(int(status));
    // Higher states are better, so only a fall stops background work. The journal gets a line only
    // when the fall starts from ServerOk; a further drop from a lower state is not logged.
    if (int(status) < mData.proxyState) {
        if (mData.proxyState == int(ServerOk))
            mLog.loguj(QStringLiteral("Link to the attendance server lost (state %1 -> %2)")
                               .arg(mData.proxyState)
                               .arg(int(status)));
        qCDebug(lcLinkDetail) << "ServerLink::proxyChangedState(): stopping background activity (status < mData.proxyState)";
        emit linkDropped();
    }
    mData.proxyState = int(status);
}

int ServerLink::proxyState() const
{
    return mData.proxyState;
}

void ServerLink::startLinkCheck()
{
    const uint seconds = mSettings->value(QStringLiteral("timeout/linkCheck"), 4u).toUInt();
    // An existing timer means the check already runs, so a second call neither adds a timer nor
    // takes over a changed interval.
    if (seconds == 0 || mLinkTimer)
        return;
    mLinkPinger = new AsyncPinger(QString(), 0, this);
    // The wait is never longer than the interval: 4 s between pings gives 3000 ms, 2 s gives 2000
    // ms.
    const uint wait = qMin(3000u, seconds * 1000);
    mLinkPinger->setTimeout(wait);
    // A slow server's answer is waited for beyond the check (no new ping
    // meanwhile) and the wait stretches with its answer times.
    mLinkPinger->setLongestWait(wait * AsyncPinger::LONGEST_STRETCH);
    connect(mLinkPinger, &AsyncPinger::pingFinished, this, &ServerLink::linkPingFinished);
    mLinkTimer = new QTimer(this);
    mLinkTimer->setInterval(int(seconds * 1000));
    connect(mLinkTimer, &QTimer::timeout, this, [this]() {
        // Client, networking and address are looked up at each tick, so a change to them takes
        // effect at the next ping without restarting the timer.
        if (!mNetworking || !mServer)
            return;
        mLinkPinger->setHost(mServer->serverHost());
        mLinkPinger->setPort(uint(mServer->serverPort()));
        if (mServer->serverHost().isEmpty() || mServer->serverHost() == QLatin1String("0.0.0.0"))
            return;
        mLinkPinger->doPing();
    });
    mLinkTimer->start();
}

void ServerLink::linkPingFinished(bool reachable)
{
    // HTTP refused or failing still means the server answered.
    const bool known = mData.proxyState >= 0;
    const bool wasReachable = mData.proxyState >= int(HttpDenied);
    qCDebug(lcLinkDetail) << "ServerLink::linkPingFinished(" << reachable << ") state" << mData.proxyState;
    // A ping with no answer within its wait while the server answers
    // uploads: busy, not gone; no poll, the link stays as it is.
    if (!reachable && wasReachable && mServer && mServer->slowNotGone(mLinkPinger->timedOut())) {
        qCDebug(lcLinkSteps) << "ServerLink::linkPingFinished() - no answer within the link check, but the server answers: slow";
        return;
    }
    // A negative state means nothing is known yet, so the first result leads to a poll whichever
    // way it went. After that only a change does: with a known state below HttpDenied, a failed
    // ping is ignored and an answered one polls.
    if (!mNetworking || !mServer || (known && reachable == wasReachable))
        return;
    // The server answered this very ping: the poll needs no ping of its own.
    if (reachable)
        mServer->doUpdateAnswered();
    else
        mServer->doUpdate();
}

void ServerLink::setNetworkProxy(bool applicationProxy)
{
    qCDebug(lcLinkSteps).noquote() << QString::asprintf("ServerLink::setNetworkProxy(%i)", int(applicationProxy));
    // Starting from a fresh object keeps an earlier user or password from surviving when the
    // settings no longer hold one.
    mProxy = QNetworkProxy();
    // Without the setting the type is 3, an HTTP proxy; a number outside 1 to 5 selects Qt's
    // default proxy.
    switch (mSettings->value(QStringLiteral("proxy/type"), 3).toInt()) {
    case 1: mProxy.setType(QNetworkProxy::Socks5Proxy); break;
    case 2: mProxy.setType(QNetworkProxy::NoProxy); break;
    case 3: mProxy.setType(QNetworkProxy::HttpProxy); break;
    case 4: mProxy.setType(QNetworkProxy::HttpCachingProxy); break;
    case 5: mProxy.setType(QNetworkProxy::FtpCachingProxy); break;
    default: mProxy.setType(QNetworkProxy::DefaultProxy); break;
    }
    mProxy.setHostName(mSettings->value(QStringLiteral("proxy/host"), QString()).toString());
    mProxy.setPort(quint16(mSettings->value(QStringLiteral("proxy/port"), 0u).toUInt()));
    qCDebug(lcLink) << "Using NetworkProxy, host:" << mProxy.hostName() << " port:" << mProxy.port();
    const QString user = mSettings->value(QStringLiteral("proxy/user"), QString()).toString();
    if (!user.isEmpty())
        mProxy.setUser(user);
    const QString pass = mSettings->value(QStringLiteral("proxy/pass"), QString()).toString();
    if (!pass.isEmpty())
        mProxy.setPassword(pass);
    if (mSettings->value(QStringLiteral("proxy/setCapabilities"), false).toBool())
        mProxy.setCapabilities(QNetworkProxy::Capabilities(0x1B));
    // When not set, the proxy is only kept in mProxy and the application-wide one is left
    // untouched.
    if (applicationProxy) {
        qCDebug(lcLink) << "ServerLink: Using NetworkProxy for the entire application";
        QNetworkProxy::setApplicationProxy(mProxy);
    }
}

void ServerLink::setNetworkProxy(bool networkProxyEnabled, bool networkProxy4All)
{
    qCDebug(lcLinkSteps).noquote() << QString::asprintf("ServerLink::setNetworkProxy(enabled: %i, forAll: %i)",
                                                        int(networkProxyEnabled), int(networkProxy4All));
    // The application-wide proxy is cleared first in every case, so going from "for all" to
    // "clients only" does not leave the old one in force.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    if (networkProxyEnabled) {
        mLog.loguj("Inicializujem NetworkProxy...");
        setNetworkProxy(networkProxy4All);
    } else {
        mLog.loguj("Deinicializujem NetworkProxy...");
        mProxy = QNetworkProxy(QNetworkProxy::NoProxy);
    }
    // Done after switching off as well, so that NoProxy replaces what the clients had. setCloud()
    // and setServer() pass no proxy on, so a client set later does not get it from here.
    if (mCloud)
        mCloud->setNetworkProxy(mProxy);
    if (mServer)
        mServer->setNetworkProxy(mProxy);
}
