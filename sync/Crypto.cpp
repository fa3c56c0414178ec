#include "Crypto.h"
#include "LogUnit.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QStringList>

#include <algorithm>
#include <exception>

TEV_LOG_UNIT(lcCrypto, "tev.crypto")

// =============================================================================
// Values shared with the cloud-management service. A service that talks to
// these terminals MUST use exactly these values; changing any of them here
// cuts every terminal off from its service.
//
//  - EPOCH: 631152000 (1990-01-01 00:00 UTC) is subtracted from the UTC
//    time stamp before its decimal digits are written (ten digits from 2021
//    until the 32-bit stamp ends in 2106).
//  - PIECE_ORDER: the order of the key pieces, chosen by whether the UTC day
//    of the month and the UTC hour are even or odd:
//        day even, hour even:  tid yy  key MM  sn  dd  h
//        day even, hour odd:   sn  h   tid dd  key MM  yy
//        day odd,  hour even:  key dd  yy  sn  h   tid MM
//        day odd,  hour odd:   MM  sn  h   key yy  tid dd
// =============================================================================
const uint Crypto::EPOCH = 631152000u;

namespace {
enum Piece { YY, MM, DD, H, TID, KEY, SN };

// [day odd][hour odd]
const Piece PIECE_ORDER[2][2][7] = {
    {{TID, YY, KEY, MM, SN, DD, H}, {SN, H, TID, DD, KEY, MM, YY}},
    {{KEY, DD, YY, SN, H, TID, MM}, {MM, SN, H, KEY, YY, TID, DD}},
};
// =============================================================================

QByteArray toTransport(const QByteArray& bytes)
{
    QByteArray b = bytes.toBase64();
    b.replace('+', '-').replace('/', '_').replace('=', '@');
    return b;
}
} // namespace

uint Crypto::sTid = 0;
QString Crypto::sKey = QStringLiteral("?");
QString Crypto::sSn = QStringLiteral("?");
uint Crypto::sVerbose = 0;

void Crypto::setTermData(uint tid, QString terminalKey, QString sn)
{
    // Neither the key nor the serial number is ever written to a log.
    if (sVerbose >= 1)
        qCDebug(lcCrypto) << "Crypto::setTermData(" << tid << ")";
    sTid = tid;
    sKey = std::move(terminalKey);
    sSn = std::move(sn);
}

void Crypto::setVerbose(uint level)
{
    sVerbose = level;
    if (sVerbose != 0)
        qCDebug(lcCrypto) << "Crypto::setVerbose(" << level << ")";
}

bool Crypto::hasTermData()
{
    return sTid != 0 && !sKey.isEmpty() && !sSn.isEmpty();
}

QString Crypto::stampDigits(uint timestamp)
{
    return QString::number(quint32(timestamp - EPOCH));
}

QString Crypto::getKyvorSecret(uint timestamp)
{
    if (!hasTermData()) {
        qCWarning(lcCrypto) << "getKyvorSecret() - BAD input parameters";
        return QString();
    }
    if (sVerbose >= 1)
        qCDebug(lcCrypto) << "Crypto::getKyvorSecret(" << timestamp << ")";
    try {
        const QDateTime at = timestamp == 0 ? QDateTime::currentDateTimeUtc()
                                            : QDateTime::fromSecsSinceEpoch(qint64(timestamp), Qt::UTC);
        const QDate date = at.date();
        const int hour = at.time().hour();
        QString byPiece[7];
        byPiece[YY] = at.toString(QStringLiteral("yy"));
        byPiece[MM] = at.toString(QStringLiteral("MM"));
        byPiece[DD] = at.toString(QStringLiteral("dd"));
        byPiece[H] = QString::number(hour);
        byPiece[TID] = QString::number(sTid);
        byPiece[KEY] = sKey;
        byPiece[SN] = sSn;

        const Piece* order = PIECE_ORDER[date.day() % 2][hour % 2];
        QStringList list;
        for (int i = 0; i < 7; ++i)
            list << byPiece[order[i]];
        const int steps = date.dayOfWeek() % 7; // Monday 1 .. Sunday 7 (a full turn)
        if (date.month() % 2 == 1)
            std::rotate(list.begin(), list.begin() + steps, list.end());
        else
            std::rotate(list.begin(), list.end() - steps, list.end());

        const QByteArray joined = list.join(QString()).toLatin1();
        const bool md5 = (date.day() / 10) % 2 == 0;
        return QString::fromLatin1(
                QCryptographicHash::hash(joined, md5 ? QCryptographicHash::Md5 : QCryptographicHash::Sha1).toHex());
    } catch (...) {
        qCCritical(lcCrypto) << "getKyvorSecret() - FAILURE!";
        return QString();
    }
}

QByteArray Crypto::kyvorDoCrypt(const QString& key, const QByteArray& data)
{
    if (key.isEmpty() || data.isEmpty()) {
        qCWarning(lcCrypto) << "kyvorDoCrypt() - BAD Input parameters";
        return QByteArray();
    }
    try {
        const QByteArray keyBytes = QByteArray::fromHex(key.toLatin1());
        if (keyBytes.isEmpty()) {
            qCWarning(lcCrypto) << "kyvorDoCrypt() - BAD Input parameters";
            return QByteArray();
        }
        QByteArray out(data.size(), Qt::Uninitialized);
        for (int i = 0; i < data.size(); ++i)
            out[i] = char(data.at(i) ^ keyBytes.at(i % keyBytes.size()));
        return out;
    } catch (...) {
        qCCritical(lcCrypto) << "kyvorDoCrypt() - FAILURE!";
        return QByteArray();
    }
}

QString Crypto::kyvorEncrypt(QString text, uint timestamp)
{
    if (sVerbose >= 1)
        qCDebug(lcCrypto) << "Crypto::kyvorEncrypt()";
    if (text.isEmpty()) {
        qCWarning(lcCrypto) << "kyvorEncrypt() - BAD Input parameter";
        return QString();
    }
    try {
        const uint t = timestamp == 0 ? uint(QDateTime::currentSecsSinceEpoch()) : timestamp;
        const QByteArray payload = kyvorDoCrypt(getKyvorSecret(t), text.toUtf8());
        const QString digits = stampDigits(t);
        const QString p1 = digits.left(digits.size() / 2);
        const QString p2 = digits.mid(digits.size() / 2);
        if (sVerbose >= 2)
            qCDebug(lcCrypto) << "timestamp= " << t;
        if (sVerbose >= 3)
            qCDebug(lcCrypto) << "tstamp = " << digits << "p1 = " << p1 << "p2 = " << p2;
        return QString::fromLatin1(toTransport(p2.toLatin1() + payload + p1.toLatin1()));
    } catch (...) {
        qCCritical(lcCrypto) << "kyvorEncrypt() - FAILURE!";
        return QString();
    }
}

QString Crypto::kyvorDecrypt(QString text, uint* stampOut)
{
    if (stampOut)
        *stampOut = 0;
    if (sVerbose >= 1)
        qCDebug(lcCrypto) << "Crypto::kyvorDecrypt()";
    if (text.isEmpty()) {
        qCWarning(lcCrypto) << "kyvorDecrypt() - BAD Input parameter";
        return QString();
    }
    try {
        QByteArray raw = text.toLatin1();
        const int nul = raw.indexOf('\0');
        if (nul >= 0)
            raw.truncate(nul);
        raw.replace('-', '+').replace('_', '/').replace('@', '=');
        const QByteArray message = QByteArray::fromBase64(raw);
        if (sVerbose >= 3)
            qCDebug(lcCrypto) << "ed.length() = " << message.size();

        const uint now = uint(QDateTime::currentSecsSinceEpoch());
        const QString digits = stampDigits(now);
        const int l1 = digits.size() / 2;
        const int l2 = digits.size() - l1;
        if (sVerbose >= 2)
            qCDebug(lcCrypto) << "timestamp (real)= " << now;
        if (message.size() < l1 + l2) {
            qCWarning(lcCrypto) << "kyvorDecrypt() - message shorter than its time stamp";
            return QString();
        }
        auto digitText = [](const QByteArray& b) {
            const int z = b.indexOf('\0');
            return QString::fromUtf8(z >= 0 ? b.left(z) : b);
        };
        const QString p1 = digitText(message.right(l1));
        const QString p2 = digitText(message.left(l2));
        bool ok = false;
        const quint64 value = (p1 + p2).toULongLong(&ok);
        const uint stamp = uint(quint32((ok ? value : 0) + EPOCH));
        if (sVerbose >= 2)
            qCDebug(lcCrypto) << "timestamp (decoded)= " << stamp;
        if (stampOut && ok)
            *stampOut = stamp;

        const QByteArray payload = message.mid(l2, message.size() - l1 - l2);
        QByteArray plain = kyvorDoCrypt(getKyvorSecret(stamp), payload);
        const int z = plain.indexOf('\0');
        if (z >= 0)
            plain.truncate(z);
        return QString::fromUtf8(plain);
    } catch (...) {
        qCCritical(lcCrypto) << "kyvorDecrypt() - FAILURE!";
        return QString();
    }
}
