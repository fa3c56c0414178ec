// The controller's services to the screens (card-reader configuration,
// counters, window flags, setup PIN, device stubs) and its wiring of the
// sound manager, the camera, the frame provider and the camera watchdog.
#include "Base.h"
#include "BaseTestEnv.h"
#include "CamControl.h"
#include "CameraWatchdogShutdown.h"
#include "CardReaderWindow.h"
#include "Cron.h"
#include "FingersList.h"
#include "Globals.h"
#include "GraphicsBackend.h"
#include "NetworkManager.h"
#include "PowerControl.h"
#include "SoundManager.h"
#include "TEVSettings.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

// Exercises the controller Base inside a fresh environment for each test: init() builds the
// environment, the network manager and the sound hook, and cleanup() takes the process-wide pieces
// down again. A test writes its settings first and then takes a controller from makeBase(), which
// only constructs it, or from initBase(), which also runs init() and so brings the database,
// sounds, camera and QML. Results are read from getters, child objects, QML context properties,
// signal spies and the journal tev.log. Slots are called by name through the meta-object, so a
// call that finds no matching slot fails the test.
class TestBaseScreen : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void cardReaderSettings_data();
    void cardReaderSettings();
    void rootWindowBindsCardReader();
    void counters();
    void windowFlagsAndNames();
    void setupPin();
    void setupPinFromEarlierInstallation();
    void deviceStubs();
    void fingersFromDataDatabase();
    void freeScanIdentifiesByFingerprint_data();
    void freeScanIdentifiesByFingerprint();

    void wiring();
    void wiringWithoutPhotos();
    void rebootPlaysSound();
    void screenSaverStartsTick();

private:
    // A controller on the test's settings (not initialised).
    std::unique_ptr<Base> makeBase();
    // The same controller after init(), for tests that need the database, the sound manager, the
    // camera or the tick.
    std::unique_ptr<Base> initBase();

    // Owns the settings, the QML engine and the work folder. Controllers are locals of the tests,
    // so they are destroyed before cleanup() resets this.
    std::unique_ptr<BaseTestEnv> mEnv;
    // Controllers get this as a raw pointer, so it has to outlive them.
    std::unique_ptr<NetworkManager> mNetwork;
    // Files handed to the play hook in the current test, in order of playing.
    QStringList mPlayed;
};

void TestBaseScreen::initTestCase()
{
    chooseSceneGraphBackend();
    // The QML of rootWindowBindsCardReader() can only create a CRWindow once the type is
    // registered; the registration then lasts for the whole process.
    CardReaderWindow::registerQmlType();
    // A default-constructed QSettings finds its store by these two names, and the setup PIN tests
    // read and write the PIN that way.
    QCoreApplication::setOrganizationName(QStringLiteral("ZORVANDEK"));
    QCoreApplication::setApplicationName(QStringLiteral("TEV"));
}

void TestBaseScreen::init()
{
    mEnv = std::make_unique<BaseTestEnv>();
    // The setup PIN lives in the per-user settings: keep them in the test folder.
    mEnv->keepUserSettingsInside();
    mEnv->settings->setValue(QStringLiteral("global/stayOnTop"), false);
    // The scripted capture layer delivers known pixels without a real camera, which wiring()
    // relies on when it compares colours.
    mEnv->settings->setValue(QStringLiteral("camera/backend"), QStringLiteral("scripted"));
    mNetwork = std::make_unique<NetworkManager>();
    mPlayed.clear();
    // The hook is static and captures this test object, so it has to be removed again in
    // cleanup().
    SoundManager::setPlayHook([this](const QString& file) { mPlayed << file; });
}

void TestBaseScreen::cleanup()
{
    SoundManager::setPlayHook(nullptr);
    // The capture layer is made once from the settings and then kept. Without this reset a later
    // test would go on with the device count of an earlier one, for example the two devices of
    // wiring().
    CameraCapture::setInstance(nullptr);
    PowerControl::setInstance(nullptr);
    mEnv.reset();
    mNetwork.reset();
}

std::unique_ptr<Base> TestBaseScreen::makeBase()
{
    // Only the network manager is supplied; the other parts stay as BaseParts default-constructs
    // them.
    BaseParts parts;
    parts.network = mNetwork.get();
    return mEnv->makeBase(parts);
}

std::unique_ptr<Base> TestBaseScreen::initBase()
{
    auto base = makeBase();
    base->init();
    return base;
}

void TestBaseScreen::cardReaderSettings_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<bool>("flip");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("trim");
    QTest::addColumn<uint>("type");
    QTest::addColumn<int>("interval");
    // An empty settings file leaves each key absent, so this row pins the defaults.
    QTest::newRow("defaults") << "" << true << 10 << true << 1u << 100;
    QTest::newRow("stored texts") << "[global]\ncrFlipData=false\ncardCodeLimit=8\ntrimCodeRightmost=false\n"
                                     "cardReaderType=2\n[timeout]\ncardReader=250\n"
                                  << false << 8 << false << 2u << 250;
    // 300 is 256 + 44, so 44 is left in 8 bits. The keys that are absent here keep their defaults.
    QTest::newRow("limit above 255 keeps its low 8 bits") << "[global]\ncardCodeLimit=300\n"
                                                          << true << 44 << true << 1u << 100;
}

void TestBaseScreen::cardReaderSettings()
{
    QFETCH(QString, ini);
    QFETCH(bool, flip);
    QFETCH(int, limit);
    QFETCH(bool, trim);
    QFETCH(uint, type);
    QFETCH(int, interval);

    // The settings are replaced before the controller is made, so the outcome does not depend on
    // whether a value is read at construction or at the call.
    mEnv->reopenSettings(ini.toUtf8());
    QVERIFY(mEnv->isValid());
    auto base = makeBase();
    QCOMPARE(base->getCrFlipData(), flip);
    // QCOMPARE wants the same type on both sides, hence the cast to the column's int.
    QCOMPARE(int(base->getCardCodeLimit()), limit);
    QCOMPARE(base->getTrimCodeRightmost(), trim);
    QCOMPARE(base->getCardReaderType(), type);
    QCOMPARE(base->getCardReaderTimeoutInterval(), interval);
}

void TestBaseScreen::rootWindowBindsCardReader()
{
    // Each stored value differs from its default (true, 10, 1 and 100), so a match below shows
    // that the stored value itself travelled from the settings through the QML binding into the
    // window.
    mEnv->settings->setValue(QStringLiteral("global/crFlipData"), false);
    mEnv->settings->setValue(QStringLiteral("global/cardCodeLimit"), 6);
    mEnv->settings->setValue(QStringLiteral("global/cardReaderType"), 2);
    mEnv->settings->setValue(QStringLiteral("timeout/cardReader"), 40);
    auto base = makeBase();
    // The bindings are evaluated while the component is created, so base must be in the context
    // before create().
    mEnv->engine().rootContext()->setContextProperty(QStringLiteral("base"), base.get());
    QQmlComponent component(&mEnv->engine());
    component.setData("import QtQuick 2.15\nimport com.zorvandek.tev 2.0\n"
                      "CRWindow { flipCardCode: base.getCrFlipData(); cardCodeLimit: base.getCardCodeLimit();"
                      " trimCodeRightmost: base.getTrimCodeRightmost(); readerType: base.getCardReaderType();"
                      " timeoutInterval: base.getCardReaderTimeoutInterval();"
                      " onCardCodeReaded: base.incrementCrNum() }",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    // A property, signal or method name that QML cannot resolve at creation leaves the object
    // null, and errorString() then tells which one. The onCardCodeReaded handler is only checked
    // for existing; no card is read here.
    QVERIFY2(object, qPrintable(component.errorString()));
    auto* window = qobject_cast<CardReaderWindow*>(object.get());
    QVERIFY(window);
    QCOMPARE(window->flipCardCode(), false);
    QCOMPARE(window->cardCodeLimit(), uchar(6));
    QCOMPARE(window->property("readerType").toUInt(), 2u);
    QCOMPARE(window->property("timeoutInterval").toInt(), 40);
    // No key was stored for this one, so it shows the default passing through the binding.
    QCOMPARE(window->trimCodeRightmost(), true);
}

void TestBaseScreen::counters()
{
    auto base = makeBase();
    base->incrementCrNum();
    // A read with data counts in the same counter as a bare increment: 0 + 1 + 1 = 2.
    base->crDataReaded(QStringLiteral("1234"), 7);
    QCOMPARE(base->mData.crNum, 2);
    // Granted and refused accesses both count, so one of each gives 2.
    base->onAccess(true);
    base->onAccess(false);
    QCOMPARE(base->mData.accNum, 2);
    QSignalSpy ir(base.get(), SIGNAL(irEvent()));
    // The slot has to do two things: raise the counter and pass the event on as irEvent().
    QVERIFY(QMetaObject::invokeMethod(base.get(), "slotIRevent"));
    QCOMPARE(base->mData.irNum, 1);
    QCOMPARE(ir.count(), 1);
}

void TestBaseScreen::windowFlagsAndNames()
{
    auto base = makeBase();
    // 0x40800 is FramelessWindowHint (0x800) plus WindowStaysOnTopHint (0x40000). Both are added
    // even to empty flags, and with global/stayOnTop stored as false by init().
    QCOMPARE(int(base->getWindowFlags(Qt::WindowFlags())), 0x40800);
    // Flags passed in are kept and the two hints are added to them.
    QCOMPARE(base->getWindowFlags(Qt::Window), Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QCOMPARE(base->guiType(), QStringLiteral("TEV"));
    base->mData.ver = QStringLiteral("1.9.0");
    QCOMPARE(base->getVersion(), QStringLiteral("1.9.0"));
}

void TestBaseScreen::setupPin()
{
    auto base = makeBase();
    QVERIFY(!base->setupPin()->isSet());
    QVERIFY(!base->setupPin()->verify(1234)); // no PIN: nothing is accepted

    base->setupPin()->save(1234);
    QVERIFY(base->setupPin()->isSet());
    QVERIFY(base->setupPin()->verify(1234));
    QVERIFY(!base->setupPin()->verify(1235));
    // 0 is the value that clears the PIN, so it must not pass as a match while a PIN is set.
    QVERIFY(!base->setupPin()->verify(0));
    // Read through a separate QSettings, so the check sees what was really stored and not a value
    // held by the controller.
    const QString stored = QSettings().value(QStringLiteral("setup")).toString();
    QVERIFY(stored.startsWith(QLatin1String("pbkdf2-sha256$")));
    const QStringList parts = stored.split(QLatin1Char('$'));
    QCOMPARE(parts.size(), 4); // scheme, iterations, salt, hash: never the PIN itself
    // A SHA-256 result has 32 bytes, which makes 64 hexadecimal digits.
    QCOMPARE(parts.at(3).size(), 64);

    // Saving the same PIN again must change the stored text, although the PIN itself stays valid.
    base->setupPin()->save(1234);
    QVERIFY(QSettings().value(QStringLiteral("setup")).toString() != stored); // a new salt each time

    base->setupPin()->save(0); // "0000": unlocked
    QVERIFY(!base->setupPin()->isSet());
    QVERIFY(!base->setupPin()->verify(1234));
}

void TestBaseScreen::setupPinFromEarlierInstallation()
{
    // Here the entry is a plain number instead of the four-part hash text, and it must still count
    // as a set PIN.
    QSettings().setValue(QStringLiteral("setup"), 4321u);
    auto base = makeBase();
    QVERIFY(base->setupPin()->isSet());
    QVERIFY(base->setupPin()->verify(4321));
    QVERIFY(!base->setupPin()->verify(4320));
    // The entry changes underneath the living controller, so isSet() has to consult the settings
    // at each call rather than remember its earlier answer. The text "0" means no PIN, just like
    // save(0).
    QSettings().setValue(QStringLiteral("setup"), QStringLiteral("0"));
    QVERIFY(!base->setupPin()->isSet());
}

void TestBaseScreen::deviceStubs()
{
    // init() is left out on purpose: the calls have to cope with a data store that is not open.
    auto base = makeBase();
    QVERIFY(!base->initFingerprintModule());
    QVERIFY(!base->addFingerprint4Person(1, 2));
    QVERIFY(!base->deleteFingerprint(1, 2));
    base->getFingersToList();
    // The list is a child of the controller right after construction, before init().
    auto* fingers = base->findChild<FingersList*>();
    QVERIFY(fingers);
    QCOMPARE(fingers->count(), 0);
    // Asking for an entry beyond the end of the empty list gives zeros instead of failing, both
    // for the first index and for one further out.
    QCOMPARE(fingers->getFinger(0), 0u);
    QCOMPARE(fingers->at(5).fpID, 0u);
    QSignalSpy scan(base.get(), SIGNAL(freeScanIdentityChecked(uint,uint,uint)));
    // The signal puts the person in front of the two scan values: a scan of (9, 3) comes out as
    // (0, 9, 3).
    QVERIFY(QMetaObject::invokeMethod(base.get(), "onFreeScan", Q_ARG(uint, 9), Q_ARG(uint, 3)));
    QCOMPARE(scan.count(), 1);
    QCOMPARE(scan.at(0).at(0).toUInt(), 0u); // nobody: the data store is not open yet
    QCOMPARE(scan.at(0).at(1).toUInt(), 9u);
    QCOMPARE(scan.at(0).at(2).toUInt(), 3u);
}

void TestBaseScreen::freeScanIdentifiesByFingerprint_data()
{
    QTest::addColumn<uint>("fpID");
    QTest::addColumn<uint>("uid");
    QTest::newRow("enrolled person") << 5u << 12u;
    // Fingerprint 6 belongs to person 13, who has no row in ludia. A fingers row alone must not
    // identify anybody, so the person reported is 0.
    QTest::newRow("template of a deleted person") << 6u << 0u;
    QTest::newRow("unknown fingerprint") << 9u << 0u;
}

void TestBaseScreen::freeScanIdentifiesByFingerprint()
{
    QFETCH(uint, fpID);
    QFETCH(uint, uid);
    // init() has to run before the inserts below, because they need the tables to exist already.
    auto base = initBase();
    {
        // The connection has a name of its own to stay apart from other connections. The block
        // ends the life of db and q before removeDatabase(), since Qt warns and breaks the queries
        // when a connection is removed while still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("scanCheck"));
        db.setDatabaseName(DATA_DB_FILE);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("INSERT INTO ludia (uid, dochid, meno, priez) VALUES (12, 77, 'Eva', 'Mala')"));
        QVERIFY(q.exec("INSERT INTO fingers (fpID, uid, template, tplID, finger) VALUES (5, 12, 'x', 1, 3)"));
        // Person 13 is deliberately not added to ludia; this is the deleted person of the data
        // rows.
        QVERIFY(q.exec("INSERT INTO fingers (fpID, uid, template, tplID, finger) VALUES (6, 13, 'y', 1, 4)"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("scanCheck"));
    QSignalSpy scan(base.get(), SIGNAL(freeScanIdentityChecked(uint,uint,uint)));
    QVERIFY(QMetaObject::invokeMethod(base.get(), "onFreeScan", Q_ARG(uint, fpID), Q_ARG(uint, 2)));
    QCOMPARE(scan.count(), 1);
    QCOMPARE(scan.at(0).at(0).toUInt(), uid);
    QCOMPARE(scan.at(0).at(1).toUInt(), fpID);
    QCOMPARE(scan.at(0).at(2).toUInt(), 2u);
}

void TestBaseScreen::fingersFromDataDatabase()
{
    auto base = initBase();
    auto* fingers = base->findChild<FingersList*>();
    // Loading from an empty table still succeeds; it just leaves the list empty.
    QVERIFY(base->getFingersToList());
    QCOMPARE(fingers->count(), 0);

    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fingersCheck"));
        db.setDatabaseName(DATA_DB_FILE);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // No person is added to ludia here: filling the list needs only the fingers rows, unlike
        // the identification of a free scan.
        QVERIFY(q.exec("INSERT INTO fingers (fpID, uid, template, tplID, finger) VALUES (5, 12, 'x', 1, 3)"));
        QVERIFY(q.exec("INSERT INTO fingers (fpID, uid, template, tplID, finger) VALUES (6, 13, 'y', 1, 4)"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fingersCheck"));
    // With a person given, only that person's fingers are loaded: of the two rows just the one for
    // 12.
    QVERIFY(base->getFingersToList(12));
    QCOMPARE(fingers->count(), 1);
    QCOMPARE(fingers->at(0).fpID, 5u);
    // getFinger() gives the finger column (3), not the fingerprint's fpID (5).
    QCOMPARE(fingers->getFinger(0), 3u);
    // Each load replaces the list. If it appended, the count would be 1 + 2 = 3 here.
    QVERIFY(base->getFingersToList());
    QCOMPARE(fingers->count(), 2);
}

void TestBaseScreen::wiring()
{
    // These values must be stored before initBase(), which sets up the camera and the watchdog
    // from them.
    mEnv->settings->setValue(QStringLiteral("camera/devices"), 2);
    mEnv->settings->setValue(QStringLiteral("global/CameraRotateValue"), 2);
    mEnv->settings->setValue(QStringLiteral("audio/volume"), 30);
    mEnv->settings->setValue(QStringLiteral("timeout/cameraWatchdogTimeout"), 90);
    auto base = initBase();
    QVERIFY(!mEnv->engine().rootObjects().isEmpty());

    // The context hands back a QVariant holding a QObject pointer; the cast gives null if the name
    // is missing or stands for another type.
    auto* sounds = qobject_cast<SoundManager*>(
            mEnv->engine().rootContext()->contextProperty(QStringLiteral("sndMan")).value<QObject*>());
    QVERIFY(sounds);
    auto* camera = qobject_cast<CamControl*>(
            mEnv->engine().rootContext()->contextProperty(QStringLiteral("camCtrl")).value<QObject*>());
    QVERIFY(camera);
    QCOMPARE(camera->getDevicesCount(), uchar(2));
    QCOMPARE(camera->getDeviceNo(), uchar(1)); // default: the last device
    QVERIFY(camera->isCamera());
    QVERIFY(mEnv->engine().imageProvider(QStringLiteral("camera")));

    // The frame reaches QML through the provider, rotated as configured.
    camera->setPollPause(0);
    camera->updatePicture();
    const QImage frame = camera->currentImage();
    // Red grows to the right and green downwards in a scripted frame, so 255 for both at the top
    // left is the source's bottom-right pixel, as a half turn (value 2) puts it there.
    QCOMPARE(qRed(frame.pixel(0, 0)), 255); // upside down: the bottom-right corner first
    QCOMPARE(qGreen(frame.pixel(0, 0)), 255);

    auto* watchdog = base->findChild<CameraWatchdogShutdown*>();
    QVERIFY(watchdog);
    // The setting is in seconds and the timer in milliseconds: 90 * 1000.
    QCOMPARE(watchdog->findChild<QTimer*>()->interval(), 90000);

    const QByteArray journal = mEnv->dir.readFile(QStringLiteral("tev.log"));
    // The journal positions stand for the order of the steps in init(): the camera comes before
    // the image provider that takes frames from it, and sounds and camera are published to QML
    // before Base.
    QVERIFY(journal.contains("Inicializujem SoundManager..."));
    QVERIFY(journal.indexOf("Inicializujem CamControl...") < journal.indexOf("Inicializujem a portujem CameraImageProvider..."));
    QVERIFY(journal.indexOf("Portujem SoundManager do QML...") < journal.indexOf("Portujem CamControl do QML..."));
    QVERIFY(journal.indexOf("Portujem CamControl do QML...") < journal.indexOf("Portujem Base do QML..."));

    base.reset(); // the destructor takes the provider away before the camera goes
    // The engine belongs to mEnv and outlives the controller, so it can still be asked whether the
    // provider is gone.
    QVERIFY(!mEnv->engine().imageProvider(QStringLiteral("camera")));
}

void TestBaseScreen::wiringWithoutPhotos()
{
    mEnv->settings->setValue(QStringLiteral("global/takePhoto"), false);
    mEnv->settings->setValue(QStringLiteral("global/CameraNo"), 0);
    auto base = initBase();
    auto* camera = qobject_cast<CamControl*>(
            mEnv->engine().rootContext()->contextProperty(QStringLiteral("camCtrl")).value<QObject*>());
    // The camera object is published even with photos switched off, so QML calls on camCtrl still
    // have a target; it just reports no devices.
    QVERIFY(camera);
    QCOMPARE(camera->getDevicesCount(), uchar(0));
    QVERIFY(!camera->isCamera());
    // Without photos there is no watchdog either, so a camera that is off cannot lead to restart
    // requests.
    QVERIFY(!base->findChild<CameraWatchdogShutdown*>());
}

void TestBaseScreen::rebootPlaysSound()
{
    auto base = makeBase();
    base->doReboot(QStringLiteral("x")); // without init: no sound manager, no failure
    QVERIFY(mPlayed.isEmpty());

    // Destroys the first controller before the second one is built; a direct assignment would have
    // both alive at once on the same environment.
    base = nullptr;
    base = initBase();
    base->doReboot(QStringLiteral("remote"));
    // Comparing the whole list also proves that just one sound was played.
    QCOMPARE(mPlayed, QStringList{":/sounds/82_systemovy_restart.wav"});
    QVERIFY(mEnv->dir.readFile(QStringLiteral("tev.log")).contains("=> Rebooting system (remote).."));
}

void TestBaseScreen::screenSaverStartsTick()
{
    auto base = initBase();
    auto* cron = base->findChild<Cron*>();
    QVERIFY(cron);
    QVERIFY(cron->isActive());
    QSignalSpy level(base.get(), SIGNAL(sigScreenSaverLevelChanged(int)));

    // init() has left the tick running, so it is stopped here to show which level change starts it
    // again.
    cron->stop();
    QVERIFY(QMetaObject::invokeMethod(base.get(), "sSaverLevelChanged", Q_ARG(int, 0)));
    QVERIFY(!cron->isActive());
    QVERIFY(QMetaObject::invokeMethod(base.get(), "sSaverLevelChanged", Q_ARG(int, 3)));
    QVERIFY(cron->isActive()); // 0 -> 3 starts the tick
    QCOMPARE(base->mData.screenSaverLevel, qint16(3));

    // The tick is stopped again, so that a start by the change from 3 to 2 would show.
    cron->stop();
    QVERIFY(QMetaObject::invokeMethod(base.get(), "sSaverLevelChanged", Q_ARG(int, 2)));
    QVERIFY(!cron->isActive()); // 3 -> 2 does not
    // Each of the three calls is reported by the signal, also the ones that leave the tick alone.
    QCOMPARE(level.count(), 3);
    QCOMPARE(level.at(2).at(0).toInt(), 2);
}

QTEST_MAIN(TestBaseScreen)
#include "tst_basescreen.moc"
