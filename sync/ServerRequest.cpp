/*
 * Builds the HTTP requests of the attendance protocol. A builder such as poll(), person() or
 * event() collects named parameters on top of command(); url() has buildQuery() pack them into a
 * single encoded "q" item, and request() adds the timeout and the optional token header.
 * eventForm() and eventFormType() produce a multipart body with a photo and the matching content
 * type, and have to be used together. The functions keep no state between calls.
 */
#include "ServerRequest.h"
#include "Globals.h"
#include "LogUnit.h"

#include <QDateTime>
#include <QDebug>
#include <QStringList>
#include <QUrlQuery>

TEV_LOG_UNIT(lcRequest, "tev.request")

namespace {

// Shared by the body and its content type: the receiver finds the parts by this text, so both must
// use the same one.
const QByteArray BOUNDARY = QByteArrayLiteral("margin");

QString percentEncoded(const QString& s)
{
    // Everything but the characters a query may carry unencoded; "&", "=",
    // "+", "#" and "%" are always encoded.
    return QString::fromLatin1(QUrl::toPercentEncoding(s, QByteArrayLiteral("!$'()*,;:@/?")));
}

QString padded(uint n)
{
    // Pads to at least eight digits, so 42 becomes "00000042"; a longer number is not cut.
    return QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0'));
}

ServerRequest::Params command(const QString& op, const QString& cmd)
{
    ServerRequest::Params params;
    params.insert(QStringLiteral("op"), op);
    params.insert(QStringLiteral("cmd"), cmd);
    return params;
}

} // namespace

ServerRequest::Params ServerRequest::list(const QString& cmd, const QString& term)
{
    Params params = command(QStringLiteral("get"), cmd);
    params.insert(QStringLiteral("term"), term);
    return params;
}

ServerRequest::Params ServerRequest::poll(const QString& term, const QString& name,
                                          const QMap<QString, QVariant>& termData, bool debug)
{
    // A poll is a list request with the command "sync", so a change to list() affects it too.
    Params params = list(QStringLiteral("sync"), term);
    params.insert(QStringLiteral("name"), name);
    // The key is left out when debugging is off, not sent as "0".
    if (debug)
        params.insert(QStringLiteral("debug"), QStringLiteral("1"));
    // The caller's map supplies the keys here, so its names go to the server as they are.
    for (auto it = termData.cbegin(); it != termData.cend(); ++it)
        params.insert(it.key(), it.value().toString());
    return params;
}

ServerRequest::Params ServerRequest::person(const QString& op, const ClovekData& person, const QString& term)
{
    Params params = command(op, QStringLiteral("clovek"));
    params.insert(QStringLiteral("term"), term);
    params.insert(QStringLiteral("uid"), QString::number(person.uid));
    params.insert(QStringLiteral("id"), padded(person.dochid));
    params.insert(QStringLiteral("meno"), person.meno);
    params.insert(QStringLiteral("priez"), person.priez);
    params.insert(QStringLiteral("titl"), person.titul);
    params.insert(QStringLiteral("admin"), QString::number(uint(person.admin)));
    params.insert(QStringLiteral("card"), person.karta);
    // The access flag goes only with "set"; other operations send the person without it.
    if (op == QLatin1String("set"))
        params.insert(QStringLiteral("acc"), person.acc ? QStringLiteral("1") : QStringLiteral("0"));
    return params;
}

ServerRequest::Params ServerRequest::deletePerson(const ClovekData& person, const QString& term)
{
    Params params = command(QStringLiteral("del"), QStringLiteral("clovek"));
    params.insert(QStringLiteral("term"), term);
    params.insert(QStringLiteral("id"), padded(person.dochid));
    return params;
}

// The keys differ from the other builders: term is sent as "mac" and name as "term", while "id"
// carries pid and "pid" carries localPid.
ServerRequest::Params ServerRequest::event(uint pid, uint smer, uint dochId, uint localPid, uint time,
                                           const QString& term, const QString& name)
{
    Params params = command(QStringLiteral("add"), QStringLiteral("prerus"));
    params.insert(QStringLiteral("cid"), padded(dochId));
    params.insert(QStringLiteral("id"), QString::number(pid));
    // Any direction other than 1 is sent as "0".
    params.insert(QStringLiteral("typ"), smer == 1 ? QStringLiteral("1") : QStringLiteral("0"));
    params.insert(QStringLiteral("pid"), QString::number(localPid));
    params.insert(QStringLiteral("mac"), term);
    params.insert(QStringLiteral("term"), name);
    // Time 0 means no time is given, and "dat" is left out. Otherwise the seconds are written in
    // local time with a 24-hour clock, so seven in the evening has the hour 19.
    if (time != 0)
        params.insert(QStringLiteral("dat"),
                      QDateTime::fromSecsSinceEpoch(qint64(time)).toString(QStringLiteral("yyyyMMddhhmmss")));
    return params;
}

// Here "pid" is the event's number and "id" the padded attendance number, which event() sends as
// "cid".
ServerRequest::Params ServerRequest::deleteEvent(uint pid, uint dochId, bool arrival)
{
    Params params = command(QStringLiteral("del"), QStringLiteral("prerus"));
    params.insert(QStringLiteral("pid"), QString::number(pid));
    params.insert(QStringLiteral("id"), padded(dochId));
    params.insert(QStringLiteral("typ"), arrival ? QStringLiteral("1") : QStringLiteral("0"));
    return params;
}

ServerRequest::Params ServerRequest::actionDone(uint id, const QString& name)
{
    Params params = command(QStringLiteral("set"), QStringLiteral("akcie"));
    params.insert(QStringLiteral("id"), QString::number(id));
    params.insert(QStringLiteral("akcia"), name);
    return params;
}

// Escapes keys and values one by one, so that the "&" and "=" joining them stay unambiguous, then
// encodes the whole query as Base64.
QString ServerRequest::buildQuery(const Params& params)
{
    QStringList pairs;
    QStringList shown;
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        const QString key = percentEncoded(it.key());
        pairs << key + QLatin1Char('=') + percentEncoded(it.value());
        // A second list is built for the log, with the card code masked, and only when it will be
        // printed; the query itself carries the full code.
        if (lcRequestDetail().isDebugEnabled()) {
            const QString v = it.key() == QLatin1String("card") ? maskedCardCode(it.value()) : it.value();
            shown << key + QLatin1Char('=') + percentEncoded(v);
        }
    }
    const QString query = pairs.join(QLatin1Char('&'));
    qCDebug(lcRequestDetail) << "ServerRequest::buildQuery():" << shown.join(QLatin1Char('&'));

    // Percent-encoding has left only ASCII, so the Latin-1 conversion loses nothing.
    QByteArray b64 = query.toLatin1().toBase64();
    // "+", "/" and "=" have meanings of their own in a URL. For example "id=7" encodes to
    // "aWQ9Nw==" and is sent as "aWQ9Nw@@".
    b64.replace('+', '-').replace('/', '_').replace('=', '@');
    return QString::fromLatin1(b64);
}

QUrl ServerRequest::url(const QString& host, int port, const QString& script, const Params& params)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    url.setPort(port);
    // QUrl needs the path to start with "/" once a host is set; otherwise the URL is invalid.
    url.setPath(script);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("q"), buildQuery(params));
    url.setQuery(query);
    return url;
}

QNetworkRequest ServerRequest::request(const QUrl& url, const QString& token, int timeoutMs)
{
    QNetworkRequest request(url);
    // A hung server must not keep a request pending for ever.
    request.setTransferTimeout(timeoutMs);
    if (!token.isEmpty()) {
        // Only a plain printable token may go into a header.
        bool plain = true;
        // Accepts the codes 0x20 to 0x7e. A line break in the token would otherwise end the header
        // line, so such a token is left out and the request goes without it.
        for (const QChar c : token)
            plain = plain && c.unicode() >= 0x20 && c.unicode() < 0x7f;
        if (plain)
            request.setRawHeader("Pragma", QStringLiteral("token = %1").arg(token).toLocal8Bit());
        else
            qCWarning(lcRequest) << "ServerRequest: schema token is not a plain printable token - not sent";
    }
    return request;
}

// Lays out two parts, the "action" field and the picture. The empty line after each part's headers
// separates them from its content and must stay.
QByteArray ServerRequest::eventForm(const QString& photoPath, const QByteArray& photo)
{
    QByteArray body;
    body += "--" + BOUNDARY + "\r\n";
    body += "Content-Disposition: form-data; name=\"action\"\r\n\r\n";
    body += "tev.php\r\n";
    body += "--" + BOUNDARY + "\r\n";
    body += "Content-Disposition: form-data; name=\"pic\"; filename=\"" + photoPath.toUtf8() + "\"\r\n";
    body += "Content-Type: image/jpeg\r\n\r\n";
    // The photo goes in as raw bytes, so the body has to be handled as binary data, not as text.
    body += photo;
    // The two dashes after the boundary mark the end of the whole form.
    body += "\r\n--" + BOUNDARY + "--\r\n";
    return body;
}

QByteArray ServerRequest::eventFormType()
{
    // Here the boundary stands without the leading dashes that mark it in the body.
    return "multipart/form-data; boundary=" + BOUNDARY;
}
