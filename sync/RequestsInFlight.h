#ifndef REQUESTSINFLIGHT_H
#define REQUESTSINFLIGHT_H

#include <QElapsedTimer>
#include <QHash>
#include <QString>

class QNetworkReply;

// The requests of a client that are out, each under a key naming what it
// asks, with the time since it was sent: the same request is not sent again
// while its answer may still come, and each one's answer time is known when
// it ends. Thread: the client's (the GUI thread).
class RequestsInFlight
{
public:
    struct Ended {
        bool known = false; // the reply was one of these requests
        QString key;
        qint64 ms = 0;      // from sending to its end
    };

    bool contains(const QString& key) const { return mKeys.contains(key); }
    int size() const { return mOut.size(); }
    void add(const QNetworkReply* reply, const QString& key);
    // The request of this reply ended; it is no longer out.
    Ended take(const QNetworkReply* reply);

private:
    struct Out {
        QString key;
        QElapsedTimer since;
    };
    QHash<const QNetworkReply*, Out> mOut;
    QHash<QString, int> mKeys; // key -> requests out under it
};

#endif // REQUESTSINFLIGHT_H
