#ifndef ASYNCPINGER_H
#define ASYNCPINGER_H

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Checks whether a server answers HTTP at all: fetches "/ping.html" from its
// host and port and reports one truth value per ping.
//
// One ping at a time: a ping asked for while the last one's request is still
// out sends nothing and is answered by that request. A ping counts as failed
// (timedOut()) when no answer came within its wait. Its request may stay out
// longer, up to the longest wait: an answer after the wait is reported as
// one more pingFinished, so that a slow server is known to be there as soon
// as it answers. The wait follows the answer times seen (twice their
// smoothed value), never shorter than setTimeout() nor longer than
// setLongestWait(); without a longest wait it is setTimeout() and the
// request ends with it.
class AsyncPinger : public QObject
{
    Q_OBJECT
public:
    // The longest wait its owners give a ping, in times its least wait.
    static constexpr uint LONGEST_STRETCH = 4;

    AsyncPinger(QString host, uint port, QObject* parent = nullptr);
    ~AsyncPinger() override;

    void setProxy(QNetworkProxy proxy);
    QString host() const { return mHost; }
    uint port() const { return mPort; }
    // Whether the last ping that failed did so for want of an answer in
    // time (the server may be busy) rather than by a refusal or an error.
    bool timedOut() const { return mTimedOut; }
    // The longest a ping waits and its request stays out (ms); the wait
    // stretches up to it with slow answers.
    void setLongestWait(uint ms) { mLongestWait = ms; }
    // The wait of the next ping (ms).
    uint currentWait() const;
    // The answer times seen, smoothed (ms; 0 before the first answer).
    uint smoothedAnswerMs() const { return mSmoothed; }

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
    uint longestWait() const;

    QString mHost;
    uint mPort = 0;
    QNetworkAccessManager* mManager = nullptr;
    QTimer* mTimer = nullptr;
    QPointer<QNetworkReply> mReply; // the request of the running ping
    QElapsedTimer mSent;            // since that request went out
    bool mFinished = true;
    bool mTimedOut = false;
    uint mLeastWait = 5000; // setTimeout()
    uint mLongestWait = 0;
    uint mSmoothed = 0;
};

#endif // ASYNCPINGER_H
