/*
 * Starts GET and POST requests on one network access manager and reports their outcome by signals.
 * The sending methods return at once; every finished reply passes through replyFinished(), which
 * logs it, emits sigReplyFinished, then either requestError or dataReaded, and last schedules the
 * reply for deletion. A receiver therefore has to take what it needs from a reply during the
 * signal and must not keep the pointer. The variant decides what is logged, how errors are worded
 * and whether the reply is closed.
 */
#include "HttpManager.h"
#include "LogUnit.h"

#include <QDebug>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <exception>

TEV_LOG_UNIT(lcHttp, "tev.http")

HttpManager::HttpManager(QObject* parent, Variant variant)
    : QObject(parent)
    , mManager(new QNetworkAccessManager(this))
    , mVariant(variant)
{
    // The manager's own signal covers every request, including those whose reply pointer was not
    // given to the caller.
    connect(mManager, &QNetworkAccessManager::finished, this, &HttpManager::replyFinished);
}

HttpManager::~HttpManager()
{
    // Replies still running go with the manager; none of them reports back.
    disconnect(mManager, nullptr, this, nullptr);
    delete mManager;
    mManager = nullptr;
}

void HttpManager::setTransferTimeout(int ms)
{
    // A negative value such as -5 becomes 0, which means no limit.
    mManager->setTransferTimeout(qMax(0, ms));
}

QNetworkReply* HttpManager::getData(QNetworkRequest request)
{
    // The Terminal variant lets an exception pass to the caller; the Updater variant turns it into
    // nullptr, which its callers have to check.
    if (mVariant == Terminal)
        return mManager->get(request);
    try {
        return mManager->get(request);
    } catch (...) {
        qCCritical(lcHttp) << "HttpManager::getData() - FAILURE!";
        return nullptr;
    }
}

QString HttpManager::getData(QUrl url)
{
    try {
        // The text is read right after the start and does not tell how the request ends; that
        // comes through the signals. replyFinished() frees the reply.
        QNetworkReply* reply = mManager->get(QNetworkRequest(url));
        return reply->errorString();
    } catch (...) {
        qCCritical(lcHttp) << "HttpManager::getData() - FAILURE!";
        return QStringLiteral("FAILURE!");
    }
}

QString HttpManager::getData(QString url)
{
    // Tolerant parsing repairs small mistakes in the text, for example a space in the path becomes
    // %20.
    return getData(QUrl(url, QUrl::TolerantMode));
}

QNetworkReply* HttpManager::postData(QNetworkRequest request, QByteArray data)
{
    try {
        return mManager->post(request, data);
    } catch (...) {
        qCCritical(lcHttp) << "HttpManager::postData() - FAILURE!";
        return nullptr;
    }
}

void HttpManager::postData(QUrl url, QByteArray data)
{
    // The request carries no content type. A caller that needs a certain one has to set it on a
    // QNetworkRequest and use the other overload.
    postData(QNetworkRequest(url), data);
}

void HttpManager::postData(QString url, QString data)
{
    mManager->post(QNetworkRequest(QUrl(url, QUrl::TolerantMode)), data.toUtf8());
}

QNetworkReply* HttpManager::postData(QNetworkRequest request, QHttpMultiPart* multiPart)
{
    try {
        QNetworkReply* reply = mManager->post(request, multiPart);
        // The parts are read while the upload runs, so they must live as long as the reply, which
        // now deletes them. When post() throws, the object stays with the caller.
        if (multiPart)
            multiPart->setParent(reply);
        return reply;
    } catch (...) {
        qCCritical(lcHttp) << "HttpManager::postData() - FAILURE!";
        return nullptr;
    }
}

void HttpManager::setProxy(QNetworkProxy proxy)
{
    mManager->setProxy(proxy);
}

QString HttpManager::errorText(int error)
{
    // These are the network layer's numbers and not HTTP statuses: a 404 from the server arrives
    // here as 203, "Error: Content Not Found".
    switch (error) {
    case 1: return QStringLiteral("Error: Connection Refused");
    case 2: return QStringLiteral("Error: Remote Host Closed");
    case 3: return QStringLiteral("Error: Host Not Found");
    case 4: return QStringLiteral("Error: Timeout");
    case 5: return QStringLiteral("Error: Operation Canceled");
    case 6: return QStringLiteral("Error: SSL Handshake Failed");
    case 7: return QStringLiteral("Error: Temporary Network Failure");
    case 99: return QStringLiteral("Error: Unknown Network Error");
    case 101: return QStringLiteral("Error: Proxy Connection Refused");
    case 102: return QStringLiteral("Error: Proxy Connection Closed");
    case 103: return QStringLiteral("Error: Proxy Not Found");
    case 104: return QStringLiteral("Error: Proxy Timeout");
    case 105: return QStringLiteral("Error: Proxy Authentication Required");
    case 199: return QStringLiteral("Error: Unknown Proxy Error");
    case 201: return QStringLiteral("Error: Content Access Denied");
    case 202: return QStringLiteral("Error: Content Operation Not Permitted");
    case 203: return QStringLiteral("Error: Content Not Found");
    case 204: return QStringLiteral("Error: Authentication Required");
    case 205: return QStringLiteral("Error: Content ReSend Error");
    case 299: return QStringLiteral("Error: Unknown Content Error");
    case 301: return QStringLiteral("Error: Protocol Unknown");
    case 302: return QStringLiteral("Error: Protocol Invalid Operation");
    case 399: return QStringLiteral("Error: Protocol Failure");
    default: return QString();
    }
}

QString HttpManager::urlForLog(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

QString HttpManager::replyErrorText(const QNetworkReply* reply)
{
    return replyErrorText(reply, urlForLog(reply->url()));
}

QString HttpManager::replyErrorText(const QNetworkReply* reply, const QString& address)
{
    QString text = errorText(int(reply->error()));
    if (text.isEmpty())
        text = QStringLiteral("Error: network error %1").arg(int(reply->error()));
    return text + QStringLiteral(" (") + address + QLatin1Char(')');
}

QString HttpManager::addressForLog(const QUrl& url) const
{
    return mLogAddress.isEmpty() ? urlForLog(url) : mLogAddress;
}

void HttpManager::replyFinished(QNetworkReply* reply)
{
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without an HTTP answer, as when the connection was refused, the attribute is invalid and the
    // status becomes 0.
    const int status = statusAttr.toInt();
    if (mVariant == Terminal) {
        if (status != 200)
            qCDebug(lcHttp).noquote() << "HttpManager: Reply status code =" << statusAttr.toString()
                                      << addressForLog(reply->url());
    } else if (status != 200 && status != 201) {
        qCDebug(lcHttp).noquote() << "HttpManager: Reply status code =" << status << "URL:" << addressForLog(reply->url());
    }

    // The target is only logged and no second request follows. A redirection is no network error,
    // so such a reply goes on to dataReaded.
    const QVariant redirect = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (redirect.isValid())
        qCDebug(lcHttp).noquote() << "HttpManager: Redirection target url =" << addressForLog(redirect.toUrl());

    // Emitted while the body is unread. A slot that reads it, as Downloader does, leaves nothing
    // for dataReaded, which then carries an empty string. The reply is used again below, so a slot
    // may call deleteLater() on it but must not delete it directly.
    emit sigReplyFinished(reply);

    if (reply->error() != QNetworkReply::NoError) {
        // The Updater text has no address and is empty for a number missing from the table.
        const QString text =
                mVariant == Terminal ? replyErrorText(reply, addressForLog(reply->url())) : errorText(reply->error());
        qCDebug(lcHttp).noquote() << "HttpManager:" << text;
        emit requestError(text, status);
    } else {
        QByteArray body = reply->readAll();
        // Text ends at the first zero byte: "ok" followed by zero bytes is passed on as "ok".
        const int nul = body.indexOf('\0');
        if (nul >= 0)
            body.truncate(nul);
        emit dataReaded(QString::fromUtf8(body));
    }
    if (mVariant == Terminal)
        reply->close();
    // Deferred because the manager is still emitting its signal for this reply; deleting it here
    // would pull it away from the running call.
    reply->deleteLater();
}
