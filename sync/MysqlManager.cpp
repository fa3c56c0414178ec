/*
 * Exchanges attendance data with a server over HTTP. A poll runs from doUpdate() through the ping
 * to a "sync" request; its reply brings digests of the people and event-kind lists, and a digest
 * that differs from the local one makes the manager ask for that list. Replies pass through
 * httpDataReaded(), which refuses errors and old versions before handing the rest to the handler
 * for its command. Results leave as signals. Requests in flight are kept by key so the same
 * question is not sent twice, and the time of the last answer helps to tell a slow server from a
 * missing one.
 */
#include "MysqlManager.h"
#include "AsyncPinger.h"
#include "Globals.h"
#include "HttpManager.h"
#include "LogUnit.h"
#include "ServerReply.h"
#include "ServerRequest.h"
#include "TEVSettings.h"

#include <QDebug>
#include <QFile>
#include <QNetworkReply>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringList>
#include <QUrl>

#include <exception>

TEV_LOG_UNIT(lcServer, "tev.server")

namespace {

// A JPEG file as written whole: the start-of-image marker first, the
// end-of-image marker last.
bool isWholeJpeg(const QByteArray& bytes)
{
    // Looks at both ends and not at the content between them. An empty array, as left by a file
    // that could not be read, fails on its size.
    return bytes.size() >= 4 && bytes.startsWith("\xFF\xD8") && bytes.endsWith("\xFF\xD9");
}

// The terminal figures a poll reports when they changed, by their query key.
QVariantMap pollFigures(const TermData& d)
{
    // setTermData() compares two of these maps key by key. As both come from here, each key holds
    // the same type on both sides and only a changed value counts as a difference.
    return {{QStringLiteral("ip"), d.ip},           {QStringLiteral("ver"), d.ver},
            {QStringLiteral("kyvorID"), uint(d.tid)}, {QStringLiteral("btime"), uint(d.btime)},
            {QStringLiteral("crNum"), uint(d.crNum)}, {QStringLiteral("accNum"), uint(d.accNum)},
            {QStringLiteral("memu"), int(d.memu)},    {QStringLiteral("cpuu"), int(d.cpuu)},
            {QStringLiteral("hddu"), int(d.hddu)},    {QStringLiteral("sdu"), int(d.sdu)},
            {QStringLiteral("fpu"), int(d.fpu)}};
}

} // namespace


MysqlManager::MysqlManager(SoundManager* soundManager, TEVSettings* settings, QObject* parent)
    : QObject(parent)
    , mSoundManager(soundManager)
    , mSettings(settings)
{
    // Needed for the enum to travel in a signal that is delivered through the event queue.
    qRegisterMetaType<ServerStates>("ServerStates");

    // Created without a parent, so the destructor deletes it by hand.
    mHttp = new HttpManager(nullptr);
    connect(mHttp, &HttpManager::dataReaded, this, &MysqlManager::httpDataReaded);
    connect(mHttp, &HttpManager::requestError, this, &MysqlManager::httpError);
    // requestEnded() notes whether a timed-out request met a slow server, and httpError() reads
    // that note. The client therefore has to report the end of a reply before it reports its
    // error.
    connect(mHttp, &HttpManager::sigReplyFinished, this, &MysqlManager::requestEnded);

    // Both lists live as long as the manager and are refilled by each list reply. The sync signals
    // pass these very pointers, so a receiver that keeps one sees the content change with the next
    // reply.
    mPrerusenia = new QList<Prerusenie>();
    mLudia = new QList<ClovekData>();
    mLog = new FileLog(LOG_FILE);

    // Starts without an address; loadSettings() or the two setters supply it.
    mPinger = new AsyncPinger(QString(), 0, this);
    mPinger->setTimeout(PING_WAIT_MS);
    mPinger->setLongestWait(PING_WAIT_MS * AsyncPinger::LONGEST_STRETCH);
    connect(mPinger, &AsyncPinger::pingFinished, this, &MysqlManager::pingFinished);
}

MysqlManager::~MysqlManager()
{
    // The HTTP client goes first, because its signals lead to handlers that use the lists and the
    // log deleted after it.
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
    // Expects the terminal record to be set already: the default terminal name is built from its
    // id ("TEV.42" for id 42), and the schema token is taken from it, even when it is empty.
    qCDebug(lcServerSteps) << "MysqlManager::loadSettings()";
    mNetworking = mSettings->value(QStringLiteral("global/networking"), true).toBool();
    mServerHost = mSettings->value(QStringLiteral("serverNQD/ip"), QStringLiteral("0.0.0.0")).toString();
    mServerPort = mSettings->value(QStringLiteral("serverNQD/port"), QStringLiteral("80")).toInt();
    mScript = mSettings->value(QStringLiteral("serverNQD/script"), QStringLiteral("/tev.php")).toString();
    mTerminalName = mSettings->value(QStringLiteral("global/terminalName"),
                                     QStringLiteral("TEV.%1").arg(mTermData.tid)).toString();
    // With networking on, the state is left alone here; the first ping or reply sets it.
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
    qCDebug(lcServerSteps) << "MysqlManager::init()";
    if (mNetworking)
        doPing();
}

// The pinger keeps its own copy of the address, so it has to be told as well; otherwise pings and
// requests would go to different hosts.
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
    qCDebug(lcServerSteps) << "MysqlManager::setTerminalName(" << name << ")";
    mTerminalName = name;
}

void MysqlManager::setSchemaToken(QString token)
{
    // The log shows as many stars as the token has characters, enough to see whether one is set.
    qCDebug(lcServerSteps) << "MysqlManager::setSchemaToken(" << QString(token.size(), QLatin1Char('*')) << ")";
    mSchemaToken = token;
}

void MysqlManager::setColorGroups(QString colorGroups)
{
    qCDebug(lcServerSteps) << "MysqlManager::setColorGroups(" << colorGroups << ")";
    mColorGroups = colorGroups;
}

// Switching off takes effect at once. Switching on only allows the next poll: the server counts as
// accessible again after a good ping.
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

// Sets the state without a signal. The next state other than NetworkOff is then signalled even if
// it is the one that was signalled last before the reset.
void MysqlManager::resetProxyState()
{
    mProxyState = NetworkOff;
}

void MysqlManager::setProxyState(ServerStates state)
{
    qCDebug(lcServerSteps) << "MysqlManager::setProxyState(" << int(state) << ")";
    // Signals a change only, so repeated good replies or repeated errors do not reach the
    // receivers each time.
    if (int(state) != mProxyState) {
        mProxyState = int(state);
        emit proxyStateChanged(state);
    }
}

// Collects in mTermMap what the next poll has to report. Entries stay there until a poll reply is
// taken, so a poll that gets lost does not lose them. The comparison needs the old record, which
// is why mTermData is replaced last.
void MysqlManager::setTermData(TermData data)
{
    qCDebug(lcServerSteps) << "MysqlManager::setTermData()";
    if (mTermData.model != QLatin1String("TEV"))
        mTermMap.insert(QStringLiteral("model"), QStringLiteral("TEV"));
    const QVariantMap now = pollFigures(data);
    const QVariantMap before = pollFigures(mTermData);
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (it.value() != before.value(it.key()))
            mTermMap.insert(it.key(), it.value());
    }
    // A record without a token leaves the present one in use.
    if (!data.token.isEmpty())
        setSchemaToken(data.token);
    mTermData = data;
}

// ---- requests -----------------------------------------------------------------

bool MysqlManager::hostConfigured() const
{
    return !mServerHost.isEmpty() && mServerHost != QLatin1String("0.0.0.0");
}

// For log lines: the card code is masked before the person is turned into text.
QString MysqlManager::personText(const ClovekData& person) const
{
    return person.withMaskedCard().toString();
}

QString MysqlManager::buildQuery(const QMap<QString, QString>& params)
{
    return ServerRequest::buildQuery(params);
}

QString MysqlManager::decodeReply(const QString& data)
{
    return ServerReply::decode(data);
}

// Compares part by part as numbers, not as text, so "2.10" is newer than "2.9". Missing parts
// count as 0, which makes "2.1" equal to "2.1.0", and an empty version counts as 0 too. Returns
// -1, 0 or 1.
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
            // Stops after 18 digits, which surely fit the 64-bit number, so a very long part
            // cannot overflow. isDigit() also accepts digits of other scripts, hence the limit to
            // ASCII. "4b" counts as 4.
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
    return ServerRequest::url(mServerHost, mServerPort, mScript, params);
}

QNetworkRequest MysqlManager::buildRequest(const QUrl& url) const
{
    return ServerRequest::request(url, mSchemaToken, mRequestTimeoutMs);
}

// Returns false in two cases: no server is set up, or the same question is still waiting for its
// answer. A caller that must tell them apart asks hostConfigured() as well, as synClovekInit()
// does.
bool MysqlManager::sendGet(const QMap<QString, QString>& params)
{
    if (!hostConfigured()) {
        qCDebug(lcServerDetail) << "MysqlManager: server host is not configured - request not sent";
        return false;
    }
    const QString key = requestKey(params);
    if (mInFlight.contains(key)) {
        // The same question is out: its answer serves this one too.
        qCDebug(lcServerDetail) << "MysqlManager: the same request is waiting for its answer - not sent again:" << key;
        return false;
    }
    const QUrl url = requestUrl(params);
    // Counted before the call; httpDataReaded() and httpError() count it down again, one of them
    // for each answer or failure.
    ++mWaiting;
    if (QNetworkReply* reply = mHttp->getData(buildRequest(url)))
        mInFlight.add(reply, key);
    return true;
}

// Decides what counts as the same request. Two polls share the key "get/sync" although their
// figures differ, so a second one waits for the first; two commands with different parameters have
// different keys and may run side by side.
QString MysqlManager::requestKey(const ServerRequest::Params& params)
{
    const QString op = params.value(QStringLiteral("op"));
    const QString cmd = params.value(QStringLiteral("cmd"));
    // A poll or a list: one of a kind at a time, whatever else it carries.
    if (op == QLatin1String("get"))
        return op + QLatin1Char('/') + cmd;
    // An event: one sending at a time (the server's reply names its row).
    if (op == QLatin1String("add") && cmd == QLatin1String("prerus"))
        return eventKey(params.value(QStringLiteral("pid")).toUInt());
    // Any other command: the very same command once at a time.
    return ServerRequest::buildQuery(params);
}

// Runs for each finished reply and frees its key, after which the same request may go again.
// Example for the slow test: a request is given up after 30000 ms while another answer came 4000
// ms ago. As 4000 is less than 30000, the server answered during the wait and counts as busy.
void MysqlManager::requestEnded(QNetworkReply* reply)
{
    const RequestsInFlight::Ended ended = mInFlight.take(reply);
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() > 0;
    // A transfer time-out ends the reply with the "cancelled" error, so both codes stand for a
    // time-out here, provided no HTTP status had come.
    const bool timedOut = !answered
            && (reply->error() == QNetworkReply::OperationCanceledError
                || reply->error() == QNetworkReply::TimeoutError);
    // Whether the server answered another request while this one waited.
    mEndedSlowNotGone = timedOut && ended.known && mLastAnswer.isValid() && mLastAnswer.elapsed() < ended.ms;
    if (answered)
        mLastAnswer.start();
    // The time-out says the answer takes at least that long.
    if (ended.known && (answered || timedOut))
        emit serverAnswered(ended.ms);
}

// Slows down the polls after replies of an old version. With a divisor of 0 each poll goes out;
// with 4 only each fourth does, the three before it being counted and skipped.
bool MysqlManager::countPoll()
{
    ++mUpdateCounter;
    qCDebug(lcServerSteps) << QStringLiteral("MysqlManager::doUpdate() [%1]").arg(mUpdateCounter);
    if (mDivisor != 0 && mUpdateCounter % mDivisor != 0) {
        qCDebug(lcServerDetail) << QStringLiteral("MysqlManager::doUpdate() [%1] {%2} - skipping (incompatible proxy")
                                           .arg(mUpdateCounter).arg(mDivisor);
        return false;
    }
    return true;
}

void MysqlManager::doUpdate()
{
    if (countPoll())
        doPing();
}

// The poll for a caller that already knows the server answers: it counts like any other but leaves
// out the ping and goes straight on to the request.
void MysqlManager::doUpdateAnswered()
{
    if (!countPoll() || !mNetworking || !hostConfigured())
        return;
    pingFinished(true);
}

// With networking off nothing happens, not even a change of state. Without a configured server the
// poll ends as a failed ping, so the state shows it.
void MysqlManager::doPing()
{
    qCDebug(lcServerDetail) << "MysqlManager::doPing()";
    if (!mNetworking)
        return;
    if (!hostConfigured()) {
        // "0.0.0.0" is the default: no server was set up, nothing is sent.
        qCDebug(lcServerSteps) << "MysqlManager::doPing() - server host is not configured";
        pingFinished(false);
        return;
    }
    if (mSettings->value(QStringLiteral("serverNQD/pingEnabled"), true).toBool())
        mPinger->doPing();
    else
        pingFinished(true);
}

// A ping that timed out is forgiven when the last answer is younger than the time a request may
// wait.
bool MysqlManager::slowNotGone(bool pingTimedOut) const
{
    return pingTimedOut && mLastAnswer.isValid() && mLastAnswer.elapsed() < mRequestTimeoutMs;
}

void MysqlManager::pingFinished(bool isOK)
{
    // Applies only while the server counts as accessible: a late ping cannot bring back a link
    // that was already given up.
    if (!isOK && mServerAccessible && slowNotGone(mPinger->timedOut())) {
        qCDebug(lcServerSteps) << "MysqlManager::pingFinished() - no answer in time, but the server answers requests: slow, not gone";
        isOK = true;
    }
    if (isOK)
        mLastAnswer.start();
    // This flag also holds back the commands that change data: events, their deletion and the
    // person commands are dropped while it is false.
    mServerAccessible = isOK;
    // Only the failure sets a state here. A good ping proves that the host is there, not that its
    // script works, so ServerOk waits for a reply that passes the checks in httpDataReaded().
    if (!isOK)
        setProxyState(PingFailed);
    qCDebug(lcServerSteps) << "MysqlManager::pingFinished() ServerAccessible = " << (isOK ? "true" : "false");
    if (!mNetworking || !mServerAccessible) {
        qCDebug(lcServerSteps) << QStringLiteral("MysqlManager::doUpdate() [%1] - server is not accessible!").arg(mUpdateCounter);
        return;
    }
    qCDebug(lcServerDetail) << QStringLiteral("MysqlManager::doUpdate() [%1] {%2} ").arg(mUpdateCounter).arg(mDivisor);

    // Gives the owner the chance to call setTermData() before the poll is built; with a direct
    // connection the fresh figures go into the request below.
    emit syncTermData();

    sendGet(ServerRequest::poll(mMac, mTerminalName, mTermMap, debugLevel > 1));
}

// The same list serves two purposes: saldo true asks for the balances, false for the people
// themselves. The request does not differ; the flag decides which signal onPeopleList() sends.
void MysqlManager::synClovekInit(bool saldo)
{
    qCDebug(lcServerDetail) << "MysqlManager::synClovekInit(" << (saldo ? "true" : "false") << ")";
    // The list asked for already: its answer serves, for what that request
    // asked it (a pass that misses it asks again next time).
    if (!sendGet(ServerRequest::list(QStringLiteral("clovek"), mMac)) && hostConfigured())
        return;
    // One of the two is set and the other cleared, so one list is used for one purpose.
    mSaldoRequested = saldo;
    mLudiaRequested = !saldo;
}

void MysqlManager::synClovekInit()
{
    synClovekInit(false);
}

// When the list is already on its way nothing new is sent, but the flag is set all the same, so
// the answer that comes is used.
void MysqlManager::synPrerusInit()
{
    sendGet(ServerRequest::list(QStringLiteral("prerus"), mMac));
    mPrerusRequested = true;
}

// Reports an action as carried out. The id is part of the request and so of its key, which lets
// the reports of several actions run side by side.
void MysqlManager::doVykonanaAkcia(uint id, QString name)
{
    const ServerRequest::Params params = ServerRequest::actionDone(id, name);
    qCDebug(lcServerData) << HttpManager::urlForLog(requestUrl(params));
    sendGet(params);
}

// data: the client's error text, which names the address without its query
// (the query can carry a card code).
void MysqlManager::httpError(QString data, int code)
{
    // The counterpart of the count in sendGet() and zapisPrerusenie().
    --mWaiting;
    if (code > 0)
        mLastAnswer.start(); // an HTTP error is an answer all the same
    mLog->loguj(QStringLiteral("MysqlManager - HTTP ERROR [") + QString::number(code) + QStringLiteral("] ") + data);
    // Read and cleared together, so the note speaks for this one request and not for a later
    // error.
    const bool slow = mEndedSlowNotGone;
    mEndedSlowNotGone = false;
    if (slow) {
        // Given up at its time-out while the server answered others: it is
        // busy, not gone. What was asked is asked again later.
        qCDebug(lcServerSteps) << "MysqlManager::httpError() - no answer in time, but the server answers others: the link stays";
        return;
    }
    // 403 and 404 mean that a web server is there but does not give access to the script.
    // Everything else, a missing answer included, is a server error. The accessible flag stays as
    // the last ping left it, so the next commands are still tried.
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
    // The order matters from here on: errors and old versions are refused first, then a list is
    // read, and only a reply that passed both changes the state to ServerOk or reaches a handler.
    --mWaiting;
    mLastAnswer.start();
    qCDebug(lcServerDetail) << "MysqlManager::httpDataReaded() waiting:" << mWaiting;

    const ServerReply reply = readReply(data);
    if (replyRefused(reply))
        return;

    // A list reply must carry a list: anything else is an error reply, never
    // an empty list (that would delete every local entry). Within the list an
    // item that cannot be read is skipped with a warning that names its
    // position; it matches no local row, so it neither deletes nor changes
    // one. A list of nothing but such items stays an error.
    QJsonArray items;
    // How many items could not be read. The list handlers remember it together with the digests,
    // otherwise such a list would be asked for again at each poll.
    int skipped = 0;
    if (reply.isList() && !readList(reply, &items, &skipped))
        return;

    qCDebug(lcServerSteps) << "MysqlManager::httpDataReaded(): op=" << reply.op << "cmd=" << reply.cmd << "ver=" << reply.ver
                           << "args=" << reply.argsText;
    // A reply of a usable version ends the slowed polling at once.
    mDivisor = 0;
    setProxyState(ServerOk);
    if (!reply.debugInfo.isEmpty())
        qCDebug(lcServerDetail) << "DEBUG INFO:" << reply.debugInfo.toVariantMap();

    // Replies to commands go by their own handler, the rest by the list they bring. A "get" reply
    // of another kind is only logged, and only when that level is on.
    if (!reply.isGet())
        onCommandReply(reply);
    else if (reply.cmd == QLatin1String("prerus"))
        onKindsList(items, skipped);
    else if (reply.cmd == QLatin1String("sync"))
        onPollReply(reply);
    else if (reply.cmd == QLatin1String("clovek"))
        onPeopleList(items, skipped);
    else if (reply.cmd == QLatin1String("akcie"))
        onActionsList(items, reply.res);
    else if (lcServerDetail().isDebugEnabled())
        onOtherList(reply.res);
}

// Records a body that is not JSON in the journal and in the state, yet returns what could be read;
// the decision whether to go on is left to the caller's checks.
ServerReply MysqlManager::readReply(const QString& data)
{
    const ServerReply reply = ServerReply::read(data);
    if (!reply.isJson()) {
        mLog->loguj(QStringLiteral("MysqlManager - BAD DATA READED (no JSON format)!"));
        setProxyState(ServerError);
    }
    qCDebug(lcServerData) << "MysqlManager - data: " << reply.textForLog();
    const QJsonParseError& parse = reply.parseError();
    if (parse.error != QJsonParseError::NoError)
        qCCritical(lcServer, "MysqlManager: JSON parse ERROR [%i]: %s on offset: %i", int(parse.error),
                             qPrintable(parse.errorString()), parse.offset);
    return reply;
}

// True means that the reply is finished with and must not be used. Two things lead there: an error
// reported by the server itself, or a version older than the lowest one supported. Both set the
// state to ServerError.
bool MysqlManager::replyRefused(const ServerReply& reply)
{
    if (ServerReply::truth(reply.err)) {
        mLog->loguj(QStringLiteral("MysqlManager-  ERROR [") + ServerReply::text(reply.err) + QStringLiteral("]: ")
                    + ServerReply::maskCards(ServerReply::text(reply.res)) + QStringLiteral(" op=") + reply.op
                    + QStringLiteral(" cmd=") + reply.cmd + QStringLiteral(" ver=") + reply.ver
                    + QStringLiteral(" args: ") + reply.argsText);
        setProxyState(ServerError);
        // The server named the event it turned down, so whoever keeps the events learns that this
        // one got an answer. An id of 0 means that no event was named.
        if (reply.cmd == QLatin1String("prerus") && reply.op == QLatin1String("add")) {
            const uint pid = ServerReply::toUInt(reply.args.value(QStringLiteral("pid")));
            if (pid != 0)
                emit eventRefused(pid);
        }
        return true;
    }
    if (compareVersions(reply.ver, QLatin1String(MIN_VERSION)) < 0) {
        // Each such reply stretches the polling: the divisor goes 2, 4, 6 and so on up to 60.
        // Restarting the count makes the wait full length: with divisor 2 the next poll is number
        // 1 and is skipped, number 2 goes out. Each poll that does go out checks whether the
        // server was renewed meanwhile.
        mUpdateCounter = 0;
        if (mDivisor < 60)
            mDivisor += 2;
        mLog->loguj(QStringLiteral("MysqlManager: incompatible proxy version '") + reply.ver
                    + QStringLiteral("' (expected ") + QLatin1String(MIN_VERSION) + QStringLiteral(") in query: op=")
                    + reply.op + QStringLiteral(" cmd=") + reply.cmd + QStringLiteral(" args=") + reply.argsText);
        setProxyState(ServerError);
        return true;
    }
    return false;
}

// Returns false when the reply holds no usable list. The lists of the last good reply are then
// left untouched, and no sync signal is sent, so nothing local is deleted on account of an error.
bool MysqlManager::readList(const ServerReply& reply, QJsonArray* items, int* skipped)
{
    QStringList skippedLines;
    QString failure;
    *items = reply.readableItems(&skippedLines, &failure);
    *skipped = skippedLines.size();
    for (const QString& line : qAsConst(skippedLines)) {
        qCWarning(lcServer).noquote() << line;
        mLog->loguj(line);
    }
    if (failure.isEmpty())
        return true;
    // The request is over without a result. Cleared flags keep a later list from being taken as
    // its answer; the next poll finds the digest still different and asks again.
    if (reply.cmd == QLatin1String("prerus"))
        mPrerusRequested = false;
    else if (reply.cmd == QLatin1String("clovek"))
        mLudiaRequested = mSaldoRequested = false;
    listReplyError(reply.op, reply.cmd, reply.ver, reply.argsText, failure);
    return false;
}

void MysqlManager::onKindsList(const QJsonArray& items, int skipped)
{
    mPrerusenia->clear();
    for (const QJsonValue& item : items) {
        const Prerusenie kind = ServerReply::eventKind(item.toObject());
        qCDebug(lcServerDetail) << "\t-" << kind.pid << kind.nazov << kind.skratka;
        mPrerusenia->append(kind);
    }
    // A list that was not asked for through synPrerusInit() is stored but not passed on.
    if (mPrerusRequested) {
        // The signal comes before the note below, so a local digest renewed while the receiver
        // applies the list is the one that goes into the note.
        emit onSyncPrerusNeed(mPrerusenia);
        mPrerusRequested = false;
        mPrerusSkipped = SkippedList::after(skipped, mPrerusSyncString, mPrerusLocalHash);
    }
}

void MysqlManager::onPeopleList(const QJsonArray& items, int skipped)
{
    mLudia->clear();
    qCDebug(lcServerDetail) << "ludia zo servera:";
    for (const QJsonValue& item : items) {
        const ClovekData c = ServerReply::person(item.toObject());
        qCDebug(lcServerDetail) << personText(c);
        mLudia->append(c);
    }
    // The full synchronisation is checked first. It also notes the digests of a list with
    // unreadable items, which the balances do not need.
    if (mLudiaRequested) {
        mLog->loguj(tr("Synchronizujem ludi.."));
        emit onSyncClovekNeed(mLudia);
        mLudiaRequested = false;
        mLudiaSkipped = SkippedList::after(skipped, mLudiaPollHash, mLudiaLocalHash);
        // The digest belonged to the list just handled. A later list requested by an action and
        // not by a digest must not be tied to it.
        mLudiaPollHash.clear();
    } else if (mSaldoRequested) {
        mSaldoRequested = false;
        mLog->loguj(tr("Synchronizujem salda.."));
        emit onSyncSaldoNeed(mLudia);
    }
}

void MysqlManager::onActionsList(const QJsonArray& items, const QJsonValue& res)
{
    qCDebug(lcServerData) << "Akcie result:" << ServerReply::text(res);
    spracujAkcie(items.toVariantList());
}

void MysqlManager::onOtherList(const QJsonValue& res)
{
    const QJsonArray list = res.toArray();
    for (const QJsonValue& item : list)
        qCDebug(lcServerDetail) << "\t-" << ServerReply::text(item);
}

// Handles the answer to a poll. Its "typ" says whether the result is the digest of one list or an
// object with everything. Each way ends with syncFinished, whether or not a list had to be
// requested.
void MysqlManager::onPollReply(const ServerReply& reply)
{
    qCDebug(lcServerData) << "res:" << ServerReply::text(reply.res);
    // The figures collected by setTermData() have now been reported, so the next poll carries just
    // what changes from here on.
    mTermMap.clear();
    const QString typ = ServerReply::text(reply.args.value(QStringLiteral("typ")));
    if (typ == QLatin1String("prerus")) {
        checkPolledKinds(ServerReply::text(reply.res));
    } else if (typ == QLatin1String("clovek")) {
        checkLudiaHash(ServerReply::text(reply.res));
    } else {
        qCDebug(lcServerDetail) << "vsetko v jednom (prerusenia, ludia, akcie)";
        onPollDigests(reply.res.toObject());
    }
    emit syncFinished();
}

// The digests of the people and kinds lists, the colour groups and the
// actions, in one poll reply.
void MysqlManager::onPollDigests(const QJsonObject& all)
{
    qCDebug(lcServerDetail) << "kontrola ludi";
    // An absent or empty digest is skipped: it says nothing about the list and must not be taken
    // for a difference.
    if (ServerReply::truth(all.value(QStringLiteral("clovek"))))
        checkLudiaHash(ServerReply::text(all.value(QStringLiteral("clovek"))));
    qCDebug(lcServerDetail) << "kontrola preruseni";
    if (ServerReply::truth(all.value(QStringLiteral("prerus"))))
        checkPolledKinds(ServerReply::text(all.value(QStringLiteral("prerus"))));
    qCDebug(lcServerDetail) << "kontrola farebnych skupin";
    if (all.contains(QStringLiteral("colorGroups")))
        checkColorGroups(ServerReply::text(all.value(QStringLiteral("colorGroups"))));
    qCDebug(lcServerDetail) << "kontrola akcii";
    const QJsonValue akcie = all.value(QStringLiteral("akcie"));
    // An action list that is absent or null is passed over; an empty one goes through and does
    // nothing.
    if (!akcie.isUndefined() && !akcie.isNull()) {
        const QVariantList list = akcie.toArray().toVariantList();
        qCDebug(lcServerDetail) << "vytvoreny zoznam akcii";
        qCDebug(lcServerDetail) << "Pocet akcii na spracovanie:" << list.size();
        spracujAkcie(list);
    }
}

// Confirms a change to its sender. Success takes both an id in the returned arguments and the text
// "OK" as the result; without them no signal is sent, and for a person the failure goes to the
// log.
void MysqlManager::onCommandReply(const ServerReply& reply)
{
    const QString res = ServerReply::text(reply.res);
    if (reply.cmd == QLatin1String("clovek")
        && (reply.op == QLatin1String("add") || reply.op == QLatin1String("set"))) {
        const uint uid = ServerReply::toUInt(reply.args.value(QStringLiteral("uid")));
        if (uid != 0 && res == QLatin1String("OK"))
            emit onSyncClovekOK(uid);
        else
            qCCritical(lcServer) << "synchronizacia cloveka nedopadla dobre (uid=" << uid << ", res=" << res << ")";
    } else if (reply.cmd == QLatin1String("prerus") && reply.op == QLatin1String("add")) {
        const uint pid = ServerReply::toUInt(reply.args.value(QStringLiteral("pid")));
        if (pid != 0 && res == QLatin1String("OK"))
            emit onAddPrerusOK(pid);
    }
    qCDebug(lcServerDetail) << "res:" << res;
}

void MysqlManager::checkColorGroups(QString colorGroups)
{
    qCDebug(lcServerDetail) << "MysqlManager::checkColorGroups(" << colorGroups << ")";
    // An empty text is ignored, so a poll reply can replace the colour groups but not clear them.
    if (!colorGroups.isEmpty() && colorGroups != mColorGroups) {
        mColorGroups = colorGroups;
        emit colorGroupsChanged(colorGroups);
    }
}

// Called with the digest of the local people once a list has been worked in; later polls are
// compared with it. If that list had unreadable items, the note about them gets the same digest,
// because the two together describe the state that was reached.
void MysqlManager::peopleListApplied(const QString& localHash)
{
    mLudiaLocalHash = localHash;
    // A list applied without its unreadable items leaves this hash.
    if (!mLudiaSkipped.serverHash.isEmpty())
        mLudiaSkipped.localHash = localHash;
}

bool MysqlManager::listOutOfStep(const char* list, const QString& serverHash, const QString& localHash,
                                 const SkippedList& skipped) const
{
    if (serverHash == localHash) {
        qCDebug(lcServerDetail) << "the server's digest of the" << list << "equals the local one";
        return false;
    }
    // Example: the server's digest is A, but one item could not be read, so the local one ends up
    // as B. The two can never meet, and without this test each poll would fetch the list again.
    // The pair A and B counts as settled until one of them changes.
    if (skipped.matches(serverHash, localHash)) {
        qCDebug(lcServerDetail) << list << "already reconciled without their unreadable items";
        return false;
    }
    qCDebug(lcServerSteps) << "server digest of the" << list << ": \t" << serverHash;
    qCDebug(lcServerSteps) << "local digest of the" << list << ": \t" << localHash;
    qCDebug(lcServerSteps) << "the" << list << "need synchronising";
    return true;
}

void MysqlManager::checkLudiaHash(QString serverHash)
{
    // Without a local digest any comparison would show a difference and fetch the whole list for
    // nothing; a later poll compares again.
    if (mLudiaLocalHashPending) {
        qCDebug(lcServerDetail) << "MysqlManager::checkLudiaHash() - the local people hash is not known yet";
        return;
    }
    if (!listOutOfStep("people", serverHash, mLudiaLocalHash, mLudiaSkipped))
        return;
    // Kept before the list is requested, so that onPeopleList() can tie the list that arrives to
    // the digest that caused the request.
    mLudiaPollHash = serverHash;
    synClovekInit(false);
}

void MysqlManager::checkPrerusHash(QString serverHash)
{
    if (listOutOfStep("event kinds", serverHash, mPrerusLocalHash, mPrerusSkipped))
        synPrerusInit();
}

// Keeps the server's digest before the comparison, since onKindsList() needs it for its note when
// the list arrives.
void MysqlManager::checkPolledKinds(const QString& serverHash)
{
    mPrerusSyncString = serverHash;
    checkPrerusHash(serverHash);
}

// Works through the actions sent by the server. "SYNCH" is the one carried out; any other is
// logged and not reported as done.
void MysqlManager::spracujAkcie(QVariantList akcie)
{
    qCDebug(lcServerDetail) << "MysqlManager::spracujAkcie()";
    qCDebug(lcServerData) << "Akcie:";
    bool synch = false;
    for (const QVariant& v : qAsConst(akcie)) {
        const QVariantMap a = v.toMap();
        const uint id = ServerReply::toUInt(QJsonValue::fromVariant(a.value(QStringLiteral("id"))));
        const QString akcia = a.value(QStringLiteral("akcia")).toString();
        qCDebug(lcServerData) << "\t-" << id << a.value(QStringLiteral("pridane")).toString() << akcia;
        if (akcia == QLatin1String("SYNCH")) {
            doVykonanaAkcia(id, QStringLiteral("SYNCH"));
            synch = true;
        }
    }
    // Asked for once after the loop, however many "SYNCH" actions came. If the digests in the same
    // reply have already requested a list, sendGet() finds it in flight and does not send it
    // twice.
    if (synch) {
        synPrerusInit();
        synClovekInit(false);
    }
}

// ---- commands that change data on the server ------------------------------------

void MysqlManager::zapisPrerusenie(uint aPid, uint aSmer, uint aDochId, QString imgPath, uint localPid, uint time)
{
    qCDebug(lcServerSteps) << "MysqlManager::zapisPrerusenie(" << aPid << aSmer << aDochId << imgPath << localPid << time << ")";
    // The event is dropped here, not queued. The caller learns of success through onAddPrerusOK
    // alone, so an event without that signal has to be sent again.
    if (!mServerAccessible) {
        qCDebug(lcServerDetail) << "MysqlManager::zapisPrerusenie() - server is not accessible!";
        return;
    }
    if (!hostConfigured())
        return;
    const ServerRequest::Params params = ServerRequest::event(aPid, aSmer, aDochId, localPid, time, mMac, mTerminalName);
    // Built from the event's own id, so a second attempt is held back while the first one waits,
    // even if other details such as the photo differ.
    const QString key = requestKey(params);
    if (mInFlight.contains(key)) {
        qCDebug(lcServerDetail) << "MysqlManager::zapisPrerusenie() - event" << localPid << "was sent, its answer is awaited";
        return;
    }
    try {
        QByteArray photo;
        if (!imgPath.isEmpty()) {
            QFile file(imgPath);
            if (file.open(QIODevice::ReadOnly))
                photo = file.readAll();
            // A photo cut short (a power cut before it reached the disk) is
            // no photo: the event goes as one taken without a camera.
            if (!isWholeJpeg(photo)) {
                // Warns only about a file that is there but damaged; a missing one is passed over
                // silently. In both cases the event itself still goes out.
                if (file.exists())
                    qCWarning(lcServer).noquote() << "MysqlManager::zapisPrerusenie() - photo" << imgPath << "is not whole ("
                                                  << photo.size() << "bytes ): the event goes without it";
                // The path is cleared along with the data, so the form is built as for an event
                // without a photo and names no file.
                photo.clear();
                imgPath.clear();
            }
        }

        const QUrl url = requestUrl(params);
        qCDebug(lcServerDetail) << "MysqlManager::zapisPrerusenie() URL = " << HttpManager::urlForLog(url);

        const QByteArray body = ServerRequest::eventForm(imgPath, photo);

        qCDebug(lcServerDetail) << "Image data size:" << photo.size();
        qCDebug(lcServerData) << "Image data:\n" << photo.toHex();

        // The same request as for a GET, with token and time-out, to which the form's type and
        // length are added. The event's details travel in the URL and the photo in the body.
        QNetworkRequest request = buildRequest(url);
        request.setRawHeader("Content-Type", ServerRequest::eventFormType());
        request.setRawHeader("Content-Length", QByteArray::number(body.size()));
        // Counted here because a POST does not pass through sendGet().
        ++mWaiting;
        // However it ends (answer, error, time-out), it may go again then.
        if (QNetworkReply* reply = mHttp->postData(request, body))
            mInFlight.add(reply, key);
    } catch (...) {
        qCCritical(lcServer) << "MysqlManager::zapisPrerusenie() - FAILURE!";
    }
}

void MysqlManager::zmazPrerusenie(uint pid, uint dochId, bool arrival)
{
    qCDebug(lcServerDetail) << "MysqlManager::zmazPrerusenie(" << pid << dochId << arrival << ")";
    const QString typ = arrival ? QStringLiteral("1") : QStringLiteral("0");
    // Also written to the journal and not just to the debug log, because the deletion is given up
    // here and nothing in this class repeats it.
    if (!mServerAccessible) {
        mLog->loguj(QStringLiteral("MysqlManager::zmazPrerusenie(") + QString::number(pid) + QStringLiteral(", ")
                    + QString::number(dochId) + QStringLiteral(", ") + typ
                    + QStringLiteral(") - server is not accessible!"));
        return;
    }
    sendGet(ServerRequest::deleteEvent(pid, dochId, arrival));
}

// The three person commands differ in the request they build and share sendPersonCommand(), which
// logs the person with a masked card. The answers to "add" and "set" come back through
// onCommandReply() as onSyncClovekOK.
void MysqlManager::pridajCloveka(ClovekData person)
{
    sendPersonCommand("pridajCloveka", person, ServerRequest::person(QStringLiteral("add"), person, mMac));
}

void MysqlManager::upravCloveka(ClovekData person)
{
    sendPersonCommand("upravCloveka", person, ServerRequest::person(QStringLiteral("set"), person, mMac));
}

void MysqlManager::zmazCloveka(ClovekData person)
{
    sendPersonCommand("zmazCloveka", person, ServerRequest::deletePerson(person, mMac));
}

void MysqlManager::sendPersonCommand(const char* name, const ClovekData& person,
                                     const QMap<QString, QString>& params)
{
    qCDebug(lcServerDetail).noquote() << QStringLiteral("MysqlManager::%1(").arg(QLatin1String(name)) << personText(person) << ")";
    // While the server is not accessible the command is dropped without a signal; the log line
    // above is then its only trace.
    if (mServerAccessible)
        sendGet(params);
}
