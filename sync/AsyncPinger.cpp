#include "AsyncPinger.h"
#include "LogUnit.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

TEV_LOG_UNIT(lcPing, "tev.ping")

AsyncPinger::AsyncPinger(QString host, uint port, QObject* parent)
    : QObject(parent)
    , mHost(std::move(host))
    , mPort(port)
{
    mTimer = new QTimer(this);
    mTimer->setSingleShot(true);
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
    qCDebug(lcPingDetail) << "AsyncPinger::doPing() host=" << mHost << " port=" << mPort;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(mHost);
    url.setPath(QStringLiteral("/ping.html"));
    if (mPort != 80)
        url.setPort(int(mPort));
    if (mReply && mReply->url() == url) {
        // The last ping's request is still out: no second one. Its answer
        // is reported for this ping too, or its wait runs out again.
        qCDebug(lcPingDetail) << "AsyncPinger: the last ping is not answered yet, no new one";
        if (mFinished) {
            mFinished = false;
            mTimer->start(int(currentWait()));
        }
        return;
    }
    dropRequest(); // one to another server no longer counts
    mFinished = false;
    qCDebug(lcPingDetail) << "AsyncPinger URL:" << url.toString();

    // The request ends at the longest wait (a little after the wait when
    // there is none), so a server that never answers does not keep
    // connections to it busy for ever.
    QNetworkRequest request(url);
    request.setTransferTimeout(int(longestWait()) + (mLongestWait == 0 ? 1000 : 0));
    mReply = mManager->get(request);
    mSent.start();
    mTimer->start(int(currentWait()));
}

uint AsyncPinger::longestWait() const
{
    return qMax(mLeastWait, mLongestWait);
}

uint AsyncPinger::currentWait() const
{
    return qBound(mLeastWait, 2 * mSmoothed, longestWait());
}

void AsyncPinger::setHost(QString host)
{
    if (host != mHost)
        mSmoothed = 0; // another server's answers are still to be seen
    mHost = std::move(host);
}

void AsyncPinger::setPort(uint port)
{
    if (port != mPort)
        mSmoothed = 0;
    mPort = port;
}

void AsyncPinger::setTimeout(uint tout)
{
    mLeastWait = tout; // a running wait keeps its own
}

void AsyncPinger::replyFinished(QNetworkReply* reply)
{
    qCDebug(lcPingDetail) << "AsyncPinger::replyFinished()";
    if (reply != mReply) { // the request of an earlier, already ended ping
        reply->deleteLater();
        return;
    }
    mReply = nullptr;
    const uint status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toUInt();
    const bool failed = reply->error() != QNetworkReply::NoError;
    const bool answered = status != 0;
    if (answered) {
        // Smoothed as the upload pacing smooths: half the last value, half the new one.
        const uint ms = uint(qMin<qint64>(mSent.elapsed(), 3600LL * 1000));
        mSmoothed = mSmoothed == 0 ? qMax(1u, ms) : (mSmoothed + ms) / 2;
    }
    if (failed)
        qCWarning(lcPing) << "AsyncPinger - reply ERROR:" << reply->errorString();
    reply->close();
    reply->deleteLater();
    qCDebug(lcPingDetail) << "AsyncPinger - isOK:" << (failed ? "false" : "true") << " status code:" << status;
    const bool ok = status >= 200 && status <= 399;
    if (!mFinished) {
        // Ended without an answer at the longest wait: no answer in time.
        mTimedOut = !answered && reply->error() == QNetworkReply::OperationCanceledError;
        slotFinished(ok);
    } else if (answered) {
        // An answer after the wait ran out: the server is there, only slow.
        qCDebug(lcPingSteps) << "AsyncPinger: a late answer after" << mSent.elapsed() << "ms, status" << status;
        mTimedOut = false;
        emit pingFinished(ok);
    }
}

void AsyncPinger::slotFinished(bool status)
{
    qCDebug(lcPingDetail) << "AsyncPinger::slotFinished(" << (status ? "true" : "false") << ")";
    if (!mFinished) {
        mFinished = true;
        emit pingFinished(status);
    }
    if (mTimer->isActive())
        mTimer->stop();
}

void AsyncPinger::doAbort()
{
    qCDebug(lcPingDetail) << "AsyncPinger::doAbort()";
    mTimer->stop();
    if (mFinished)
        return;
    mFinished = true;
    mTimedOut = true;
    qCInfo(lcPing) << "AsyncPinger aborted (timeout)!";
    // Without a longer wait the request ends with the ping; otherwise it
    // stays out for an answer that may still come.
    if (mLongestWait <= mLeastWait)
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
