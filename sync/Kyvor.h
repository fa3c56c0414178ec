#ifndef KYVOR_H
#define KYVOR_H

#include "TermData.h"

#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QString>

class AsyncPinger;
class CloudHost;
class HttpManager;
class QNetworkReply;
class TEVSettings;

// Client of the cloud-management service ("Kyvor"): the periodic poll (ping,
// then the term request once per process, again beside each sync poll while
// its reply is refused, then sync polls with the terminal's state and
// pending settings changes), the typed requests of the
// cloud orders (confirmations, the offered version), and log uploads. Every
// request is enciphered (Crypto); every finished request comes back as one
// replyRequest. Its host (the terminal record and the pending changes) is
// given at construction.
// Thread: the GUI thread. Owner: its parent (Base in the terminal).
class Kyvor : public QObject
{
    Q_OBJECT
public:
    // host must outlive the client.
    Kyvor(TEVSettings* settings, CloudHost* host, QObject* parent = nullptr);
    ~Kyvor() override;

    void setNetworkProxy(QNetworkProxy proxy);
    bool isReachable(bool pingFirst);

    // Hands the host's terminal id, terminal key and serial number to the cipher.
    void updateTerminalData();
    // Hands a terminal record's id, key and serial number to the cipher;
    // needs no client object.
    static void setCipherIdentity(const TermData& data);

    // The typed requests.
    // Asks which program version is on offer ("get upd"), with the host's state.
    void requestUpdateInfo();
    // Confirms remote events as taken ("done events").
    void confirmEvents(const QList<uint>& eids);
    // Tells the service a remote event could not be carried out ("done
    // events_failed"). The request has the event id and nothing more: the
    // reason is the caller's to log.
    void reportEventFailed(uint eid);
    // Confirms pushed items as applied ("done sync").
    void confirmItems(const QList<uint>& ids);

    // "sw=..&tid=..&ver=..&rev=..&btime=..&prxstate=.." of a terminal record.
    static QString termStateFields(const TermData& data);
    // A request value with "%", "&", "=", "+" and "#" percent-escaped, so it
    // can neither add parameters nor re-encode the rest.
    static QString escapeValue(const QString& value);
    // What a reply body hands over: the deciphered envelope, a plain body
    // that reports a failure, or empty (a plain success is ignored; an
    // undecipherable body adds "DECRYPT ERROR" and 2000 to the status).
    // stamp, when given, gets the time stamp of a deciphered envelope (0
    // for any other body).
    static QString classifyReply(const QString& body, int status, QString& errMsg, int* handedStatus,
                                 uint* stamp = nullptr);

    // How far, in seconds, a reply's time stamp may lie from the terminal's
    // clock (corrected by the measured offset) either way.
    static const int REPLY_WINDOW_SECS = 900;
    // How far ahead of the terminal's corrected clock an accepted reply's
    // stamp may raise the bar for the next replies: a service whose clock
    // was fast is refused for at most this long once it is right again.
    static const int REPLY_BAR_LEAD_SECS = 60;
    // The terminal clock's error as measured against the attendance server
    // (server minus terminal, milliseconds) while the clock itself could
    // not be set; 0 when the clock is right.
    void setClockOffsetMs(qint64 offsetMs) { mClockOffsetMs = offsetMs; }
    // The clock (or the offset replies are judged by) was corrected: a term
    // request whose reply was not taken yet is asked again at once.
    void clockCorrected();

    // The stamp below which replies are refused, as kept by the controller
    // from an earlier run.
    void setLastReplyStamp(uint stamp) { mLastReplyStamp = stamp; }
    uint lastReplyStamp() const { return mLastReplyStamp; }
    // The service's own stamp of the newest reply taken, as kept by the
    // controller from an earlier run: a reply that carries no order ids (a
    // server move, an update offer) is refused when its stamp lies before
    // it, however the clocks stand to each other.
    void setLastServiceStamp(uint stamp) { mLastServiceStamp = stamp; }
    uint lastServiceStamp() const { return mLastServiceStamp; }
    // Whether a reply carries order ids (a sync reply with its orders, the
    // answers naming event ids), which the noted orders guard against a
    // second run; the others ("get" replies) carry none.
    static bool carriesOrderIds(const QString& json);

signals:
    void replyRequest(QString reply, int status, QString errMsg, QString url);
    // The stamp below which replies are refused went up; the controller keeps
    // it across a restart.
    void lastReplyStampChanged(uint stamp);
    // The upload for this event got no answer the terminal can take (a
    // transport error, a time-out, an error status or a refused reply).
    void uploadFailed(uint eid);
    // The service's stamp of the newest reply taken went up; kept likewise.
    void lastServiceStampChanged(uint stamp);

public slots:
    QString sendRequest(QString data);
    bool uploadFile(QString filePath, QString type, uint eid, QString fileMime);
    bool uploadFile(QString filePath, QString type, uint eid);
    bool uploadFile(QString filePath, QString type);
    void doUpdate();

private slots:
    void doPing();
    void pingFinished(bool isOK);
    void httpReply(QNetworkReply* reply);
    void httpDataReaded(QString data);
    void onSettingsChanged(QString key);

private:
    friend class TestKyvor;

    QUrl buildUrl(const QString& transport) const;
    static QByteArray idPrefix(qint32 tid);
    // Whether a deciphered reply with this stamp may be acted on: near the
    // corrected clock, and not older than the last reply accepted (stamps
    // count whole seconds, and one second can bring several replies). A
    // reply stamped ahead of the corrected clock raises that bar only up to
    // REPLY_BAR_LEAD_SECS past the clock. A reply without order ids must
    // moreover not be older than the newest reply taken by the service's own
    // stamps. Logs a refusal, in the journal too.
    bool acceptReplyStamp(uint stamp, bool carriesIds = true);
    void refuseReply(const QString& why);

    TEVSettings* mSettings = nullptr;
    CloudHost* mTermHost = nullptr;
    QString mHost;
    QString mPath;
    int mPort = 80;
    bool mNetworking = true;
    bool mLastPingOk = false;
    HttpManager* mHttp = nullptr;
    bool mCleanUrl = false;
    AsyncPinger* mPinger = nullptr;
    uint mUpdateCount = 0;
    bool mGlSent = false;
    bool mTermRequested = false;
    bool mTermTaken = false;
    bool mTermAgain = false; // a term reply was refused: asked again with the next sync poll
    int mRequestTimeoutMs = 30000;
    // The service's address as logs show it: no query, no message.
    QString mLogAddress;
    qint64 mClockOffsetMs = 0;
    uint mLastReplyStamp = 0;
    uint mLastServiceStamp = 0;
};

#endif // KYVOR_H
