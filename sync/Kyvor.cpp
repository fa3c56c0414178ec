/*
 * Talks to one cloud host over HTTP, with each request put through the cipher and placed in the
 * URL. A poll starts in doUpdate() and goes on in pingFinished(), which sends the term request
 * first and sync requests on later polls. All answers end in httpReply(): classifyReply()
 * deciphers the body, acceptReplyStamp() judges its time stamp, and one replyRequest signal hands
 * on the result. The cipher needs its identity before anything is sent, so pingFinished() renews
 * it from the host's record first. The term flags and the two stamp bars carry state from one
 * reply to the next polls.
 */
#include "Kyvor.h"
#include "AsyncPinger.h"
#include "CloudHost.h"
#include "Crypto.h"
#include "FileLog.h"
#include "Globals.h"
#include "HttpManager.h"
#include "LogUnit.h"
#include "TEVSettings.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <exception>

TEV_LOG_UNIT(lcCloudClient, "tev.cloudclient")

namespace {
// "op" and "cmd" of a request text, for log lines that must not carry the
// rest (settings text, terminal name).
QString opCmd(const QString& request)
{
    const QUrlQuery q(request);
    // The three-value form of arg() fills all places in one pass, so a "%1" inside a value is not
    // taken for a place to fill.
    return QStringLiteral("op=%1 cmd=%2 (%3 chars)")
            .arg(q.queryItemValue(QStringLiteral("op")), q.queryItemValue(QStringLiteral("cmd")),
                 QString::number(request.size()));
}

// A reply body's "op" and "cmd" and its length, for the same reason.
QString replySummary(const QString& json)
{
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    const QJsonObject args = o.value(QStringLiteral("args")).toObject();
    return QStringLiteral("%1 chars, op=%2 cmd=%3")
            .arg(QString::number(json.size()), args.value(QStringLiteral("op")).toString(),
                 args.value(QStringLiteral("cmd")).toString());
}

// Whether a reply answers the term request (the attendance server and token).
bool isTermReply(const QString& json)
{
    // Text that is no JSON parses to an empty object, so it simply answers false here and needs no
    // check of its own.
    const QJsonObject args = QJsonDocument::fromJson(json.toUtf8()).object().value(QStringLiteral("args")).toObject();
    return args.value(QStringLiteral("op")).toString() == QLatin1String("get")
            && args.value(QStringLiteral("cmd")).toString() == QLatin1String("term");
}

// True when a plain JSON reply reports a failure of its own.
bool plainReportsFailure(const QString& json)
{
    // A number other than 0, a text other than "" and "0", or true counts as a failure: {"err":5}
    // does, {"err":"0"} does not. A missing err, a null or a nested object counts as no failure.
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    const QJsonValue err = o.value(QStringLiteral("err"));
    if (err.isDouble())
        return err.toDouble() != 0;
    if (err.isString())
        return !err.toString().isEmpty() && err.toString() != QLatin1String("0");
    if (err.isBool())
        return err.toBool();
    return false;
}

// The event an upload's reply belongs to.
const char* const UPLOAD_EID = "tevUploadEid";

const char BOUNDARY_CHARS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
} // namespace

// Host, port, path and the clean-URL switch are read once, here. Later setting changes reach the
// client through onSettingsChanged(), which follows the networking switch alone.
Kyvor::Kyvor(TEVSettings* settings, CloudHost* host, QObject* parent)
    : QObject(parent)
    , mSettings(settings)
    , mTermHost(host)
{
    mHost = mSettings->value(QStringLiteral("kyvor/sstev"), QString()).toString();
    mPort = mSettings->value(QStringLiteral("kyvor/sstevPort"), 80).toInt();
    mPath = mSettings->value(QStringLiteral("kyvor/sstevPath"), QStringLiteral("/")).toString();
    mNetworking = mSettings->value(QStringLiteral("global/networking"), true).toBool();
    {
        // Built the same way as a request's address but without the message, so the log lines can
        // name the service and leave the cipher text out.
        QUrl address;
        address.setScheme(QStringLiteral("http"));
        address.setHost(mHost, QUrl::DecodedMode);
        if (mPort != 80)
            address.setPort(mPort);
        address.setPath(mPath, QUrl::DecodedMode);
        mLogAddress = HttpManager::urlForLog(address);
    }

    mHttp = new HttpManager(this);
    // The clean form carries the message in the path.
    mHttp->setLogAddress(mLogAddress);
    connect(mHttp, &HttpManager::sigReplyFinished, this, &Kyvor::httpReply);
    connect(mSettings, &TEVSettings::onWrite, this, &Kyvor::onSettingsChanged);

    mCleanUrl = mSettings->value(QStringLiteral("kyvor/cleanURL"), false).toBool();

    Crypto::setVerbose(debugLevel);

    mPinger = new AsyncPinger(mHost, uint(mPort), this);
    connect(mPinger, &AsyncPinger::pingFinished, this, &Kyvor::pingFinished);
}

Kyvor::~Kyvor() = default;

// Pings and requests must take the same way out, otherwise a good ping would say nothing about
// whether a request can get through.
void Kyvor::setNetworkProxy(QNetworkProxy proxy)
{
    qCDebug(lcCloudClientSteps) << "Kyvor::setNetworkProxy()";
    mHttp->setProxy(proxy);
    mPinger->setProxy(proxy);
}

// Returns the result of the last ping that finished. With pings switched off in the settings,
// doPing() reports success within this call. A ping asked for here is an ordinary one: when it
// succeeds, pingFinished() goes on to send the term or sync request.
bool Kyvor::isReachable(bool pingFirst)
{
    if (pingFirst)
        doPing();
    return mLastPingOk;
}

void Kyvor::onSettingsChanged(QString key)
{
    if (key == QLatin1String("global/networking"))
        mNetworking = mSettings->value(key, true).toBool();
}

// Goes through the text once, character by character, so that the "%" of an escape just written is
// not escaped again: "a&b=50%" becomes "a%26b%3D50%25". Spaces and letters outside ASCII stay as
// they are; sendRequest() encodes those.
QString Kyvor::escapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '%': out += QLatin1String("%25"); break;
        case '&': out += QLatin1String("%26"); break;
        case '=': out += QLatin1String("%3D"); break;
        case '+': out += QLatin1String("%2B"); break;
        case '#': out += QLatin1String("%23"); break;
        default: out += c; break;
        }
    }
    return out;
}

QString Kyvor::termStateFields(const TermData& data)
{
    // The first letter of the model stands for it, "T" for "TEV"; a record without a model sends
    // "?".
    const QString sw = data.model.isEmpty() ? QStringLiteral("?") : data.model.left(1);
    // Joined piece by piece: an escaped value holds "%" signs.
    return QStringLiteral("sw=") + escapeValue(sw) + QStringLiteral("&tid=") + QString::number(uint(data.tid))
            + QStringLiteral("&ver=") + escapeValue(data.ver) + QStringLiteral("&rev=") + escapeValue(data.rev)
            + QStringLiteral("&btime=") + QString::number(data.btime) + QStringLiteral("&prxstate=")
            + QString::number(data.proxyState);
}

// Reads the host's record afresh on each call, so a changed id, key or serial number reaches the
// cipher before the next request is enciphered.
void Kyvor::updateTerminalData()
{
    qCDebug(lcCloudClientDetail) << "Kyvor::updateTerminalData()";
    if (mTermHost)
        setCipherIdentity(mTermHost->cloudTermData());
}

void Kyvor::setCipherIdentity(const TermData& d)
{
    // An exception from the cipher stops here and goes to the log; callers look at
    // Crypto::hasTermData() afterwards to learn whether they may send.
    try {
        // A negative id is no identity: the cipher then builds no key.
        Crypto::setTermData(d.tid > 0 ? uint(d.tid) : 0u, d.terminalKey, d.sn);
    } catch (...) {
        qCCritical(lcCloudClient) << "Kyvor::updateTerminalData(): Exception while updating terminal data!";
    }
}

namespace {
// Ids 3, 7 and 12 become "3|7|12". An empty list gives an empty text, and the confirmation then
// goes out with nothing after "data=".
QString joinIds(const QList<uint>& ids)
{
    QStringList texts;
    for (uint id : ids)
        texts << QString::number(id);
    return texts.join(QLatin1Char('|'));
}
} // namespace

void Kyvor::requestUpdateInfo()
{
    if (mTermHost)
        sendRequest(QStringLiteral("op=get&cmd=upd&") + termStateFields(mTermHost->cloudTermData()));
}

void Kyvor::confirmEvents(const QList<uint>& eids)
{
    sendRequest(QStringLiteral("op=done&cmd=events&data=%1").arg(joinIds(eids)));
}

void Kyvor::reportEventFailed(uint eid)
{
    sendRequest(QStringLiteral("op=done&cmd=events_failed&data=%1").arg(eid));
}

void Kyvor::confirmItems(const QList<uint>& ids)
{
    sendRequest(QStringLiteral("op=done&cmd=sync&data=%1").arg(joinIds(ids)));
}

// Starts one poll; the requests follow from pingFinished(). The networking switch holds back polls
// here, while the typed requests and uploads do not look at it. The counter serves the log lines.
void Kyvor::doUpdate()
{
    if (!mNetworking)
        return;
    if (mHost.isEmpty()) {
        // No cloud service configured.
        qCDebug(lcCloudClientDetail) << "Kyvor::doUpdate() - no service host";
        return;
    }
    ++mUpdateCount;
    qCDebug(lcCloudClientSteps) << "Kyvor::doUpdate():" << mUpdateCount;
    doPing();
}

// With pings switched off the host is taken as reachable and the poll goes on at once, inside this
// call.
void Kyvor::doPing()
{
    qCDebug(lcCloudClientSteps) << "Kyvor::doPing()";
    if (mSettings->value(QStringLiteral("kyvor/pingEnabled"), true).toBool())
        mPinger->doPing();
    else
        pingFinished(true);
}

// Carries the poll on after the ping. The first good ping with a usable identity sends the term
// request and ends there; later ones send a sync request, with the term request once more beside
// it if its reply was refused.
void Kyvor::pingFinished(bool isOK)
{
    mLastPingOk = isOK;
    if (!isOK) {
        qCDebug(lcCloudClientSteps) << "Kyvor::pingFinished() - " << mHost << "is not accessible!";
        return;
    }
    qCDebug(lcCloudClientDetail) << "Kyvor::pingFinished()" << mUpdateCount << "- OK";
    CloudHost* host = mTermHost;
    if (!host || host->cloudTermData().tid <= 0)
        return;
    // The identity has to be handed over before the check below, which asks the cipher whether it
    // has one.
    updateTerminalData();
    if (!Crypto::hasTermData()) {
        // No terminal key or serial number: the terminal cannot speak.
        qCDebug(lcCloudClientSteps) << "Kyvor::pingFinished() - terminal not provisioned, nothing sent";
        return;
    }
    const QString termRequest = QStringLiteral("op=get&cmd=term&id=%1").arg(uint(host->cloudTermData().tid));
    // The return keeps the sync request out of this poll. clockCorrected() clears the flag again
    // when the term reply has still not been taken.
    if (!mTermRequested) {
        qCDebug(lcCloudClientSteps) << "Kyvor:: Ziskavam info z Kyvoru..";
        sendRequest(termRequest);
        mTermRequested = true;
        mTermAgain = false;
        return;
    }
    if (mTermAgain) {
        // Its reply was refused: asked again with every sync poll until one
        // is taken, the poll going on beside it.
        qCDebug(lcCloudClientSteps) << "Kyvor::pingFinished() - the term request again, its reply was refused";
        sendRequest(termRequest);
        mTermAgain = false;
    }
    QString request = QStringLiteral("op=sync&");
    // The flush comes before the record and the pending items are read, so whatever it changes in
    // them goes out with this poll.
    host->cloudFlushUsages();
    request += termStateFields(host->cloudTermData());
    const QString items = host->cloudSyncItems();
    // The items are a text of their own; unescaped, a "&" or "=" in them would start new
    // parameters of the request.
    if (!items.isEmpty())
        request += QStringLiteral("&items=") + escapeValue(items);
    // Goes with the first sync request of this object and is not repeated, whatever becomes of
    // that request.
    if (!mGlSent) {
        request += QStringLiteral("&gl=1");
        mGlSent = true;
    }
    // The identity is renewed once more because the host was called since the last time and its
    // record may have changed.
    updateTerminalData();
    sendRequest(request);
}

// The id is padded to nine digits and written in Base64 with URL-friendly signs: 42 gives
// "000000042" and then "MDAwMDAwMDQy". Nine bytes need no padding; an id of ten digits ends in
// "==", which is sent as "@@".
QByteArray Kyvor::idPrefix(qint32 tid)
{
    QByteArray b = QString::asprintf("%09d", int(tid)).toLatin1().toBase64();
    b.replace('+', '-').replace('/', '_').replace('=', '@');
    return b;
}

// The message is the id prefix followed by the cipher text. It stands either at the end of the
// path or in the parameter "q", depending on the clean-URL setting. Without a host object the
// prefix is that of id 0.
QUrl Kyvor::buildUrl(const QString& transport) const
{
    CloudHost* host = mTermHost;
    const qint32 tid = host ? host->cloudTermData().tid : 0;
    const QString message = QString::fromLatin1(idPrefix(tid)) + transport;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(mHost, QUrl::DecodedMode);
    if (mPort != 80)
        url.setPort(mPort);
    if (mCleanUrl) {
        url.setPath(mPath + message, QUrl::DecodedMode);
    } else {
        url.setPath(mPath, QUrl::DecodedMode);
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("q"), message);
        url.setQuery(query);
    }
    return url;
}

// Enciphers a request text and sends it as a GET; the answer comes later through httpReply().
// Returns the full URL, cipher text included, or an empty string when there is no service host or
// no identity and nothing was sent.
QString Kyvor::sendRequest(QString data)
{
    qCDebug(lcCloudClientDetail).noquote() << "Kyvor::sendRequest(" << opCmd(data) << ")";
    if (mHost.isEmpty()) {
        qCWarning(lcCloudClient) << "Kyvor::sendRequest() - no cloud service configured, nothing sent";
        return QString();
    }
    if (!Crypto::hasTermData()) {
        qCWarning(lcCloudClient) << "Kyvor::sendRequest() - no terminal identity, nothing sent";
        return QString();
    }
    // QUrl does the percent-encoding: a space becomes "%20", while escapes already made by
    // escapeValue(), such as "%26", stay as they are in tolerant mode. A URL made of a query alone
    // starts with "?", which is no part of the message and is taken off.
    QUrl temp;
    temp.setQuery(data, QUrl::TolerantMode);
    QString prepared = QString::fromUtf8(temp.toEncoded());
    if (prepared.startsWith(QLatin1Char('?')))
        prepared.remove(0, 1);

    const QString transport = Crypto::kyvorEncrypt(prepared, 0);
    const QUrl url = buildUrl(transport);
    qCDebug(lcCloudClientDetail).noquote() << "Kyvor::sendRequest() URL =" << mLogAddress;

    QNetworkRequest request(url);
    request.setTransferTimeout(mRequestTimeoutMs);
    mHttp->getData(request);
    return url.toString();
}

bool Kyvor::uploadFile(QString filePath, QString type)
{
    return uploadFile(filePath, type, 0, QStringLiteral("application/x-gzip"));
}

bool Kyvor::uploadFile(QString filePath, QString type, uint eid)
{
    return uploadFile(filePath, type, eid, QStringLiteral("application/x-gzip"));
}

// True means that the upload was handed to the HTTP client, not that it arrived; a later failure
// is told by uploadFailed. When this returns false, nothing was sent and no signal follows. The
// shorter overloads pass event id 0 and the gzip type.
bool Kyvor::uploadFile(QString filePath, QString type, uint eid, QString fileMime)
{
    qCDebug(lcCloudClientSteps) << "Kyvor::uploadFile(" << filePath << type << eid << ")";
    if (type.isEmpty()) {
        qCCritical(lcCloudClient) << "Kyvor::uploadFile() - type is empty!";
        return false;
    }
    const QFileInfo info(filePath);
    if (!info.exists() || !info.isFile()) {
        qCCritical(lcCloudClient).noquote() << QStringLiteral("Kyvor::uploadFile() - '%1' is not valid file!").arg(filePath);
        return false;
    }
    const QString fileName = info.fileName();
    if (fileName.isEmpty()) {
        qCCritical(lcCloudClient) << "Kyvor::uploadFile() - empty fileName!";
        return false;
    }
    QByteArray fileData;
    try {
        QFile file(filePath);
        if (file.open(QIODevice::ReadOnly))
            fileData = file.readAll();
    } catch (...) {
        qCCritical(lcCloudClient) << "Kyvor::uploadFile() - Failure while read file!";
        return false;
    }
    // Catches both an empty file and one that could not be opened, since the failed open above
    // leaves the data empty.
    if (fileData.isEmpty()) {
        qCCritical(lcCloudClient) << "Kyvor::uploadFile() - 'fileData' is empty!";
        return false;
    }
    if (mHost.isEmpty()) {
        qCWarning(lcCloudClient) << "Kyvor::uploadFile() - no cloud service configured, nothing sent";
        return false;
    }
    if (!Crypto::hasTermData()) {
        qCWarning(lcCloudClient) << "Kyvor::uploadFile() - no terminal identity, nothing sent";
        return false;
    }

    const QString requestText = QStringLiteral("op=upload&cmd=") + escapeValue(type) + QStringLiteral("&eid=")
            + QString::number(eid);
    qCDebug(lcCloudClientDetail).noquote() << "Kyvor::uploadFile() - request=" << opCmd(requestText);
    const QString transport = Crypto::kyvorEncrypt(requestText, 0);
    const QUrl url = buildUrl(transport);
    qCDebug(lcCloudClientDetail).noquote() << "Kyvor::uploadFile() - url=" << mLogAddress;

    // Eight characters drawn from the 62 above. sizeof counts the closing zero byte of the array,
    // hence the 1 taken off, and bounded() excludes its upper limit, so the index runs from 0 to
    // 61.
    QByteArray boundary(8, Qt::Uninitialized);
    for (int i = 0; i < boundary.size(); ++i)
        boundary[i] = BOUNDARY_CHARS[QRandomGenerator::global()->bounded(int(sizeof(BOUNDARY_CHARS) - 1))];

    // A multipart form of two parts. The empty line after each part's headers and the line break
    // before each boundary belong to the format; the closing boundary has two more dashes. The
    // break after the file data is therefore not part of the file.
    QByteArray body;
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"action\"\r\n\r\n";
    body += "index.php\r\n";
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"upfile\"; filename=\"" + fileName.toUtf8() + "\"\r\n";
    body += "Content-Type: " + fileMime.toUtf8() + "\r\n\r\n";
    body += fileData;
    body += "\r\n";
    body += "--" + boundary + "--\r\n";

    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    request.setRawHeader("Content-Length", QByteArray::number(body.size()));
    request.setTransferTimeout(mRequestTimeoutMs);
    // The event id travels on the reply object itself, so httpReply() can tell which event an
    // answer belongs to. Other requests lack the property.
    if (QNetworkReply* reply = mHttp->postData(request, body))
        reply->setProperty(UPLOAD_EID, eid);
    return true;
}

// Takes each finished request, good or failed: read the body, classify it, judge the stamp, update
// the term flags, report a failed upload, then emit replyRequest.
void Kyvor::httpReply(QNetworkReply* reply)
{
    qCDebug(lcCloudClientSteps) << "Kyvor::httpReply()";
    // Without an HTTP answer the attribute is not set and the status reads 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The request's URL carries the cipher text: only the service's address
    // goes to the log and on to the controller.
    qCDebug(lcCloudClientDetail).noquote() << "URL =" << mLogAddress;

    QByteArray bytes = reply->isOpen() ? reply->readAll() : QByteArray();
    if (bytes.isEmpty())
        qCDebug(lcCloudClientDetail) << "bytes is empty";
    // The body ends at its first zero byte: "abc", a zero byte and "xyz" are read as "abc".
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    const QString data = QString::fromUtf8(bytes);
    if (data.isEmpty())
        qCDebug(lcCloudClientDetail) << "data is empty";
    else
        qCDebug(lcCloudClientData) << "DATA length =" << data.size();

    // Status 0 and everything above 200 get an error text, 204 and redirects included.
    QString errMsg;
    // Not the network layer's own text: that one holds the whole URL.
    if (status == 0 || status > 200)
        errMsg = HttpManager::replyErrorText(reply, mLogAddress);
    qCDebug(lcCloudClientDetail) << "STATUS = " << status;
    if (!errMsg.isEmpty())
        qCWarning(lcCloudClient).noquote() << errMsg;

    int handedStatus = status;
    uint stamp = 0;
    QString handed = classifyReply(data, status, errMsg, &handedStatus, &stamp);
    // Text was handed over though the body did not start with "{", so it came out of the cipher
    // and carries a stamp to be judged. Plain failure reports have no stamp and skip that test.
    const bool enciphered = !handed.isEmpty() && !data.startsWith(QLatin1Char('{'));
    if (enciphered && !acceptReplyStamp(stamp, carriesOrderIds(handed))) {
        // pingFinished() sees this flag at the next good ping and asks again. Once a term reply
        // has been taken, a refused one no longer matters.
        if (!mTermTaken && isTermReply(handed))
            mTermAgain = true;
        handed.clear();
        errMsg += QStringLiteral("\nREPLY REFUSED");
        // The same mark that an undecipherable body gets: 200 becomes 2200, so the receiver does
        // not take the emptied reply for a success.
        handedStatus = status + 2000;
    } else if (enciphered && !mTermTaken && isTermReply(handed) && status == 200
               && QJsonDocument::fromJson(handed.toUtf8()).object().value(QStringLiteral("err")).toInt() == 0) {
        mTermTaken = true;
    }
    // Valid only for uploads. An empty result counts as a failure even with status 200, because it
    // covers refused, undecipherable and ignored plain replies.
    const QVariant uploadEid = reply->property(UPLOAD_EID);
    if (uploadEid.isValid()
        && (status != 200 || !errMsg.isEmpty() || handed.isEmpty()
            || QJsonDocument::fromJson(handed.toUtf8()).object().value(QStringLiteral("err")).toInt() != 0))
        emit uploadFailed(uploadEid.toUInt());
    emit replyRequest(handed, handedStatus, errMsg, mLogAddress);
    // The reply is still in the middle of its own signal, so it is deleted once control is back in
    // the event loop.
    reply->deleteLater();
}

// Text without a readable "op" answers false and so falls under the stricter stamp rule.
bool Kyvor::carriesOrderIds(const QString& json)
{
    const QJsonObject args = QJsonDocument::fromJson(json.toUtf8()).object().value(QStringLiteral("args")).toObject();
    const QString op = args.value(QStringLiteral("op")).toString();
    return op == QLatin1String("sync") || op == QLatin1String("done") || op == QLatin1String("upload");
}

void Kyvor::refuseReply(const QString& why)
{
    const QString line = QStringLiteral("Kyvor::httpReply() - reply refused: ") + why;
    qCWarning(lcCloudClient).noquote() << line;
    FileLog(LOG_FILE).loguj(QStringLiteral("Kyvor: reply refused: ") + why);
}

// Example with the clock at 10000: a stamp of 10500 lies within the 900 s and is accepted. It
// raises the general bar to 10060 and the service bar to 10500. A reply stamped 10200 that comes
// right after passes with order ids, but is refused without them.
bool Kyvor::acceptReplyStamp(uint stamp, bool carriesIds)
{
    // Computed in 64 bits so that a stamp older than the clock gives a negative distance instead
    // of wrapping around. The offset is cut to whole seconds. Exactly 900 s either way is still
    // accepted.
    const qint64 now = QDateTime::currentSecsSinceEpoch() + mClockOffsetMs / 1000;
    const qint64 distance = qint64(stamp) - now;
    if (distance > REPLY_WINDOW_SECS || distance < -REPLY_WINDOW_SECS) {
        refuseReply(QStringLiteral("its time stamp is %1 s %2 the terminal's clock (allowed: %3 s)")
                            .arg(qAbs(distance))
                            .arg(distance > 0 ? QStringLiteral("ahead of") : QStringLiteral("behind"))
                            .arg(REPLY_WINDOW_SECS));
        return false;
    }
    if (stamp < mLastReplyStamp) {
        refuseReply(QStringLiteral("older than the last reply accepted (by %1 s)").arg(mLastReplyStamp - stamp));
        return false;
    }
    // The bar above follows the terminal's clock, so a service that runs
    // ahead leaves a window below its own last stamp: a reply without order
    // ids is judged by the service's stamps alone.
    if (!carriesIds && stamp < mLastServiceStamp) {
        refuseReply(QStringLiteral("it carries no order ids and is older than the last reply taken (by %1 s of the "
                                   "service's clock)")
                            .arg(mLastServiceStamp - stamp));
        return false;
    }
    const uint bar = uint(qMin(qint64(stamp), now + REPLY_BAR_LEAD_SECS));
    // Each bar only rises here, and its signal is sent only on a rise, so equal stamps cause no
    // needless saving.
    if (bar > mLastReplyStamp) {
        mLastReplyStamp = bar;
        emit lastReplyStampChanged(bar);
    }
    if (stamp > mLastServiceStamp) {
        mLastServiceStamp = stamp;
        emit lastServiceStampChanged(stamp);
    }
    return true;
}

// Clearing the flag makes pingFinished() treat the next good ping like the first one: it sends the
// term request in place of a sync request. Before the first term request, or after its reply was
// taken, there is nothing to repeat.
void Kyvor::clockCorrected()
{
    if (!mTermRequested || mTermTaken)
        return;
    qCDebug(lcCloudClientSteps) << "Kyvor::clockCorrected() - the term request again";
    mTermRequested = false;
    doUpdate();
}

QString Kyvor::classifyReply(const QString& data, int status, QString& errMsg, int* handedStatus, uint* stamp)
{
    *handedStatus = status;
    if (stamp)
        *stamp = 0;
    // The first character decides: "{" means plain JSON, anything else is taken as cipher text.
    if (!data.isEmpty() && !data.startsWith(QLatin1Char('{'))) {
        uint carried = 0;
        const QString plain = Crypto::kyvorDecrypt(data, &carried);
        // Deciphering counts as successful only when the result looks like a JSON object.
        // Otherwise the status grows by 2000 and the receiver gets an empty text.
        if (plain.startsWith(QLatin1Char('{'))) {
            qCDebug(lcCloudClientData).noquote() << "Decrypted DATA:" << replySummary(plain);
            if (stamp)
                *stamp = carried;
            return plain;
        }
        errMsg += QStringLiteral("\nDECRYPT ERROR");
        *handedStatus = status + 2000;
        return QString();
    }
    if (!data.isEmpty() && status == 200 && !plainReportsFailure(data)) {
        // Only the service's own cipher may carry instructions; a plain body
        // is believed only when it reports a failure.
        qCWarning(lcCloudClient) << "Kyvor::httpReply() - plain reply ignored";
        return QString();
    }
    // Reached by an empty body, by a plain failure report, and by a plain body whose status is not
    // 200; the status stays as it came.
    return data;
}

void Kyvor::httpDataReaded(QString data)
{
    qCDebug(lcCloudClientData) << "Kyvor::httpDataReaded(" << data.size() << "chars )";
}
