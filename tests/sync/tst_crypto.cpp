/*
 * Checks the terminal's static `Crypto` functions against `CloudCipher`, a second implementation
 * of the same cipher that is given its identity per object. Both build a secret from the
 * terminal's number, key and serial number plus parts of the UTC time, and the message carries its
 * time stamp so that the receiver can rebuild that secret. The hand-written rows pin the secret
 * itself; the comparison rows then show that each side reads what the other wrote. `Crypto` keeps
 * its identity between calls, so it has to be set before each case.
 */
#include "CloudCipher.h"
#include "Crypto.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QtTest>

namespace {
// Builds the instant in UTC, so the expected day and hour don't depend on the time zone of the
// machine running the tests.
uint utc(int y, int mo, int d, int h, int mi = 0, int s = 0)
{
    return uint(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch());
}
} // namespace

// The terminal's cloud cipher against the service-side cipher of the tests.
class TestCrypto : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void pieceOrder_data();
    void pieceOrder();
    void bothCiphersAgree_data();
    void bothCiphersAgree();
    void transportLength();
    void tooShortMessage_data();
    void tooShortMessage();
    void otherIdentityDoesNotDecrypt();
    void noIdentityNoKey_data();
    void noIdentityNoKey();
};

// Qt Test runs this before every data row too. Without it, the identity set by bothCiphersAgree()
// or the incomplete one left by noIdentityNoKey() would carry over into later tests.
void TestCrypto::init()
{
    Crypto::setTermData(7, QStringLiteral("K3y"), QStringLiteral("SN1"));
}

// Each expected string is seven pieces joined without separators. The first row reads 7, 26, K3y,
// 12, SN1, 20, 8: number, year, key, month, serial, day, hour. Day and month keep a leading zero
// (04, 01), the hour doesn't.
void TestCrypto::pieceOrder_data()
{
    QTest::addColumn<uint>("t");
    QTest::addColumn<QString>("joined");
    // Which digest the secret takes: in these rows days 13 and 14 use SHA-1, while days 3, 4 and
    // 20 use MD5.
    QTest::addColumn<bool>("sha1");
    // Sundays keep the table's order.
    QTest::newRow("day even, hour even") << utc(2026, 12, 20, 8) << "726K3y12SN1208" << false;
    QTest::newRow("day even, hour odd") << utc(2026, 12, 20, 9) << "SN19720K3y1226" << false;
    QTest::newRow("day odd, hour even") << utc(2026, 12, 13, 8) << "K3y1326SN18712" << true;
    QTest::newRow("day odd, hour odd") << utc(2026, 12, 13, 9) << "12SN19K3y26713" << true;
    // Mondays turn one step: right in an even month, left in an odd one.
    QTest::newRow("monday, even month") << utc(2026, 12, 14, 8) << "8726K3y12SN114" << true;
    // The even-day, even-hour order would be 7, 27, K3y, 01, SN1, 04, 8; one step left moves the 7
    // to the end.
    QTest::newRow("monday, odd month") << utc(2027, 1, 4, 8) << "27K3y01SN10487" << false;
    QTest::newRow("sunday, odd month") << utc(2027, 1, 3, 8) << "K3y0327SN18701" << false;
}

// `Crypto` doesn't show its joined string here, so its piece order is checked through the digest:
// one misplaced piece changes the whole secret.
void TestCrypto::pieceOrder()
{
    QFETCH(uint, t);
    QFETCH(QString, joined);
    QFETCH(bool, sha1);
    const CloudCipher service(7, QStringLiteral("K3y"), QStringLiteral("SN1"));
    QCOMPARE(service.joinedPieces(t), joined);
    const QString expected = QString::fromLatin1(
            QCryptographicHash::hash(joined.toLatin1(), sha1 ? QCryptographicHash::Sha1 : QCryptographicHash::Md5)
                    .toHex());
    QCOMPARE(Crypto::getKyvorSecret(t), expected);
    QCOMPARE(service.secret(t), expected);
}

void TestCrypto::bothCiphersAgree_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<uint>("t");
    QTest::addColumn<uint>("tid");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("sn");

    const QByteArray req = "op=sync&sw=T&tid=7&ver=1.6.3&rev=abc&btime=1700000000&prxstate=4";
    const QString key16 = QStringLiteral("0123456789abcdef");
    QTest::newRow("day even, hour even") << req << utc(2026, 12, 16, 14, 3, 9) << 7u << key16 << "SN-1";
    QTest::newRow("day even, hour odd") << req << utc(2026, 12, 16, 15) << 7u << key16 << "SN-1";
    QTest::newRow("day odd, hour even") << req << utc(2026, 12, 17, 14) << 7u << key16 << "SN-1";
    QTest::newRow("day odd, hour odd") << req << utc(2026, 12, 17, 23, 59, 59) << 7u << key16 << "SN-1";
    QTest::newRow("day 09 (md5)") << req << utc(2026, 12, 9, 12) << 42u << key16 << "A";
    QTest::newRow("day 10 (sha1)") << req << utc(2026, 12, 10, 12) << 42u << key16 << "A";
    QTest::newRow("day 30 (sha1)") << req << utc(2026, 12, 30, 12) << 42u << key16 << "A";
    QTest::newRow("sunday, odd month") << req << utc(2027, 1, 3, 11) << 999999999u << key16 << "X";
    QTest::newRow("monday, odd month") << req << utc(2027, 1, 4, 11) << 999999999u << key16 << "X";
    QTest::newRow("sunday, even month") << req << utc(2026, 12, 13, 11) << 1u << key16 << "X";
    QTest::newRow("monday, even month") << req << utc(2026, 12, 14, 11) << 1u << key16 << "X";
    QTest::newRow("hour below 10") << req << utc(2026, 12, 16, 7, 5) << 7u << key16 << "SN-1";
    // Accented letters and the euro sign take two or three bytes in UTF-8, so this row fails if
    // one side counts characters where the other counts bytes.
    QTest::newRow("non-ascii") << QStringLiteral("nazov=Vrátnica č.2 – €").toUtf8() << utc(2026, 6, 1, 1) << 7u
                               << key16 << "SN-1";
    // With the ten stamp digits, one to five bytes make 11 to 15, which covers every remainder of
    // the division by three and so each padding case.
    QTest::newRow("1 byte") << QByteArray("{") << utc(2026, 6, 2, 2) << 7u << key16 << "SN-1";
    QTest::newRow("2 bytes") << QByteArray("{}") << utc(2026, 6, 2, 2) << 7u << key16 << "SN-1";
    QTest::newRow("3 bytes") << QByteArray("abc") << utc(2026, 6, 2, 2) << 7u << key16 << "SN-1";
    QTest::newRow("4 bytes") << QByteArray("abcd") << utc(2026, 6, 2, 2) << 7u << key16 << "SN-1";
    QTest::newRow("5 bytes") << QByteArray("abcde") << utc(2026, 6, 2, 2) << 7u << key16 << "SN-1";
    QTest::newRow("long text, key repeats") << QByteArray(300, 'x') << utc(2026, 6, 2, 2) << 7u
                                            << QStringLiteral("a-long-terminal-key-of-40-characters-xyz") << "SN-1";
}

// Compares the encrypted texts first, then crosses over: the service reads the terminal's message
// and recovers its time, and the terminal reads the service's.
void TestCrypto::bothCiphersAgree()
{
    QFETCH(QByteArray, text);
    QFETCH(uint, t);
    QFETCH(uint, tid);
    QFETCH(QString, key);
    QFETCH(QString, sn);
    Crypto::setTermData(tid, key, sn);
    const CloudCipher service(tid, key, sn);

    const QString mine = Crypto::kyvorEncrypt(QString::fromUtf8(text), t);
    QCOMPARE(mine.toLatin1(), service.encrypt(text, t));
    uint stamp = 0;
    QCOMPARE(service.decrypt(mine.toLatin1(), &stamp), text);
    QCOMPARE(stamp, t);
    QCOMPARE(Crypto::kyvorDecrypt(QString::fromLatin1(service.encrypt(text, t))), QString::fromUtf8(text));
    // The same instant gives the same text; one second later other digits.
    QCOMPARE(Crypto::kyvorEncrypt(QString::fromUtf8(text), t), mine);
    QVERIFY(Crypto::kyvorEncrypt(QString::fromUtf8(text), t + 1) != mine);
}

// Ten stamp digits join the k characters, and each group of three bytes, even a partial one,
// becomes four characters. For k = 1, 11 bytes give 4 * (13 / 3) = 16 characters, ending in the
// padding sign '@'; for k = 2, 12 bytes also give 16, without padding.
void TestCrypto::transportLength()
{
    for (int k = 1; k <= 7; ++k) {
        const QString out = Crypto::kyvorEncrypt(QString(k, QLatin1Char('a')), utc(2026, 12, 16, 10));
        QCOMPARE(out.size(), 4 * ((k + 10 + 2) / 3));
        QCOMPARE(out.endsWith(QLatin1Char('@')), (k + 10) % 3 != 0);
    }
    // Empty text yields nothing at all, not even a time stamp.
    QVERIFY(Crypto::kyvorEncrypt(QString(), utc(2026, 12, 16, 10)).isEmpty());
    // A zero character ends the deciphered text.
    const CloudCipher service(7, QStringLiteral("K3y"), QStringLiteral("SN1"));
    // The explicit size 5 is needed: built from the literal alone, the array would end at the zero
    // and the case would test nothing.
    QCOMPARE(Crypto::kyvorDecrypt(QString::fromLatin1(service.encrypt(QByteArray("ab\0cd", 5), utc(2026, 12, 1, 1)))),
             QStringLiteral("ab"));
    // Round trip at the current time.
    const QString now = Crypto::kyvorEncrypt(QStringLiteral("{\"err\":0}"));
    QCOMPARE(Crypto::kyvorDecrypt(now), QStringLiteral("{\"err\":0}"));
}

// Five and nine digits are valid transport text but fall short of the ten-digit stamp, nine by
// just one. The HTML row stands for a reply that isn't a cipher message.
void TestCrypto::tooShortMessage_data()
{
    QTest::addColumn<QByteArray>("transport");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("five digits") << CloudCipher::toTransport("12345");
    QTest::newRow("nine digits") << CloudCipher::toTransport("123456789");
    QTest::newRow("garbage") << QByteArray("<html>404</html>");
}

void TestCrypto::tooShortMessage()
{
    QFETCH(QByteArray, transport);
    QVERIFY(Crypto::kyvorDecrypt(QString::fromLatin1(transport)).isEmpty());
}

// Each cipher differs from the identity set in init() in exactly one piece, so a piece left out of
// the secret would let its message decrypt.
void TestCrypto::otherIdentityDoesNotDecrypt()
{
    const uint t = utc(2026, 12, 16, 10);
    const QByteArray plain = "{\"err\":0,\"args\":{\"op\":\"sync\"}}";
    for (const CloudCipher& other : {CloudCipher(8, "K3y", "SN1"), CloudCipher(7, "K3z", "SN1"),
                                     CloudCipher(7, "K3y", "SN2")}) {
        const QString got = Crypto::kyvorDecrypt(QString::fromLatin1(other.encrypt(plain, t)));
        // Only a difference is required: a wrong identity need not give an empty result, so
        // callers can't take non-empty text as proof of a matching one.
        QVERIFY(got != QString::fromLatin1(plain));
    }
}

void TestCrypto::noIdentityNoKey_data()
{
    QTest::addColumn<uint>("tid");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("sn");
    QTest::newRow("id 0") << 0u << "K3y" << "SN1";
    QTest::newRow("no key") << 7u << "" << "SN1";
    QTest::newRow("no serial number") << 7u << "K3y" << "";
}

// Each expected warning is registered before the call that prints it, and Qt Test fails the case
// if one doesn't appear. Encrypting warns twice: once for the missing secret, once for the cipher
// step that gets it.
void TestCrypto::noIdentityNoKey()
{
    QFETCH(uint, tid);
    QFETCH(QString, key);
    QFETCH(QString, sn);
    Crypto::setTermData(tid, key, sn);
    QVERIFY(!Crypto::hasTermData());
    QTest::ignoreMessage(QtWarningMsg, "getKyvorSecret() - BAD input parameters");
    QVERIFY(Crypto::getKyvorSecret(utc(2026, 12, 16, 10)).isEmpty());
    // Only the time-stamp digits, no payload.
    QTest::ignoreMessage(QtWarningMsg, "getKyvorSecret() - BAD input parameters");
    QTest::ignoreMessage(QtWarningMsg, "kyvorDoCrypt() - BAD Input parameters");
    const QString out = Crypto::kyvorEncrypt(QStringLiteral("op=get"), utc(2026, 12, 16, 10));
    // "op=get" would add six bytes to the stamp, 16 in all; a size of 10 shows that none of the
    // text leaves unencrypted. The output still isn't empty, so emptiness doesn't reveal a missing
    // identity.
    QCOMPARE(CloudCipher::fromTransport(out.toLatin1()).size(), 10);
}

QTEST_GUILESS_MAIN(TestCrypto)
#include "tst_crypto.moc"
