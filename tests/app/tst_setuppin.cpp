// The setup PIN built alone, in the per-user settings: hashed storage, the
// plain value of an earlier installation, the owner-only file and the lockout
// after wrong PINs.
#include "Globals.h"
#include "SetupPin.h"
#include "TerminalFolder.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Runs small scripts of steps against a SetupPin whose settings lie in a temporary folder and
// whose clock is a number moved by the "wait" step, so locks of minutes pass without sleeping. The
// settings file is deleted before each row, while a "restart" inside a row replaces only the
// SetupPin and keeps file and clock. What survives a restart must therefore have come from the
// settings.
class TestSetupPin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void steps_data();
    void steps();

private:
    std::unique_ptr<SetupPin> makePin();

    QTemporaryDir mConfig;
    std::unique_ptr<TerminalFolder> mEnv;
    // Milliseconds. It is not reset between rows, so scripts may rely only on time differences.
    qint64 mNow = 1'800'000'000'000;
};

void TestSetupPin::initTestCase()
{
    // Before the first settings object: the per-user file goes to the test's folder.
    qputenv("XDG_CONFIG_HOME", mConfig.path().toLocal8Bit());
    QCoreApplication::setOrganizationName(QStringLiteral("ZORVANDEK"));
    QCoreApplication::setApplicationName(QStringLiteral("TEV"));
    // init() deletes this file, so a path outside the temporary folder must end the run here; Qt
    // runs no test function after initTestCase fails.
    QVERIFY(QSettings().fileName().startsWith(mConfig.path()));
}

void TestSetupPin::init()
{
    QFile::remove(QSettings().fileName());
    mEnv = std::make_unique<TerminalFolder>();
}

void TestSetupPin::cleanup()
{
    mEnv.reset();
}

std::unique_ptr<SetupPin> TestSetupPin::makePin()
{
    auto pin = std::make_unique<SetupPin>();
    // The lambda reads mNow at each call, so a later "wait" reaches a SetupPin that already
    // exists.
    pin->setClock([this] { return mNow; });
    return pin;
}

// Each row is a script of steps:
//   save N | check 0/1 | verify N 0/1 | locked S (seconds left) | wait MS
//   legacy N (a plain value as an earlier installation stored it)
//   hashed (the stored text is the hashed form, the file holds no plain PIN)
//   differs (the stored text differs from the one remembered by "remember")
//   remember | owner (file readable by its owner only) | restart (a new unit, as after a restart)
void TestSetupPin::steps_data()
{
    QTest::addColumn<QStringList>("script");
    // 0 is refused even while a PIN is set.
    QTest::newRow("save, check, verify")
            << QStringList{"check 0", "save 1234", "check 1", "hashed", "verify 1234 1", "verify 1235 0",
                           "verify 0 0", "owner"};
    QTest::newRow("every save has its own salt")
            << QStringList{"save 1234", "remember", "save 1234", "differs", "hashed", "verify 1234 1"};
    QTest::newRow("saving 0 removes the PIN")
            << QStringList{"save 1234", "save 0", "check 0", "verify 1234 0"};
    QTest::newRow("no PIN: every number fails")
            << QStringList{"verify 0 0", "verify 1234 0", "verify 4294967295 0"};
    // The wrong 4320 comes first; the right 4321 then replaces the plain value, and the last
    // verify is checked against the hashed form.
    QTest::newRow("legacy plain value is rehashed on success")
            << QStringList{"legacy 4321", "check 1", "verify 4320 0", "verify 4321 1", "hashed", "owner",
                           "verify 4321 1"};
    // Three wrong PINs are free and the fourth locks for 2 s. The right PIN is refused during the
    // lock without extending it: after 1500 ms the remaining 500 ms are reported as 1, rounded up.
    // The fifth wrong PIN locks for 4 s; the right one afterwards clears the count, so three more
    // wrong ones are free again.
    QTest::newRow("lockout doubles and a right PIN resets it")
            << QStringList{"save 1234", "verify 1 0", "verify 2 0", "verify 3 0", "locked 0", "verify 4 0",
                           "locked 2", "verify 1234 0", "wait 1500", "locked 1", "wait 500", "locked 0",
                           "verify 5 0", "locked 4", "wait 4000", "verify 1234 1", "locked 0",
                           "verify 6 0", "verify 7 0", "verify 8 0", "locked 0", "verify 1234 1"};
    // From the fourth on, the n-th wrong PIN in a row locks for 2^(n-3) s: the 11th for 256 s. The
    // 12th would give 512 s and is cut to 300 s, as is the 13th.
    QTest::newRow("lock reaches five minutes at most")
            << QStringList{"save 1234", "verify 1 0", "verify 2 0", "verify 3 0", "verify 4 0", "wait 2000",
                           "verify 5 0", "wait 4000", "verify 6 0", "wait 8000", "verify 7 0", "wait 16000",
                           "verify 8 0", "wait 32000", "verify 9 0", "wait 64000", "verify 10 0", "wait 128000",
                           "verify 11 0", "locked 256", "wait 256000", "verify 12 0", "locked 300",
                           "wait 300000", "verify 13 0", "locked 300"};
    QTest::newRow("count and lock survive a restart")
            << QStringList{"save 1234", "verify 1 0", "verify 2 0", "restart", "verify 3 0", "locked 0",
                           "restart", "verify 4 0", "restart", "locked 2", "verify 1234 0", "wait 2000",
                           "restart", "verify 1234 1", "verify 1 0", "locked 0"};
    // With the clock a day back, the 2 s lock would seem to last 86402 s; it is cut to 300 s.
    QTest::newRow("a clock set back waits no longer than the longest lock")
            << QStringList{"save 1234", "verify 1 0", "verify 2 0", "verify 3 0", "verify 4 0",
                           "wait -86400000", "locked 300"};
}

void TestSetupPin::steps()
{
    QFETCH(QStringList, script);
    auto pin = makePin();
    QString remembered;
    for (const QString& step : script) {
        const QStringList w = step.split(QLatin1Char(' '));
        // Read before the step acts, so "hashed", "remember" and "differs" see what the earlier
        // steps left.
        const QString stored = QSettings().value(QStringLiteral("setup")).toString();
        const QByteArray where = step.toLatin1();
        if (w[0] == "save") {
            pin->save(w[1].toUInt());
        } else if (w[0] == "check") {
            QVERIFY2(pin->isSet() == (w[1] == "1"), where);
        } else if (w[0] == "verify") {
            QVERIFY2(pin->verify(w[1].toUInt()) == (w[2] == "1"), where);
        } else if (w[0] == "locked") {
            QCOMPARE(pin->lockSeconds(), w[1].toInt());
        } else if (w[0] == "wait") {
            mNow += w[1].toLongLong();
        } else if (w[0] == "legacy") {
            // Written past the existing SetupPin, which must notice it without a restart.
            QSettings().setValue(QStringLiteral("setup"), w[1].toUInt());
        } else if (w[0] == "hashed") {
            const QStringList parts = stored.split(QLatin1Char('$'));
            QCOMPARE(parts.size(), 4);
            QCOMPARE(parts.at(0), QStringLiteral("pbkdf2-sha256"));
            QCOMPARE(parts.at(3).size(), 64);
            QFile file(QSettings().fileName());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray content = file.readAll();
            // The raw file is searched for both PINs that scripts with this step store.
            QVERIFY(!content.contains("setup=1234") && !content.contains("setup=4321"));
        } else if (w[0] == "remember") {
            remembered = stored;
        } else if (w[0] == "differs") {
            // Without an earlier "remember" the comparison below would pass for nothing.
            QVERIFY(!remembered.isEmpty());
            QVERIFY(stored != remembered);
        } else if (w[0] == "owner") {
            // Owner, group and other bits of QFile::Permissions. The user bits (0x0700) are left
            // out, as they repeat the access of whoever runs the test.
            const QFile::Permissions ownerGroupOther(0x7000 | 0x0077);
            QCOMPARE(QFile::permissions(QSettings().fileName()) & ownerGroupOther,
                     QFile::ReadOwner | QFile::WriteOwner);
        } else if (w[0] == "restart") {
            pin = makePin();
        } else {
            // A misspelt step fails the row instead of being skipped silently.
            QFAIL(qPrintable("unknown step " + step));
        }
    }
}

QTEST_GUILESS_MAIN(TestSetupPin)
#include "tst_setuppin.moc"
