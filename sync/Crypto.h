#ifndef CRYPTO_H
#define CRYPTO_H

#include <QByteArray>
#include <QString>

// The cipher of the cloud-management conversation. Each message is XORed
// with a key derived from the terminal's identity (id, serial number,
// terminal key) and the message's UTC time stamp; the time stamp travels in
// clear around the payload and the whole goes out in the URL-safe Base64
// variant ("+" "-", "/" "_", "=" "@").
//
// It keeps strangers without the terminal key from forging requests or
// replies. It is not encryption against someone who reads the traffic: the
// 16- or 20-byte key repeats over the message and stays the same for an hour.
//
// Process-wide state, used from the GUI thread only.
class Crypto
{
public:
    static void setTermData(uint tid, QString terminalKey, QString sn);
    static void setVerbose(uint level);
    // True when a key can be built (id not 0, terminal key and serial number set).
    static bool hasTermData();

    // Transport text of text at the instant timestamp (0: now); empty on failure.
    static QString kyvorEncrypt(QString text, uint timestamp = 0);
    // Plain text carried by a transport text, or empty. stamp, when given,
    // gets the UTC time stamp the message carries (0 when it has none).
    static QString kyvorDecrypt(QString text, uint* stamp = nullptr);
    // Lower-case hex MD5 or SHA-1 key for the instant (0: now), or empty.
    static QString getKyvorSecret(uint timestamp);

    // Seconds subtracted from the time stamp before its digits are written.
    static const uint EPOCH;

private:
    friend class TestCrypto;
    static QByteArray kyvorDoCrypt(const QString& key, const QByteArray& data);
    static QString stampDigits(uint timestamp);

    static uint sTid;
    static QString sKey;
    static QString sSn;
    static uint sVerbose;
};

#endif // CRYPTO_H
