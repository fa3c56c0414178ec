#ifndef ATTENDANCESERVERDOUBLE_H
#define ATTENDANCESERVERDOUBLE_H

#include "NtphAnswer.h"

#include <QByteArray>
#include <QHash>
#include <functional>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QHostAddress>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

class CloudProtocolHandler;
class QTcpServer;
class QTcpSocket;

// A small attendance server on loopback for tests and for trying the terminal
// by hand. It speaks HTTP/1.1 from the server's side: "/ping.html", the
// script path with the encoded query item "q" (GET, and POST with the
// multipart event upload), and "/ntph/<t1>". Every request is recorded.
// Replies come from a script per (op, cmd) when one is set, otherwise from
// the model: people, event kinds, colour groups, pending actions and the
// stored events (once per terminal MAC and local event id).
//
// The same server also plays the maker's update web service when given its
// base path: "<base>/ups/<type>/<from:to>" answered per (type, value) from a
// script, "<base>/acc/set" (multipart), and package files under any path
// set with setFile.
class AttendanceServerDouble : public QObject
{
    Q_OBJECT
public:
    struct Part {
        QByteArray name;
        QByteArray fileName;
        bool hasFileName = false;
        QByteArray contentType;
        QByteArray data;
    };

    struct Request {
        QByteArray method;
        QByteArray target;                 // as sent on the request line
        QString path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        QString q;                         // the raw query item "q"
        QString query;                     // "q" decoded: "cmd=sync&op=get..."
        QMap<QString, QString> params;     // the decoded parameters
        QList<Part> parts;                 // multipart parts of a POST
        qint64 receivedAt = 0;             // when it was read (ms since the epoch)
        // Requests of the cloud handler (cloud()):
        bool cloud = false;
        bool cleanUrl = false;             // message in the path, not in "q"
        int cloudTid = -1;                 // from the id prefix
        bool decrypted = false;            // a known terminal's cipher text
        uint cloudStamp = 0;               // time stamp carried by the message
        QString cloudSn;                   // the serial number its cipher was made with
        QString cloudText;                 // the deciphered request text
        QString op() const { return params.value(QStringLiteral("op")); }
        QString cmd() const { return params.value(QStringLiteral("cmd")); }
    };

    // A scripted answer of the script path.
    struct Answer {
        int status = 200;
        QByteArray body;
        bool hang = false;  // read the request, never answer
        bool hold = false;  // answer when releaseHeld() is called
        bool close = false; // read the request, close the connection without a word
        bool stall = false; // send the headers (with the full length), then nothing
        bool cut = false;   // send the headers (with the full length) and half the body, then close
        QByteArray location;    // a "Location" header (redirections)
        QByteArray contentType; // default: JSON for the update service, octets for files
    };

    struct Person {
        uint id = 0;
        uint idDoch = 0;
        QString card;
        QString meno;
        QString priez;
        QString titl;
        int admin = 0;
        double s1 = 0;
        double s2 = 0;
        double s3 = 0;
        bool pristup = true;
        uint grp = 0;
    };

    struct Kind {
        int id = 0;
        QString nazov;
        QString skr;
    };

    struct Event {
        QString mac;
        uint localId = 0;
        QString cid;
        QString kind;
        QString typ;
        QString dat;     // empty when the terminal left the time to the server
        QString term;
        QByteArray photo;
        QByteArray photoName;
        int received = 0; // how often the terminal sent it
        // Sendings that came while an earlier sending of it was still
        // waiting for its answer (see setAnswerDelay).
        int sentWhileUnanswered = 0;
    };

    struct Action {
        uint id = 0;
        QString pridane;
        QString akcia;
    };

    explicit AttendanceServerDouble(QObject* parent = nullptr);
    ~AttendanceServerDouble() override;

    // Speaks HTTPS with this certificate and key from the next listen() on.
    void setTls(const QSslCertificate& certificate, const QSslKey& key);
    // Listens on 127.0.0.1 (port 0: any free port).
    bool listen(quint16 port = 0);
    // Listens on the given address, e.g. every IPv4 address for a server found by discovery.
    bool listen(quint16 port, const QHostAddress& address);
    // Stops listening and drops every open connection (a refusing server).
    void close();
    quint16 port() const { return mPort; }

    void setScriptPath(const QString& path) { mScriptPath = path; }
    // Status of "/ping.html"; 0: the ping is never answered.
    void setPingStatus(int status) { mPingStatus = status; }
    void setVersion(const QString& ver) { mVersion = ver; }
    void setBase64Replies(bool on) { mBase64 = on; }
    // Every request on every path is read and never answered.
    void setHangAll(bool on) { mHangAll = on; }
    void setNtphOffsetMs(qint64 offset) { mNtph.offsetMs = offset; }
    // The time answer goes over a network of this latency each way (see
    // NtphAnswer; 0: answered at once).
    void setNtphLatencyMs(qint64 latency) { mNtph.latencyMs = latency; }
    const NtphAnswer& ntphAnswer() const { return mNtph; }
    // A server under load: "/ping.html" and the script path answer after a
    // random delay within [minMs, maxMs] (0, 0: at once).
    void setAnswerDelay(int minMs, int maxMs);
    // Event uploads whose delayed answer did not go out yet.
    int uploadsAwaitingAnswer() const;
    // Pings whose delayed answer did not go out yet.
    int pingsAwaitingAnswer() const { return mPingsUnanswered; }
    // Delayed answers that found their client gone (it gave up waiting):
    // work the server did for nothing. Pings and script requests.
    int answersGivenUp() const { return mAnswersGivenUp; }
    // When each event upload arrived (ms since the epoch), in arrival order.
    QList<qint64> eventArrivals() const { return mEventArrivals; }

    // Scripted answers per (op, cmd); "*" matches any.
    void setAnswer(const QString& op, const QString& cmd, const Answer& answer);
    void clearAnswers() { mAnswers.clear(); }
    // A reply envelope as the server sends it (plain JSON).
    static QByteArray envelope(const QString& op, const QString& cmd, const QJsonValue& res,
                               const QJsonObject& args = QJsonObject(), const QString& ver = QStringLiteral("1.3.8"),
                               const QJsonValue& err = QJsonValue(0));
    // The Base64 variant of a text ("+" "-", "/" "_", "=" "@").
    static QByteArray toVariantBase64(const QByteArray& data);
    static QByteArray fromVariantBase64(const QByteArray& data);

    // A person as the people list carries it.
    static QJsonObject personJson(const Person& person);

    // The model.
    QList<Person> people() const { return mPeople.values(); }
    void setPeople(const QList<Person>& people);
    // The people and event kinds the double serves when run by hand: the
    // demo terminal's two people with the same badges (11111 and 22222 on
    // the badge reader; see scripts/demo-tev.ini), one more person and the
    // demo's three kinds.
    static QList<Person> samplePeople();
    static QList<Kind> sampleKinds();
    void putPerson(const Person& person);
    QList<Kind> kinds() const { return mKinds.values(); }
    void setKinds(const QList<Kind>& kinds);
    QString colorGroups() const { return mColorGroups; }
    void setColorGroups(const QString& groups) { mColorGroups = groups; }
    void addAction(const Action& action) { mActions.append(action); }
    QList<Action> actions() const { return mActions; }
    QList<Event> events() const { return mEvents; }
    // The events of this person (attendance number) are refused: the upload
    // is answered with an error and nothing is stored; refuse false: they
    // are taken again.
    void refuseEventsOf(uint idDoch, bool refuse = true)
    {
        if (refuse)
            mRefusedPeople.insert(idDoch);
        else
            mRefusedPeople.remove(idDoch);
    }
    // Uploads refused so far.
    int refusedEvents() const { return mRefusedEvents; }

    // The list digests, built the way both sides build them.
    static QString foldToAscii(const QString& text);
    static QString md5(const QString& text);
    static QString peopleDigest(const QList<Person>& people);
    static QString kindsDigest(const QList<Kind>& kinds);
    QString peopleDigest() const { return peopleDigest(people()); }
    QString kindsDigest() const { return kindsDigest(kinds()); }

    // The cloud-management service's protocol on the same port (created on
    // first use; until then no request goes to it).
    CloudProtocolHandler* cloud();
    // Sends the replies held back so far; returns how many.
    int releaseHeld();
    int heldCount() const { return mHeld.size(); }
    // The update web service: base path such as "/v1" (empty: off).
    void setUpdateServiceBase(const QString& base) { mUpdateBase = base; }
    QString updateServiceBase() const { return mUpdateBase; }
    // Scripted answer of "<base>/ups/<type>/<value>"; "*" matches any. Without
    // one the answer is 404 with an "err_msg".
    void setUpsAnswer(const QString& type, const QString& value, const Answer& answer);
    // The service's versions of a module, oldest first, each an upsEntry
    // (the first is where the oldest update starts). Without a scripted
    // answer for it, "<from>:<to>" is answered as the service lists: the
    // versions after from up to to, asked by versions ("1.0.2:1.0.4",
    // trailing zero parts ignored) or by ids ("102:104", the entries' "vid");
    // a from or to it does not know is a 404.
    void setUpsVersions(const QString& type, const QList<QJsonObject>& versions) { mUpsVersions.insert(type, versions); }
    void setAccAnswer(const Answer& answer) { mAccAnswer = answer; }
    // A package file (or any scripted answer) under a path such as "/pkg/a.7z".
    void setFile(const QString& path, const Answer& answer) { mFiles.insert(path, answer); }
    void clearFiles() { mFiles.clear(); }
    // One entry of an update list; size and sha256 only when given.
    static QJsonObject upsEntry(const QString& url, const QString& ver, uint vid, qint64 size = -1,
                                const QByteArray& sha256Hex = QByteArray());
    // A 200 answer with {"data": entries}.
    static Answer upsList(const QList<QJsonObject>& entries);
    // The service's answer for "<from>:<to>" from a module's versions (see setUpsVersions).
    static Answer upsVersionsBetween(const QList<QJsonObject>& versions, const QString& value);
    QString baseUrl() const { return QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(mTls ? "https" : "http")).arg(mPort); }

    QList<Request> requests() const { return mRequests; }
    void clearRequests() { mRequests.clear(); }
    // Requests of the script path with this op and cmd.
    QList<Request> requests(const QString& op, const QString& cmd) const;
    int count(const QString& path) const;

    static QString decodeQuery(const QString& q);
    static QMap<QString, QString> parseParams(const QString& query);

signals:
    void requestReceived(int index);

private slots:
    void onNewConnection();
    void onReadyRead();

private:
    void handle(QTcpSocket* socket, Request& request);
    void respond(QTcpSocket* socket, int status, const QByteArray& body,
                 const QByteArray& contentType = QByteArrayLiteral("text/html; charset=utf-8"));
    // respond(), after the answer delay when one is set; done runs once the
    // answer went out (or its client gave up).
    void respondLater(QTcpSocket* socket, int status, const QByteArray& body, const QByteArray& contentType,
                      const std::function<void()>& done = {});
    void answer(QTcpSocket* socket, const Answer& answer, const QByteArray& defaultType);
    bool handleUpdateService(QTcpSocket* socket, const Request& request);
    QByteArray modelAnswer(const Request& request);
    static QList<Part> parseMultipart(const QByteArray& contentType, const QByteArray& body);

    QTcpServer* mServer = nullptr;
    quint16 mPort = 0;
    bool mTls = false;
    QHash<QTcpSocket*, QByteArray> mBuffers;
    QString mScriptPath = QStringLiteral("/tev.php");
    int mPingStatus = 200;
    QString mVersion = QStringLiteral("1.3.8");
    bool mBase64 = false;
    bool mHangAll = false;
    NtphAnswer mNtph;
    int mDelayMin = 0;
    int mDelayMax = 0;
    QList<qint64> mEventArrivals;
    QHash<QString, int> mUnanswered; // event uploads waiting for their delayed answer
    int mPingsUnanswered = 0;
    int mAnswersGivenUp = 0;
    QMap<QPair<QString, QString>, Answer> mAnswers;
    QString mUpdateBase;
    QMap<QPair<QString, QString>, Answer> mUpsAnswers;
    QMap<QString, QList<QJsonObject>> mUpsVersions;
    Answer mAccAnswer;
    QMap<QString, Answer> mFiles;

    QMap<uint, Person> mPeople; // by attendance number
    QMap<int, Kind> mKinds;     // by id
    QString mColorGroups;
    QList<Action> mActions;
    QList<Event> mEvents;
    QSet<uint> mRefusedPeople;
    int mRefusedEvents = 0;
    uint mNextPersonId = 1;

    QList<Request> mRequests;
    CloudProtocolHandler* mCloud = nullptr;
    QList<QPair<QTcpSocket*, Answer>> mHeld;
};

#endif // ATTENDANCESERVERDOUBLE_H
