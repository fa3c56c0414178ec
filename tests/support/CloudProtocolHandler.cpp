/*
 * Recognises a terminal's request, deciphers it, updates a model of the service and builds the
 * reply. decode() must run before answer(), because answer() relies on the terminal id, the serial
 * number, the parameters and the decrypted flag that decode() fills in. answer() first checks the
 * fields, then lets envelope() take the request into the model and form the JSON, and last wraps
 * that JSON as the reply mode asks. The pushed items and events wait in two JSON objects, which
 * sync replies carry out and confirmations clear.
 */
#include "CloudProtocolHandler.h"
#include "CloudCipher.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

namespace {
bool isTransportText(const QString& s)
{
    // The "-" stands last in the class, so it is a literal and not a range. "/" is not in the set,
    // so a path with a further segment does not pass.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_@-]+$"));
    return re.match(s).hasMatch();
}

// The request kinds of the protocol and the parameters each has. The sync
// poll has no "cmd"; an upload's "cmd" is its type.
QStringList protocolFields(const QString& op, const QString& cmd)
{
    // These fields describe the terminal itself and are common to the sync poll and the update
    // query.
    const QStringList state{QStringLiteral("sw"),  QStringLiteral("tid"),   QStringLiteral("ver"),
                            QStringLiteral("rev"), QStringLiteral("btime"), QStringLiteral("prxstate")};
    if (op == QLatin1String("sync"))
        return QStringList{QStringLiteral("op")} + state + QStringList{QStringLiteral("items"), QStringLiteral("gl")};
    if (op == QLatin1String("upload"))
        return {QStringLiteral("op"), QStringLiteral("cmd"), QStringLiteral("eid")};
    if (op == QLatin1String("get") && cmd == QLatin1String("term"))
        return {QStringLiteral("op"), QStringLiteral("cmd"), QStringLiteral("id")};
    if (op == QLatin1String("get") && cmd == QLatin1String("upd"))
        return QStringList{QStringLiteral("op"), QStringLiteral("cmd")} + state;
    if (op == QLatin1String("done")
        && (cmd == QLatin1String("sync") || cmd == QLatin1String("events") || cmd == QLatin1String("events_failed")))
        return {QStringLiteral("op"), QStringLiteral("cmd"), QStringLiteral("data")};
    return {}; // not a kind of the protocol: the service answers it with an error
}

// Empty parts are dropped, but a part that is no number still yields an entry: "3||x" gives 3 and
// 0.
QList<uint> idList(const QString& data)
{
    QList<uint> ids;
    for (const QString& part : data.split(QLatin1Char('|'), Qt::SkipEmptyParts))
        ids.append(part.toUInt());
    return ids;
}
} // namespace

CloudProtocolHandler::~CloudProtocolHandler()
{
    // qFail() needs a running test function to charge the failure to. A handler that goes outside
    // one can only leave a warning.
    if (mViolations.isEmpty())
        return;
    const QByteArray text = "the cloud service's protocol was not kept: " + mViolations.join(QStringLiteral("; ")).toUtf8();
    if (QTest::currentTestFunction())
        QTest::qFail(text.constData(), __FILE__, __LINE__);
    else
        qWarning().noquote() << text;
}

// Looks only for surplus fields; a missing one is not reported. The findings do not change the
// reply, they wait in mViolations for the destructor.
void CloudProtocolHandler::checkProtocol(const AttendanceServerDouble::Request& request)
{
    const QString op = request.op();
    const QString cmd = request.cmd();
    const QStringList fields = protocolFields(op, cmd);
    // An unknown kind has no field list to compare with. envelope() answers it with err 1, and it
    // counts as no violation.
    if (fields.isEmpty())
        return;
    QStringList unexpected;
    for (const QString& key : request.params.keys())
        if (!fields.contains(key))
            unexpected << key;
    // The message travels alone: in the item "q", or in the path.
    for (const auto& item : QUrlQuery(QUrl(QString::fromLatin1(request.target))).queryItems())
        if (request.cleanUrl || item.first != QLatin1String("q"))
            unexpected << QStringLiteral("query item ") + item.first;
    if (op == QLatin1String("upload"))
        for (const AttendanceServerDouble::Part& part : request.parts)
            if (part.name != "action" && part.name != "upfile")
                unexpected << QStringLiteral("part ") + QString::fromLatin1(part.name);
    for (const QString& field : qAsConst(unexpected)) {
        // The three-argument arg() fills all places in one pass, so a "%1" inside a received field
        // name is not taken for a place marker.
        const QString line = QStringLiteral("op=%1 cmd=%2: unexpected_key (%3)").arg(op, cmd, field);
        qWarning().noquote() << "CloudProtocolHandler:" << line;
        mViolations << line;
    }
}

// With repeating off, the first sync reply empties mPendingItems, so the list is empty from then
// on, confirmed or not.
QList<uint> CloudProtocolHandler::openItems() const
{
    QList<uint> open;
    for (const QJsonValue& item : mPendingItems)
        open << uint(item.toObject().value(QStringLiteral("id")).toInt());
    return open;
}

// Id 42 is stored under "i000042". A second push of the same id replaces the first, and "done
// sync" rebuilds the same key to remove the item, so both places must format it alike.
void CloudProtocolHandler::pushItem(uint id, const QString& field, const QJsonValue& data)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), int(id));
    o.insert(QStringLiteral("field"), field);
    o.insert(QStringLiteral("data"), data);
    mPendingItems.insert(QStringLiteral("i%1").arg(id, 6, 10, QLatin1Char('0')), o);
    // decode() tries these serial numbers too, which is how a terminal that has adopted one is
    // still understood.
    if (field == QLatin1String("sn"))
        mPushedSerials << data.toString();
}

void CloudProtocolHandler::pushEvent(uint eid, const QString& typ, const QJsonObject& data)
{
    QJsonObject o;
    o.insert(QStringLiteral("eid"), int(eid));
    o.insert(QStringLiteral("typ"), typ);
    o.insert(QStringLiteral("data"), data);
    // Kept apart from mPendingEvents, which a sync reply may empty, so that openEvents() still
    // knows events that went out and await an answer.
    mPushedEvents.append(eid);
    // Several pushes of one eid stay apart.
    mPendingEvents.insert(QStringLiteral("e%1_%2").arg(eid, 6, 10, QLatin1Char('0')).arg(mPendingEvents.size()), o);
}

// An eid pushed several times is listed once, in the order of its first push. One answer, done or
// failed, takes it off the list.
QList<uint> CloudProtocolHandler::openEvents() const
{
    QList<uint> open;
    for (uint eid : mPushedEvents)
        if (!mAnswerCounts.contains(eid) && !open.contains(eid))
            open.append(eid);
    return open;
}

void CloudProtocolHandler::setSchema(const QString& host, uint port, const QString& token)
{
    mSchema = QJsonObject{{QStringLiteral("srvh"), host}, {QStringLiteral("srvp"), int(port)},
                          {QStringLiteral("srvt"), token}};
}

void CloudProtocolHandler::setVersions(const QJsonObject& current, const QJsonObject& update)
{
    mCurrent = current;
    mUpdate = update;
}

// Two forms match: exactly mPath with a query item "q", or mPath followed directly by the message.
bool CloudProtocolHandler::matches(const AttendanceServerDouble::Request& request) const
{
    const QUrl url(QString::fromLatin1(request.target));
    if (request.path == mPath && QUrlQuery(url).hasQueryItem(QStringLiteral("q")))
        return true;
    if (!request.path.startsWith(mPath))
        return false;
    const QString rest = request.path.mid(mPath.size());
    // Twelve characters are the id prefix, so anything shorter cannot name a terminal.
    return rest.size() >= 12 && isTransportText(rest);
}

// The text is split before it is percent-decoded, so an escaped separator stays in its value:
// "data=a%26b=c" gives data = "a&b=c". A pair without "=" gets an empty value, and of a repeated
// key the last one stands.
QMap<QString, QString> CloudProtocolHandler::parseParams(const QString& text)
{
    QMap<QString, QString> out;
    for (const QString& pair : text.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const int eq = pair.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? pair : pair.left(eq);
        const QString value = eq < 0 ? QString() : pair.mid(eq + 1);
        out.insert(QUrl::fromPercentEncoding(key.toLatin1()), QUrl::fromPercentEncoding(value.toUtf8()));
    }
    return out;
}

// Stops early when the id or the key does not fit. The parameters are then empty and decrypted is
// not set here, which makes answer() refuse the request.
void CloudProtocolHandler::decode(AttendanceServerDouble::Request& request) const
{
    request.cloud = true;
    request.params.clear();
    request.query.clear();
    const QUrl url(QString::fromLatin1(request.target));
    QString message;
    if (request.path == mPath && QUrlQuery(url).hasQueryItem(QStringLiteral("q"))) {
        message = QUrlQuery(url).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
    } else {
        request.cleanUrl = true;
        message = request.path.mid(mPath.size());
    }
    bool ok = false;
    // The prefix is the id as decimal text in the transport alphabet. It is readable without a
    // key, and it selects the key for the rest.
    const int tid = CloudCipher::fromTransport(message.left(12).toLatin1()).toInt(&ok);
    if (!ok || !mTerminals.contains(tid))
        return;
    // Set before deciphering, so a request with a known id but a wrong key still shows which
    // terminal it named.
    request.cloudTid = tid;
    const Terminal t = mTerminals.value(tid);
    QByteArray plain;
    // Another identity's key gives bytes, but no request text.
    for (const QString& sn : QStringList{t.sn} + mPushedSerials) {
        // The terminal's present serial number is tried first, then the pushed ones in push order.
        // Each attempt writes cloudStamp, and the loop stops at the first that gives a request
        // text.
        plain = CloudCipher(uint(tid), t.key, sn).decrypt(message.mid(12).toLatin1(), &request.cloudStamp);
        if (plain.startsWith("op=")) {
            request.cloudSn = sn;
            break;
        }
    }
    if (!plain.startsWith("op="))
        return;
    // From here the request counts as genuine for answer(); cloudSn holds the serial number that
    // opened it.
    request.decrypted = true;
    request.cloudText = QString::fromLatin1(plain); // percent-escaped ASCII
    request.params = parseParams(request.cloudText);
}

// Building the reply also changes the model: a poll can empty the pending lists, and confirmations
// and uploads are recorded. It must therefore run once per request.
QJsonObject CloudProtocolHandler::envelope(const AttendanceServerDouble::Request& request)
{
    const QString op = request.op();
    const QString cmd = request.cmd();
    const QMap<QString, QString>& p = request.params;
    QJsonObject args{{QStringLiteral("op"), op}, {QStringLiteral("cmd"), cmd}};
    QJsonObject o{{QStringLiteral("err"), 0}};
    QJsonValue res = QStringLiteral("OK");

    if (op == QLatin1String("sync")) {
        QJsonObject done;
        // Items: "ts:field:data" joined with "|"; a "|" inside a value stays
        // with its item.
        static const QRegularExpression itemStart(QStringLiteral("^\\d+:[A-Za-z]+:"));
        // A piece opens a new item only if it looks like "digits:letters:". "5:name:a|b|6:code:7"
        // thus becomes "5:name:a|b" and "6:code:7".
        QStringList items;
        for (const QString& piece : p.value(QStringLiteral("items")).split(QLatin1Char('|'))) {
            if (items.isEmpty() || itemStart.match(piece).hasMatch())
                items.append(piece);
            else
                items.last() += QLatin1Char('|') + piece;
        }
        for (const QString& text : qAsConst(items)) {
            const int a = text.indexOf(QLatin1Char(':'));
            // Only the first two colons separate, so the data may contain more of them.
            const int b = text.indexOf(QLatin1Char(':'), a + 1);
            // An absent or empty "items" splits into one empty piece, which is dropped here.
            if (a < 0 || b < 0)
                continue;
            const Item item{text.left(a).toUInt(), text.mid(a + 1, b - a - 1), text.mid(b + 1)};
            mItemsReceived.append(item);
            // Keyed by field, so when a poll carries one field twice the later time stamp is
            // reported. With taking off, the items are still recorded but doneItems stays empty.
            if (mTakeItems)
                done.insert(item.field, int(item.ts));
        }
        QJsonObject r;
        r.insert(QStringLiteral("doneItems"), done);
        r.insert(QStringLiteral("kyvorItems"), mPendingItems);
        r.insert(QStringLiteral("events"), mPendingEvents);
        // Cleared only after the lists were copied into the reply; the other way round the pushes
        // would be lost.
        if (!mRepeatOpenItems)
            mPendingItems = QJsonObject();
        if (!mRepeatOpen)
            mPendingEvents = QJsonObject();
        res = r;
    } else if (op == QLatin1String("done")) {
        const QString data = p.value(QStringLiteral("data"));
        if (cmd == QLatin1String("sync")) {
            const QStringList ids = data.split(QLatin1Char('|'), Qt::SkipEmptyParts);
            mConfirmedItems += ids;
            for (const QString& id : ids)
                mPendingItems.remove(QStringLiteral("i%1").arg(id.toUInt(), 6, 10, QLatin1Char('0')));
        } else {
            const QList<uint> ids = idList(data);
            if (cmd == QLatin1String("events")) {
                mConfirmedEvents += ids;
            } else {
                mFailedEvents += ids;
            }
            // Every answer is counted, including a repeated one for an eid already gone from the
            // pending events.
            for (uint id : ids) {
                ++mAnswerCounts[id];
                // The eid is compared inside each entry, as several pushes of one eid have
                // different keys. keys() returns a separate list, so entries can be removed during
                // the loop.
                for (const QString& key : mPendingEvents.keys())
                    if (uint(mPendingEvents.value(key).toObject().value(QStringLiteral("eid")).toInt()) == id)
                        mPendingEvents.remove(key);
            }
            QJsonArray eids;
            for (uint id : ids)
                eids.append(int(id));
            o.insert(QStringLiteral("eids"), eids);
            res = mDoneResult;
        }
    } else if (op == QLatin1String("upload")) {
        // The eid goes back in "args" and ties each stored file to its event. Of the parts, only
        // "upfile" is stored.
        const uint eid = p.value(QStringLiteral("eid")).toUInt();
        args.insert(QStringLiteral("eid"), int(eid));
        for (const AttendanceServerDouble::Part& part : request.parts) {
            if (part.name == "upfile")
                mUploads.append({eid, cmd, part.fileName, part.contentType, part.data});
        }
    } else if (op == QLatin1String("get") && cmd == QLatin1String("term")) {
        res = mSchema;
    } else if (op == QLatin1String("get") && cmd == QLatin1String("upd")) {
        res = QJsonObject{{QStringLiteral("current"), mCurrent}, {QStringLiteral("update"), mUpdate}};
    } else {
        o.insert(QStringLiteral("err"), 1);
        res = QStringLiteral("unknown command");
    }
    o.insert(QStringLiteral("args"), args);
    o.insert(QStringLiteral("res"), res);
    return o;
}

AttendanceServerDouble::Answer CloudProtocolHandler::answer(const AttendanceServerDouble::Request& request)
{
    AttendanceServerDouble::Answer a;
    // Refused before the model is touched: no violation, confirmation or push is spent on it.
    if (!request.decrypted) {
        a.status = 403;
        a.body = "{\"err\":403,\"res\":\"unknown terminal\"}";
        return a;
    }
    checkProtocol(request);
    // The terminal took a pushed serial number over.
    if (!request.cloudSn.isEmpty())
        mTerminals[request.cloudTid].sn = request.cloudSn;
    // Built before the reply mode is looked at. Even a request that gets garbage, an error page or
    // no answer has its data recorded, and without repeating its pushes are used up.
    const QByteArray json = QJsonDocument(envelope(request)).toJson(QJsonDocument::Compact);
    // Read after the serial number was updated, so the reply is enciphered with the identity the
    // request came in with.
    const Terminal t = mTerminals.value(request.cloudTid);
    // Takes precedence over the mode and is used once. An empty body means that nothing is set to
    // be played back.
    if (!mPlayBack.isEmpty()) {
        a.body = mPlayBack;
        mPlayBack.clear();
        return a;
    }
    const uint now = uint(QDateTime::currentSecsSinceEpoch() + mStampShift);
    switch (mMode) {
    case Mode::Enciphered:
    // Hold differs from Enciphered only in the flag. Its body is enciphered and stamped now, not
    // when it is released.
    case Mode::Hold:
        a.body = CloudCipher(uint(t.tid), t.key, t.sn).encrypt(json, now);
        a.hold = mMode == Mode::Hold;
        if (mFirstEnciphered.isEmpty())
            mFirstEnciphered = a.body;
        mAnswered.append({request.op(), request.cmd(), a.body});
        break;
    case Mode::Replay:
        // Empty if nothing was enciphered before. The old bytes keep their old time stamp.
        a.body = mFirstEnciphered;
        break;
    case Mode::Plain:
        a.body = json;
        break;
    case Mode::WrongKey:
        a.body = CloudCipher(uint(t.tid), t.key + QStringLiteral("x"), t.sn).encrypt(json, now);
        break;
    case Mode::Garbage:
        a.body = "%%not*a*reply%%";
        break;
    case Mode::Html404:
        a.status = 404;
        a.body = "<html><body>Not Found</body></html>";
        break;
    case Mode::Error500:
        a.status = 500;
        a.body = "Internal Server Error";
        break;
    case Mode::Empty:
        a.body.clear();
        break;
    case Mode::NoAnswer:
        a.hang = true;
        break;
    }
    return a;
}

// Replies of the other modes and played-back ones are not in this list, as answer() records only
// enciphered and held bodies.
QList<QByteArray> CloudProtocolHandler::answered(const QString& op, const QString& cmd) const
{
    QList<QByteArray> bodies;
    for (const Answered& a : mAnswered)
        if (a.op == op && (cmd.isEmpty() || a.cmd == cmd))
            bodies.append(a.body);
    return bodies;
}
