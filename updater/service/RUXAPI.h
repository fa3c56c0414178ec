#ifndef RUXAPI_H
#define RUXAPI_H

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class HttpManager;
class QNetworkReply;
class QNetworkRequest;

// Client of the maker's update web service: the list of update packages
// between two versions ("<base>/ups/<type>/<from:to>") and a form post
// ("<base>/acc/set"). Replies are told apart by their URL's path.
//
// The token goes only to an https service (plain http only to a loopback
// host); a request to any other address is refused before it is sent and
// answered at once as a failed request (status 0, no data).
class RUXAPI : public QObject
{
    Q_OBJECT
public:
    explicit RUXAPI(QObject* parent = nullptr);
    ~RUXAPI() override;

    void setUser(QString user);
    void setBaseUrl(QString url);
    QString baseUrl() const { return mBaseUrl; }
    // Requests that move no data for this long end as failed (0: no limit).
    void setTransferTimeout(int ms);

    // The Authorization header value for the current user and token.
    QByteArray authorization() const;
    // https, or http to a loopback host.
    static bool isAllowedServiceUrl(const QUrl& url);

    quint8 mDebugLevel = 0;
    QString mToken;

signals:
    void upsGetResponse(QVariantMap info, QVariantMap data);
    void accSetResponse(int err, QString res);

public slots:
    void upsGet(QString type, QVariant value);
    void accSet(QVariantMap data);

private slots:
    void httpReply(QNetworkReply* reply);

private:
    void addHeaders(QNetworkRequest& request) const;

    HttpManager* mHttp = nullptr;
    QString mBaseUrl;
    QString mUser;
    QString mPragmaToken;
    QByteArray mUserBase64;
};

#endif // RUXAPI_H
