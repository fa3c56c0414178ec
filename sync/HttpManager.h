#ifndef HTTPMANAGER_H
#define HTTPMANAGER_H

#include <QByteArray>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>

class QHttpMultiPart;
class QNetworkAccessManager;
class QNetworkReply;

// A thin asynchronous HTTP client: GET and POST over one network access
// manager; every finished reply comes back as signals.
//
// The updater runs the same class as its Updater variant: status lines for
// anything but 200 and 201 with the URL, the fixed English error texts in
// place of the network layer's, the reply left open until it is deleted, and
// a multipart POST. Either variant can be given a transfer time-out.
class HttpManager : public QObject
{
    Q_OBJECT
public:
    enum Variant { Terminal, Updater };

    explicit HttpManager(QObject* parent = nullptr, Variant variant = Terminal);
    ~HttpManager() override;

    Variant variant() const { return mVariant; }
    // A request that moves no data for this many milliseconds is aborted and
    // ends as a network error with status 0; 0 means no limit (the default).
    void setTransferTimeout(int ms);

    QNetworkReply* getData(QNetworkRequest request);
    QString getData(QUrl url);
    QString getData(QString url);

    // The reply, for a caller that follows it (nullptr when the send failed).
    QNetworkReply* postData(QNetworkRequest request, QByteArray data);
    void postData(QUrl url, QByteArray data);
    void postData(QString url, QString data);
    // Multipart POST; the multipart object becomes a child of the reply.
    QNetworkReply* postData(QNetworkRequest request, QHttpMultiPart* multiPart);

    void setProxy(QNetworkProxy proxy);

    // Fixed English text of a QNetworkReply::NetworkError number; empty for
    // every number without a text (0 included).
    static QString errorText(int error);
    // A request's address as logs may show it: scheme, host, port and path.
    // The query is left out: it can carry a person's card code.
    static QString urlForLog(const QUrl& url);
    // The text of a failed reply for logs and requestError(): the fixed text
    // of its error number and its address without the query (Qt's own error
    // text holds the whole URL).
    static QString replyErrorText(const QNetworkReply* reply);
    // The same naming the given address instead of the reply's.
    static QString replyErrorText(const QNetworkReply* reply, const QString& address);

    // The address this client's log lines and requestError() name for every
    // request, for a client whose request paths carry data of their own;
    // empty (the default): each request's address without its query.
    void setLogAddress(const QString& address) { mLogAddress = address; }

signals:
    void dataReaded(QString data);
    // error: replyErrorText() of the reply; code: its HTTP status (0 when none).
    void requestError(QString error, int code);
    void sigReplyFinished(QNetworkReply* reply);

private slots:
    void replyFinished(QNetworkReply* reply);

private:
    QNetworkAccessManager* mManager = nullptr;
    QString addressForLog(const QUrl& url) const;

    Variant mVariant = Terminal;
    QString mLogAddress;
};

#endif // HTTPMANAGER_H
