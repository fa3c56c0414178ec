/*
 * Encodes and decodes messages with a key derived from a time stamp and the members tid, key and
 * sn. secret() hashes these together with the parts of the UTC date and hour, in an order that
 * joinedPieces() picks from the same time. encrypt() XORs the text with the hash and puts the
 * stamp's digits around it; decrypt() reads the stamp first and derives the same key from it.
 */
#include "CloudCipher.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QStringList>

namespace {
const qint64 PROTOCOL_EPOCH = 631152000; // 1990-01-01 00:00:00 UTC

// Rows: "<day parity><hour parity>", e = even, o = odd.
QStringList orderFor(bool dayOdd, bool hourOdd)
{
    if (!dayOdd && !hourOdd)
        return {"tid", "yy", "key", "MM", "sn", "dd", "h"};
    if (!dayOdd && hourOdd)
        return {"sn", "h", "tid", "dd", "key", "MM", "yy"};
    if (dayOdd && !hourOdd)
        return {"key", "dd", "yy", "sn", "h", "tid", "MM"};
    return {"MM", "sn", "h", "key", "yy", "tid", "dd"};
}
} // namespace

QString CloudCipher::joinedPieces(uint t) const
{
    const QDateTime at = QDateTime::fromSecsSinceEpoch(t, Qt::UTC);
    const int day = at.date().day();
    const int hour = at.time().hour();
    const int month = at.date().month();
    QStringList names = orderFor(day & 1, hour & 1);
    // Weekday 1 (Monday) .. 7 (Sunday) single steps.
    for (int i = 0; i < at.date().dayOfWeek(); ++i) {
        // Odd months rotate to the left, even months to the right. On a Wednesday in March, tid yy
        // key MM sn dd h becomes MM sn dd h tid yy key. Sunday's seven steps bring the seven names
        // back to where they began.
        if (month & 1)
            names.append(names.takeFirst());
        else
            names.prepend(names.takeLast());
    }
    QString joined;
    for (const QString& n : names) {
        if (n == "yy")
            joined += QString::asprintf("%02d", at.date().year() % 100);
        else if (n == "MM")
            joined += QString::asprintf("%02d", month);
        else if (n == "dd")
            joined += QString::asprintf("%02d", day);
        else if (n == "h")
            joined += QString::asprintf("%d", hour);
        else if (n == "tid")
            joined += QString::asprintf("%u", tid);
        else if (n == "key")
            joined += key;
        else
            joined += sn;
    }
    return joined;
}

QString CloudCipher::secret(uint t) const
{
    // An empty secret means there is no key: encrypt() then sends the stamp's digits alone and
    // decrypt() returns nothing.
    if (tid == 0 || key.isEmpty() || sn.isEmpty())
        return QString();
    const int day = QDateTime::fromSecsSinceEpoch(t, Qt::UTC).date().day();
    // SHA-1 on days 10 to 19, 30 and 31, MD5 on the others, so the key is 20 or 16 bytes long.
    const bool sha1 = (day >= 10 && day <= 19) || day >= 30;
    return QString::fromLatin1(QCryptographicHash::hash(joinedPieces(t).toLatin1(),
                                                        sha1 ? QCryptographicHash::Sha1 : QCryptographicHash::Md5)
                                       .toHex());
}

QByteArray CloudCipher::encrypt(const QByteArray& plain, uint t) const
{
    const QByteArray keyBytes = QByteArray::fromHex(secret(t).toLatin1());
    QByteArray payload;
    if (!keyBytes.isEmpty())
        for (int i = 0; i < plain.size(); ++i)
            payload.append(char(plain.at(i) ^ keyBytes.at(i % keyBytes.size())));
    const QByteArray digits = QByteArray::number(quint32(qint64(t) - PROTOCOL_EPOCH));
    // The digits 123456789 are split into 1234 and 56789, and the message becomes 56789, payload,
    // 1234.
    const int half = digits.size() / 2;
    return toTransport(digits.mid(half) + payload + digits.left(half));
}

QByteArray CloudCipher::decrypt(const QByteArray& transport, uint* stamp, int digitCount) const
{
    const QByteArray message = fromTransport(transport);
    // Mirrors the split in encrypt(): 9 digits mean 4 at the end and 5 at the front. digitCount
    // must match the length of the sender's stamp.
    const int l1 = digitCount / 2;
    const int l2 = digitCount - l1;
    if (message.size() < digitCount)
        return QByteArray();
    // The tail goes first to restore the order of the digits. Anything that is not a number reads
    // as 0, which gives the epoch itself.
    const quint64 value = (message.right(l1) + message.left(l2)).toULongLong();
    const uint t = uint(quint32(value + PROTOCOL_EPOCH));
    // Set before the key is checked, so the caller learns the time even when there is no key; a
    // message that is too short leaves it untouched.
    if (stamp)
        *stamp = t;
    const QByteArray keyBytes = QByteArray::fromHex(secret(t).toLatin1());
    if (keyBytes.isEmpty())
        return QByteArray();
    const QByteArray payload = message.mid(l2, message.size() - digitCount);
    QByteArray plain;
    for (int i = 0; i < payload.size(); ++i) {
        const char c = char(payload.at(i) ^ keyBytes.at(i % keyBytes.size()));
        // The text ends at the first zero byte, so padding after it is dropped.
        if (c == 0)
            break;
        plain.append(c);
    }
    return plain;
}

QByteArray CloudCipher::toTransport(const QByteArray& bytes)
{
    QByteArray b = bytes.toBase64();
    // These three characters have meanings of their own in URLs; fromTransport() must swap back
    // the same ones.
    b.replace('+', '-').replace('/', '_').replace('=', '@');
    return b;
}

QByteArray CloudCipher::fromTransport(const QByteArray& text)
{
    QByteArray b = text;
    b.replace('-', '+').replace('_', '/').replace('@', '=');
    return QByteArray::fromBase64(b);
}

QByteArray CloudCipher::idPrefix(int tid)
{
    // Up to nine digits are padded to nine, which make exactly 12 base64 characters without
    // filler; 42 is encoded as 000000042.
    return toTransport(QString::asprintf("%09d", tid).toLatin1());
}
