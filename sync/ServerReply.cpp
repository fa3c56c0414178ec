/*
 * Turns a server's reply text into an envelope of fields and converts the loosely typed JSON
 * values in it. read() decodes and parses the text and fills the fields; for list replies
 * readableItems() then drops entries that itemFault() objects to, and person() or eventKind()
 * turns a remaining entry into a data object. Numeric conversions go through finiteNumber(), so
 * numbers and decimal texts are treated alike. Conversions do not throw: a missing or unfit value
 * becomes 0, an empty text or false.
 */
#include "ServerReply.h"
#include "Globals.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

// A number or a decimal text as a double; false when it is neither or not finite.
bool finiteNumber(const QJsonValue& v, double* d)
{
    bool valid = false;
    if (v.isDouble()) {
        *d = v.toDouble();
        valid = true;
    } else if (v.isString()) {
        *d = v.toString().trimmed().toDouble(&valid);
    }
    // A text such as "nan" or "inf" converts successfully, hence the separate test for a finite
    // value.
    return valid && std::isfinite(*d);
}

// A whole number from a reply value within [lo, hi]; 0 and ok false for anything else.
qint64 wholeNumber(const QJsonValue& v, qint64 lo, qint64 hi, bool* ok)
{
    double d = 0;
    // The range is tested while the value is still a double, because casting one that does not fit
    // the integer type is undefined.
    const bool valid = finiteNumber(v, &d) && d >= double(lo) && d <= double(hi);
    if (ok)
        *ok = valid;
    // The cast drops a fraction: "12.7" gives 12 with ok true, while -0.5 read as unsigned fails
    // the lower bound and gives 0 with ok false.
    return valid ? qint64(d) : 0;
}

} // namespace

ServerReply ServerReply::read(const QString& data)
{
    ServerReply reply;
    reply.mJson = decode(data);
    reply.mIsJson = !reply.mJson.isEmpty() && reply.mJson.startsWith(QLatin1Char('{'));
    const QJsonDocument doc = QJsonDocument::fromJson(reply.mJson.toUtf8(), &reply.mParseError);
    // A parse error or a top-level array leaves the envelope empty, and the lookups below then
    // produce empty fields instead of failing.
    const QJsonObject envelope = doc.isObject() ? doc.object() : QJsonObject();

    reply.err = envelope.value(QStringLiteral("err"));
    reply.op = text(envelope.value(QStringLiteral("op")));
    reply.cmd = text(envelope.value(QStringLiteral("cmd")));
    reply.ver = text(envelope.value(QStringLiteral("ver")));
    reply.args = envelope.value(QStringLiteral("args")).toObject();
    reply.debugInfo = envelope.value(QStringLiteral("debug")).toObject();
    reply.res = envelope.value(QStringLiteral("res"));

    QStringList argsParts;
    for (auto it = reply.args.constBegin(); it != reply.args.constEnd(); ++it) {
        // Card codes are masked here because argsText is meant for log lines; args itself keeps
        // the full value.
        const bool card = it.key() == QLatin1String("card") || it.key() == QLatin1String("card_id");
        const QString v = card ? maskedCardCode(text(it.value())) : text(it.value());
        argsParts << it.key() + QLatin1Char('=') + v;
    }
    reply.argsText = argsParts.join(QLatin1Char('|'));
    return reply;
}

QString ServerReply::decode(const QString& data)
{
    // The Base64 alphabet has no "{", so an encoded reply cannot be taken for plain JSON.
    if (data.startsWith(QLatin1Char('{')))
        return data;
    QByteArray b = data.toUtf8();
    // Undoes the substitution that keeps Base64 usable in URLs, the same one
    // ServerRequest::buildQuery() applies. For example "eyJhIjoxfQ@@" becomes "eyJhIjoxfQ==",
    // which decodes to {"a":1}.
    b.replace('-', '+').replace('_', '/').replace('@', '=');
    QByteArray decoded = QByteArray::fromBase64(b);
    // The text ends at the first zero byte; bytes after it would make the JSON parser report an
    // error.
    const int nul = decoded.indexOf('\0');
    if (nul >= 0)
        decoded.truncate(nul);
    return QString::fromUtf8(decoded);
}

bool ServerReply::isList() const
{
    return isGet()
            && (cmd == QLatin1String("prerus") || cmd == QLatin1String("clovek") || cmd == QLatin1String("akcie"));
}

// The number checks use the same converters as person() and eventKind(), so an entry that passes
// gives the same number there. An "akcie" entry only has to be an object, and an event kind may
// have id 0.
QString ServerReply::itemFault(const QJsonValue& item) const
{
    if (!item.isObject())
        return QStringLiteral("not an object");
    bool ok = false;
    if (cmd == QLatin1String("clovek")) {
        const uint dochid = toUInt(item.toObject().value(QStringLiteral("id_doch")), &ok);
        if (!ok || dochid == 0)
            return QStringLiteral("person without attendance number");
    } else if (cmd == QLatin1String("prerus")) {
        toInt(item.toObject().value(QStringLiteral("id")), &ok);
        if (!ok)
            return QStringLiteral("event kind without id");
    }
    return QString();
}

// Both pointers must be valid. Lines are appended to skippedLines, and failure is written only on
// failure, so the caller has to pass it in empty to tell the outcomes apart.
QJsonArray ServerReply::readableItems(QStringList* skippedLines, QString* failure) const
{
    QJsonArray items;
    if (!res.isArray()) {
        *failure = QStringLiteral("res is not a list");
        return items;
    }
    const QJsonArray list = res.toArray();
    for (int i = 0; i < list.size(); ++i) {
        const QString fault = itemFault(list.at(i));
        if (fault.isEmpty()) {
            items.append(list.at(i));
            continue;
        }
        *skippedLines << QStringLiteral("MysqlManager - WARNING: item %1 of %2 in the list cmd=%3 skipped (%4)")
                                 .arg(i + 1).arg(list.size()).arg(cmd, fault);
    }
    // An empty list is a good answer with no items; only a list whose entries were all skipped is
    // a failure.
    if (!list.isEmpty() && items.isEmpty()) {
        *failure = QStringLiteral("no readable item in the list");
        return QJsonArray();
    }
    return items;
}

// ---- values -----------------------------------------------------------------

bool ServerReply::truth(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Bool: return v.toBool();
    case QJsonValue::Double: return v.toDouble() != 0;
    case QJsonValue::String: {
        const QString s = v.toString();
        // The text is compared, not converted to a number, so "0.0" and "00" count as true.
        return !(s.isEmpty() || s == QLatin1String("0") || s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
    }
    case QJsonValue::Array: return !v.toArray().isEmpty();
    case QJsonValue::Object: return !v.toObject().isEmpty();
    default: return false;
    }
}

QString ServerReply::text(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: return v.toVariant().toString();
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    // Null and absent values end here as an empty text.
    default: return QString();
    }
}

uint ServerReply::toUInt(const QJsonValue& v, bool* ok)
{
    return uint(wholeNumber(v, 0, std::numeric_limits<uint>::max(), ok));
}

int ServerReply::toInt(const QJsonValue& v, bool* ok)
{
    return int(wholeNumber(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), ok));
}

double ServerReply::saldo(const QJsonValue& v)
{
    double d = 0;
    // The limit is checked before the narrowing below, since a double beyond float's range must
    // not be cast to float.
    if (!finiteNumber(v, &d) || std::fabs(d) > double(std::numeric_limits<float>::max()))
        return 0;
    // Going through float rounds the value: 0.1 comes back as about 0.1000000015.
    return double(float(d));
}

QString ServerReply::maskCards(const QString& json)
{
    // Group 2 is the quoted value. Its pattern takes a backslash together with the character after
    // it, so an escaped quote does not end the value early.
    static const QRegularExpression re(QStringLiteral("(\"card(?:_id)?\"\\s*:\\s*\")((?:[^\"\\\\]|\\\\.)*)(\")"));
    QString out;
    int last = 0;
    auto it = re.globalMatch(json);
    while (it.hasNext()) {
        const auto m = it.next();
        // Copies the text between two values unchanged. In {"card":"1234","x":1} the value spans
        // positions 9 to 13, so 0 to 8 are copied, the masked code follows and last becomes 13.
        out += json.midRef(last, m.capturedStart(2) - last);
        out += maskedCardCode(m.captured(2));
        last = m.capturedEnd(2);
    }
    out += json.midRef(last);
    return out;
}

// ---- list items -------------------------------------------------------------

ClovekData ServerReply::person(const QJsonObject& o)
{
    ClovekData c;
    c.uid = toUInt(o.value(QStringLiteral("id")));
    // Nonzero only if the item went through readableItems() first; there is no check here.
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
    // Only the low byte is kept, so group 258 becomes 2.
    c.colorGrp = quint8(toUInt(o.value(QStringLiteral("grp"))) & 0xff);
    return c;
}

Prerusenie ServerReply::eventKind(const QJsonObject& o)
{
    return Prerusenie(toInt(o.value(QStringLiteral("id"))), text(o.value(QStringLiteral("nazov"))),
                      text(o.value(QStringLiteral("skr"))));
}
