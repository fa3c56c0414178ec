#include "MysqlManager.h"
#include "AsyncPinger.h"
#include "Globals.h"
#include "HttpManager.h"
#include "TEVSettings.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>
#include <exception>
#include <limits>

namespace {

const QString BOUNDARY = QStringLiteral("margin");

// A JPEG file as written whole: the start-of-image marker first, the
// end-of-image marker last.
bool isWholeJpeg(const QByteArray& bytes)
{
    return bytes.size() >= 4 && bytes.startsWith("\xFF\xD8") && bytes.endsWith("\xFF\xD9");
}

// Truth of a reply value: a boolean is itself, a number is true when not 0, a
// text unless it is empty, "0" or "false"; an absent or null value is false.
// Any other value counts as set when it is not empty.
bool truth(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Bool: return v.toBool();
    case QJsonValue::Double: return v.toDouble() != 0;
    case QJsonValue::String: {
        const QString s = v.toString();
        return !(s.isEmpty() || s == QLatin1String("0") || s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
    }
    case QJsonValue::Array: return !v.toArray().isEmpty();
    case QJsonValue::Object: return !v.toObject().isEmpty();
    default: return false;
    }
}

// A reply value as text: texts as they are, numbers in decimal, anything else
// as compact JSON.
QString text(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: return v.toVariant().toString();
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    default: return QString();
    }
}

// A whole number from a reply value (a number or a decimal text) within
// [lo, hi]; 0 and ok false for anything else.
qint64 wholeNumber(const QJsonValue& v, qint64 lo, qint64 hi, bool* ok = nullptr)
{
    double d = 0;
    bool valid = false;
    if (v.isDouble()) {
        d = v.toDouble();
        valid = true;
    } else if (v.isString()) {
        d = v.toString().trimmed().toDouble(&valid);
    }
    valid = valid && std::isfinite(d) && d >= double(lo) && d <= double(hi);
    if (ok)
        *ok = valid;
    return valid ? qint64(d) : 0;
}

uint toUInt(const QJsonValue& v, bool* ok = nullptr)
{
    return uint(wholeNumber(v, 0, std::numeric_limits<uint>::max(), ok));
}

int toInt(const QJsonValue& v, bool* ok = nullptr)
{
    return int(wholeNumber(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), ok));
}

// A balance: read as a single-precision number and widened; 0 when it is
// no number or out of that range.
double saldo(const QJsonValue& v)
{
    double d = 0;
    bool valid = false;
    if (v.isDouble()) {
        d = v.toDouble();
        valid = true;
    } else if (v.isString()) {
        d = v.toString().trimmed().toDouble(&valid);
    }
    if (!valid || !std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<float>::max()))
        return 0;
    return double(float(d));
}

QString percentEncoded(const QString& s)
{
    // Everything but the characters a query may carry unencoded; "&", "=",
    // "+", "#" and "%" are always encoded.
    return QString::fromLatin1(QUrl::toPercentEncoding(s, QByteArrayLiteral("!$'()*,;:@/?")));
}

QString padded(uint n)
{
    return QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0'));
}

// Hides card codes in a reply text written to the debug log.
QString maskCardsInJson(const QString& json)
{
    static const QRegularExpression re(QStringLiteral("(\"card(?:_id)?\"\\s*:\\s*\")((?:[^\"\\\\]|\\\\.)*)(\")"));
    QString out;
    int last = 0;
    auto it = re.globalMatch(json);
    while (it.hasNext()) {
        const auto m = it.next();
        out += json.midRef(last, m.capturedStart(2) - last);
        out += maskedCardCode(m.captured(2));
        last = m.capturedEnd(2);
    }
    out += json.midRef(last);
    return out;
}

} // namespace

MysqlManager::MysqlManager(SoundManager* soundManager, TEVSettings* settings, QObject* parent)
    : QObject(parent)
    , mSoundManager(soundManager)
    , mSettings(settings)
{
    qRegisterMetaType<ServerStates>("ServerStates");

    mHttp = new HttpManager(nullptr);
    connect(mHttp, SIGNAL(dataReaded(QString)), this, SLOT(httpDataReaded(QString)));
    connect(mHttp, SIGNAL(requestError(QString,int)), this, SLOT(httpError(QString,int)));

    mPrerusenia = new QList<Prerusenie>();
    mLudia = new QList<ClovekData>();
    mLog = new FileLog(LOG_FILE);

    mPinger = new AsyncPinger(QString(), 0, this);
    connect(mPinger, SIGNAL(pingFinished(bool)), this, SLOT(pingFinished(bool)));
}

MysqlManager::~MysqlManager()
{
    delete mHttp;
    mHttp = nullptr;
    delete mPrerusenia;
    mPrerusenia = nullptr;
    delete mLudia;
    mLudia = nullptr;
    delete mLog;
    mLog = nullptr;
}

// ---- settings and state -------------------------------------------------------

void MysqlManager::loadSettings()
{
    if (debugLevel >= 1)
        qDebug() << "MysqlManager::loadSettings()";
    mNetworking = mSettings->value(QStringLiteral("global/networking"), true).toBool();
    mServerHost = mSettings->value(QStringLiteral("serverNQD/ip"), QStringLiteral("0.0.0.0")).toString();
    mServerPort = mSettings->value(QStringLiteral("serverNQD/port"), QStringLiteral("80")).toInt();
    mScript = mSettings->value(QStringLiteral("serverNQD/script"), QStringLiteral("/tev.php")).toString();
    mTerminalName = mSettings->value(QStringLiteral("global/terminalName"),
                                     QStringLiteral("TEV.%1").arg(mTermData.tid)).toString();
    if (!mNetworking) {
        mServerAccessible = false;
        setProxyState(NetworkOff);
    }
    mPinger->setHost(mServerHost);
    mPinger->setPort(uint(mServerPort));
    setSchemaToken(mTermData.token);
}

void MysqlManager::init()
{
    if (debugLevel >= 1)
        qDebug() << "MysqlManager::init()";
    if (mNetworking)
        doPing();
}

void MysqlManager::setServerHost(QString host)
{
    mServerHost = host;
    mPinger->setHost(host);
}

void MysqlManager::setServerPort(uint port)
{
    mServerPort = int(port);
    mPinger->setPort(port);
}

void MysqlManager::setTerminalName(QString name)
{
    if (debugLevel >= 1)
        qDebug() << "MysqlManager::setTerminalName(" << name << ")";
    mTerminalName = name;
}

void MysqlManager::setSchemaToken(QString token)
{
    if (debugLevel >= 1)
        qDebug() << "MysqlManager::setSchemaToken(" << QString(token.size(), QLatin1Char('*')) << ")";
    mSchemaToken = token;
}

void MysqlManager::setColorGroups(QString colorGroups)
{
    if (debugLevel >= 1)
        qDebug() << "MysqlManager::setColorGroups(" << colorGroups << ")";
    mColorGroups = colorGroups;
}

void MysqlManager::setNetworking(bool on)
{
    mNetworking = on;
    if (!mNetworking) {
        mServerAccessible = false;
        setProxyState(NetworkOff);
    }
}

void MysqlManager::setNetworkProxy(QNetworkProxy proxy)
{
    mHttp->setProxy(proxy);
}

void MysqlManager::resetProxyState()
{
    mProxyState = NetworkOff;
}

void MysqlManager::setProxyState(ServerStates state)
{
    if (debugLevel >= 1)
        qDebug() << "MysqlManager::setProxyState(" << int(state) << ")";
    if (int(state) != mProxyState) {
        mProxyState = int(state);
        emit proxyStateChanged(state);
    }
}

void MysqlManager::setTermData(TermData data)
{
    if (debugLevel >= 1)
        qDebug() << "MysqlManager::setTermData()";
    if (data.ip != mTermData.ip)
        mTermMap.insert(QStringLiteral("ip"), data.ip);
    if (mTermData.model != QLatin1String("TEV"))
        mTermMap.insert(QStringLiteral("model"), QStringLiteral("TEV"));
    if (data.ver != mTermData.ver)
        mTermMap.insert(QStringLiteral("ver"), data.ver);
    if (data.tid != mTermData.tid)
        mTermMap.insert(QStringLiteral("kyvorID"), uint(data.tid));
    if (data.btime != mTermData.btime)
        mTermMap.insert(QStringLiteral("btime"), uint(data.btime));
    if (data.crNum != mTermData.crNum)
        mTermMap.insert(QStringLiteral("crNum"), uint(data.crNum));
    if (data.accNum != mTermData.accNum)
        mTermMap.insert(QStringLiteral("accNum"), uint(data.accNum));
    if (data.memu != mTermData.memu)
        mTermMap.insert(QStringLiteral("memu"), int(data.memu));
    if (data.cpuu != mTermData.cpuu)
        mTermMap.insert(QStringLiteral("cpuu"), int(data.cpuu));
    if (data.hddu != mTermData.hddu)
        mTermMap.insert(QStringLiteral("hddu"), int(data.hddu));
    if (data.sdu != mTermData.sdu)
        mTermMap.insert(QStringLiteral("sdu"), int(data.sdu));
    if (data.fpu != mTermData.fpu)
        mTermMap.insert(QStringLiteral("fpu"), int(data.fpu));
    if (!data.token.isEmpty())
        setSchemaToken(data.token);
    mTermData = data;
}

// ---- requests -----------------------------------------------------------------

bool MysqlManager::hostConfigured() const
{
    return !mServerHost.isEmpty() && mServerHost != QLatin1String("0.0.0.0");
}

QString MysqlManager::personText(const ClovekData& person) const
{
    return person.withMaskedCard().toString();
}

QString MysqlManager::buildQuery(const QMap<QString, QString>& params)
{
    QStringList pairs;
    QStringList shown;
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        const QString key = percentEncoded(it.key());
        pairs << key + QLatin1Char('=') + percentEncoded(it.value());
        if (debugLevel > 1) {
            const QString v = it.key() == QLatin1String("card") ? maskedCardCode(it.value()) : it.value();
            shown << key + QLatin1Char('=') + percentEncoded(v);
        }
    }
    const QString query = pairs.join(QLatin1Char('&'));
    if (debugLevel > 1)
        qDebug() << "MysqlManager::buildQuery():" << shown.join(QLatin1Char('&'));

    QByteArray b64 = query.toLatin1().toBase64();
    b64.replace('+', '-').replace('/', '_').replace('=', '@');
    return QString::fromLatin1(b64);
}

QString MysqlManager::decodeReply(const QString& data)
{
    if (data.startsWith(QLatin1Char('{')))
        return data;
    QByteArray b = data.toUtf8();
    b.replace('-', '+').replace('_', '/').replace('@', '=');
    QByteArray decoded = QByteArray::fromBase64(b);
    const int nul = decoded.indexOf('\0');
    if (nul >= 0)
        decoded.truncate(nul);
    return QString::fromUtf8(decoded);
}

int MysqlManager::compareVersions(const QString& a, const QString& b)
{
    const QStringList pa = a.split(QLatin1Char('.'));
    const QStringList pb = b.split(QLatin1Char('.'));
    const int n = qMax(pa.size(), pb.size());
    for (int i = 0; i < n; ++i) {
        // The leading digits of each part; a part without digits counts as 0.
        auto number = [](const QStringList& parts, int i) -> qulonglong {
            if (i >= parts.size())
                return 0;
            const QString p = parts.at(i).trimmed();
            int len = 0;
            while (len < p.size() && len < 18 && p.at(len).isDigit() && p.at(len).unicode() < 128)
                ++len;
            return p.left(len).toULongLong();
        };
        const qulonglong x = number(pa, i);
        const qulonglong y = number(pb, i);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

QUrl MysqlManager::requestUrl(const QMap<QString, QString>& params) const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(mServerHost);
    url.setPort(mServerPort);
    url.setPath(mScript);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("q"), buildQuery(params));
    url.setQuery(query);
    return url;
}

QNetworkRequest MysqlManager::buildRequest(const QUrl& url) const
{
    QNetworkRequest request(url);
    // A hung server must not keep a request pending for ever.
    request.setTransferTimeout(mRequestTimeoutMs);
    if (!mSchemaToken.isEmpty()) {
        // Only a plain printable token may go into a header.
        bool plain = true;
        for (const QChar c : mSchemaToken)
            plain = plain && c.unicode() >= 0x20 && c.unicode() < 0x7f;
        if (plain)
            request.setRawHeader("Pragma", QStringLiteral("token = %1").arg(mSchemaToken).toLocal8Bit());
        else
            qWarning() << "MysqlManager: schema token is not a plain printable token - not sent";
    }
    return request;
}

bool MysqlManager::sendGet(const QMap<QString, QString>& params)
{
    if (!hostConfigured()) {
        if (debugLevel > 1)
            qDebug() << "MysqlManager: server host is not configured - request not sent";
        return false;
    }
    const QUrl url = requestUrl(params);
    ++mWaiting;
    mHttp->getData(buildRequest(url));
    return true;
}

void MysqlManager::doUpdate()
{
    ++mUpdateCounter;
    if (debugLevel >= 1)
        qDebug() << QStringLiteral("MysqlManager::doUpdate() [%1]").arg(mUpdateCounter);
    if (mDivisor != 0 && mUpdateCounter % mDivisor != 0) {
        if (debugLevel > 1)
            qDebug() << QStringLiteral("MysqlManager::doUpdate() [%1] {%2} - skipping (incompatible proxy")
                                .arg(mUpdateCounter).arg(mDivisor);
        return;
    }
    doPing();
}

void MysqlManager::doPing()
{
    if (debugLevel > 1)
        qDebug() << "MysqlManager::doPing()";
    if (!mNetworking)
        return;
    if (!hostConfigured()) {
        // "0.0.0.0" is the default: no server was set up, nothing is sent.
        if (debugLevel >= 1)
            qDebug() << "MysqlManager::doPing() - server host is not configured";
        pingFinished(false);
        return;
    }
    if (mSettings->value(QStringLiteral("serverNQD/pingEnabled"), true).toBool())
        mPinger->doPing();
    else
        pingFinished(true);
}

void MysqlManager::pingFinished(bool isOK)
{
    mServerAccessible = isOK;
    if (!isOK)
        setProxyState(PingFailed);
    if (debugLevel >= 1)
        qDebug() << "MysqlManager::pingFinished() ServerAccessible = " << (isOK ? "true" : "false");
    if (!mNetworking || !mServerAccessible) {
        if (debugLevel >= 1)
            qDebug() << QStringLiteral("MysqlManager::doUpdate() [%1] - server is not accessible!").arg(mUpdateCounter);
        return;
    }
    if (debugLevel > 1)
        qDebug() << QStringLiteral("MysqlManager::doUpdate() [%1] {%2} ").arg(mUpdateCounter).arg(mDivisor);

    emit syncTermData();

    QMap<QString, QString> params;
    params.insert(QStringLiteral("op"), QStringLiteral("get"));
    params.insert(QStringLiteral("cmd"), QStringLiteral("sync"));
    params.insert(QStringLiteral("term"), mMac);
    params.insert(QStringLiteral("name"), mTerminalName);
    if (debugLevel > 1)
        params.insert(QStringLiteral("debug"), QStringLiteral("1"));
    for (auto it = mTermMap.cbegin(); it != mTermMap.cend(); ++it)
        params.insert(it.key(), it.value().toString());
    sendGet(params);
}

void MysqlManager::synClovekInit(bool saldo)
{
    if (debugLevel > 1)
        qDebug() << "MysqlManager::synClovekInit(" << (saldo ? "true" : "false") << ")";
    QMap<QString, QString> params;
    params.insert(QStringLiteral("op"), QStringLiteral("get"));
    params.insert(QStringLiteral("cmd"), QStringLiteral("clovek"));
    params.insert(QStringLiteral("term"), mMac);
    sendGet(params);
    mSaldoRequested = saldo;
    mLudiaRequested = !saldo;
}

void MysqlManager::synClovekInit()
{
    synClovekInit(false);
}

void MysqlManager::synPrerusInit()
{
    QMap<QString, QString> params;
    params.insert(QStringLiteral("op"), QStringLiteral("get"));
    params.insert(QStringLiteral("cmd"), QStringLiteral("prerus"));
    params.insert(QStringLiteral("term"), mMac);
    sendGet(params);
    mPrerusRequested = true;
}

void MysqlManager::doVykonanaAkcia(uint id, QString name)
{
    QMap<QString, QString> params;
    params.insert(QStringLiteral("op"), QStringLiteral("set"));
    params.insert(QStringLiteral("cmd"), QStringLiteral("akcie"));
    params.insert(QStringLiteral("id"), QString::number(id));
    params.insert(QStringLiteral("akcia"), name);
    if (debugLevel > 2)
        qDebug() << HttpManager::urlForLog(requestUrl(params));
    sendGet(params);
}

// data: the client's error text, which names the address without its query
// (the query can carry a card code).
void MysqlManager::httpError(QString data, int code)
{
    --mWaiting;
    mLog->loguj(QStringLiteral("MysqlManager - HTTP ERROR [") + QString::number(code) + QStringLiteral("] ") + data);
    setProxyState((code == 403 || code == 404) ? HttpDenied : ServerError);
}

// ---- replies ------------------------------------------------------------------

void MysqlManager::listReplyError(const QString& op, const QString& cmd, const QString& ver,
                                  const QString& argsText, const QString& reason)
{
    mLog->loguj(QStringLiteral("MysqlManager-  ERROR [") + reason + QStringLiteral("]: op=") + op
                + QStringLiteral(" cmd=") + cmd + QStringLiteral(" ver=") + ver
                + QStringLiteral(" args: ") + argsText);
    setProxyState(ServerError);
}

void MysqlManager::httpDataReaded(QString data)
{
    --mWaiting;
    if (debugLevel > 1)
        qDebug() << "MysqlManager::httpDataReaded() waiting:" << mWaiting;

    const QString json = decodeReply(data);
    if (json.isEmpty() || !json.startsWith(QLatin1Char('{'))) {
        mLog->loguj(QStringLiteral("MysqlManager - BAD DATA READED (no JSON format)!"));
        setProxyState(ServerError);
    }
    if (debugLevel > 2)
        qDebug() << "MysqlManager - data: " << maskCardsInJson(json);

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        qCritical("MysqlManager: JSON parse ERROR [%i]: %s on offset: %i", int(parseError.error),
                  qPrintable(parseError.errorString()), parseError.offset);
    const QJsonObject reply = doc.isObject() ? doc.object() : QJsonObject();

    const QJsonValue errValue = reply.value(QStringLiteral("err"));
    const QString op = text(reply.value(QStringLiteral("op")));
    const QString cmd = text(reply.value(QStringLiteral("cmd")));
    const QString ver = text(reply.value(QStringLiteral("ver")));
    const QJsonObject args = reply.value(QStringLiteral("args")).toObject();
    const QJsonObject debugInfo = reply.value(QStringLiteral("debug")).toObject();
    const QJsonValue res = reply.value(QStringLiteral("res"));

    QStringList argsParts;
    for (auto it = args.constBegin(); it != args.constEnd(); ++it) {
        const bool card = it.key() == QLatin1String("card") || it.key() == QLatin1String("card_id");
        const QString v = card ? maskedCardCode(text(it.value())) : text(it.value());
        argsParts << it.key() + QLatin1Char('=') + v;
    }
    const QString argsText = argsParts.join(QLatin1Char('|'));

    if (truth(errValue)) {
        mLog->loguj(QStringLiteral("MysqlManager-  ERROR [") + text(errValue) + QStringLiteral("]: ")
                    + maskCardsInJson(text(res)) + QStringLiteral(" op=") + op + QStringLiteral(" cmd=") + cmd
                    + QStringLiteral(" ver=") + ver + QStringLiteral(" args: ") + argsText);
        setProxyState(ServerError);
        return;
    }

    if (compareVersions(ver, QLatin1String(MIN_VERSION)) < 0) {
        mUpdateCounter = 0;
        if (mDivisor < 60)
            mDivisor += 2;
        mLog->loguj(QStringLiteral("MysqlManager: incompatible proxy version '") + ver + QStringLiteral("' (expected ")
                    + QLatin1String(MIN_VERSION) + QStringLiteral(") in query: op=") + op + QStringLiteral(" cmd=")
                    + cmd + QStringLiteral(" args=") + argsText);
        setProxyState(ServerError);
        return;
    }

    // A list reply must carry a list: anything else is an error reply, never
    // an empty list (that would delete every local entry). Within the list an
    // item that cannot be read (not an object, a person without a positive
    // attendance number, a kind without a numeric id) is skipped with a
    // warning that names its position; it matches no local row, so it neither
    // deletes nor changes one. A list of nothing but such items stays an error.
    const bool isGet = op == QLatin1String("get");
    const bool listReply = isGet && (cmd == QLatin1String("prerus") || cmd == QLatin1String("clovek")
                                     || cmd == QLatin1String("akcie"));
    QJsonArray items;
    int skipped = 0;
    if (listReply) {
        QString reason;
        if (!res.isArray()) {
            reason = QStringLiteral("res is not a list");
        } else {
            const QJsonArray list = res.toArray();
            for (int i = 0; i < list.size(); ++i) {
                const QJsonValue item = list.at(i);
                QString itemReason;
                bool ok = false;
                if (!item.isObject()) {
                    itemReason = QStringLiteral("not an object");
                } else if (cmd == QLatin1String("clovek")) {
                    const uint dochid = toUInt(item.toObject().value(QStringLiteral("id_doch")), &ok);
                    if (!ok || dochid == 0)
                        itemReason = QStringLiteral("person without attendance number");
                } else if (cmd == QLatin1String("prerus")) {
                    toInt(item.toObject().value(QStringLiteral("id")), &ok);
                    if (!ok)
                        itemReason = QStringLiteral("event kind without id");
                }
                if (itemReason.isEmpty()) {
                    items.append(item);
                } else {
                    ++skipped;
                    const QString warning = QStringLiteral("MysqlManager - WARNING: item %1 of %2 in the list cmd=%3 skipped (%4)")
                                                    .arg(i + 1).arg(list.size()).arg(cmd, itemReason);
                    qWarning().noquote() << warning;
                    mLog->loguj(warning);
                }
            }
            if (!list.isEmpty() && items.isEmpty())
                reason = QStringLiteral("no readable item in the list");
        }
        if (!reason.isEmpty()) {
            if (cmd == QLatin1String("prerus"))
                mPrerusRequested = false;
            else if (cmd == QLatin1String("clovek"))
                mLudiaRequested = mSaldoRequested = false;
            listReplyError(op, cmd, ver, argsText, reason);
            return;
        }
    }

    if (debugLevel >= 1)
        qDebug() << "MysqlManager::httpDataReaded(): op=" << op << "cmd=" << cmd << "ver=" << ver
                 << "args=" << argsText;
    mDivisor = 0;
    setProxyState(ServerOk);
    if (debugLevel > 1 && !debugInfo.isEmpty())
        qDebug() << "DEBUG INFO:" << debugInfo.toVariantMap();

    if (isGet && cmd == QLatin1String("prerus")) {
        mPrerusenia->clear();
        for (const QJsonValue& item : qAsConst(items)) {
            const QJsonObject o = item.toObject();
            const Prerusenie kind(toInt(o.value(QStringLiteral("id"))),
                                  text(o.value(QStringLiteral("nazov"))), text(o.value(QStringLiteral("skr"))));
            if (debugLevel > 1)
                qDebug() << "\t-" << kind.pid << kind.nazov << kind.skratka;
            mPrerusenia->append(kind);
        }
        if (mPrerusRequested) {
            emit onSyncPrerusNeed(mPrerusenia);
            mPrerusRequested = false;
            mPrerusSkipped = skipped > 0 ? SkippedList{mPrerusSyncString, mPrerusLocalHash} : SkippedList();
        }
    } else if (isGet && cmd == QLatin1String("sync")) {
        if (debugLevel > 2)
            qDebug() << "res:" << text(res);
        mTermMap.clear();
        const QString typ = text(args.value(QStringLiteral("typ")));
        if (typ == QLatin1String("prerus")) {
            mPrerusSyncString = text(res);
            checkPrerusHash(mPrerusSyncString);
        } else if (typ == QLatin1String("clovek")) {
            checkLudiaHash(text(res));
        } else {
            if (debugLevel > 1)
                qDebug() << "vsetko v jednom (prerusenia, ludia, akcie)";
            const QJsonObject all = res.toObject();
            if (debugLevel > 1)
                qDebug() << "kontrola ludi";
            if (truth(all.value(QStringLiteral("clovek"))))
                checkLudiaHash(text(all.value(QStringLiteral("clovek"))));
            if (debugLevel > 1)
                qDebug() << "kontrola preruseni";
            if (truth(all.value(QStringLiteral("prerus")))) {
                mPrerusSyncString = text(all.value(QStringLiteral("prerus")));
                checkPrerusHash(mPrerusSyncString);
            }
            if (debugLevel > 1)
                qDebug() << "kontrola farebnych skupin";
            if (all.contains(QStringLiteral("colorGroups")))
                checkColorGroups(text(all.value(QStringLiteral("colorGroups"))));
            if (debugLevel > 1)
                qDebug() << "kontrola akcii";
            const QJsonValue akcie = all.value(QStringLiteral("akcie"));
            if (!akcie.isUndefined() && !akcie.isNull()) {
                const QVariantList list = akcie.toArray().toVariantList();
                if (debugLevel > 1) {
                    qDebug() << "vytvoreny zoznam akcii";
                    qDebug() << "Pocet akcii na spracovanie:" << list.size();
                }
                spracujAkcie(list);
            }
        }
        emit syncFinished();
    } else if (isGet && cmd == QLatin1String("clovek")) {
        mLudia->clear();
        if (debugLevel > 1)
            qDebug() << "ludia zo servera:";
        for (const QJsonValue& item : qAsConst(items)) {
            const QJsonObject o = item.toObject();
            ClovekData c;
            c.uid = toUInt(o.value(QStringLiteral("id")));
            c.dochid = toUInt(o.value(QStringLiteral("id_doch")));
            c.karta = text(o.value(QStringLiteral("card_id")));
            c.meno = text(o.value(QStringLiteral("meno")));
            c.priez = text(o.value(QStringLiteral("priez")));
            c.titul = text(o.value(QStringLiteral("titl")));
            c.admin = toInt(o.value(QStringLiteral("admin")));
            c.saldo1 = saldo(o.value(QStringLiteral("s1")));
            c.saldo2 = saldo(o.value(QStringLiteral("s2")));
            c.saldo3 = saldo(o.value(QStringLiteral("s3")));
            c.acc = truth(o.value(QStringLiteral("pristup")));
            c.colorGrp = quint8(toUInt(o.value(QStringLiteral("grp"))) & 0xff);
            if (debugLevel > 1)
                qDebug() << personText(c);
            mLudia->append(c);
        }
        if (mLudiaRequested) {
            mLog->loguj(tr("Synchronizujem ludi.."));
            emit onSyncClovekNeed(mLudia);
            mLudiaRequested = false;
            mLudiaSkipped = skipped > 0 ? SkippedList{mLudiaPollHash, mLudiaLocalHash} : SkippedList();
            mLudiaPollHash.clear();
        } else if (mSaldoRequested) {
            mSaldoRequested = false;
            mLog->loguj(tr("Synchronizujem salda.."));
            emit onSyncSaldoNeed(mLudia);
        }
    } else if (isGet && cmd == QLatin1String("akcie")) {
        if (debugLevel > 2)
            qDebug() << "Akcie result:" << text(res);
        spracujAkcie(items.toVariantList());
    } else if (isGet) {
        if (debugLevel > 1) {
            const QJsonArray list = res.toArray();
            for (const QJsonValue& item : list)
                qDebug() << "\t-" << text(item);
        }
    } else {
        if (cmd == QLatin1String("clovek") && (op == QLatin1String("add") || op == QLatin1String("set"))) {
            const uint uid = toUInt(args.value(QStringLiteral("uid")));
            if (uid != 0 && text(res) == QLatin1String("OK"))
                emit onSyncClovekOK(uid);
            else
                qCritical() << "synchronizacia cloveka nedopadla dobre (uid=" << uid << ", res=" << text(res) << ")";
        } else if (cmd == QLatin1String("prerus") && op == QLatin1String("add")) {
            const uint pid = toUInt(args.value(QStringLiteral("pid")));
            if (pid != 0 && text(res) == QLatin1String("OK"))
                emit onAddPrerusOK(pid);
        }
        if (debugLevel > 1)
            qDebug() << "res:" << text(res);
    }
}

void MysqlManager::checkColorGroups(QString colorGroups)
{
    if (debugLevel > 1)
        qDebug() << "MysqlManager::checkColorGroups(" << colorGroups << ")";
    if (!colorGroups.isEmpty() && colorGroups != mColorGroups) {
        mColorGroups = colorGroups;
        emit colorGroupsChanged(colorGroups);
    }
}

void MysqlManager::peopleListApplied(const QString& localHash)
{
    mLudiaLocalHash = localHash;
    // A list applied without its unreadable items leaves this hash.
    if (!mLudiaSkipped.serverHash.isEmpty())
        mLudiaSkipped.localHash = localHash;
}

void MysqlManager::checkLudiaHash(QString serverHash)
{
    if (mLudiaLocalHashPending) {
        if (debugLevel > 1)
            qDebug() << "MysqlManager::checkLudiaHash() - the local people hash is not known yet";
        return;
    }
    if (serverHash == mLudiaLocalHash) {
        if (debugLevel > 1)
            qDebug() << "clovekSyncStrExt == mLudiaLocalHash";
        return;
    }
    if (mLudiaSkipped.matches(serverHash, mLudiaLocalHash)) {
        if (debugLevel > 1)
            qDebug() << "people list already reconciled without its unreadable items";
        return;
    }
    if (debugLevel >= 1) {
        qDebug() << "clovekSyncStrExt: \t" << serverHash;
        qDebug() << "mLudiaLocalHash: \t" << mLudiaLocalHash;
        qDebug() << "Je potrebna synchronizacia ludi";
    }
    mLudiaPollHash = serverHash;
    synClovekInit(false);
}

void MysqlManager::checkPrerusHash(QString serverHash)
{
    if (serverHash == mPrerusLocalHash) {
        if (debugLevel > 1)
            qDebug() << "mPrerusSyncString == mPrerusLocalHash";
        return;
    }
    if (mPrerusSkipped.matches(serverHash, mPrerusLocalHash)) {
        if (debugLevel > 1)
            qDebug() << "event kinds already reconciled without their unreadable items";
        return;
    }
    if (debugLevel >= 1) {
        qDebug() << "mPrerusSyncString: \t" << serverHash;
        qDebug() << "mPrerusLocalHash: \t" << mPrerusLocalHash;
        qDebug() << "Je potrebna synchronizacia preruseni";
    }
    synPrerusInit();
}

void MysqlManager::spracujAkcie(QVariantList akcie)
{
    if (debugLevel > 1)
        qDebug() << "MysqlManager::spracujAkcie()";
    if (debugLevel > 2)
        qDebug() << "Akcie:";
    bool synch = false;
    for (const QVariant& v : qAsConst(akcie)) {
        const QVariantMap a = v.toMap();
        const uint id = toUInt(QJsonValue::fromVariant(a.value(QStringLiteral("id"))));
        const QString akcia = a.value(QStringLiteral("akcia")).toString();
        if (debugLevel > 2)
            qDebug() << "\t-" << id << a.value(QStringLiteral("pridane")).toString() << akcia;
        if (akcia == QLatin1String("SYNCH")) {
            doVykonanaAkcia(id, QStringLiteral("SYNCH"));
            synch = true;
        }
    }
    if (synch) {
        synPrerusInit();
        synClovekInit(false);
    }
}

// ---- commands that change data on the server ------------------------------------

void MysqlManager::zapisPrerusenie(uint aPid, uint aSmer, uint aDochId, QString imgPath, uint localPid, uint time)
{
    if (debugLevel >= 1)
        qDebug() << "MysqlManager::zapisPrerusenie(" << aPid << aSmer << aDochId << imgPath << localPid << time << ")";
    if (!mServerAccessible) {
        if (debugLevel > 1)
            qDebug() << "MysqlManager::zapisPrerusenie() - server is not accessible!";
        return;
    }
    if (!hostConfigured())
        return;
    try {
        QByteArray photo;
        if (!imgPath.isEmpty()) {
            QFile file(imgPath);
            if (file.open(QIODevice::ReadOnly))
                photo = file.readAll();
            // A photo cut short (a power cut before it reached the disk) is
            // no photo: the event goes as one taken without a camera.
            if (!isWholeJpeg(photo)) {
                if (file.exists())
                    qWarning().noquote() << "MysqlManager::zapisPrerusenie() - photo" << imgPath << "is not whole ("
                                         << photo.size() << "bytes ): the event goes without it";
                photo.clear();
                imgPath.clear();
            }
        }

        QMap<QString, QString> params;
        params.insert(QStringLiteral("op"), QStringLiteral("add"));
        params.insert(QStringLiteral("cmd"), QStringLiteral("prerus"));
        params.insert(QStringLiteral("cid"), padded(aDochId));
        params.insert(QStringLiteral("id"), QString::number(aPid));
        params.insert(QStringLiteral("typ"), aSmer == 1 ? QStringLiteral("1") : QStringLiteral("0"));
        params.insert(QStringLiteral("pid"), QString::number(localPid));
        params.insert(QStringLiteral("mac"), mMac);
        params.insert(QStringLiteral("term"), mTerminalName);
        if (time != 0)
            params.insert(QStringLiteral("dat"),
                          QDateTime::fromSecsSinceEpoch(qint64(time)).toString(QStringLiteral("yyyyMMddhhmmss")));
        const QUrl url = requestUrl(params);
        if (debugLevel > 1)
            qDebug() << "MysqlManager::zapisPrerusenie() URL = " << HttpManager::urlForLog(url);

        const QByteArray boundary = BOUNDARY.toLatin1();
        QByteArray body;
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"action\"\r\n\r\n";
        body += "tev.php\r\n";
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"pic\"; filename=\"" + imgPath.toUtf8() + "\"\r\n";
        body += "Content-Type: image/jpeg\r\n\r\n";
        body += photo;
        body += "\r\n--" + boundary + "--\r\n";

        if (debugLevel > 1)
            qDebug() << "Image data size:" << photo.size();
        if (debugLevel > 2)
            qDebug() << "Image data:\n" << photo.toHex();

        QNetworkRequest request = buildRequest(url);
        request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
        request.setRawHeader("Content-Length", QByteArray::number(body.size()));
        ++mWaiting;
        mHttp->postData(request, body);
    } catch (...) {
        qCritical() << "MysqlManager::zapisPrerusenie() - FAILURE!";
    }
}

void MysqlManager::zmazPrerusenie(uint pid, uint dochId, bool arrival)
{
    if (debugLevel > 1)
        qDebug() << "MysqlManager::zmazPrerusenie(" << pid << dochId << arrival << ")";
    const QString typ = arrival ? QStringLiteral("1") : QStringLiteral("0");
    if (!mServerAccessible) {
        mLog->loguj(QStringLiteral("MysqlManager::zmazPrerusenie(") + QString::number(pid) + QStringLiteral(", ")
                    + QString::number(dochId) + QStringLiteral(", ") + typ
                    + QStringLiteral(") - server is not accessible!"));
        return;
    }
    QMap<QString, QString> params;
    params.insert(QStringLiteral("op"), QStringLiteral("del"));
    params.insert(QStringLiteral("cmd"), QStringLiteral("prerus"));
    params.insert(QStringLiteral("pid"), QString::number(pid));
    params.insert(QStringLiteral("id"), padded(dochId));
    params.insert(QStringLiteral("typ"), typ);
    sendGet(params);
}

QMap<QString, QString> MysqlManager::personParams(const QString& op, const ClovekData& person) const
{
    QMap<QString, QString> params;
    params.insert(QStringLiteral("op"), op);
    params.insert(QStringLiteral("cmd"), QStringLiteral("clovek"));
    params.insert(QStringLiteral("term"), mMac);
    params.insert(QStringLiteral("uid"), QString::number(person.uid));
    params.insert(QStringLiteral("id"), padded(person.dochid));
    params.insert(QStringLiteral("meno"), person.meno);
    params.insert(QStringLiteral("priez"), person.priez);
    params.insert(QStringLiteral("titl"), person.titul);
    params.insert(QStringLiteral("admin"), QString::number(uint(person.admin)));
    params.insert(QStringLiteral("card"), person.karta);
    return params;
}

void MysqlManager::pridajCloveka(ClovekData person)
{
    if (debugLevel >= 1)
        qDebug() << "MysqlManager::pridajCloveka(" << personText(person) << ")";
    if (!mServerAccessible)
        return;
    QMap<QString, QString> params = personParams(QStringLiteral("add"), person);
    if (debugLevel > 1)
        qDebug() << "MysqlManager::pridajCloveka - dochId = " << padded(person.dochid);
    sendGet(params);
}

void MysqlManager::upravCloveka(ClovekData person)
{
    if (debugLevel > 1)
        qDebug() << "MysqlManager::upravCloveka(" << personText(person) << ")";
    if (!mServerAccessible)
        return;
    QMap<QString, QString> params = personParams(QStringLiteral("set"), person);
    params.insert(QStringLiteral("acc"), person.acc ? QStringLiteral("1") : QStringLiteral("0"));
    if (debugLevel > 2)
        qDebug() << "MysqlManager::upravCloveka - dochId = " << padded(person.dochid);
    sendGet(params);
}

void MysqlManager::zmazCloveka(ClovekData person)
{
    if (debugLevel > 1)
        qDebug() << "MysqlManager::zmazCloveka(" << personText(person) << ")";
    if (!mServerAccessible)
        return;
    QMap<QString, QString> params;
    params.insert(QStringLiteral("op"), QStringLiteral("del"));
    params.insert(QStringLiteral("cmd"), QStringLiteral("clovek"));
    params.insert(QStringLiteral("term"), mMac);
    params.insert(QStringLiteral("id"), padded(person.dochid));
    sendGet(params);
}
