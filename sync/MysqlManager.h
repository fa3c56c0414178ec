#ifndef MYSQLMANAGER_H
#define MYSQLMANAGER_H

#include "ClovekData.h"
#include "FileLog.h"
#include "Prerusenie.h"
#include "RequestsInFlight.h"
#include "ServerRequest.h"
#include "ServerStates.h"
#include "TermData.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QVariant>

class AsyncPinger;
class HttpManager;
class ServerReply;
class QNetworkReply;
class QJsonArray;
class QJsonObject;
class QJsonValue;
class SoundManager;
class TEVSettings;

// Client of the attendance server: reachability ping, the periodic poll,
// list requests and their replies (one handler per reply kind), event upload
// and person commands. The protocol's texts are written by ServerRequest and
// read by ServerReply. Lives in the GUI thread, owned by the controller; no
// request waits, every outcome comes back as a signal and as the link state.
class MysqlManager : public QObject
{
    Q_OBJECT
public:
    MysqlManager(SoundManager* soundManager, TEVSettings* settings, QObject* parent = nullptr);
    ~MysqlManager() override;

    void loadSettings();
    void init();

    void setServerHost(QString host);
    void setServerPort(uint port);
    void setTerminalName(QString name);
    void setSchemaToken(QString token);
    void setColorGroups(QString colorGroups);
    QString getColorGroups() const { return mColorGroups; }
    void setNetworking(bool on);
    void setNetworkProxy(QNetworkProxy proxy);

    // Commands that change data on the server (sent only while the last ping
    // succeeded).
    void zapisPrerusenie(uint aPid, uint aSmer, uint aDochId, QString imgPath, uint localPid, uint time);
    void zmazPrerusenie(uint pid, uint dochId, bool arrival);
    void pridajCloveka(ClovekData person);
    void upravCloveka(ClovekData person);
    void zmazCloveka(ClovekData person);

    void checkColorGroups(QString colorGroups);
    // The server's digest of its people list (ludia) / event-kind list
    // (prerus) against the local one: the list is asked for when they differ.
    void checkLudiaHash(QString serverHash);
    void checkPrerusHash(QString serverHash);
    // Carries out the server's actions (akcie): "SYNCH" asks for both lists.
    void spracujAkcie(QVariantList akcie);

    // Query text of a request: "key=value" pairs in key order, joined by "&",
    // percent-encoded, then in the Base64 variant ("-", "_", "@").
    static QString buildQuery(const QMap<QString, QString>& params);
    // Reply text as sent by the server (plain JSON or the Base64 variant) to
    // the JSON text; empty when it cannot be decoded.
    static QString decodeReply(const QString& data);
    // Dotted version texts compared part by part as numbers: <0, 0 or >0.
    static int compareVersions(const QString& a, const QString& b);

    // Written directly by the controller and the synchronisation coordinator.
    QString mMac;
    QString mIP;
    QString mPrerusLocalHash;
    QString mLudiaLocalHash;
    // While the local people hash is being computed the server's is not
    // compared with it (no list is fetched on an unknown hash).
    bool mLudiaLocalHashPending = false;
    // A people list asked for by onSyncClovekNeed is applied and left this
    // local hash (the list is applied in a worker, after the signal).
    void peopleListApplied(const QString& localHash);

    // Read by the synchronisation coordinator.
    bool isNetworking() const { return mNetworking; }
    bool isAccessible() const { return mServerAccessible; }
    ServerStates proxyState() const { return ServerStates(mProxyState); }
    QString serverHost() const { return mServerHost; }
    int serverPort() const { return mServerPort; }
    // The time-out of every request, the upload's included (ms).
    int requestTimeoutMs() const { return mRequestTimeoutMs; }
    // An event upload sent and not answered yet (nor failed, nor timed
    // out): it is not sent again meanwhile.
    bool eventInFlight(uint localPid) const { return mInFlight.contains(eventKey(localPid)); }
    // Whether a ping that failed leaves the link as it is: it only got no
    // answer in time (pingTimedOut) while the server answered a request
    // within the request time-out. A busy server answers slowly; it is not
    // gone. A refused or failing ping always counts.
    bool slowNotGone(bool pingTimedOut) const;

signals:
    void onSyncPrerusNeed(QList<Prerusenie>* list);
    void onSyncClovekNeed(QList<ClovekData>* list);
    void onSyncSaldoNeed(QList<ClovekData>* list);
    void onSyncClovekOK(uint uid);
    void onAddPrerusOK(uint uid);
    void proxyStateChanged(ServerStates state);
    void syncTermData();
    void colorGroupsChanged(QString colorGroups);
    void syncFinished();
    // The server answered a request (a poll, a list, a command, an event
    // upload) ms milliseconds after it was sent; a request given up at its
    // time-out counts with that time. Failures without an answer do not.
    void serverAnswered(qint64 ms);
    // The server answered the upload of this event with an error: it stays
    // unsent and is tried again later.
    void eventRefused(uint localPid);

public slots:
    void synClovekInit(bool saldo);
    void synClovekInit();
    void doUpdate();
    // A poll whose ping the caller has just had answered (the link check's):
    // it goes without a ping of its own.
    void doUpdateAnswered();
    void setTermData(TermData data);
    void resetProxyState();

private slots:
    void doPing();
    void pingFinished(bool isOK);
    void httpDataReaded(QString data);
    void httpError(QString data, int code);
    void synPrerusInit();
    void doVykonanaAkcia(uint id, QString name);
    void setProxyState(ServerStates state);
    // Every reply of the HTTP client, before its data or error is handled.
    void requestEnded(QNetworkReply* reply);

private:
    friend class TestMysqlManager;
    friend class TestDBSync;
    friend class MysqlManagerFuzz;

    static constexpr const char* MIN_VERSION = "1.3.8";
    static constexpr uint PING_WAIT_MS = 5000; // the least wait of the poll's ping

    // What a request asks, as RequestsInFlight keys it: a poll or a list by
    // its kind, an event by its row, any other command whole.
    static QString requestKey(const ServerRequest::Params& params);
    static QString eventKey(uint localPid) { return QStringLiteral("add/prerus/%1").arg(localPid); }
    // Counts a poll; false when the back-off skips it.
    bool countPoll();

    // The host is not configured ("0.0.0.0" or empty): nothing is sent.
    bool hostConfigured() const;
    QUrl requestUrl(const QMap<QString, QString>& params) const;
    QNetworkRequest buildRequest(const QUrl& url) const;
    bool sendGet(const QMap<QString, QString>& params);
    // A list reply whose "res" is not a list of objects; the reason is
    // journalled like an error reply.
    void listReplyError(const QString& op, const QString& cmd, const QString& ver,
                        const QString& argsText, const QString& reason);
    QString personText(const ClovekData& person) const;
    // A command about a person (clovek: person), sent only while the server
    // answers pings; name: the command's function, for the debug log.
    void sendPersonCommand(const char* name, const ClovekData& person, const QMap<QString, QString>& params);

    // ---- a reply, step by step, then one handler per reply kind
    // Decodes and parses it; a reply that is no JSON object is journalled.
    ServerReply readReply(const QString& data);
    // An error reply or one of a server too old: journalled, true.
    bool replyRefused(const ServerReply& reply);
    // The readable items of a list reply (unreadable ones journalled and
    // counted in *skipped); false when the reply is refused as a whole.
    bool readList(const ServerReply& reply, QJsonArray* items, int* skipped);
    void onKindsList(const QJsonArray& items, int skipped);
    void onPeopleList(const QJsonArray& items, int skipped);
    void onActionsList(const QJsonArray& items, const QJsonValue& res);
    void onOtherList(const QJsonValue& res);
    void onPollReply(const ServerReply& reply);
    void onPollDigests(const QJsonObject& all);
    // The answer to a command (a person or an event sent).
    void onCommandReply(const ServerReply& reply);

    SoundManager* mSoundManager = nullptr;
    TEVSettings* mSettings = nullptr;

    QString mServerHost;
    int mServerPort = 80;
    QString mScript;
    QString mTerminalName;

    bool mNetworking = true;
    bool mServerAccessible = false;
    RequestsInFlight mInFlight;
    QElapsedTimer mLastAnswer; // since the server last answered
    // The request that just ended was given up at its time-out while the
    // server answered others (read by httpError, which follows).
    bool mEndedSlowNotGone = false;
    int mWaiting = 0;
    int mRequestTimeoutMs = 30000;

    HttpManager* mHttp = nullptr;
    AsyncPinger* mPinger = nullptr;
    FileLog* mLog = nullptr;

    QList<Prerusenie>* mPrerusenia = nullptr;
    QList<ClovekData>* mLudia = nullptr;

    // A list applied with unreadable items skipped can never reach the
    // server's digest of it (that digest covers those items too). The server
    // digest that asked for it and the local hash it left are kept, so that
    // the same list is not fetched and applied again on every poll.
    struct SkippedList {
        QString serverHash;
        QString localHash;
        bool matches(const QString& server, const QString& local) const
        {
            return !serverHash.isEmpty() && server == serverHash && local == localHash;
        }
        // After a list was applied with `skipped` items left out.
        static SkippedList after(int skipped, const QString& server, const QString& local)
        {
            return skipped > 0 ? SkippedList{server, local} : SkippedList();
        }
    };
    // Whether a list (people or event kinds) must be fetched: the server's
    // digest differs from the local one and is not the one that was already
    // applied without its unreadable items. list names it in debug lines.
    bool listOutOfStep(const char* list, const QString& serverHash, const QString& localHash,
                       const SkippedList& skipped) const;
    // The event-kind digest of a poll, kept for the list it may ask for.
    void checkPolledKinds(const QString& serverHash);
    SkippedList mLudiaSkipped;
    SkippedList mPrerusSkipped;
    QString mLudiaPollHash; // the server's people hash that asked for the list

    QString mPrerusSyncString; // the server's kinds hash of the last poll
    bool mPrerusRequested = false;
    bool mLudiaRequested = false;
    bool mSaldoRequested = false;
    QString mColorGroups;

    uint mUpdateCounter = 0;
    uint mDivisor = 0;
    int mProxyState = NetworkOff;

    TermData mTermData;
    QMap<QString, QVariant> mTermMap;
    QString mSchemaToken;
};

#endif // MYSQLMANAGER_H
