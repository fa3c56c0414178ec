/*
 * Plays an HTTP server inside the test process, plain or with TLS. Bytes collect per socket in
 * mBuffers until a request is complete; handle() then records it and passes it to the update
 * service, the cloud handler, the ping page, the /ntph/ pages or the script path. On the script
 * path an answer set by the test comes before the model, which keeps people, kinds, actions and
 * events in memory and changes them with the requests. mBuffers also tells which sockets are still
 * connected, so held and delayed answers look there before writing. setTls() replaces the server
 * object and therefore belongs before listen().
 */
#include "AttendanceServerDouble.h"
#include "CloudProtocolHandler.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHostAddress>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

namespace {

// Only the phrase depends on this list. A code that is not in it still goes out with its number,
// for example as "503 Status".
QByteArray statusText(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Accepts like QTcpServer and speaks TLS with the given certificate on every connection.
class TlsTcpServer : public QTcpServer
{
public:
    TlsTcpServer(const QSslCertificate& certificate, const QSslKey& key, QObject* parent)
        : QTcpServer(parent)
        , mCertificate(certificate)
        , mKey(key)
    {
    }

protected:
    // Overridden because QTcpServer would create a plain socket here. QSslSocket is a QTcpSocket
    // that hands out decrypted bytes through readyRead, so the code that reads requests needs no
    // case for TLS.
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Certificate and key have to be in place before startServerEncryption() begins the
        // handshake.
        socket->setLocalCertificate(mCertificate);
        socket->setPrivateKey(mKey);
        // The client is not asked for a certificate.
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        // Queues the socket for nextPendingConnection(); without this onNewConnection() would not
        // find it.
        addPendingConnection(socket);
        socket->startServerEncryption();
    }

private:
    QSslCertificate mCertificate;
    QSslKey mKey;
};

} // namespace

AttendanceServerDouble::AttendanceServerDouble(QObject* parent)
    : QObject(parent)
    , mServer(new QTcpServer(this))
{
    connect(mServer, &QTcpServer::newConnection, this, &AttendanceServerDouble::onNewConnection);
}

AttendanceServerDouble::~AttendanceServerDouble()
{
    // Done while the members still exist: close() detaches the sockets, so their signals cannot
    // reach a half-destroyed object. The cloud handler is created without a parent and has to be
    // deleted by hand.
    close();
    delete mCloud;
}

// Created on first use. Until a test asks for it, mCloud is null and handle() passes the cloud
// branch by.
CloudProtocolHandler* AttendanceServerDouble::cloud()
{
    if (!mCloud)
        mCloud = new CloudProtocolHandler;
    return mCloud;
}

// Sends the answers marked "hold" and returns how many went out. Of a held answer only the status
// and the body are used.
int AttendanceServerDouble::releaseHeld()
{
    // The list is copied and emptied first, so a request that is held later starts a new list and
    // no answer goes out twice.
    const auto held = mHeld;
    mHeld.clear();
    int n = 0;
    for (const auto& h : held) {
        if (!mBuffers.contains(h.first))
            continue; // the client gave up
        respond(h.first, h.second.status, h.second.body);
        ++n;
    }
    return n;
}

void AttendanceServerDouble::setTls(const QSslCertificate& certificate, const QSslKey& key)
{
    // Deleting the old server ends its listening and removes its child sockets. The new object is
    // neither connected nor listening, so the signal is connected again here and listen() has to
    // follow.
    delete mServer;
    mServer = new TlsTcpServer(certificate, key, this);
    connect(mServer, &QTcpServer::newConnection, this, &AttendanceServerDouble::onNewConnection);
    mTls = true;
}

bool AttendanceServerDouble::listen(quint16 port)
{
    // Without an address the server is reachable from the same machine only.
    return listen(port, QHostAddress(QHostAddress::LocalHost));
}

bool AttendanceServerDouble::listen(quint16 port, const QHostAddress& address)
{
    if (!mServer->listen(address, port))
        return false;
    // Port 0 lets the system choose, so the real number is read back from the server. After a
    // failed attempt mPort keeps its earlier value.
    mPort = mServer->serverPort();
    return true;
}

void AttendanceServerDouble::close()
{
    mServer->close();
    // Works on a copy of the keys. The signals are cut before abort(), because abort() emits
    // disconnected(), whose handler would remove the entry and schedule the deletion as well. The
    // recorded requests and the model stay as they are.
    const auto sockets = mBuffers.keys();
    for (QTcpSocket* s : sockets) {
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
    mBuffers.clear();
    mHeld.clear();
}

void AttendanceServerDouble::setAnswer(const QString& op, const QString& cmd, const Answer& answer)
{
    // Setting the same pair again replaces the answer. The pair "*", "*" serves as the fallback
    // for pairs without one.
    mAnswers.insert(qMakePair(op, cmd), answer);
}

// Wraps each answer of the model. The order of the inserts has no effect on the text, since
// QJsonObject keeps its keys sorted.
QByteArray AttendanceServerDouble::envelope(const QString& op, const QString& cmd, const QJsonValue& res,
                                            const QJsonObject& args, const QString& ver, const QJsonValue& err)
{
    QJsonObject o;
    o.insert(QStringLiteral("err"), err);
    o.insert(QStringLiteral("op"), op);
    o.insert(QStringLiteral("cmd"), cmd);
    o.insert(QStringLiteral("ver"), ver);
    o.insert(QStringLiteral("args"), args);
    o.insert(QStringLiteral("res"), res);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray AttendanceServerDouble::toVariantBase64(const QByteArray& data)
{
    // Swaps the characters that have a meaning of their own in a query. The bytes FB FF are "+/8="
    // in plain base64 and become "-_8@".
    QByteArray b = data.toBase64();
    b.replace('+', '-').replace('/', '_').replace('=', '@');
    return b;
}

QByteArray AttendanceServerDouble::fromVariantBase64(const QByteArray& data)
{
    QByteArray b = data;
    // Undoes the swap before decoding. fromBase64() skips characters outside its alphabet instead
    // of failing.
    b.replace('-', '+').replace('_', '/').replace('@', '=');
    return QByteArray::fromBase64(b);
}

QList<AttendanceServerDouble::Person> AttendanceServerDouble::samplePeople()
{
    // The last entry has letters outside ASCII, a card with leading zeros and a fractional s1,
    // which are the values where the text behind the digest depends on folding and number format.
    Person admin;
    admin.idDoch = 1;
    admin.meno = QStringLiteral("Admin");
    admin.card = QStringLiteral("672B");
    admin.admin = 1;
    Person tobel;
    tobel.idDoch = 2;
    tobel.meno = QStringLiteral("Tobel");
    tobel.card = QStringLiteral("CE56");
    Person zofia;
    zofia.idDoch = 1001;
    zofia.meno = QStringLiteral("Žofia");
    zofia.priez = QStringLiteral("Čierna");
    zofia.card = QStringLiteral("0004711234");
    zofia.s1 = 90.5;
    return {admin, tobel, zofia};
}

QList<AttendanceServerDouble::Kind> AttendanceServerDouble::sampleKinds()
{
    return {{1, QStringLiteral("Práca"), QStringLiteral("P")},
            {3, QStringLiteral("Lekár"), QStringLiteral("L")},
            {7, QStringLiteral("Obed"), QStringLiteral("O")}};
}

void AttendanceServerDouble::setPeople(const QList<Person>& people)
{
    // The id counter is not reset, so people added after this do not get an id that was handed out
    // before.
    mPeople.clear();
    for (const Person& p : people)
        putPerson(p);
}

void AttendanceServerDouble::putPerson(const Person& person)
{
    Person p = person;
    // An id of 0 asks for a new one. The counter always stays above the highest id seen: at 4, a
    // person with id 9 moves it to 10, and the next one with 0 gets 10. The map is keyed by
    // idDoch, so a second person with the same idDoch replaces the first.
    if (p.id == 0)
        p.id = mNextPersonId;
    mNextPersonId = qMax(mNextPersonId, p.id + 1);
    mPeople.insert(p.idDoch, p);
}

void AttendanceServerDouble::setKinds(const QList<Kind>& kinds)
{
    // Of two kinds with the same id the later one stays.
    mKinds.clear();
    for (const Kind& k : kinds)
        mKinds.insert(k.id, k);
}

QJsonObject AttendanceServerDouble::personJson(const Person& p)
{
    QJsonObject o;
    // The unsigned ids are cast because QJsonValue has no constructor for uint, which would make
    // the call ambiguous. "pristup" goes out as 0 or 1, not as a JSON boolean.
    o.insert(QStringLiteral("id"), int(p.id));
    o.insert(QStringLiteral("id_doch"), int(p.idDoch));
    o.insert(QStringLiteral("card_id"), p.card);
    o.insert(QStringLiteral("meno"), p.meno);
    o.insert(QStringLiteral("priez"), p.priez);
    o.insert(QStringLiteral("titl"), p.titl);
    o.insert(QStringLiteral("admin"), p.admin);
    o.insert(QStringLiteral("s1"), p.s1);
    o.insert(QStringLiteral("s2"), p.s2);
    o.insert(QStringLiteral("s3"), p.s3);
    o.insert(QStringLiteral("pristup"), p.pristup ? 1 : 0);
    o.insert(QStringLiteral("grp"), int(p.grp));
    return o;
}

// ---- digests ------------------------------------------------------------------

QString AttendanceServerDouble::foldToAscii(const QString& text)
{
    // The decomposition splits an accented letter into its base and a combining mark, and the mark
    // is dropped below as not ASCII: "Práca" becomes "Praca". A letter that has no decomposition
    // disappears entirely. The text ends at the first null character.
    const QString nfkd = text.normalized(QString::NormalizationForm_KD);
    QString out;
    for (const QChar c : nfkd) {
        if (c.unicode() == 0)
            break;
        if (c.unicode() < 128)
            out += c;
    }
    return out;
}

QString AttendanceServerDouble::md5(const QString& text)
{
    // Hashes the Latin-1 bytes up to the first null byte and returns lower-case hex. The digests
    // below fold their text to ASCII first, so nothing is lost in the conversion.
    QByteArray bytes = text.toLatin1();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Sorted by idDoch, so the order of the list does not change the result. The order of the fields,
// the colons and the number formats are part of the digest; a change to one of them changes the
// value for the same people. id, s2 and s3 do not enter it.
QString AttendanceServerDouble::peopleDigest(const QList<Person>& people)
{
    QList<Person> sorted = people;
    std::sort(sorted.begin(), sorted.end(), [](const Person& a, const Person& b) { return a.idDoch < b.idDoch; });
    QString t;
    for (const Person& p : qAsConst(sorted)) {
        // Padded to eight digits: 1001 becomes ":00001001".
        t += QStringLiteral(":%1").arg(p.idDoch, 8, 10, QLatin1Char('0'));
        t += QLatin1Char(':') + p.meno;
        t += QLatin1Char(':') + p.priez;
        t += QLatin1Char(':') + p.titl;
        t += QLatin1Char(':') + QString::number(p.admin);
        t += QLatin1Char(':') + p.card;
        t += QLatin1Char(':') + QLatin1String(p.pristup ? "1" : "0");
        // Only the low byte counts, so the groups 1 and 257 give the same digest.
        t += QLatin1Char(':') + QString::number(p.grp & 0xff);
        // Goes through float and "%g", which writes six significant digits at most and no trailing
        // zeros: 90.5 stays "90.5" and 0 becomes "0".
        t += QLatin1Char(':') + QString::asprintf("%g", double(float(p.s1)));
    }
    return md5(foldToAscii(t));
}

QString AttendanceServerDouble::kindsDigest(const QList<Kind>& kinds)
{
    QList<Kind> sorted = kinds;
    std::sort(sorted.begin(), sorted.end(), [](const Kind& a, const Kind& b) { return a.id < b.id; });
    QString t;
    // The id is not padded here; the first sample kind gives ":1:Práca:P" before folding. Name and
    // short form are filled in by one arg() call, so a "%3" inside a name is not taken for a
    // placeholder.
    for (const Kind& k : qAsConst(sorted))
        t += QStringLiteral(":%1:%2:%3").arg(k.id).arg(k.nazov, k.skr);
    return md5(foldToAscii(t));
}

// ---- recorded requests ----------------------------------------------------------

QList<AttendanceServerDouble::Request> AttendanceServerDouble::requests(const QString& op, const QString& cmd) const
{
    // Looks at the script path only, in the order of arrival; requests to other paths are not
    // found this way.
    QList<Request> out;
    for (const Request& r : mRequests)
        if (r.path == mScriptPath && r.op() == op && r.cmd() == cmd)
            out.append(r);
    return out;
}

int AttendanceServerDouble::count(const QString& path) const
{
    // Counts what was received, including requests that were left without an answer, because
    // handle() records before it answers.
    int n = 0;
    for (const Request& r : mRequests)
        n += r.path == path ? 1 : 0;
    return n;
}

QString AttendanceServerDouble::decodeQuery(const QString& q)
{
    // The result is still percent-encoded text, so Latin-1 is enough here; UTF-8 comes into play
    // in parseParams().
    return QString::fromLatin1(fromVariantBase64(q.toLatin1()));
}

QMap<QString, QString> AttendanceServerDouble::parseParams(const QString& query)
{
    // As a web script reads a query: pairs at "&", key and value at the first
    // "=", "+" for a space, percent-decoded as UTF-8.
    QMap<QString, QString> out;
    const QStringList pairs = query.split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString& pair : pairs) {
        // Only the first "=" divides: "a=b=c" gives the key "a" and the value "b=c". A pair
        // without one is a key with an empty value.
        const int eq = pair.indexOf(QLatin1Char('='));
        QByteArray key = (eq < 0 ? pair : pair.left(eq)).toLatin1();
        QByteArray value = (eq < 0 ? QString() : pair.mid(eq + 1)).toLatin1();
        // Replaced before the percent-decoding, so that an encoded plus survives: "a%2Bb+c"
        // becomes "a+b c".
        key.replace('+', ' ');
        value.replace('+', ' ');
        // A key that occurs twice keeps its last value.
        out.insert(QUrl::fromPercentEncoding(key), QUrl::fromPercentEncoding(value));
    }
    return out;
}

QList<AttendanceServerDouble::Part> AttendanceServerDouble::parseMultipart(const QByteArray& contentType,
                                                                           const QByteArray& body)
{
    // Without a boundary the list stays empty. If the body breaks off, the parts completed before
    // that point are returned.
    QList<Part> parts;
    const int b = contentType.indexOf("boundary=");
    if (b < 0)
        return parts;
    // 9 is the length of "boundary=". The rest of the header is taken as the value, so the
    // boundary has to be its last parameter. Quotes around it are removed.
    QByteArray boundary = contentType.mid(b + 9).trimmed();
    if (boundary.startsWith('"') && boundary.endsWith('"') && boundary.size() >= 2)
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;

    int pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // Two dashes directly after the delimiter mark the end of the body.
        if (body.mid(pos, 2) == "--")
            break;
        if (body.mid(pos, 2) == "\r\n")
            pos += 2;
        const int headerEnd = body.indexOf("\r\n\r\n", pos);
        if (headerEnd < 0)
            break;
        // The line break before a delimiter belongs to the delimiter. Searching for both together
        // keeps it out of the data, while a line break that is part of the data remains.
        const int next = body.indexOf("\r\n" + delimiter, headerEnd + 4);
        if (next < 0)
            break;
        Part part;
        const QList<QByteArray> headerLines = body.mid(pos, headerEnd - pos).split('\n');
        for (QByteArray line : headerLines) {
            line = line.trimmed();
            const int colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-type") {
                part.contentType = value;
            } else if (name == "content-disposition") {
                auto quoted = [&value](const QByteArray& key, bool* found) -> QByteArray {
                    // The "; " in front keeps "name" from being found inside "filename". The 4
                    // added below covers the two characters before the key and the two after it.
                    const int k = value.indexOf("; " + key + "=\"");
                    *found = k >= 0;
                    if (k < 0)
                        return QByteArray();
                    const int start = k + key.size() + 4;
                    const int end = value.indexOf('"', start);
                    return value.mid(start, end - start);
                };
                bool found = false;
                part.name = quoted("name", &found);
                // The flag tells an empty file name from one that was not sent.
                part.fileName = quoted("filename", &part.hasFileName);
            }
        }
        part.data = body.mid(headerEnd + 4, next - headerEnd - 4);
        parts.append(part);
        // Steps over the line break only, so the loop starts again at the delimiter itself.
        pos = next + 2;
    }
    return parts;
}

// ---- HTTP ---------------------------------------------------------------------

void AttendanceServerDouble::onNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* socket = mServer->nextPendingConnection()) {
        // The entry also marks the socket as connected. It goes when the client disconnects, and
        // held or delayed answers for that socket are then dropped.
        mBuffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, &AttendanceServerDouble::onReadyRead);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
            mBuffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void AttendanceServerDouble::onReadyRead()
{
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    if (!socket || !mBuffers.contains(socket))
        return;
    // A reference into the map, last used before handle() is called, because handle() can close
    // the socket and so remove the entry.
    QByteArray& buffer = mBuffers[socket];
    buffer += socket->readAll();

    // A request may arrive in pieces. Until the headers are complete the bytes stay in the buffer
    // and the next readyRead continues from there.
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        // Names are stored in lower case, so later lookups need not care how the client wrote
        // them. Lines without a name before the colon are skipped.
        const int colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
    }
    // A missing header reads as 0, so a request without a body is complete with its headers. With
    // the headers ending at 100 and a length of 20, the buffer must hold 100 + 4 + 20 = 124 bytes.
    const int length = request.headers.value("content-length").toInt();
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.clear();

    const QUrl url(QString::fromLatin1(request.target));
    request.path = url.path();
    request.q = QUrlQuery(url).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
    // Without a "q" value the query and the parameters stay empty.
    if (!request.q.isEmpty()) {
        request.query = decodeQuery(request.q);
        request.params = parseParams(request.query);
    }
    if (request.method == "POST")
        request.parts = parseMultipart(request.headers.value("content-type"), request.body);
    handle(socket, request);
}

void AttendanceServerDouble::handle(QTcpSocket* socket, Request& request)
{
    // Recorded before an answer is chosen, so requests that hang are counted too. The index is
    // what requestReceived() reports.
    request.receivedAt = QDateTime::currentMSecsSinceEpoch();
    mRequests.append(request);
    const int index = mRequests.size() - 1;

    if (mHangAll) {
        emit requestReceived(index);
        return;
    }

    // The update service is asked first because its files may lie under any path.
    if (handleUpdateService(socket, request)) {
        // answered (or left hanging) by the update web service
    } else if (mCloud && request.path != QLatin1String("/ping.html") && mCloud->matches(request)) {
        // decode() works on the request in place, after a copy was already recorded, so the record
        // is replaced with the decoded one.
        mCloud->decode(request);
        mRequests[index] = request;
        const Answer a = mCloud->answer(request);
        // A held answer waits for releaseHeld(). A hanging one is not sent, and the connection
        // stays open.
        if (a.hold)
            mHeld.append(qMakePair(socket, a));
        else if (!a.hang)
            respond(socket, a.status, a.body, a.body.startsWith('{') ? "application/json" : "text/html; charset=utf-8");
    } else if (request.path == QLatin1String("/ping.html")) {
        // A status of 0 leaves the ping without an answer. Otherwise the counter goes up here and
        // comes down in the callback, which respondLater() also runs when the client has gone.
        if (mPingStatus != 0) {
            ++mPingsUnanswered;
            respondLater(socket, mPingStatus, "<html><body>OK</body></html>", "text/html; charset=utf-8",
                         [this]() { --mPingsUnanswered; });
        }
    } else if (request.path.startsWith(QLatin1String("/ntph/"))) {
        // Served, then on its way over the played network.
        const QByteArray body = mNtph.body(request.path);
        // The socket may be deleted before the timer fires, which the guard notices. The look into
        // mBuffers covers the time between disconnection and deletion.
        QPointer<QTcpSocket> guard(socket);
        auto send = [this, guard, body]() {
            if (guard && mBuffers.contains(guard.data()))
                respond(guard.data(), 200, body, "text/plain");
        };
        if (mNtph.sendDelayMs() == 0)
            send();
        else
            QTimer::singleShot(mNtph.sendDelayMs(), this, send);
    } else if (request.path == mScriptPath) {
        // The exact pair is tried first, then "*", "*"; there is no wildcard for just one of the
        // two. Answers set by a test go out at once, without the delay that applies to the model.
        auto it = mAnswers.constFind(qMakePair(request.op(), request.cmd()));
        if (it == mAnswers.constEnd())
            it = mAnswers.constFind(qMakePair(QStringLiteral("*"), QStringLiteral("*")));
        if (it != mAnswers.constEnd()) {
            if (it->hold)
                mHeld.append(qMakePair(socket, *it));
            else if (!it->hang)
                respond(socket, it->status, it->body);
        } else {
            // The model changes now, even if its answer is sent later. An event can therefore be
            // stored while the client still waits for the confirmation.
            const QByteArray json = modelAnswer(request);
            std::function<void()> done;
            if (request.op() == QLatin1String("add") && request.cmd() == QLatin1String("prerus")) {
                const QString key = request.params.value(QStringLiteral("mac")) + QLatin1Char('/')
                        + request.params.value(QStringLiteral("term")) + QLatin1Char('/')
                        + request.params.value(QStringLiteral("pid"));
                // Counted after modelAnswer() has run, so an upload does not see itself as
                // waiting. The first one finds 0 and leaves 1; a repeat that arrives before the
                // answer has gone out finds 1 and is noted as sent while unanswered.
                ++mUnanswered[key];
                done = [this, key]() { --mUnanswered[key]; };
            }
            respondLater(socket, 200, mBase64 ? toVariantBase64(json) : json, "application/json", done);
        }
    } else {
        respond(socket, 404, "<html><body>Not Found</body></html>");
    }
    // Emitted after the branches, so a slot connected directly finds the model already changed.
    emit requestReceived(index);
}

void AttendanceServerDouble::respond(QTcpSocket* socket, int status, const QByteArray& body,
                                     const QByteArray& contentType)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + statusText(status) + "\r\n";
    out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += body;
    // disconnectFromHost() closes once the pending bytes are written; abort() would throw them
    // away.
    socket->write(out);
    socket->disconnectFromHost();
}

int AttendanceServerDouble::uploadsAwaitingAnswer() const
{
    int n = 0;
    // Answered uploads leave their key in the map with a count of 0, so the counts are summed and
    // the keys not counted.
    for (int waiting : mUnanswered)
        n += waiting;
    return n;
}

void AttendanceServerDouble::setAnswerDelay(int minMs, int maxMs)
{
    // Keeps 0 <= minimum <= maximum, which bounded() needs later: (500, 200) becomes 500 to 500,
    // and (-5, 0) switches the delay off.
    mDelayMin = qMax(0, minMs);
    mDelayMax = qMax(mDelayMin, maxMs);
}

// Runs "done" once, whether the answer was written or the client had left, so the counters kept by
// the callers come back down.
void AttendanceServerDouble::respondLater(QTcpSocket* socket, int status, const QByteArray& body,
                                          const QByteArray& contentType, const std::function<void()>& done)
{
    // Without a delay the answer is written before this function returns.
    if (mDelayMax == 0) {
        respond(socket, status, body, contentType);
        if (done)
            done();
        return;
    }
    // The upper end of bounded() is excluded, hence the + 1 that makes mDelayMax itself possible.
    const int delay = int(QRandomGenerator::global()->bounded(mDelayMin, mDelayMax + 1));
    QPointer<QTcpSocket> guard(socket);
    // Bound to this object as its context, so the timer does not fire into a destroyed server.
    QTimer::singleShot(delay, this, [this, guard, status, body, contentType, done]() {
        if (guard && mBuffers.contains(guard.data()))
            respond(guard.data(), status, body, contentType);
        else
            ++mAnswersGivenUp;
        if (done)
            done();
    });
}

void AttendanceServerDouble::setUpsAnswer(const QString& type, const QString& value, const Answer& answer)
{
    // Type and value are compared with the decoded path parts. "*" as the value covers a whole
    // type, and "*" for both covers the rest.
    mUpsAnswers.insert(qMakePair(type, value), answer);
}

QJsonObject AttendanceServerDouble::upsEntry(const QString& url, const QString& ver, uint vid, qint64 size,
                                             const QByteArray& sha256Hex)
{
    QJsonObject o;
    o.insert(QStringLiteral("url"), url);
    o.insert(QStringLiteral("ver"), ver);
    // Widened to 64 bits, because an id above 2147483647 would turn negative as an int.
    o.insert(QStringLiteral("vid"), qint64(vid));
    // A negative size and an empty hash leave their keys out, which gives an entry without these
    // details.
    if (size >= 0)
        o.insert(QStringLiteral("size"), size);
    if (!sha256Hex.isEmpty())
        o.insert(QStringLiteral("sha256"), QString::fromLatin1(sha256Hex));
    return o;
}

AttendanceServerDouble::Answer AttendanceServerDouble::upsList(const QList<QJsonObject>& entries)
{
    // An empty list still gives a valid object, with an empty "data" array.
    QJsonArray data;
    for (const QJsonObject& e : entries)
        data.append(e);
    QJsonObject o;
    o.insert(QStringLiteral("data"), data);
    Answer a;
    a.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
    return a;
}

AttendanceServerDouble::Answer AttendanceServerDouble::upsVersionsBetween(const QList<QJsonObject>& versions, const QString& value)
{
    // "1.9", "1.9.0" and "1.9.0.0" are one version to the service.
    auto plain = [](QString v) {
        while (v.endsWith(QLatin1String(".0")))
            v.chop(2);
        return v;
    };
    const QString from = value.section(QLatin1Char(':'), 0, 0);
    const QString to = value.section(QLatin1Char(':'), 1);
    // The value has the form "from:to". If neither side contains a dot, both are taken as ids and
    // compared with "vid" instead of "ver".
    const bool byIds = !from.contains(QLatin1Char('.')) && !to.contains(QLatin1Char('.'));
    auto place = [&](const QString& wanted) {
        for (int i = 0; i < versions.size(); ++i) {
            const QJsonObject& v = versions.at(i);
            if (byIds ? QString::number(v.value(QStringLiteral("vid")).toInt()) == wanted
                      : plain(v.value(QStringLiteral("ver")).toString()) == plain(wanted))
                return i;
        }
        return -1;
    };
    const int first = place(from);
    const int last = place(to);
    Answer a;
    // Both ends have to be in the list; otherwise the answer is a 404.
    if (first < 0 || last < 0) {
        a.status = 404;
        a.body = "{\"err_msg\":\"no such version\"}";
        return a;
    }
    // Leaves out the start and includes the end: for 1.7, 1.8, 1.9 and "1.7:1.9" the positions are
    // 0 and 2, so mid(1, 2) gives 1.8 and 1.9. Equal or reversed ends give an empty list. The qMax
    // is needed because mid() takes a length of -1 as "to the end".
    return upsList(versions.mid(first + 1, qMax(0, last - first)));
}

bool AttendanceServerDouble::handleUpdateService(QTcpSocket* socket, const Request& request)
{
    // Returning true means that the request is taken, even when its answer hangs; false lets
    // handle() try the other branches. Files are matched by their whole path and do not depend on
    // mUpdateBase.
    const auto fileIt = mFiles.constFind(request.path);
    if (fileIt != mFiles.constEnd()) {
        answer(socket, *fileIt, "application/octet-stream");
        return true;
    }
    // The added slash keeps a longer path with the same beginning, such as "/update" for the base
    // "/up", from matching.
    if (mUpdateBase.isEmpty() || !request.path.startsWith(mUpdateBase + QLatin1Char('/')))
        return false;
    const QStringList parts = request.path.mid(mUpdateBase.size() + 1).split(QLatin1Char('/'));
    if (parts.size() == 3 && parts.at(0) == QLatin1String("ups") && request.method == "GET") {
        const QString type = QUrl::fromPercentEncoding(parts.at(1).toUtf8());
        const QString value = QUrl::fromPercentEncoding(parts.at(2).toUtf8());
        // The order is the exact pair, the version list of the type, "*" for the type, and "*" for
        // both. A type that has a version list therefore does not reach the wildcards.
        auto it = mUpsAnswers.constFind(qMakePair(type, value));
        if (it == mUpsAnswers.constEnd() && mUpsVersions.contains(type)) {
            const Answer listed = upsVersionsBetween(mUpsVersions.value(type), value);
            answer(socket, listed, "application/json");
            return true;
        }
        if (it == mUpsAnswers.constEnd())
            it = mUpsAnswers.constFind(qMakePair(type, QStringLiteral("*")));
        if (it == mUpsAnswers.constEnd())
            it = mUpsAnswers.constFind(qMakePair(QStringLiteral("*"), QStringLiteral("*")));
        if (it != mUpsAnswers.constEnd()) {
            answer(socket, *it, "application/json");
        } else {
            respond(socket, 404, "{\"err_msg\":\"no such update\"}", "application/json");
        }
        return true;
    }
    if (parts.size() == 2 && parts.at(0) == QLatin1String("acc") && parts.at(1) == QLatin1String("set")) {
        answer(socket, mAccAnswer, "application/json");
        return true;
    }
    return false;
}

// Unlike respond(), this can also play a failing transfer. The flags are looked at in the order
// hang, close, stall, cut, and the first one set decides.
void AttendanceServerDouble::answer(QTcpSocket* socket, const Answer& a, const QByteArray& defaultType)
{
    if (a.hang)
        return;
    // Drops the connection before a single byte of an answer is sent.
    if (a.close) {
        socket->abort();
        return;
    }
    const QByteArray type = a.contentType.isEmpty() ? defaultType : a.contentType;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + statusText(a.status) + "\r\n";
    out += "Content-Type: " + type + "\r\n";
    if (!a.location.isEmpty())
        out += "Location: " + a.location + "\r\n";
    out += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    // Sends the headers with the full length but no body and keeps the connection open, so the
    // client is left waiting for the data.
    if (a.stall) {
        socket->write(out);
        return;
    }
    // Announces the full length and closes after half: of 1000 bytes the client gets 500 and can
    // tell that the rest is missing.
    if (a.cut) {
        socket->write(out + a.body.left(a.body.size() / 2));
        socket->disconnectFromHost();
        return;
    }
    out += a.body;
    socket->write(out);
    socket->disconnectFromHost();
}

QByteArray AttendanceServerDouble::modelAnswer(const Request& request)
{
    const QString op = request.op();
    const QString cmd = request.cmd();
    const QMap<QString, QString>& p = request.params;
    QJsonObject args;
    // The parameters are sent back as "args", without the two that already have fields of their
    // own in the envelope.
    for (auto it = p.cbegin(); it != p.cend(); ++it)
        if (it.key() != QLatin1String("op") && it.key() != QLatin1String("cmd"))
            args.insert(it.key(), it.value());

    // Sends digests of the people and kinds instead of the lists, together with the actions still
    // open. An action appears here until "set akcie" removes it.
    if (op == QLatin1String("get") && cmd == QLatin1String("sync")) {
        QJsonObject res;
        res.insert(QStringLiteral("clovek"), peopleDigest());
        res.insert(QStringLiteral("prerus"), kindsDigest());
        if (!mColorGroups.isEmpty())
            res.insert(QStringLiteral("colorGroups"), mColorGroups);
        QJsonArray akcie;
        for (const Action& a : qAsConst(mActions)) {
            QJsonObject o;
            o.insert(QStringLiteral("id"), int(a.id));
            o.insert(QStringLiteral("pridane"), a.pridane);
            o.insert(QStringLiteral("akcia"), a.akcia);
            akcie.append(o);
        }
        res.insert(QStringLiteral("akcie"), akcie);
        return envelope(op, cmd, res, args, mVersion);
    }
    if (op == QLatin1String("get") && cmd == QLatin1String("clovek")) {
        QJsonArray list;
        for (const Person& person : qAsConst(mPeople))
            list.append(personJson(person));
        return envelope(op, cmd, list, args, mVersion);
    }
    if (op == QLatin1String("get") && cmd == QLatin1String("prerus")) {
        QJsonArray list;
        for (const Kind& k : qAsConst(mKinds)) {
            QJsonObject o;
            o.insert(QStringLiteral("id"), k.id);
            o.insert(QStringLiteral("nazov"), k.nazov);
            o.insert(QStringLiteral("skr"), k.skr);
            list.append(o);
        }
        return envelope(op, cmd, list, args, mVersion);
    }
    if ((op == QLatin1String("add") || op == QLatin1String("set")) && cmd == QLatin1String("clovek")) {
        // The parameter "id" holds the idDoch, not the internal id. toUInt() gives 0 for a missing
        // or non-numeric value, which is refused.
        const uint idDoch = p.value(QStringLiteral("id")).toUInt();
        if (idDoch == 0)
            return envelope(op, cmd, QStringLiteral("missing id"), args, mVersion, QStringLiteral("bad id"));
        // "add" and "set" do the same. An unknown idDoch starts from a default person and gets its
        // id in putPerson(); a known one keeps its id, s2, s3 and the other fields that are not
        // assigned below.
        Person person = mPeople.value(idDoch);
        person.idDoch = idDoch;
        person.meno = p.value(QStringLiteral("meno"));
        person.priez = p.value(QStringLiteral("priez"));
        person.titl = p.value(QStringLiteral("titl"));
        person.admin = p.value(QStringLiteral("admin")).toInt();
        person.card = p.value(QStringLiteral("card"));
        // Without "acc" in the request the stored value stays unchanged.
        if (p.contains(QStringLiteral("acc")))
            person.pristup = p.value(QStringLiteral("acc")) == QLatin1String("1");
        putPerson(person);
        return envelope(op, cmd, QStringLiteral("OK"), args, mVersion);
    }
    if (op == QLatin1String("del") && cmd == QLatin1String("clovek")) {
        // Removing someone who is not there is answered with OK as well.
        mPeople.remove(p.value(QStringLiteral("id")).toUInt());
        return envelope(op, cmd, QStringLiteral("OK"), args, mVersion);
    }
    if (op == QLatin1String("add") && cmd == QLatin1String("prerus")) {
        const QString mac = p.value(QStringLiteral("mac"));
        const uint localId = p.value(QStringLiteral("pid")).toUInt();
        // Refused before anything is stored: neither the event nor its arrival time is noted, only
        // the counter goes up.
        if (mRefusedPeople.contains(p.value(QStringLiteral("cid")).toUInt())) {
            ++mRefusedEvents;
            return envelope(op, cmd, QStringLiteral("refused"), args, mVersion, QStringLiteral("person refused"));
        }
        Part pic;
        // If several parts are called "pic", the last one counts. Without one the photo and its
        // name stay empty.
        for (const Part& part : request.parts)
            if (part.name == "pic")
                pic = part;
        // Notes each accepted upload, repeats included, so this list can be longer than mEvents.
        mEventArrivals.append(QDateTime::currentMSecsSinceEpoch());
        // The key has to be built in the same way as in handle(), which counts the uploads still
        // without an answer.
        const bool waiting = mUnanswered.value(mac + QLatin1Char('/') + p.value(QStringLiteral("term"))
                                               + QLatin1Char('/') + QString::number(localId))
                > 0;
        bool known = false;
        for (Event& e : mEvents) {
            // mac, term and local id together identify an event. A repeat raises its counters but
            // adds no second entry, and the data of the first upload stay.
            if (e.mac == mac && e.localId == localId && e.term == p.value(QStringLiteral("term"))) {
                ++e.received;
                e.sentWhileUnanswered += waiting ? 1 : 0;
                known = true;
            }
        }
        if (!known) {
            Event e;
            e.mac = mac;
            e.localId = localId;
            e.cid = p.value(QStringLiteral("cid"));
            e.kind = p.value(QStringLiteral("id"));
            e.typ = p.value(QStringLiteral("typ"));
            e.dat = p.value(QStringLiteral("dat"));
            e.term = p.value(QStringLiteral("term"));
            e.photo = pic.data;
            e.photoName = pic.fileName;
            e.received = 1;
            mEvents.append(e);
        }
        return envelope(op, cmd, QStringLiteral("OK"), args, mVersion);
    }
    if (op == QLatin1String("del") && cmd == QLatin1String("prerus")) {
        // Searches from the end and stops at the first match, so of several equal events only the
        // latest is removed. Here "id" is the person and "pid" the kind, whereas for "add" they
        // are the kind and the local id.
        for (int i = mEvents.size() - 1; i >= 0; --i) {
            const Event& e = mEvents.at(i);
            if (e.cid == p.value(QStringLiteral("id")) && e.kind == p.value(QStringLiteral("pid"))
                && e.typ == p.value(QStringLiteral("typ"))) {
                mEvents.removeAt(i);
                break;
            }
        }
        return envelope(op, cmd, QStringLiteral("OK"), args, mVersion);
    }
    if (op == QLatin1String("set") && cmd == QLatin1String("akcie")) {
        const uint id = p.value(QStringLiteral("id")).toUInt();
        // Runs backwards so that a removal does not shift the entries still to be looked at. It
        // does not stop at the first match, so every action with this id goes.
        for (int i = mActions.size() - 1; i >= 0; --i)
            if (mActions.at(i).id == id)
                mActions.removeAt(i);
        return envelope(op, cmd, QStringLiteral("OK"), args, mVersion);
    }
    // A pair the model does not know still gets a complete envelope with status 200; the failure
    // shows in "err".
    return envelope(op, cmd, QStringLiteral("unknown command"), args, mVersion, QStringLiteral("unknown command"));
}
