#ifndef DOWNLOADER_H
#define DOWNLOADER_H

#include "HttpManager.h"

#include <QAuthenticator>
#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QObject>
#include <QVariant>
#include <QSslError>
#include <QString>
#include <QUrl>

class QNetworkReply;

// Fetches files over HTTP(S) and saves each one to disk. Every accepted
// request is a job whose id comes back at once and again in
// downloadFinished(jobID, errCode); errCode 0 means the file was saved.
// Codes of its own besides the network error numbers: 11 no file name,
// 20 no data, 21 a redirection (never followed), 30 the file could not be
// written completely, 31 the file could not be opened.
class Downloader : public QObject
{
    Q_OBJECT
public:
    enum Code { NoFileName = 11, NoData = 20, Redirected = 21, SaveFailed = 30, NotOpened = 31 };

    explicit Downloader(QObject* parent = nullptr, HttpManager::Variant variant = HttpManager::Terminal);
    ~Downloader() override;

    // path names the file to write or an existing folder to write into.
    // Returns the job id (1 or more), -1 for an empty URL, -2 for an invalid
    // one or one that is neither http nor https.
    int downloadFile(QUrl url, QString path);

    // See HttpManager::setTransferTimeout.
    void setTransferTimeout(int ms);

signals:
    void downloadFinished(int jobID, int errCode);
    // A failed reply: its network error, Qt's text, and the codes
    // (QSslError::SslError) of a refused certificate.
    void replyError(int errCode, QString msg, QVariantList sslCodes);

private slots:
    void replyFinished(QNetworkReply* reply);
    void requestError(QString error, int code);
    void authenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator);
    void networkAccessibleChanged(QNetworkAccessManager::NetworkAccessibility accessible);
    void proxyAuthenticationRequired(QNetworkProxy proxy, QAuthenticator* authenticator);
    void sslErrors(QNetworkReply* reply, QList<QSslError> errors);

private:
    void finish(int job, int code);
    // Writes the body of a successful reply into path (a file, or a folder
    // that takes the URL's last part as its name); 0 or the error code.
    int saveReply(QNetworkReply* reply, QString path, const QString& urlText);
    void removeJob(int job);

    HttpManager* mHttp = nullptr;
    int mLastJob = 0;
    QMap<int, QString> mUrls;
    QMap<int, QString> mPaths;
};

#endif // DOWNLOADER_H
