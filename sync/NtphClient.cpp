/*
 * Measures a clock offset by asking an HTTP server for its time in several rounds and averaging
 * the best answers. getOffset() clears the state and sends the first request; replyFinished() then
 * drives the chain, storing a valid sample and either sending the next request or calling
 * calculateResult(). Requests never overlap, so mRound, mSamples and mMinDelay belong to one
 * measurement at a time, guarded by mBusy. Every measurement that starts is meant to end in one
 * currentOffsetMs signal.
 */
#include "NtphClient.h"
#include "LogUnit.h"

#include <QDateTime>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cstdlib>

TEV_LOG_UNIT(lcNtph, "tev.ntph")

NtphClient::NtphClient(QObject* parent)
    : QObject(parent)
{
    mNam = new QNetworkAccessManager(this);
    // Only sendRequest() uses this manager, so each finished reply is a round of the running
    // measurement.
    connect(mNam, &QNetworkAccessManager::finished, this, &NtphClient::replyFinished);
}

NtphClient::~NtphClient() = default;

void NtphClient::setRoundCount(uchar count)
{
    qCDebug(lcNtph) << "NtphClient::setRoundCount(" << count << ")";
    mRoundCount = count;
}

bool NtphClient::getOffset(QString host, ushort port)
{
    if (mVerbose >= 1)
        qCDebug(lcNtph) << "NtphClient::getOffset(" << host << port << ")";
    if (mBusy)
        return false;
    mBusy = true;
    mHost = host;
    mPort = port;
    mRound = 0;
    mSamples.clear();
    mMinDelay = 0;
    // The first request goes out whatever mRoundCount is, so a count of 0 still makes one round.
    sendRequest();
    return true;
}

QUrl NtphClient::requestUrl(qint64 nowMs) const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(mHost);
    if (mPort != 80)
        url.setPort(mPort);
    // The send time travels as the last part of the path; it is the t1 the server echoes.
    url.setPath(mPath + QLatin1Char('/') + QString::number(nowMs));
    return url;
}

void NtphClient::sendRequest()
{
    if (mVerbose >= 1)
        qCDebug(lcNtph) << "NtphClient::sendRequest():" << mRound + 1;
    QNetworkRequest request(requestUrl(QDateTime::currentMSecsSinceEpoch()));
    // A request that times out still finishes with an error, which keeps the chain going; without
    // a limit, a silent server would leave mBusy set.
    request.setTransferTimeout(mRequestTimeoutMs);
    mNam->get(request);
    // Rounds are counted when sent, so a failed reply uses up its round and is not repeated.
    ++mRound;
}

void NtphClient::replyFinished(QNetworkReply* reply)
{
    // The receive time is taken before any other work, so that reading and logging do not add to
    // the measured delay.
    const qint64 t4 = QDateTime::currentMSecsSinceEpoch();
    const uint status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toUInt();
    if (status != 200 || reply->error() != QNetworkReply::NoError)
        qCWarning(lcNtph) << "NtphClient - reply ERROR [" << status << "]:" << reply->errorString();

    const QString body = reply->isReadable() ? QString::fromLatin1(reply->readAll()) : QString();
    reply->close();
    reply->deleteLater();

    // A usable body has exactly three colons, as in "NTPH:1000:1540:1542", which yields t1, t2 and
    // t3.
    if (!body.isEmpty() && body.contains(QLatin1String("NTPH:")) && body.count(QLatin1Char(':')) == 3) {
        const NtphData d = parseNtph(body, t4);
        const bool valid = isValidSample(d);
        emit debugData(QStringLiteral("NTPH Reply [%2] => %1").arg(timesText(d, valid)).arg(mRound));
        if (valid)
            mSamples.append(d);
    } else {
        qCWarning(lcNtph) << "Reply NTPH is NOT valid! (data:" << body << ")";
    }

    if (mRound < mRoundCount)
        sendRequest();
    else
        calculateResult();
}

// With t1=1000, t2=1540, t3=1542 and t4=1082 the delay is 82 - 2 = 80 and the offset (540 + 460) /
// 2 = 500. The one-way figures 540 and 460 both lie 40 from their mean. A part that is no number
// reads as 0.
NtphData NtphClient::parseNtph(const QString& text, qint64 t4)
{
    if (mVerbose >= 2)
        qCDebug(lcNtph) << "NtphClient::parseNtph(" << text << ")";
    NtphData d;
    const QStringList parts = text.trimmed().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    d.t1 = parts.value(1).trimmed().toLongLong();
    d.t2 = parts.value(2).trimmed().toLongLong();
    d.t3 = parts.value(3).trimmed().toLongLong();
    d.t4 = t4;

    d.delay = quint32(std::llabs((d.t4 - d.t1) - (d.t3 - d.t2)));
    d.offset = qint32(((d.t2 - d.t1) + (d.t3 - d.t4)) / 2);
    // Zero stands for no delay recorded yet. The minimum covers each parsed reply, including one
    // that isValidSample() rejects afterwards.
    if (mMinDelay == 0 || d.delay < mMinDelay)
        mMinDelay = d.delay;

    const qint32 cs = qint32(std::llabs(d.t2 - d.t1));
    const qint32 sc = qint32(std::llabs(d.t4 - d.t3));
    const qint32 avg = qint32((qint64(cs) + qint64(sc)) / 2);
    if (mVerbose >= 2)
        qCDebug(lcNtph) << "csDel:" << cs << " scDel:" << sc << " avgDel:" << avg;
    d.csDelay = std::abs(cs - avg);
    d.scDelay = std::abs(sc - avg);
    return d;
}

// The division by 10 is in whole numbers: with a delay below 10 ms the two distances must be
// equal, with 80 they may differ by 8.
bool NtphClient::isValidSample(const NtphData& d)
{
    // Time stamps have millisecond resolution: a server that answers within
    // the same millisecond it received the request (t2 == t3), or a round trip
    // under a millisecond (t1 == t4), is a consistent sample, not a broken one.
    return d.t1 <= d.t4 && d.t2 <= d.t3
            && quint32(std::abs(d.csDelay - d.scDelay)) <= d.delay / 10;
}

QString NtphClient::timesText(const NtphData& d, bool valid)
{
    return QStringLiteral("times: %1|%2|%3|%4 - delay: %5, csDelay: %6, scDelay: %7 \t offset: %8 \t %9")
            .arg(d.t1).arg(d.t2).arg(d.t3).arg(d.t4)
            .arg(d.delay).arg(d.csDelay).arg(d.scDelay).arg(d.offset)
            .arg(valid ? QStringLiteral("OK") : QStringLiteral("INVALID"));
}

void NtphClient::calculateResult()
{
    if (mVerbose >= 1)
        qCDebug(lcNtph) << "NtphClient::calculateResult()";
    if (mSamples.size() < mMinSamples) {
        mBusy = false;
        emit currentOffsetMs(0, false);
        return;
    }
    emit debugData(QStringLiteral("\nRESULT:"));
    // With a smallest delay of 40 the limit is 80: samples of 40 and 70 are used, one of 95 is
    // not.
    const quint32 limit = 2 * mMinDelay;
    emit debugData(QStringLiteral("Valid delay range: %1 .. %2").arg(mMinDelay).arg(limit));

    int used = 0;
    qint64 sum = 0;
    for (int i = 0; i < mSamples.size(); ++i) {
        const NtphData& d = mSamples.at(i);
        const int j = i + 1;
        if (mVerbose >= 2)
            qCDebug(lcNtph) << "NtphData " << j << "/" << mSamples.size() << timesText(d, true);
        if (d.delay <= limit) {
            ++used;
            sum += d.offset;
            emit debugData(QStringLiteral("USED NTPH [%1] => delay: %2  offset: %3").arg(j).arg(d.delay).arg(d.offset));
        }
    }
    // Cleared before the signal, so that a directly connected slot can start the next measurement.
    mBusy = false;
    // No sample may fit when the smallest delay came from a rejected reply. A mean of fewer than
    // mMinSamples samples is still reported, but marked invalid.
    if (used == 0)
        emit currentOffsetMs(0, false);
    else
        emit currentOffsetMs(qint32(sum / used), used >= mMinSamples);
}
