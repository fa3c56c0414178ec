#ifndef CLOUDCIPHER_H
#define CLOUDCIPHER_H

#include <QByteArray>
#include <QString>

// The cloud cipher as the service side computes it, written for the tests
// from the protocol description with its own constants. It shares no code
// with the terminal's cipher, so each checks the other.
class CloudCipher
{
public:
    CloudCipher() = default;
    CloudCipher(uint tid, const QString& key, const QString& sn) : tid(tid), key(key), sn(sn) {}

    // The seven key pieces joined in their order for the UTC instant t.
    QString joinedPieces(uint t) const;
    // The hex key (MD5 or SHA-1 of the joined pieces), empty without identity.
    QString secret(uint t) const;
    QByteArray encrypt(const QByteArray& plain, uint t) const;
    // Plain bytes up to a zero byte; *stamp gets the carried time stamp.
    // digitCount: the number of time-stamp digits the receiver expects (10
    // from 2021 to 2106). A message shorter than that gives an empty result.
    QByteArray decrypt(const QByteArray& transport, uint* stamp = nullptr, int digitCount = 10) const;

    // The Base64 variant ("+" "-", "/" "_", "=" "@").
    static QByteArray toTransport(const QByteArray& bytes);
    static QByteArray fromTransport(const QByteArray& text);
    // The twelve-character id prefix of a terminal id.
    static QByteArray idPrefix(int tid);

    uint tid = 0;
    QString key;
    QString sn;
};

#endif // CLOUDCIPHER_H
