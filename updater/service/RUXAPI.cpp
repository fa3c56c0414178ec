/*
 * Sends requests with the user's credentials to the update service and turns the finished replies
 * into two signals. upsGet() and accSet() build the URL, have isAllowedServiceUrl() judge it, add
 * the headers and pass the request to mHttp, whose sigReplyFinished leads to httpReply(). User,
 * token and base URL are read when a request is built, so they must be set before. Nothing is kept
 * here per request: httpReply() takes what it needs from the reply's URL and properties.
 */
#include "RUXAPI.h"

#include "HttpManager.h"
#include "LogUnit.h"

#include <QDebug>
#include <QHostAddress>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>
#include <QUrl>

TEV_LOG_UNIT(lcService, "updater.service")

namespace {
const QString DEFAULT_BASE_URL = QStringLiteral("https://ups.zorvandek.sk/v1");

// Broken JSON, an array and an empty body all give an empty map.
QVariantMap bodyMap(const QByteArray& body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    return doc.isObject() ? doc.object().toVariantMap() : QVariantMap();
}
} // namespace

RUXAPI::RUXAPI(QObject* parent)
    : QObject(parent)
    , mHttp(new HttpManager(nullptr, HttpManager::Updater))
    , mBaseUrl(DEFAULT_BASE_URL)
{
    connect(mHttp, &HttpManager::sigReplyFinished, this, &RUXAPI::httpReply);
}

RUXAPI::~RUXAPI()
{
    // Replies still running end with the client and report nothing.
    mHttp->disconnect(this);
    // Deletion waits for the event loop, so the client is not destroyed in the middle of a signal
    // it is just sending.
    mHttp->deleteLater();
}

// The name is turned into Latin-1, cut at the first NUL and kept as Base64 for authorization():
// "ab" becomes "YWI=". Characters outside Latin-1 do not survive this.
void RUXAPI::setUser(QString user)
{
    mUser = user;
    QByteArray latin = user.toLatin1();
    const int nul = latin.indexOf('\0');
    if (nul >= 0)
        latin.truncate(nul);
    mUserBase64 = latin.toBase64();
}

// The address is judged with each request, not here. It must have exactly one path segment,
// because httpReply() counts segments from the front.
void RUXAPI::setBaseUrl(QString url)
{
    mBaseUrl = url;
}

void RUXAPI::setTransferTimeout(int ms)
{
    mHttp->setTransferTimeout(ms);
}

bool RUXAPI::isAllowedServiceUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    // Reads only a literal IP address and looks up no name, so any host name except "localhost"
    // gives a null address and is refused.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QByteArray RUXAPI::authorization() const
{
    QByteArray user = mUserBase64;
    const int nul = user.indexOf('\0');
    if (nul >= 0)
        user.truncate(nul);
    // Both values go in with one arg() call, so a "%2" inside the user part is not taken for a
    // placeholder.
    return QStringLiteral("KUDRUX %1:%2").arg(QString::fromLatin1(user), mToken).toLatin1();
}

void RUXAPI::addHeaders(QNetworkRequest& request) const
{
    request.setRawHeader("Authorization", authorization());
    if (!mPragmaToken.isEmpty())
        request.setRawHeader("Pragma", QStringLiteral("token = %1").arg(mPragmaToken).toLocal8Bit());
}

// Type and value each become one path segment, and httpReply() reads them back from there, so
// neither may contain a slash.
void RUXAPI::upsGet(QString type, QVariant value)
{
    if (mDebugLevel > 0)
        qCDebug(lcService) << "RUXAPI::upsGet(" << type << value.toString() << ")";
    const QUrl url(QStringLiteral("%1/ups/%2/%3").arg(mBaseUrl, type, value.toString()), QUrl::TolerantMode);
    if (!isAllowedServiceUrl(url)) {
        qCWarning(lcService) << "RUXAPI: refused to send the credentials to" << url.toString(QUrl::RemoveUserInfo)
                             << "- only https (or http to this computer) is allowed";
        // Uses the keys httpReply() uses for a failed transfer, so a receiver can treat both
        // alike.
        QVariantMap info;
        info.insert(QStringLiteral("type"), type);
        info.insert(QStringLiteral("value"), value.toString());
        info.insert(QStringLiteral("status"), 0);
        info.insert(QStringLiteral("error"), int(QNetworkReply::ProtocolUnknownError));
        // Answered from the event loop, as a reply would be.
        QTimer::singleShot(0, this, [this, info]() { emit upsGetResponse(info, QVariantMap()); });
        return;
    }
    QNetworkRequest request(url);
    // Redirects are not followed: the next address would get the Authorization header without
    // having passed isAllowedServiceUrl().
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    addHeaders(request);
    if (QNetworkReply* reply = mHttp->getData(request)) {
        // Qt's reasons for refusing the server's certificate, for the failure text.
        connect(reply, &QNetworkReply::sslErrors, reply, [reply](const QList<QSslError>& errors) {
            // Only records the errors on the reply, for httpReply() to pick up; nothing here tells
            // the reply to ignore them.
            QStringList reasons;
            QVariantList codes;
            for (const QSslError& e : errors) {
                reasons << e.errorString();
                codes << int(e.error());
            }
            reply->setProperty("sslReasons", reasons.join(QStringLiteral("; ")));
            reply->setProperty("sslCodes", codes);
        });
    }
}

// Each map entry becomes one form field, with its value as UTF-8 text. A refused address is
// answered with 0 and an empty text, the same pair that a body without JSON gives.
void RUXAPI::accSet(QVariantMap data)
{
    if (mDebugLevel > 0)
        qCDebug(lcService) << "RUXAPI::accSet()";
    const QUrl url(QStringLiteral("%1/acc/set").arg(mBaseUrl), QUrl::TolerantMode);
    if (!isAllowedServiceUrl(url)) {
        qCWarning(lcService) << "RUXAPI: refused to send the credentials to" << url.toString(QUrl::RemoveUserInfo)
                             << "- only https (or http to this computer) is allowed";
        QTimer::singleShot(0, this, [this]() { emit accSetResponse(0, QString()); });
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    addHeaders(request);
    auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(it.key()));
        part.setBody(it.value().toString().toUtf8());
        multi->append(part);
    }
    // Without a reply nobody else frees the form data. Otherwise it must outlive this method, as
    // Qt reads it while sending.
    if (!mHttp->postData(request, multi))
        delete multi;
}

// Handles the replies of both request kinds, failed ones included, and releases each of them at
// its end.
void RUXAPI::httpReply(QNetworkReply* reply)
{
    if (mDebugLevel > 0)
        qCDebug(lcService) << "RUXAPI::httpReply()";
    const QUrl url = reply->url();
    if (mDebugLevel > 1)
        qCDebug(lcService) << "URL:" << url.toString();
    // 0 when no HTTP answer came at all, for example after a failed connection.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (mDebugLevel > 0)
        qCDebug(lcService) << "RUXAPI: statusCode:" << status;
    if (status > 399)
        qCWarning(lcService) << "RUXAPI:response error[" << status << "]:" << reply->errorString();

    // "/v1/ups/a/1:2" gives "v1", "ups", "a", "1:2", so the kind is at index 1. Empty parts are
    // skipped, so a doubled slash shifts nothing.
    const QStringList parts = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (mDebugLevel > 1)
        qCDebug(lcService) << "RUXAPI: pathParts:" << parts;

    if (parts.size() > 3 && parts.at(1) == QLatin1String("ups")) {
        QVariantMap info;
        info.insert(QStringLiteral("type"), parts.at(2));
        info.insert(QStringLiteral("value"), parts.at(3));
        info.insert(QStringLiteral("status"), status);
        if (reply->error() != QNetworkReply::NoError) {
            // Why there is no answer: the network error and its text.
            info.insert(QStringLiteral("error"), int(reply->error()));
            // The certificate's reasons say more than the general network error, so they take its
            // place when there are any.
            const QString ssl = reply->property("sslReasons").toString();
            info.insert(QStringLiteral("errorText"), ssl.isEmpty() ? reply->errorString() : ssl);
            info.insert(QStringLiteral("sslCodes"), reply->property("sslCodes"));
        }
        // readAll() empties the reply, so the bytes are kept for the log, the error text and
        // bodyMap().
        const QByteArray body = reply->readAll();
        if (mDebugLevel > 2)
            qCDebug(lcService) << "bytes:" << body;
        // A body that is no JSON object: why, for the caller (an empty map is no answer).
        QJsonParseError parse;
        const QJsonDocument doc = QJsonDocument::fromJson(body, &parse);
        if (parse.error != QJsonParseError::NoError)
            info.insert(QStringLiteral("bodyError"),
                        QStringLiteral("%1 at offset %2 of %3 bytes").arg(parse.errorString()).arg(parse.offset).arg(body.size()));
        else if (!doc.isObject())
            info.insert(QStringLiteral("bodyError"), QStringLiteral("no JSON object (%1 bytes)").arg(body.size()));
        // Sent for failures too; the receiver tells them by "status", "error" and "bodyError" in
        // info.
        emit upsGetResponse(info, bodyMap(body));
    } else if (parts.size() >= 2 && parts.at(1) == QLatin1String("acc")) {
        const QByteArray body = reply->readAll();
        if (mDebugLevel > 2)
            qCDebug(lcService) << "bytes:" << body;
        const QVariantMap map = bodyMap(body);
        emit accSetResponse(map.value(QStringLiteral("err")).toInt(), map.value(QStringLiteral("res")).toString());
    } else {
        qCWarning(lcService) << "RUXAPI::httpReply() - all conditions are FALSE!";
    }
    // Not a plain delete, since the reply may still be in the middle of sending the signal that
    // led here.
    reply->deleteLater();
}
