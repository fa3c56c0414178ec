#ifndef KYVOR_H
#define KYVOR_H

#include "TermData.h"

#include <QNetworkProxy>
#include <QObject>
#include <QString>

class AsyncPinger;
class HttpManager;
class QNetworkReply;
class TEVSettings;

// Client of the cloud-management service: the periodic poll (ping, then the
// term request once per process, then sync polls with the terminal's state
// and pending settings changes), requests built by the controller, and log
// uploads. Every request is enciphered (Crypto); every finished request
// comes back as one replyRequest.
class Kyvor : public QObject
{
    Q_OBJECT
public:
    explicit Kyvor(TEVSettings* settings, QObject* parent = nullptr);
    ~Kyvor() override;

    void setNetworkProxy(QNetworkProxy proxy);
    bool isReachable(bool pingFirst);

    // Hands the controller's terminal id, terminal key and serial number to
    // the cipher; needs no client object.
    static void updateTerminalData();

    // "sw=..&tid=..&ver=..&rev=..&btime=..&prxstate=.." of a terminal record.
    static QString termStateFields(const TermData& data);
    // A request value with "%", "&", "=", "+" and "#" percent-escaped, so it
    // can neither add parameters nor re-encode the rest.
    static QString escapeValue(const QString& value);
    // What a reply body hands over: the deciphered envelope, a plain body
    // that reports a failure, or empty (a plain success is ignored; an
    // undecipherable body adds "DECRYPT ERROR" and 2000 to the status).
    static QString classifyReply(const QString& body, int status, QString& errMsg, int* handedStatus);

signals:
    void replyRequest(QString reply, int status, QString errMsg, QString url);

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
    friend class TestBaseCloud;

    QUrl buildUrl(const QString& transport) const;
    static QByteArray idPrefix(qint32 tid);

    TEVSettings* mSettings = nullptr;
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
    int mRequestTimeoutMs = 30000;
};

#endif // KYVOR_H
