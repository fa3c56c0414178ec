#ifndef NTPHCLIENT_H
#define NTPHCLIENT_H

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// One NTPH sample: four time stamps in milliseconds since 1970 (UTC) and
// the figures derived from them.
struct NtphData
{
    qint64 t1 = 0;        // the client's send time, echoed by the server
    qint64 t2 = 0;        // the server's receive time
    qint64 t3 = 0;        // the server's send time
    qint64 t4 = 0;        // the client's receive time
    quint32 delay = 0;    // |(t4 - t1) - (t3 - t2)|
    qint32 offset = 0;    // ((t2 - t1) + (t3 - t4)) / 2: server clock minus client clock
    qint32 csDelay = 0;   // client-to-server delay's distance from the mean one-way delay
    qint32 scDelay = 0;   // server-to-client delay's distance from the mean one-way delay
};

// Measures how far the terminal's clock is from the attendance server's clock
// with NTPH: NTP-like time stamps exchanged over plain HTTP. One measurement
// sends a series of requests, each after the previous reply, and reports the
// mean offset of the consistent samples whose delay is at most twice the
// smallest delay seen.
class NtphClient : public QObject
{
    Q_OBJECT
public:
    explicit NtphClient(QObject* parent = nullptr);
    ~NtphClient() override;

    void setVerbose(quint8 level) { mVerbose = level; }
    quint8 verbose() const { return mVerbose; }
    void setPath(const QString& path) { mPath = path; }
    double delayFactor() const { return mDelayFactor; }
    void setDelayFactor(double factor) { mDelayFactor = factor; }
    quint32 minDelay() const { return mMinDelay; }
    quint8 minSamples() const { return mMinSamples; }
    void setMinSamples(quint8 count) { mMinSamples = count; }
    void setRoundCount(uchar count);

    // Starts a measurement; false, with nothing done, while one is running.
    bool getOffset(QString host, ushort port);

signals:
    // The result of a measurement in milliseconds (server minus terminal).
    void currentOffsetMs(qint32 offset, bool validResult);
    void debugData(QString data);

private slots:
    void replyFinished(QNetworkReply* reply);

private:
    friend class TestNtphClient;

    void sendRequest();
    QUrl requestUrl(qint64 nowMs) const;
    NtphData parseNtph(const QString& text, qint64 t4);
    static bool isValidSample(const NtphData& d);
    static QString timesText(const NtphData& d, bool valid);
    void calculateResult();

    quint8 mVerbose = 0;
    QString mPath = QStringLiteral("/ntph");
    QString mHost;
    quint16 mPort = 0;
    bool mBusy = false;
    QNetworkAccessManager* mNam = nullptr;
    quint8 mRound = 0;
    quint8 mRoundCount = 20;
    quint8 mMinSamples = 3;
    QList<NtphData> mSamples;
    quint32 mMinDelay = 0;
    double mDelayFactor = 2.0;
    // A request that gets no complete reply within this time counts as failed.
    int mRequestTimeoutMs = 5000;
};

#endif // NTPHCLIENT_H
