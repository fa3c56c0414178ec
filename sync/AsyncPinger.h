#ifndef ASYNCPINGER_H
#define ASYNCPINGER_H

#include <QNetworkProxy>
#include <QObject>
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

    QString mHost;
    uint mPort = 0;
    QNetworkAccessManager* mManager = nullptr;
    QTimer* mTimer = nullptr;
    bool mFinished = true;
};

#endif // ASYNCPINGER_H
