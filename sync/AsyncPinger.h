#ifndef ASYNCPINGER_H
#define ASYNCPINGER_H

#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Checks whether a server answers HTTP at all: fetches "/ping.html" from its
// host and port and reports one truth value per ping.
class AsyncPinger : public QObject
{
    Q_OBJECT
public:
    AsyncPinger(QString host, uint port, QObject* parent = nullptr);
    ~AsyncPinger() override;

    void setProxy(QNetworkProxy proxy);
    QString host() const { return mHost; }
    uint port() const { return mPort; }
    // Whether the last ping that failed did so for want of an answer in
    // time (the server may be busy) rather than by a refusal or an error.
    bool timedOut() const { return mTimedOut; }

signals:
    void pingFinished(bool status);

public slots:
    void doPing();
    void setHost(QString host);
    void setPort(uint port);
    void setTimeout(uint tout);

private slots:
    void doAbort();
    void slotFinished(bool status);
    void replyFinished(QNetworkReply* reply);

private:
    friend class TestAsyncPinger;

    void dropRequest();

    QString mHost;
    uint mPort = 0;
    QNetworkAccessManager* mManager = nullptr;
    QTimer* mTimer = nullptr;
    QPointer<QNetworkReply> mReply; // the request of the running ping
    bool mFinished = true;
    bool mTimedOut = false;
};

#endif // ASYNCPINGER_H
