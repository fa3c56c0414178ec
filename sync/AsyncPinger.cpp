#include "AsyncPinger.h"
#include "Globals.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

AsyncPinger::AsyncPinger(QString host, uint port, QObject* parent)
    : QObject(parent)
    , mHost(std::move(host))
    , mPort(port)
{
    mTimer = new QTimer(this);
    mTimer->setSingleShot(true);
    mTimer->setInterval(5000);
    connect(mTimer, &QTimer::timeout, this, &AsyncPinger::doAbort);

    mManager = new QNetworkAccessManager(this);
    connect(mManager, &QNetworkAccessManager::finished, this, &AsyncPinger::replyFinished);
}

AsyncPinger::~AsyncPinger()
{
    disconnect(mManager, nullptr, this, nullptr);
}

void AsyncPinger::setProxy(QNetworkProxy proxy)
{
    mManager->setProxy(proxy);
}

void AsyncPinger::doPing()
{
    if (debugLevel > 1)
        qDebug() << "AsyncPinger::doPing() host=" << mHost << " port=" << mPort;
    dropRequest(); // an earlier ping that is still out no longer counts
    mFinished = false;

    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(mHost);
    url.setPath(QStringLiteral("/ping.html"));
    if (mPort != 80)
        url.setPort(int(mPort));
    if (debugLevel > 1)
        qDebug() << "AsyncPinger URL:" << url.toString();

    // The request itself ends a little after the abort timer, so a server that
    // never answers does not keep connections to it busy for ever.
    QNetworkRequest request(url);
    request.setTransferTimeout(mTimer->interval() + 1000);
    mReply = mManager->get(request);
    mTimer->start();
}

void AsyncPinger::setHost(QString host)
{
    mHost = std::move(host);
}

void AsyncPinger::setPort(uint port)
{
    mPort = port;
}

void AsyncPinger::setTimeout(uint tout)
{
    mTimer->setInterval(int(tout));
}

void AsyncPinger::replyFinished(QNetworkReply* reply)
{
    if (debugLevel > 1)
        qDebug() << "AsyncPinger::replyFinished()";
    if (reply != mReply) { // the request of an earlier, already ended ping
        reply->deleteLater();
        return;
    }
    mReply = nullptr;
    mTimedOut = false;
    const uint status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toUInt();
    const bool failed = reply->error() != QNetworkReply::NoError;
    if (failed)
        qWarning() << "AsyncPinger - reply ERROR:" << reply->errorString();
    reply->close();
    reply->deleteLater();
    if (debugLevel > 1)
        qDebug() << "AsyncPinger - isOK:" << (failed ? "false" : "true") << " status code:" << status;
    slotFinished(status >= 200 && status <= 399);
}

void AsyncPinger::slotFinished(bool status)
{
    if (debugLevel > 1)
        qDebug() << "AsyncPinger::slotFinished(" << (status ? "true" : "false") << ")";
    if (!mFinished) {
        mFinished = true;
        emit pingFinished(status);
    }
    if (mTimer->isActive())
        mTimer->stop();
}

void AsyncPinger::doAbort()
{
    if (debugLevel > 1)
        qDebug() << "AsyncPinger::doAbort()";
    mTimer->stop();
    if (mFinished)
        return;
    mFinished = true;
    mTimedOut = true;
    qInfo() << "AsyncPinger aborted (timeout)!";
    dropRequest();
    emit pingFinished(false);
}

void AsyncPinger::dropRequest()
{
    if (QNetworkReply* reply = mReply) {
        mReply = nullptr;
        reply->abort(); // finishes at once and is then released as a stale reply
    }
}
