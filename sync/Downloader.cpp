/*
 * Turns download requests into numbered jobs and writes each successful body to disk.
 * downloadFile() checks the URL, records its text and the target path under a new id and starts a
 * GET, which needs a running event loop to go on. HttpManager later hands the finished reply to
 * replyFinished(), which finds the job by comparing URL texts and ends it through finish() with a
 * network error, the redirection code or the result of saveReply(). Certificate errors come
 * earlier, through sslErrors(), and wait as properties on the reply until replyFinished() reads
 * them.
 */
#include "Downloader.h"
#include "LogUnit.h"

#include <QDebug>
#include <QFileInfo>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QSaveFile>

#include <exception>

TEV_LOG_UNIT(lcDownload, "tev.download")

Downloader::Downloader(QObject* parent, HttpManager::Variant variant)
    : QObject(parent)
    , mHttp(new HttpManager(this, variant))
{
    // HttpManager emits sigReplyFinished before it reads the body itself, so saveReply() still
    // finds all of it. This must stay a direct connection: HttpManager reads and closes the reply
    // as soon as the signal returns.
    connect(mHttp, &HttpManager::sigReplyFinished, this, &Downloader::replyFinished);
    connect(mHttp, &HttpManager::requestError, this, &Downloader::requestError);
}

Downloader::~Downloader()
{
    // Deleted here and not left to the QObject parent, so that the client goes while mUrls and
    // mPaths still exist.
    delete mHttp;
    mHttp = nullptr;
}

void Downloader::setTransferTimeout(int ms)
{
    mHttp->setTransferTimeout(ms);
}

int Downloader::downloadFile(QUrl url, QString path)
{
    const QString text = url.toString();
    qCDebug(lcDownload) << "Downloader::downloadFile(" << text << ")";
    if (url.isEmpty()) {
        qCDebug(lcDownload) << "Downloader::downloadFile(" << text << ") - empty URL!";
        return -1;
    }
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty()) {
        qCDebug(lcDownload) << "Downloader::downloadFile(" << text << ") - invalid URL!";
        return -2;
    }
    // Ids start at 1, which leaves 0 free to mean "no job found" in replyFinished(). A rejected
    // URL uses up no id.
    ++mLastJob;
    // replyFinished() compares this text with reply->url().toString(), so both sides must keep the
    // same formatting.
    mUrls.insert(mLastJob, text);
    mPaths.insert(mLastJob, path);
    if (QNetworkReply* reply = mHttp->getData(QNetworkRequest(url))) {
        connect(reply, &QNetworkReply::sslErrors, this,
                [this, reply](const QList<QSslError>& errors) { sslErrors(reply, errors); });
    }
    return mLastJob;
}

void Downloader::finish(int job, int code)
{
    // The signal goes out before the entries are removed. A slot may start another download from
    // it, since that one gets an id of its own.
    emit downloadFinished(job, code);
    removeJob(job);
}

void Downloader::removeJob(int job)
{
    mUrls.remove(job);
    mPaths.remove(job);
}

void Downloader::replyFinished(QNetworkReply* reply)
{
    qCDebug(lcDownload) << "Downloader::replyFinished()";
    const int error = reply->error();
    const QString urlText = reply->url().toString();

    int job = 0;
    // The map runs in ascending id order, so of several jobs with the same URL the one started
    // first is taken. Without a match job stays 0 and path empty.
    for (auto it = mUrls.cbegin(); it != mUrls.cend(); ++it) {
        if (it.value() == urlText) {
            job = it.key();
            break;
        }
    }
    QString path = mPaths.value(job);

    if (error != QNetworkReply::NoError) {
        // A refused certificate: Qt's reasons, not only "SSL handshake failed".
        const QString ssl = reply->property("sslReasons").toString();
        const QString text = ssl.isEmpty() ? reply->errorString() : reply->errorString() + QStringLiteral(": ") + ssl;
        qCDebug(lcDownload) << "Downloader::replyFinished() - error:" << text;
        emit replyError(error, text, reply->property("sslCodes").toList());
        finish(job, error);
        return;
    }

    // Redirections are not followed; the body of a 3xx reply is no file.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A reply without an HTTP status counts as 0 and passes this test. A 302 ends the job with 21
    // and writes nothing.
    if (status >= 300 && status < 400) {
        qCDebug(lcDownload) << "Downloader::replyFinished() - redirection not followed, status" << status;
        finish(job, Redirected);
        return;
    }

    const int code = saveReply(reply, path, urlText);
    finish(job, code);
    if (code == 0)
        reply->deleteLater();
}

int Downloader::saveReply(QNetworkReply* reply, QString path, const QString& urlText)
{
    const QFileInfo pathInfo(path);
    const bool intoFolder = !path.isEmpty() && pathInfo.isDir();
    QString fileName = intoFolder ? urlText.mid(urlText.lastIndexOf(QLatin1Char('/')) + 1) : pathInfo.fileName();
    qCDebug(lcDownload) << "Downloader::replyFinished() - fileName = " << fileName;

    // A name taken from the URL must stay a plain name inside the folder.
    if (fileName == QLatin1String(".") || fileName == QLatin1String("..")
        || fileName.contains(QLatin1Char('\\')))
        fileName.clear();
    // Also reached when the URL ends in a slash, or when path ends in a slash but names no
    // existing folder.
    if (fileName.isEmpty()) {
        qCDebug(lcDownload) << "Downloader::replyFinished() - fileName.isEmpty()";
        return NoFileName;
    }

    if (intoFolder) {
        qCDebug(lcDownload) << "Downloader::replyFinished() - pathInfo.isDir()";
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        path += fileName;
    }
    qCDebug(lcDownload) << "Downloader::replyFinished() - filepath = " << path;

    // Read before the file is opened, so an empty body leaves a file already at that path as it
    // was.
    const QByteArray data = reply->readAll();
    qCDebug(lcDownload) << "Downloader::replyFinished() - data length:" << data.size();
    if (data.isEmpty()) {
        qCDebug(lcDownload) << "Downloader::replyFinished() - data.isNull()";
        return NoData;
    }

    try {
        // QSaveFile writes to a temporary file and puts it in place only in commit(). Every return
        // before that discards the temporary file and keeps the old content.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            qCDebug(lcDownload) << "Downloader::replyFinished() - file not open";
            return NotOpened;
        }
        const qint64 written = file.write(data);
        if (written != data.size() || !file.commit()) {
            qCDebug(lcDownload) << "Downloader::replyFinished() -file save exception";
            return SaveFailed;
        }
    } catch (...) {
        qCDebug(lcDownload) << "Downloader::replyFinished() -file save exception";
        return SaveFailed;
    }
    return 0;
}

void Downloader::requestError(QString error, int code)
{
    // Only logs: the job has already been finished by replyFinished(), which HttpManager calls
    // first.
    qCDebug(lcDownload) << "Downloader::requestError()" << code << error;
}

void Downloader::authenticationRequired(QNetworkReply* reply, QAuthenticator*)
{
    qCDebug(lcDownload) << "Downloader::authenticationRequired()";
    if (reply && reply->error() != QNetworkReply::NoError)
        emit replyError(reply->error(), reply->errorString(), QVariantList());
}

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
void Downloader::networkAccessibleChanged(QNetworkAccessManager::NetworkAccessibility accessible)
{
    const QMetaEnum e = QMetaEnum::fromType<QNetworkAccessManager::NetworkAccessibility>();
    qCDebug(lcDownload) << "Downloader::networkAccessibleChanged(" << e.valueToKey(accessible) << ")";
}
QT_WARNING_POP

void Downloader::proxyAuthenticationRequired(QNetworkProxy, QAuthenticator*)
{
    qCDebug(lcDownload) << "Downloader::proxyAuthenticationRequired()";
}

// Keeps the reasons and codes on the reply, because its later network error says only that the
// handshake failed. The errors are not ignored here, so the refused connection still ends as a
// failed reply.
void Downloader::sslErrors(QNetworkReply* reply, QList<QSslError> errors)
{
    qCDebug(lcDownload) << "Downloader::sslErrors()";
    if (!reply)
        return;
    QStringList reasons;
    QVariantList codes;
    for (const QSslError& e : errors) {
        reasons << e.errorString();
        codes << int(e.error());
    }
    reply->setProperty("sslReasons", reasons.join(QStringLiteral("; ")));
    reply->setProperty("sslCodes", codes);
    if (reply->error() != QNetworkReply::NoError)
        emit replyError(reply->error(), reply->errorString(), codes);
}
