// The settings store on "tev.ini".
#include "Globals.h"
#include "MessageHandler.h"
#include "TEVSettings.h"
#include "TestWorkDir.h"
#include "Verbosity.h"

#include <QSemaphore>
#include <QtTest>
#include <atomic>

// Checks a settings store kept in an INI file: typed reads with defaults, signals on read and
// write, the journal line for bad values, masking of secrets, file permissions, locking and text
// encoding. Every test makes its own work directory first and then a store on the settings file in
// it, so no test sees another's values. Expected results are read back three ways: through the
// store, from the raw bytes of "tev.ini", and from the two logs. The threaded tests share one
// store between the test's thread and a helper thread, which is joined before the locals it refers
// to go away.
class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every test and every data row, also when a check failed and returned early, so a
    // message handler or level set by one test cannot leak into the next.
    void cleanup() { qInstallMessageHandler(nullptr); Verbosity::apply(0); }

    void missingKeyGivesDefaultAndAnnouncesRead();
    void writeIsAnnouncedAfterTheValueIsStored();
    void valuesTakeTheTypeOfTheDefault_data();
    void valuesTakeTheTypeOfTheDefault();
    void invalidValueIsJournaledOnceWithTheDefault();
    void fileIsOwnerOnlyAndProxyPasswordNeverLogged();
    void severalKeysAreStoredBeforeAnyIsAnnounced();
    void readsFromAThreadWhileTheGuiThreadWrites();
    void everyWriteHappensUnderTheLock();
    void handEditedFileIsReadAsUtf8();
};

void TestSettings::missingKeyGivesDefaultAndAnnouncesRead()
{
    // Declared before the store, so it is destroyed after it.
    TestWorkDir dir;
    TEVSettings s(SETTINGS_FILE, QSettings::IniFormat);
    QSignalSpy reads(&s, SIGNAL(onRead(QString)));
    QCOMPARE(s.value("timeout/defaultPrerus", 5).toInt(), 5);
    QCOMPARE(reads.count(), 1);
    QCOMPARE(reads.at(0).at(0).toString(), QString("timeout/defaultPrerus"));
    // Without a default there is no type to convert to, and a missing key yields an invalid
    // QVariant rather than an empty string.
    QVERIFY(!s.value("global/missing").isValid());
}

void TestSettings::writeIsAnnouncedAfterTheValueIsStored()
{
    TestWorkDir dir;
    TEVSettings s(SETTINGS_FILE, QSettings::IniFormat);
    QVariantList seen;
    // The handler runs inside setValue() and reads through the same store, so the read must be
    // possible at that moment. The default true is the opposite of the written false: a value
    // announced too early would show up as true.
    connect(&s, &TEVSettings::onWrite, this, [&](const QString& key) {
        seen << key << s.value(key, true);
    });
    s.setValue("global/networking", false);
    QCOMPARE(seen, QVariantList({"global/networking", false}));
    s.syncSettings();
    QVERIFY(dir.readFile("tev.ini").contains("[global]\nnetworking=false"));
}

void TestSettings::valuesTakeTheTypeOfTheDefault_data()
{
    // Each row gives the file's text, the key, the default whose type decides the conversion, and
    // the result. The literal's suffix matters: 0u makes an unsigned variant, 50 a signed one.
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("defaultValue");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("port text to unsigned") << QByteArray("[proxy]\nport=8080\n") << "proxy/port" << QVariant(0u) << QVariant(8080u);
    QTest::newRow("false text to bool") << QByteArray("[global]\nstayOnTop=false\n") << "global/stayOnTop" << QVariant(true) << QVariant(false);
    QTest::newRow("true text to bool") << QByteArray("[face]\ndetect=true\n") << "face/detect" << QVariant(false) << QVariant(true);
    QTest::newRow("debug level by hand") << QByteArray("[global]\ndebugLevel=2\n") << "global/debugLevel" << QVariant(1u) << QVariant(2u);
    QTest::newRow("not a number reads the default") << QByteArray("[kyvor]\nsynInterval=abc\n") << "kyvor/synInterval" << QVariant(293u) << QVariant(293u);
    QTest::newRow("negative unsigned reads the default") << QByteArray("[serverNQD]\nsynInterval=-5\n") << "serverNQD/synInterval" << QVariant(61u) << QVariant(61u);
    QTest::newRow("truth value not true/false reads the default") << QByteArray("[global]\nautosort=maybe\n") << "global/autosort" << QVariant(false) << QVariant(false);
    QTest::newRow("truth value 1") << QByteArray("[audio]\nmute=1\n") << "audio/mute" << QVariant(false) << QVariant(true);
    // QSettings splits an unquoted comma into a list, so "25,5" does not arrive as one text. The
    // result must be the default 25.0, neither 25.5 nor a part of the list.
    QTest::newRow("comma in a real reads the default") << QByteArray("[face]\ntreshold=25,5\n") << "face/treshold" << QVariant(25.0) << QVariant(25.0);
    QTest::newRow("empty number reads the default") << QByteArray("[proxy]\nport=\n") << "proxy/port" << QVariant(0u) << QVariant(0u);
    QTest::newRow("real") << QByteArray("[face]\ntreshold=25.5\n") << "face/treshold" << QVariant(25.0) << QVariant(25.5);
    QTest::newRow("missing key") << QByteArray() << "audio/volume" << QVariant(50) << QVariant(50);
    QTest::newRow("text stays text") << QByteArray("[serverNQD]\nip=10.0.0.5\n") << "serverNQD/ip" << QVariant("0.0.0.0") << QVariant("10.0.0.5");
}

void TestSettings::valuesTakeTheTypeOfTheDefault()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, key);
    QFETCH(QVariant, defaultValue);
    QFETCH(QVariant, expected);
    TestWorkDir dir;
    QVERIFY(dir.writeFile("tev.ini", ini));
    TEVSettings s(SETTINGS_FILE, QSettings::IniFormat);
    const QVariant v = s.value(key, defaultValue);
    // QVariant equality can convert between number types, so an int 50 equals an unsigned 50. The
    // type is therefore compared separately.
    QCOMPARE(v.userType(), expected.userType());
    QCOMPARE(v, expected);
}

void TestSettings::invalidValueIsJournaledOnceWithTheDefault()
{
    TestWorkDir dir;
    QVERIFY(dir.writeFile("tev.ini", "[kyvor]\nsynInterval=abc\n[proxy]\npass=\n[global]\nstayOnTop=yes\n"));
    TEVSettings s(SETTINGS_FILE, QSettings::IniFormat);
    QCOMPARE(s.value("kyvor/synInterval", 293u).toUInt(), 293u);
    // The same bad value read a second time must add no journal line.
    QCOMPARE(s.value("kyvor/synInterval", 293u).toUInt(), 293u);
    QCOMPARE(s.value("global/stayOnTop", true).toBool(), true);
    // Empty text is valid where the default is a string, so this read is not journaled and the
    // count below stays at two.
    QCOMPARE(s.value("proxy/pass", QString()).toString(), QString());
    const QStringList lines = QString::fromUtf8(dir.readFile("tev.log")).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).endsWith(" => Setting kyvor/synInterval in tev.ini is not valid, the default 293 is used"),
             qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).endsWith(" => Setting global/stayOnTop in tev.ini is not valid, the default true is used"),
             qPrintable(lines.at(1)));

    // A value changed by hand to another bad one is named again.
    QVERIFY(dir.writeFile("tev.ini", "[kyvor]\nsynInterval=12x\n"));
    TEVSettings again(SETTINGS_FILE, QSettings::IniFormat);
    QCOMPARE(again.value("kyvor/synInterval", 293u).toUInt(), 293u);
    QVERIFY(dir.readFile("tev.log").endsWith("Setting kyvor/synInterval in tev.ini is not valid, the default 293 is used\n"));
    // Two lines from the first store plus one from the second: the new object reports the bad
    // value once more, and the earlier lines are kept.
    QCOMPARE(dir.readFile("tev.log").count('\n'), 3);
}

void TestSettings::fileIsOwnerOnlyAndProxyPasswordNeverLogged()
{
    TestWorkDir dir;
    qInstallMessageHandler(messageHandler);
    // Level 3 lets the full data lines through, the case in which a value is most likely to reach
    // the log.
    Verbosity::apply(3);
    {
        TEVSettings s(SETTINGS_FILE, QSettings::IniFormat);
        s.setValue("proxy/pass", "s3cret-pw");
        s.setValue("proxy/host", "proxy.local");
        QCOMPARE(s.value("proxy/pass", QString()).toString(), QString("s3cret-pw"));
        // Every other secret setting is masked the same way.
        for (const QString& key : TEVSettings::secretKeys()) {
            // Writing this key again would replace "s3cret-pw", which is looked for in the file
            // below.
            if (key == QLatin1String("proxy/pass"))
                continue;
            // All the values share the start "s3cret", so one search of the log covers every key;
            // "proxy/pass" would give "s3cret-proxy-pass".
            s.setValue(key, QStringLiteral("s3cret-") + QString(key).replace('/', '-'));
            s.value(key, QString());
        }
        s.syncSettings();
    }
    qInstallMessageHandler(nullptr);
    const QFile::Permissions perms = QFileInfo(dir.filePath("tev.ini")).permissions();
    QCOMPARE(perms & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
    QVERIFY(dir.readFile("tev.ini").contains("s3cret-pw"));
    const QByteArray log = dir.readFile("tev-debug.log");
    // These two lines prove that writes and reads were logged at all; with an empty log the search
    // for the secret would pass without meaning anything.
    QVERIFY(log.contains("TEVSettings::setValue( \"proxy/host\""));
    QVERIFY(log.contains("TEVSettings::value( \"proxy/pass\""));
    QVERIFY(!log.contains("s3cret"));
}

void TestSettings::severalKeysAreStoredBeforeAnyIsAnnounced()
{
    TestWorkDir dir;
    TEVSettings s(SETTINGS_FILE, QSettings::IniFormat);
    QStringList announced;
    QStringList seen;
    connect(&s, &TEVSettings::onWrite, this, [&](const QString& key) {
        announced << key;
        // Every key of the write is on disk when the first is announced.
        const QByteArray file = dir.readFile("tev.ini");
        // The file is read during each announcement, so "torn" at the first key would mean that
        // the second was not yet written.
        seen << QString::fromLatin1(file.contains("ip=10.1.2.3") && file.contains("port=8088") ? "both" : "torn");
    });
    // Each inner list is one key followed by its value, and the announcements come in the order of
    // the lists.
    s.setValues({QVariantList{"serverNQD/ip", "10.1.2.3"}, QVariantList{"serverNQD/port", 8088u}});
    QCOMPARE(announced, QStringList({"serverNQD/ip", "serverNQD/port"}));
    QCOMPARE(seen, QStringList({"both", "both"}));
    QCOMPARE(s.value("serverNQD/port", 80u).toUInt(), 8088u);
    QCOMPARE(QFileInfo(dir.filePath("tev.ini")).permissions()
                     & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
}

void TestSettings::readsFromAThreadWhileTheGuiThreadWrites()
{
    TestWorkDir dir;
    TEVSettings s(SETTINGS_FILE, QSettings::IniFormat);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    QThread* reader = QThread::create([&] {
        while (!stop) {
            const uint v = s.value("maintenance/minVekPrerus", 24u).toUInt();
            // Only 24, the default before the first write, and the written 1000 to 1999 are
            // possible. A half-made or unreadable value, such as 0 from a failed conversion,
            // counts as bad.
            if (v != 24 && (v < 1000 || v > 1999))
                ++bad;
        }
    });
    reader->start();
    for (uint i = 1000; i < 2000; ++i) {
        s.setValue("maintenance/minVekPrerus", i);
        // Syncs at 1000, 1100 and so on up to 1900, so that reads also meet explicit syncs.
        if (i % 100 == 0)
            s.syncSettings();
    }
    stop = true;
    // The thread uses the store and both atomics by reference, and a QThread must have finished
    // before it is deleted.
    QVERIFY(reader->wait(10000));
    delete reader;
    QCOMPARE(bad.load(), 0);
    QCOMPARE(s.value("maintenance/minVekPrerus", 24u).toUInt(), 1999u);
}

void TestSettings::everyWriteHappensUnderTheLock()
{
    TestWorkDir dir;
    TEVSettings s(SETTINGS_FILE, QSettings::IniFormat);
    int deferredWrites = 0;
    struct Counter : QObject {
        int* count;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // QSettings posts itself an UpdateRequest after a change, to write later from the
            // event loop. The filter counts these events and returns false, so the store still
            // handles them.
            if (e->type() == QEvent::UpdateRequest)
                ++*count;
            return false;
        }
    } counter;
    counter.count = &deferredWrites;
    s.installEventFilter(&counter);

    // The value is on disk when setValue() returns.
    s.setValue("global/terminalName", "Vstup A");
    QVERIFY(dir.readFile("tev.ini").contains("terminalName=Vstup A"));

    // QSettings' own write request, still pending from the event loop, waits
    // for a thread that holds the lock.
    QSemaphore held;
    std::atomic<bool> released{false};
    QThread* holder = QThread::create([&] {
        // The locker is released only when the lambda ends, after released is set. Whoever gets
        // the lock next therefore sees released as true.
        QMutexLocker lock(&s.mMutex);
        held.release();
        QThread::msleep(300);
        released = true;
    });
    holder->start();
    // The semaphore starts at 0, so this blocks until the holder has the lock; without it the
    // events could be processed before the lock is taken.
    held.acquire();
    // Delivers the pending request in this thread, where it has to wait about 300 ms for the
    // holder. Had it not waited, released would still be false below.
    QCoreApplication::processEvents();
    QCOMPARE(deferredWrites, 1);
    QVERIFY(released);
    QVERIFY(holder->wait(10000));
    delete holder;
}

// A name typed into tev.ini by hand, saved in UTF-8, reads back as typed; a
// value the store writes itself reads back the same after a restart.
void TestSettings::handEditedFileIsReadAsUtf8()
{
    TestWorkDir dir;
    {
        QFile f(SETTINGS_FILE);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Raw UTF-8 without escapes, as an editor saves it. "Ž" is two bytes here, so reading byte
        // by byte as Latin-1 would give two wrong characters.
        f.write(QStringLiteral("[update]\nuser=Žofia Čierna\n[global]\nname=émile\n").toUtf8());
    }
    {
        TEVSettings s(SETTINGS_FILE, QSettings::IniFormat);
        QCOMPARE(s.value("update/user").toString(), QStringLiteral("Žofia Čierna"));
        QCOMPARE(s.value("global/name").toString(), QStringLiteral("émile"));
        // This write goes into the file that was edited by hand; the last check shows that the
        // typed name survives it.
        s.setValue("global/place", QStringLiteral("Košice"));
    }
    TEVSettings again(SETTINGS_FILE, QSettings::IniFormat);
    QCOMPARE(again.value("global/place").toString(), QStringLiteral("Košice"));
    QCOMPARE(again.value("update/user").toString(), QStringLiteral("Žofia Čierna"));
}

// Runs with a QCoreApplication and no GUI, so no display is needed, while posted events can still
// be processed.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
