// The setup screen in the real window on the real back end, driven only by
// taps: the first PIN, the attendance server typed on the on-screen keyboard,
// tested and saved, a discovery, both synchronisations, an offered update, the
// camera, the PIN change and a face enrolment.
#include "AttendanceServerDouble.h"
#include "Base.h"
#include "BaseTestEnv.h"
#include "CamControl.h"
#include "CardReaderWindow.h"
#include "CiselnikyDBManager.h"
#include "ClovekData.h"
#include "CloudProtocolHandler.h"
#include "DataDBManager.h"
#include "DiscoveryResponder.h"
#include "FaceFrames.h"
#include "Globals.h"
#include "NetworkManager.h"
#include "QuickItems.h"
#include "ScriptedCameraCapture.h"
#include "SoundManager.h"
#include "StubUpdater.h"
#include "TEVSettings.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkInterface>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTcpServer>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

namespace {
const QString CLOUD_KEY = QStringLiteral("k-7-secret");
const QString CLOUD_SN = QStringLiteral("SN-0007");

// Settings of a terminal that speaks to the cloud double on loopback.
QByteArray cloudIni(quint16 port)
{
    return "[kyvor]\nsstev=127.0.0.1\nsstevPort=" + QByteArray::number(port)
            + "\npingEnabled=false\nsynInterval=3600\n";
}

// The terminal's identity in tev.db, as provisioning writes it.
void provisionTerminal()
{
    CiselnikyDBManager db(CISDB_FILE, true);
    TermData t;
    t.tid = 7;
    t.sn = CLOUD_SN;
    t.terminalKey = CLOUD_KEY;
    t.nazov = QStringLiteral("T1");
    db.ulozTerminal(t);
}

// The cloud double knows the terminal and offers it 1.7.0 (vid 15) in place
// of its 1.6.3 (vid 12).
void offerUpdate(AttendanceServerDouble& server)
{
    server.cloud()->addTerminal(7, CLOUD_KEY, CLOUD_SN);
    server.cloud()->setVersions({{"vid", 12}, {"typ", "tev"}, {"ver", "1.6.3"}, {"build", 2000}},
                                {{"vid", 15}, {"typ", "tev"}, {"ver", "1.7.0"}, {"build", 2007}});
}

QList<AttendanceServerDouble::Request> cloudRequests(const AttendanceServerDouble& server, const QString& op)
{
    QList<AttendanceServerDouble::Request> out;
    for (const auto& r : server.requests())
        if (r.cloud && r.op() == op)
            out.append(r);
    return out;
}

// Messages of the process, kept while a test looks at them.
QStringList* capturedMessages = nullptr;
QtMessageHandler previousHandler = nullptr;
QMutex capturedLock;  // the face library writes from the face front's worker thread
void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        QMutexLocker hold(&capturedLock);
        if (capturedMessages)
            capturedMessages->append(message);
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

// A loopback port on which nothing listens.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

int localIPv4Count()
{
    int n = 0;
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        n += a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback() ? 1 : 0;
    return n;
}

// One terminal in a fresh working folder with the window on screen.
class Terminal : public BaseTestEnv
{
public:
    // prepare runs in the working folder before the back end starts.
    explicit Terminal(const QByteArray& ini, const std::function<void()>& prepare = {})
        : BaseTestEnv("[global]\nstayOnTop=false\n[camera]\nbackend=scripted\ndevices=2\n"
                      "[time]\nuseNTPH=false\nntpOnBoot=false\n" + ini)
    {
        // The setup PIN lives in the per-user settings: keep them in the test folder.
        keepUserSettingsInside();
        // So do temporary files (the description an update hands over).
        keepTempFilesInside();
        if (prepare)
            prepare();
        CameraCapture::setInstance(&capture);
        SoundManager::setPlayHook([this](const QString& file) { played << file; });
        network = std::make_unique<NetworkManager>();
        BaseParts parts;
        parts.network = network.get();
        startBase(parts);
    }

    ~Terminal() override
    {
        deleteBase();
        SoundManager::setPlayHook(nullptr);
        CameraCapture::setInstance(nullptr);
    }

    bool waitForWindow()
    {
        if (engine().rootObjects().isEmpty())
            return false;
        window = qobject_cast<QQuickWindow*>(engine().rootObjects().first());
        if (!window)
            return false;
        camera()->setPollPause(1);
        return QTest::qWaitFor([&] { return find(QStringLiteral("attendanceScreen")) != nullptr; }, 10000)
               && QTest::qWaitForWindowExposed(window);
    }

    CamControl* camera() const
    {
        return qobject_cast<CamControl*>(engine().rootContext()->contextProperty("camCtrl").value<QObject*>());
    }

    QQuickItem* find(const QString& name) const { return window ? QuickItems::find(window->contentItem(), name) : nullptr; }
    QQuickItem* setup() const { return find(QStringLiteral("setupScreen")); }
    QQuickItem* item(const QString& name) const { return QuickItems::find(setup(), name); }
    QQuickItem* itemIn(const QString& parent, const QString& name) const { return QuickItems::find(item(parent), name); }
    QString text(const QString& name) const { return item(name) ? item(name)->property("text").toString() : "?"; }
    QString ini(const QString& key) const
    {
        return QSettings(dir.filePath(QStringLiteral("tev.ini")), QSettings::IniFormat).value(key).toString();
    }

    // Scrolls a flickable holding the item, waits for the page stack to stand
    // still and taps the item's centre.
    bool tap(QQuickItem* target)
    {
        if (!target || !target->isVisible())
            return false;
        // Positioners lay their children out before a frame is drawn: wait for one.
        QSignalSpy frame(window, &QQuickWindow::frameSwapped);
        window->update();
        frame.wait(2000);
        for (QQuickItem* p = target->parentItem(); p; p = p->parentItem()) {
            if (p->inherits("QQuickFlickable")) {
                const QPointF at = target->mapToItem(p->property("contentItem").value<QQuickItem*>(),
                                                     QPointF(0, target->height() / 2));
                const qreal maxY = qMax(0.0, p->property("contentHeight").toReal() - p->height());
                p->setProperty("contentY", qBound(0.0, at.y() - p->height() / 2, maxY));
                break;
            }
        }
        if (QQuickItem* gate = item(QStringLiteral("pinGate")))
            QuickItems::waitUntilStill(gate->parentItem());
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        if (centre.x() < 0 || centre.y() < 0 || centre.x() >= window->width() || centre.y() >= window->height())
            return false;
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        return true;
    }
    bool tap(const QString& name) { return tap(item(name)); }

    bool openSetup()
    {
        if (!tap(find(QStringLiteral("menuButton"))) || !tap(find(QStringLiteral("menuSetup"))))
            return false;
        return QTest::qWaitFor([&] { return setup() != nullptr; }, 10000);
    }

    // Digits on the gate's pad and its Enter.
    bool gatePin(const QString& digits)
    {
        for (const QChar d : digits) {
            if (!tap(itemIn(QStringLiteral("gatePad"), QStringLiteral("numKey_") + d)))
                return false;
        }
        return tap(itemIn(QStringLiteral("gatePad"), QStringLiteral("numKey_enter")));
    }

    // Replaces a field's text on the on-screen keyboard and takes it with "ok".
    bool typeInto(const QString& field, const QString& text)
    {
        if (!tap(field) || !item(QStringLiteral("kbPopup"))->isVisible())
            return false;
        while (!this->text(QStringLiteral("kbLine")).isEmpty()) {
            if (!tap(QStringLiteral("clBackspace")))
                return false;
        }
        for (const QChar c : text) {
            if (!tap(QStringLiteral("clKey_") + c))
                return false;
        }
        return tap(QStringLiteral("clOk")) && !item(QStringLiteral("kbPopup"))->isVisible();
    }

    bool pinField(const QString& field, const QString& digits)
    {
        if (!tap(field))
            return false;
        for (const QChar d : digits) {
            if (!tap(itemIn(QStringLiteral("pinPad"), QStringLiteral("numKey_") + d)))
                return false;
        }
        return tap(itemIn(QStringLiteral("pinPad"), QStringLiteral("numKey_enter")));
    }

    // The camera shows these frames in turn from now on.
    void show(const QList<QImage>& frames)
    {
        capture.setFrameFiles(FaceFrames::writeFrames(frames, dir.filePath(QStringLiteral("frames")),
                                                     QStringLiteral("f%1_").arg(++shown)));
    }
    // Waits until the camera has delivered n more frames.
    bool waitFrames(int n)
    {
        const int target = capture.framesDelivered() + n;
        return QTest::qWaitFor([&] { return capture.framesDelivered() >= target; }, 30000);
    }

    // Runs the program's main loop, as main does, until the program asks to
    // quit (true) or a guard started now fires after ms (false).
    static bool quitsWithin(int ms)
    {
        QTimer guard;
        guard.setSingleShot(true);
        guard.setTimerType(Qt::PreciseTimer);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        guard.start(ms);
        return QCoreApplication::exec() == 0;
    }

    ScriptedCameraCapture capture{ScriptedCameraCapture::Changing, 2};
    std::unique_ptr<NetworkManager> network;
    QQuickWindow* window = nullptr;
    QStringList played;
    int shown = 0;
};
} // namespace

class TestSetupE2E : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { CardReaderWindow::registerQmlType(); }
    void serverTypedTestedSavedAndPolled();
    void discoveryFillsAndTestsWithoutSaving();
    void cameraChosenTurnedAndSaved();
    void pinChangedOpensWithTheNewPinOnly();
    void lockMessageStaysUntilTheLockEnds();
    void kyvorButtonSendsOnePoll();
    void updateOfferShownOnMainTab();
    void updateHandedOverOnTap_data();
    void updateHandedOverOnTap();
    void faceEnrolledAndRetrainedOnDone();
};

void TestSetupE2E::serverTypedTestedSavedAndPolled()
{
    AttendanceServerDouble server;
    QVERIFY(server.listen());
    Terminal t("[serverNQD]\nsynInterval=3600\n");
    QVERIFY(t.waitForWindow());
    // The start-up poll is timed from just before the window is first shown,
    // so this clock starts no earlier than it, however slow the start was.
    QElapsedTimer sinceStart;
    sinceStart.start();
    QVERIFY(t.openSetup());

    // A first PIN, then the same PIN once more.
    QCOMPARE(t.item("pinGate")->state(), QString());
    QVERIFY(t.gatePin("2580"));
    QCOMPARE(t.item("pinGate")->state(), QStringLiteral("check"));
    QVERIFY(t.base->setupPin()->isSet());
    QVERIFY(t.gatePin("2580"));
    QTRY_COMPARE(t.setup()->state(), QStringLiteral("setup"));

    // A closed port: the ping fails.
    QVERIFY(t.typeInto("srvHost", "127.0.0.1"));
    QVERIFY(t.typeInto("srvPort", QString::number(closedPort())));
    QVERIFY(t.tap("testBut"));
    QTRY_COMPARE_WITH_TIMEOUT(t.item("srvLamp")->state(), QStringLiteral("NoPing"), 20000);
    QVERIFY(t.ini("serverNQD/ip").isEmpty()); // tried, not saved

    // The double: the lamp turns green.
    QVERIFY(t.typeInto("srvPort", QString::number(server.port())));
    QVERIFY(t.tap("testBut"));
    QTRY_COMPARE_WITH_TIMEOUT(t.item("srvLamp")->state(), QStringLiteral("ProxyOK"), 20000);
    QVERIFY(t.ini("serverNQD/ip").isEmpty());

    // The start-up poll (10 s after the start, while no server was set) is
    // over: the next poll is the one " OZR server " asks for.
    QTRY_VERIFY_WITH_TIMEOUT(sinceStart.hasExpired(10500), 15000);
    QVERIFY(t.tap("saveBut"));
    QTRY_COMPARE(t.ini("serverNQD/ip"), QStringLiteral("127.0.0.1"));
    QCOMPARE(t.ini("serverNQD/port"), QString::number(server.port()));

    // " OZR server ": one poll reaches the saved server (that a second press
    // while it runs does nothing is shown against the stand-in controller).
    server.clearRequests();
    QVERIFY(t.tap("ozrBut"));
    QTRY_COMPARE_WITH_TIMEOUT(server.requests("get", "sync").size(), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(t.item("ozrBut")->state(), QString(), 20000);
    QCOMPARE(server.requests("get", "sync").size(), 1);
}

void TestSetupE2E::discoveryFillsAndTestsWithoutSaving()
{
    if (localIPv4Count() == 0)
        QSKIP("no IPv4 address besides 127.0.0.1 for the discovery broadcast");
    AttendanceServerDouble server;
    QVERIFY(server.listen(0, QHostAddress(QHostAddress::AnyIPv4))); // reached at the address discovery finds
    const quint16 port = DiscoveryResponder::freePortPair();
    DiscoveryResponder responder;
    QVERIFY(responder.listen(port));
    responder.setReply(QStringLiteral(R"({"proxyPort": %1})").arg(server.port()).toUtf8());
    Terminal t(QStringLiteral("[FindServer]\nport=%1\n").arg(port).toUtf8());
    QVERIFY(t.waitForWindow());
    QSettings().setValue(QStringLiteral("setup"), 4321u); // a PIN of an earlier installation
    QVERIFY(t.openSetup());
    QVERIFY(t.gatePin("4321"));
    QTRY_COMPARE(t.setup()->state(), QStringLiteral("setup"));
    const QByteArray before = t.dir.readFile(QStringLiteral("tev.ini"));

    t.base->link()->startFindServer();
    QTRY_COMPARE_WITH_TIMEOUT(t.text("srvPort"), QString::number(server.port()), 10000);
    QVERIFY(!t.text("srvHost").isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(t.item("srvLamp")->state(), QStringLiteral("ProxyOK"), 20000);
    QCOMPARE(t.dir.readFile(QStringLiteral("tev.ini")), before);
}

void TestSetupE2E::cameraChosenTurnedAndSaved()
{
    Terminal t("[global]\nCameraNo=0\n");
    QVERIFY(t.waitForWindow());
    t.base->setupPin()->save(1357);
    QVERIFY(t.openSetup());
    QVERIFY(t.gatePin("1357"));
    QTRY_COMPARE(t.setup()->state(), QStringLiteral("setup"));
    QVERIFY(t.tap(t.item("tab_camera")));
    QTRY_COMPARE(t.item("camPreview")->property("status").toInt(), 1); // a frame is shown
    QCOMPARE(t.item("camPreview")->property("implicitWidth").toInt(), 320);

    QVERIFY(t.tap("cam2But"));
    QCOMPARE(int(t.camera()->getDeviceNo()), 1);
    QVERIFY(t.tap("rotLeftBut"));
    // The preview turns a quarter: the frame stands upright.
    QTRY_COMPARE(t.item("camPreview")->property("implicitWidth").toInt(), 240);
    QTRY_COMPARE(t.item("camPreview")->property("implicitHeight").toInt(), 320);
    QCOMPARE(t.ini("global/CameraNo"), QStringLiteral("0")); // lasting only after "Save"
    QVERIFY(t.tap("camSaveBut"));
    QCOMPARE(t.ini("global/CameraNo"), QStringLiteral("1"));
    QCOMPARE(t.ini("global/CameraRotateValue"), QStringLiteral("1"));
}

void TestSetupE2E::pinChangedOpensWithTheNewPinOnly()
{
    Terminal t("");
    QVERIFY(t.waitForWindow());
    QVERIFY(t.openSetup());
    QVERIFY(t.gatePin("2580"));
    QVERIFY(t.gatePin("2580"));
    QTRY_COMPARE(t.setup()->state(), QStringLiteral("setup"));
    QVERIFY(t.tap(t.item("tab_pin")));
    QVERIFY(t.pinField("oldPin", "2580"));
    QVERIFY(t.pinField("newPin", "97531"));
    QVERIFY(t.pinField("newPin2", "97531"));
    QVERIFY(t.tap("changePinBut"));
    QCOMPARE(t.text("pinResultText"), QStringLiteral("PIN was changed sucessfully"));
    QVERIFY(t.tap("doneBut"));
    QTRY_VERIFY(t.find("attendanceScreen"));

    QVERIFY(t.openSetup());
    QCOMPARE(t.item("pinGate")->state(), QStringLiteral("check"));
    QVERIFY(t.gatePin("2580"));
    QCOMPARE(t.setup()->state(), QString());
    QVERIFY(t.gatePin("97531"));
    QTRY_COMPARE(t.setup()->state(), QStringLiteral("setup"));
    // Nothing of the PIN is left in the clear.
    QFile userFile(QSettings().fileName());
    QVERIFY(userFile.open(QIODevice::ReadOnly));
    const QByteArray user = userFile.readAll();
    QVERIFY(user.contains("pbkdf2-sha256"));
    QVERIFY(!user.contains("setup=97531") && !user.contains("setup=2580"));
}

// After the fourth wrong PIN the gate is locked for 2 s. The right PIN typed
// near the lock's end is refused with the lock's message, which stays on
// screen as long as the lock lasts and goes when it ends; then the right
// PIN opens the setup screen.
void TestSetupE2E::lockMessageStaysUntilTheLockEnds()
{
    Terminal t("");
    QVERIFY(t.waitForWindow());
    t.base->setupPin()->save(2580);
    QVERIFY(t.openSetup());
    for (int wrong = 1; wrong <= 4; ++wrong)
        QVERIFY(t.gatePin("1111"));
    QVERIFY(t.base->setupPin()->lockMs() > 0);
    QQuickItem* lockText = t.item("gateLockText");
    QVERIFY(lockText->isVisible());
    // The right PIN, its Enter pressed in the lock's second half (room left for a slow machine).
    for (const QChar d : QStringLiteral("2580"))
        QVERIFY(t.tap(t.itemIn(QStringLiteral("gatePad"), QStringLiteral("numKey_") + d)));
    QVERIFY(QTest::qWaitFor([&] { return t.base->setupPin()->lockMs() <= 900; }, 5000));
    const int leftAtEnter = t.base->setupPin()->lockMs();
    QVERIFY(t.tap(t.itemIn(QStringLiteral("gatePad"), QStringLiteral("numKey_enter"))));
    QCOMPARE(t.setup()->state(), QString());
    if (t.base->setupPin()->lockMs() > 0)
        QVERIFY(lockText->isVisible());
    // Watched while the lock lasts: never gone before its end, gone soon after.
    bool goneEarly = false;
    QVERIFY(QTest::qWaitFor(
            [&] {
                const bool locked = t.base->setupPin()->lockMs() > 0;
                if (locked && !lockText->isVisible())
                    goneEarly = true;
                return !locked;
            },
            5000));
    QVERIFY2(!goneEarly, "the lock message stays until the lock ends");
    QTRY_VERIFY_WITH_TIMEOUT(!lockText->isVisible(), 1000);
    // Then the gate says the PIN was not taken.
    QVERIFY(t.item("gateMessage")->isVisible());
    QCOMPARE(t.text("gateMessage"), QStringLiteral("The PIN was not checked while locked. Enter it again."));
    qInfo("MEASURED: right PIN refused %d ms before the lock's end; the message stayed until the end", leftAtEnter);
    QVERIFY(t.gatePin("2580"));
    QTRY_COMPARE(t.setup()->state(), QStringLiteral("setup"));
}

void TestSetupE2E::kyvorButtonSendsOnePoll()
{
    AttendanceServerDouble server;
    QVERIFY(server.listen());
    server.cloud()->addTerminal(7, CLOUD_KEY, CLOUD_SN);
    Terminal t(cloudIni(server.port()), provisionTerminal);
    QSignalSpy finished(t.base, &Base::kyvorReplyFinished);
    // Every request to the service has had its reply.
    auto settled = [&server, &finished]() {
        int sent = 0;
        for (const auto& r : server.requests())
            sent += r.cloud ? 1 : 0;
        return finished.count() >= sent;
    };
    QVERIFY(t.waitForWindow());
    t.base->setupPin()->save(1357);
    // The start-up conversation: the terminal's record, then the first poll.
    QTRY_COMPARE_WITH_TIMEOUT(cloudRequests(server, "sync").size(), 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 20000);

    QVERIFY(t.openSetup());
    QVERIFY(t.gatePin("1357"));
    QTRY_COMPARE(t.setup()->state(), QStringLiteral("setup"));
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 20000); // the update check of the screen's start
    QCOMPARE(t.item("kyvorBut")->state(), QString());

    // The service keeps its answer: the button stays busy and a second
    // press sends nothing.
    server.cloud()->setMode(CloudProtocolHandler::Mode::Hold);
    QVERIFY(t.tap("kyvorBut"));
    QTRY_COMPARE_WITH_TIMEOUT(server.heldCount(), 1, 20000);
    QCOMPARE(cloudRequests(server, "sync").size(), 2);
    QCOMPARE(t.item("kyvorBut")->state(), QStringLiteral("active"));
    QVERIFY(t.tap("kyvorBut"));
    QCOMPARE(t.item("kyvorBut")->state(), QStringLiteral("active"));

    // The answer: the button comes back with kyvorReplyFinished.
    const int before = finished.count();
    server.cloud()->setMode(CloudProtocolHandler::Mode::Enciphered);
    QCOMPARE(server.releaseHeld(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(t.item("kyvorBut")->state(), QString(), 20000);
    QVERIFY(finished.count() > before);
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 20000);
    QCOMPARE(cloudRequests(server, "sync").size(), 2);
    QVERIFY(cloudRequests(server, "sync").last().decrypted);
}

void TestSetupE2E::updateOfferShownOnMainTab()
{
    AttendanceServerDouble server;
    QVERIFY(server.listen());
    offerUpdate(server);
    Terminal t(cloudIni(server.port()), provisionTerminal);
    QSignalSpy offered(t.base->handOver(), &UpdateHandOver::newVersionAvailable);
    QVERIFY(t.waitForWindow());
    t.base->setupPin()->save(1357);
    QVERIFY(t.openSetup());
    QVERIFY(!t.item("updateRow")->isVisible());
    QVERIFY(t.gatePin("1357"));
    QTRY_COMPARE(t.setup()->state(), QStringLiteral("setup"));

    // The screen asked the service once and shows its offer at the top of "Main".
    QTRY_VERIFY_WITH_TIMEOUT(t.item("updateRow")->isVisible(), 20000);
    QCOMPARE(offered.count(), 1);
    QCOMPARE(t.text("txtVersion"), QStringLiteral("1.7.0 (2007)"));
    QVERIFY(t.item("updateBut")->isVisible());
    QCOMPARE(t.item("updateBut")->state(), QString());
    // On screen once the pages have slid in.
    QQuickItem* update = t.item("updateBut");
    QTRY_VERIFY(QRectF(0, 0, t.window->width(), t.window->height())
                        .contains(update->mapRectToScene(QRectF(0, 0, update->width(), update->height()))));
    int checks = 0;
    for (const auto& r : cloudRequests(server, "get"))
        checks += r.cmd() == QLatin1String("upd") && r.params.value("tid") == QLatin1String("7") ? 1 : 0;
    QCOMPARE(checks, 1);
}

void TestSetupE2E::updateHandedOverOnTap_data()
{
    QTest::addColumn<bool>("updaterPresent");
    QTest::newRow("updater present") << true;
    QTest::newRow("no updater") << false;
}

void TestSetupE2E::updateHandedOverOnTap()
{
    QFETCH(bool, updaterPresent);
    AttendanceServerDouble server;
    QVERIFY(server.listen());
    offerUpdate(server);
    Terminal t(cloudIni(server.port()), provisionTerminal);
    StubUpdater updater(t.dir.filePath(QStringLiteral("updater.out")));
    if (updaterPresent)
        QVERIFY(updater.install());
    else
        StubUpdater::remove();
    QVERIFY(t.waitForWindow());
    t.base->setupPin()->save(1357);
    QVERIFY(t.openSetup());
    QVERIFY(t.gatePin("1357"));
    QTRY_COMPARE(t.setup()->state(), QStringLiteral("setup"));
    QTRY_VERIFY_WITH_TIMEOUT(t.item("updateRow")->isVisible(), 20000);

    QVERIFY(t.tap("updateBut"));
    QCOMPARE(t.item("updateBut")->state(), QStringLiteral("disabled"));
    QQuickItem* version = t.item("txtVersion");
    if (!updaterPresent) {
        // The hand-over failed: the offer turns red and the program goes on
        // (a quit would be asked 1 s after the tap, before the guard fires).
        QTRY_COMPARE(version->property("color").value<QColor>(), QColor("red"));
        QVERIFY(!Terminal::quitsWithin(1500));
        QVERIFY(!updater.started());
        return;
    }
    // The program asks to quit, leaving the rest to the updater.
    QVERIFY(Terminal::quitsWithin(20000));
    QCOMPARE(version->property("color").value<QColor>(), QColor("white"));

    // The updater was started in the working folder with one argument: the
    // description of the offered update, in the temporary folder.
    QTRY_VERIFY(updater.started());
    const QStringList recorded = updater.recorded();
    QCOMPARE(recorded.size(), 2);
    QCOMPARE(QFileInfo(recorded.at(1)).canonicalFilePath(), QFileInfo(t.dir.path()).canonicalFilePath());
    QCOMPARE(QFileInfo(recorded.at(0)).absolutePath(), QDir(t.dir.filePath(QStringLiteral("tmp"))).absolutePath());
    QFile file(recorded.at(0));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonObject description = QJsonDocument::fromJson(file.readAll(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject expected{{"sw", "TEV"}, {"from", "1.6.3"}, {"fromId", "12"}, {"to", "1.7.0"}, {"toId", "15"}};
    QCOMPARE(description.value("updates").toArray(), QJsonArray{expected});
    // The updater starts this program again once it is done.
    const QJsonObject options = description.value("options").toObject();
    QCOMPARE(options.value("auto").toInt(), 1);
    const QJsonObject run = options.value("run").toObject();
    QCOMPARE(run.value("enabled").toInt(), 1);
    QCOMPARE(run.value("path").toString(), QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

void TestSetupE2E::faceEnrolledAndRetrainedOnDone()
{
    const QString pictures = QStringLiteral("pic/12");
    Terminal t("[global]\nauthMode=9\n[face]\nbioFace=true\n", [] {
        DataDBManager data(DATA_DB_FILE, true);
        ClovekData c;
        c.dochid = 12;
        c.karta = QStringLiteral("DF0D864870");
        c.meno = QString::fromUtf8("Ján");
        c.priez = QString::fromUtf8("Šťastný");
        c.acc = true;
        data.pridajCloveka(c);
    });
    t.show({FaceFrames::blank()});
    QVERIFY(t.waitForWindow());
    t.base->setupPin()->save(1357);
    QVERIFY(t.openSetup());
    QVERIFY(t.gatePin("1357"));
    QTRY_COMPARE(t.setup()->state(), QStringLiteral("setup"));
    QVERIFY(t.tap("tab_face"));
    QTRY_VERIFY(t.item("faceTab")->isVisible());

    auto row = [&t](uint dochid) -> QQuickItem* {
        const auto rows = t.item("faceList")->property("contentItem").value<QQuickItem*>()->childItems();
        for (QQuickItem* r : rows) {
            if (r->objectName() == "clovekDelegate" && r->property("d_dochid").toUInt() == dochid)
                return r;
        }
        return nullptr;
    };
    QTRY_VERIFY(row(12));
    QVERIFY(t.tap(row(12)));
    QTRY_COMPARE(t.item("faceTab")->state(), QStringLiteral("enroll"));
    QVERIFY(t.text("txtEnrollName").contains(QString::fromUtf8("Šťastný")));
    QCOMPARE(t.text("txtEnrolled"), QStringLiteral("Enrolled: ?"));
    QCOMPARE(t.item("faceFrame")->state(), QString());

    // The camera shows a real face: images are stored and the count rises.
    QList<QImage> frames;
    for (const FaceFrames::Variant& v : FaceFrames::trainingVariants())
        frames << FaceFrames::frame(FaceFrames::A, v);
    t.show(frames);
    auto count = [&t]() {
        const QString text = t.text("txtEnrolled");
        return text.startsWith("Enrolled: ") ? text.mid(10).toInt() : 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(count() >= 1, 30000);
    QCOMPARE(t.item("faceFrame")->state(), QStringLiteral("OK"));
    QCOMPARE(t.item("faceFrame")->property("border").value<QObject*>()->property("color").value<QColor>(),
             QColor("red"));
    const int first = count();
    QTRY_VERIFY_WITH_TIMEOUT(count() >= first + 2, 30000);
    QVERIFY(!t.played.filter("camera").isEmpty());

    // "Done" trains the recogniser once, on every stored image (a frame taken
    // before it may still be stored first), and ends the enrolment: the face
    // still in front of the camera adds nothing more.
    QStringList messages;
    capturedMessages = &messages;
    previousHandler = qInstallMessageHandler(captureMessage);
    QVERIFY(t.tap("doneBut"));
    QTRY_VERIFY(t.find("attendanceScreen"));
    const auto trained = [&] {
        QMutexLocker hold(&capturedLock);
        return !messages.filter("Total images:").isEmpty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(trained(), 30000);
    const int stored = QDir(t.dir.filePath(pictures)).entryList(QDir::Files).size();
    QVERIFY(t.waitFrames(4));
    qInstallMessageHandler(previousHandler);
    {
        QMutexLocker hold(&capturedLock);
        capturedMessages = nullptr;
    }
    QCOMPARE(messages.filter("Train started").size(), 1);
    const QStringList totals = messages.filter(QRegularExpression("Total images:\\s+\\d+"));
    QCOMPARE(totals.size(), 1);
    QCOMPARE(totals.first().section(':', 1).trimmed().toInt(), stored);
    QVERIFY(stored >= first + 2);
    QCOMPARE(QDir(t.dir.filePath(pictures)).entryList(QDir::Files).size(), stored);
}

QTEST_MAIN(TestSetupE2E)
#include "tst_setupe2e.moc"
