// The setup screen on the panels terminals have: it grows with the panel
// like the door screens, a page longer than the screen has its scroll bar;
// its keyboard takes every tap while it is open, names the field it edits
// and lays its letters out as the screen's language writes them; Done asks
// about settings that were changed and not saved.
#include "ScreenSizes.h"
#include "SetupScreenHarness.h"

#include "GraphicsBackend.h"
#include "Globals.h"

#include <QApplication>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QScreen>
#include <QSettings>
#include <QtTest>

class TestSetupPanels : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { chooseSceneGraphBackend(); }
    void growsWithThePanel_data();
    void growsWithThePanel();
    void cameraPageSaysWhyItIsDead_data();
    void cameraPageSaysWhyItIsDead();
    void nothingBehindTakesATap_data();
    void nothingBehindTakesATap();
    void namesItsFieldInTheScreensLanguage_data();
    void namesItsFieldInTheScreensLanguage();
    void doneAsksAboutUnsavedSettings_data();
    void doneAsksAboutUnsavedSettings();
};

namespace {

QRectF sceneRect(QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

} // namespace

void TestSetupPanels::growsWithThePanel_data()
{
    QTest::addColumn<QSize>("panel");
    QTest::addColumn<qreal>("unit");   // how much larger than at 1280x800 the screen draws
    QTest::newRow("1024x600") << QSize(1024, 600) << 1.0;
    QTest::newRow("800x1280") << QSize(800, 1280) << 1.0;
    QTest::newRow("1280x800") << QSize(1280, 800) << 1.0;
    QTest::newRow("1920x1080") << QSize(1920, 1080) << 1.6;
}

// The gate's keys and text, the title and the tabs grow with the panel; the
// Camera page's buttons stay a column of buttons; the Main page is not
// mostly plain grey in landscape, and it has a scroll bar exactly where it
// is longer than its place.
void TestSetupPanels::growsWithThePanel()
{
    QFETCH(QSize, panel);
    QFETCH(qreal, unit);
    const QString size = QStringLiteral("%1x%2").arg(panel.width()).arg(panel.height());
    SetupScreenOptions options;
    options.size = panel;
    options.ini = "[face]\nbioFace=true\n";
    SetupScreenHarness h(options);
    h.base.pinStored = true;
    QVERIFY(h.load());
    h.settle();
    const QRectF key = sceneRect(h.itemIn("gatePad", "numKey_5"));
    const qreal gateText = h.item("gateText")->property("font").value<QFont>().pixelSize();
    const qreal titleText = h.item("titleText")->property("font").value<QFont>().pixelSize();
    QVERIFY2(key.height() >= 75 * unit - 1, qPrintable(QStringLiteral("%1: key %2x%3").arg(size).arg(key.width()).arg(key.height())));
    QVERIFY2(gateText >= 25 * unit - 1, qPrintable(QStringLiteral("%1: gate text %2 px").arg(size).arg(gateText)));
    QVERIFY2(titleText >= 34 * unit - 1, qPrintable(QStringLiteral("%1: title %2 px").arg(size).arg(titleText)));

    QVERIFY(h.enterSetup());
    h.settle();
    QVERIFY(h.screenshot("setup-panels-" + size + "-main"));
    const qreal mainPlain = plainShare(h.window->screen()->grabWindow(h.window->winId()).toImage());
    QQuickItem* mainTab = h.item("mainTab");
    const bool longer = mainTab->property("contentHeight").toReal() > mainTab->height() + 1;
    QCOMPARE(h.item("mainScrollBar")->isVisible(), longer);
    const QRectF tab = sceneRect(h.item("tab_camera"));
    h.showTab("camera");
    h.settle();
    QVERIFY(h.screenshot("setup-panels-" + size + "-camera"));
    const QRectF camera = sceneRect(h.item("cam1But"));
    const QRectF preview = sceneRect(h.item("camPreview"));
    qInfo("MEASURED: setup %s: gate key %.0fx%.0f, gate text %.0f px, title %.0f px, tab %.0fx%.0f, Main page %.0f %% plain "
          "(scroll bar %s), Camera 1 %.0fx%.0f, preview %.0fx%.0f",
          qPrintable(size), key.width(), key.height(), gateText, titleText, tab.width(), tab.height(), 100 * mainPlain,
          longer ? "shown" : "none", camera.width(), camera.height(), preview.width(), preview.height());
    // In landscape, where the page's sections are wide, they hold more than plain grey.
    if (panel.width() > panel.height())
        QVERIFY2(mainPlain <= 0.55, qPrintable(QStringLiteral("%1: Main page %2 % plain").arg(size).arg(100 * mainPlain)));
    QVERIFY2(tab.height() >= 50 * unit - 1, qPrintable(size));
    // A button, not a bar across the screen.
    QVERIFY2(camera.width() <= 0.45 * panel.width() || panel.width() < panel.height(),
             qPrintable(QStringLiteral("%1: Camera 1 is %2 wide").arg(size).arg(camera.width())));
}

void TestSetupPanels::cameraPageSaysWhyItIsDead_data()
{
    QTest::addColumn<int>("devices");
    QTest::newRow("two cameras") << 2;
    QTest::newRow("no camera") << -1;
}

void TestSetupPanels::cameraPageSaysWhyItIsDead()
{
    QFETCH(int, devices);
    SetupScreenOptions options;
    options.cameraDevices = devices;
    SetupScreenHarness h(options);
    h.base.pinStored = true;
    QVERIFY(h.load());
    QVERIFY(h.enterSetup());
    h.showTab("camera");
    QCOMPARE(h.item("noCameraText")->isVisible(), devices < 0);
    QCOMPARE(h.enabled("cam1But"), devices > 0);
}

void TestSetupPanels::nothingBehindTakesATap_data()
{
    QTest::addColumn<QSize>("panel");
    for (const QSize& size : {QSize(1024, 600), QSize(800, 1280), QSize(1280, 800), QSize(1920, 1080)})
        QTest::addRow("%dx%d", size.width(), size.height()) << size;
}

// A tap on every tab and on Done with the keyboard open: the page, the
// field, the keyboard's line and the screen stay as they were.
void TestSetupPanels::nothingBehindTakesATap()
{
    QFETCH(QSize, panel);
    SetupScreenOptions options;
    options.size = panel;
    SetupScreenHarness h(options);
    h.base.pinStored = true;
    QVERIFY(h.load());
    QVERIFY(h.enterSetup());
    const QString name = h.text("devName");
    QTRY_VERIFY(h.tap("devName"));
    QVERIFY(h.item("kbPopup")->isVisible());
    QVERIFY(h.tap("clKey_a"));
    const QString typed = h.text("kbLine");
    QCOMPARE(typed, name + "a");
    const QRectF keyboard = sceneRect(h.item("kbPanel"));

    for (const char* target : {"tab_camera", "tab_pin", "tab_face", "tab_main", "doneBut"}) {
        const QRectF at = sceneRect(h.item(target));
        // In sight, so that a finger aimed at it finds no key.
        QVERIFY2(!keyboard.contains(at.center()), target);
        h.played.clear();
        QTest::mouseClick(h.window.get(), Qt::LeftButton, Qt::NoModifier, at.center().toPoint());
        QCOMPARE(h.state("setupPage"), QString());
        QVERIFY(h.item("kbPopup")->isVisible());
        QCOMPARE(h.text("kbLine"), typed);
        QCOMPARE(h.text("devName"), name);
        QCOMPARE(h.loader.states, QStringList());
        QCOMPARE(h.sounds(), QStringList());
    }
    QVERIFY(h.tap("clOk"));
    QCOMPARE(h.text("devName"), typed);
}

void TestSetupPanels::namesItsFieldInTheScreensLanguage_data()
{
    QTest::addColumn<bool>("slovak");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("afterT");   // the letter after T on the letter page
    QTest::addColumn<QString>("faceTab");
    QTest::newRow("English, device name") << false << "devName" << "Device name" << "y" << "Enroll Face";
    QTest::newRow("English, server host") << false << "srvHost" << QString::fromUtf8("Attendance server – Host") << "y"
                                          << "Enroll Face";
    QTest::newRow("Slovak, device name") << true << "devName" << QString::fromUtf8("Názov zariadenia") << "z"
                                         << QString::fromUtf8("Zapísať tvár");
    QTest::newRow("Slovak, proxy password") << true << "proxyPass" << QString::fromUtf8("Proxy server – Heslo") << "z"
                                            << QString::fromUtf8("Zapísať tvár");
}

void TestSetupPanels::namesItsFieldInTheScreensLanguage()
{
    QFETCH(bool, slovak);
    QFETCH(QString, field);
    QFETCH(QString, caption);
    QFETCH(QString, afterT);
    QFETCH(QString, faceTab);
    SetupScreenOptions options;
    options.slovak = slovak;
    options.english = !slovak;
    options.ini = slovak ? "[global]\nlanguage=SK\n[proxy]\nenabled=true\n" : "[global]\nlanguage=EN\n[proxy]\nenabled=true\n";
    SetupScreenHarness h(options);
    h.base.pinStored = true;
    QVERIFY(h.load());
    QVERIFY(h.enterSetup());
    QCOMPARE(h.item("tab_face")->childItems().value(0)->property("text").toString(), faceTab);
    // Tapped once the page stands still (the harness taps nothing before).
    QTRY_VERIFY(h.tap(field));
    QVERIFY(h.item("kbPopup")->isVisible());
    QCOMPARE(h.text("kbCaption"), caption);
    // The key right of T, on T's row.
    const QRectF t = sceneRect(h.item("clKey_t"));
    const QRectF next = sceneRect(h.item("clKey_" + afterT));
    QCOMPARE(next.top(), t.top());
    QVERIFY(next.left() > t.right() && next.left() < t.right() + t.width());
}

void TestSetupPanels::doneAsksAboutUnsavedSettings_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("left");
    QTest::newRow("save") << "leaveSaveBut" << true << true;
    QTest::newRow("discard") << "leaveDiscardBut" << false << true;
    QTest::newRow("stay") << "leaveStayBut" << false << false;
}

// A device name typed and not saved: Done asks, and does what is answered.
void TestSetupPanels::doneAsksAboutUnsavedSettings()
{
    QFETCH(QString, answer);
    QFETCH(bool, saved);
    QFETCH(bool, left);
    SetupScreenHarness h;
    h.base.pinStored = true;
    QVERIFY(h.load());
    QVERIFY(h.enterSetup());
    const QString before = h.text("devName");
    QTRY_VERIFY(h.tap("devName"));
    QVERIFY(h.tap("clKey_x"));
    QVERIFY(h.tap("clOk"));
    QVERIFY(h.tap("doneBut"));
    QVERIFY(h.item("leaveLayer")->isVisible());
    QCOMPARE(h.loader.states, QStringList());
    QVERIFY(h.tap(answer));
    QVERIFY(!h.item("leaveLayer")->isVisible());
    QCOMPARE(h.loader.states, left ? QStringList{"attendance"} : QStringList());
    QSettings ini(h.dir.filePath(SETTINGS_FILE), QSettings::IniFormat);
    QCOMPARE(ini.value("global/terminalName").toString(), saved ? before + "x" : QString());
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QTEST_SET_MAIN_SOURCE_PATH
    TestSetupPanels tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_setuppanels.moc"
