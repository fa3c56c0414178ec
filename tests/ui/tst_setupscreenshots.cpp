// Pictures of the setup screen for a person to look at, saved under
// <build>/tests/screens/setup-*.png: the gate, every tab and the popups,
// in Slovak, and the "Main" tab once in English; and on the panels terminals
// have, in both languages, every state measured: no control under the touch
// minimum, no text under the text minimum, none elided or wider than its item.
#include "GraphicsBackend.h"
#include "ScreenSizes.h"
#include "SetupScreenHarness.h"

#include <QSignalSpy>
#include <QtTest>

// Drives the setup screen through SetupScreenHarness as a user would, with taps and typed PINs,
// while the fields and signals of h.base supply the device's side: stored PIN, lock, proxy state,
// new version, enrolled faces. gate(), tabs() and mainInEnglish() walk fixed paths and save a
// picture at each stop. fitsThePanel() walks a longer path once per data row, measuring before
// each picture and judging the sizes only at the end. Each harness is local to its test or block,
// but within one walk state carries over, so the order of steps matters.
class TestSetupScreenshots : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this once before the other slots, so the backend is chosen before a harness
    // makes the first window.
    void initTestCase() { chooseSceneGraphBackend(); }
    void gate();
    void tabs();
    void mainInEnglish();
    void fitsThePanel_data();
    void fitsThePanel();
};

// The stored PIN is set before load(), so each of the two gate texts needs a harness of its own.
void TestSetupScreenshots::gate()
{
    SetupScreenOptions sk;
    sk.slovak = true;
    {
        SetupScreenHarness h(sk);
        QVERIFY(h.load());
        QVERIFY(h.text("gateText").startsWith(QString::fromUtf8("Zariadenie nie je chránené.")));
        QVERIFY(h.typeOnPad("gatePad", "2468"));
        QVERIFY(h.screenshot("setup-01-gate-unprotected"));
    }
    {
        SetupScreenHarness h(sk);
        h.base.pinStored = true;
        QVERIFY(h.load());
        QCOMPARE(h.text("gateText"), QString::fromUtf8("Zariadenie je chránené."));
        QVERIFY(h.typeOnPad("gatePad", "13"));
        QVERIFY(h.screenshot("setup-02-gate-protected"));
        // The 32 given here must come back in the lock text as "32 s", which is compared right
        // after Enter with no retry.
        h.base.lockAfterWrong = 32;
        QVERIFY(h.typeOnPad("gatePad", "1111"));
        QVERIFY(h.tap(h.itemIn("gatePad", "numKey_enter")));
        QCOMPARE(h.text("gateLockText"), QString::fromUtf8("Príliš veľa nesprávnych PIN-ov. Skúste znova o 32 s."));
        QVERIFY(h.screenshot("setup-03-gate-locked"));
    }
}

// One harness serves the whole walk, so each popup is left before the next tab is shown.
void TestSetupScreenshots::tabs()
{
    SetupScreenOptions sk;
    sk.slovak = true;
    sk.ini = "[serverNQD]\nip=192.168.1.10\nport=8080\n[proxy]\nenabled=true\nhost=proxy.local\nport=3128\n"
             "user=tev\npass=secret\n[face]\nbioFace=true\n";
    SetupScreenHarness h(sk);
    h.base.pinStored = true;
    h.base.proxyState = 4;
    QVERIFY(h.load());
    QVERIFY(h.enterSetup());
    emit h.base.handOver()->newVersionAvailable(QStringLiteral("2.4.1"));
    QVERIFY(h.screenshot("setup-04-main-top"));
    QQuickItem* mainTab = h.item("mainTab");
    // The largest scroll offset is content height minus view height: 1500 px of content in a 1000
    // px view gives 500.
    mainTab->setProperty("contentY", mainTab->property("contentHeight").toReal() - mainTab->height());
    QVERIFY(h.screenshot("setup-05-main-bottom"));
    mainTab->setProperty("contentY", 0);
    QVERIFY(h.tap("proxyPass"));
    QVERIFY(h.item("kbPopup")->isVisible());
    QVERIFY(h.tap("clKey_1"));
    QVERIFY(h.screenshot("setup-06-keyboard-pass"));
    QVERIFY(h.tap("clCancel"));

    h.showTab("camera");
    // The source is checked first, so that the Ready status awaited next belongs to a picture from
    // the camera provider.
    QTRY_VERIFY(h.item("camPreview")->property("source").toString().startsWith("image://camera/"));
    QTRY_COMPARE(h.item("camPreview")->property("status").toInt(), 1); // Image.Ready
    QVERIFY(h.screenshot("setup-07-camera"));

    h.showTab("pin");
    QVERIFY(h.tap("newPin"));
    QVERIFY(h.typeOnPad("pinPad", "56"));
    // The caption shows that the shared pad was opened for the new PIN field.
    QCOMPARE(h.item("pinPad")->property("caption").toString(), QString::fromUtf8("Nový PIN:"));
    QVERIFY(h.screenshot("setup-08-pin-pad"));
    QVERIFY(h.tap(h.itemIn("pinPad", "numKey_enter")));
    // No old PIN was typed in this walk, so the change is refused and the result text has
    // something to show.
    QVERIFY(h.tap("changePinBut"));
    QCOMPARE(h.text("pinResultText"), QString::fromUtf8("Starý PIN nie je správny"));
    QVERIFY(h.screenshot("setup-09-pin-result"));

    h.showTab("face");
    QVERIFY(h.screenshot("setup-10-face-list"));
    QQuickItem* jana = nullptr;
    // The rows of a list view are children of its contentItem, which can hold other items too,
    // hence the objectName test below.
    const auto rows = h.item("faceList")->property("contentItem").value<QQuickItem*>()->childItems();
    for (QQuickItem* r : rows) {
        // The person is found by id 42, not by position, so the order of the rows doesn't matter;
        // with no match jana stays null.
        if (r->objectName() == "clovekDelegate" && r->property("d_dochid").toUInt() == 42)
            jana = r;
    }
    QVERIFY(h.tap(jana));
    // Emitted by hand in place of a real enrolment; the 3 must reappear in the text checked next.
    emit h.base.faceFlows()->faceEnrolled(3);
    QCOMPARE(h.text("txtEnrolled"), QString::fromUtf8("Zapísaných: 3"));
    QTRY_COMPARE(h.item("facePreview")->property("status").toInt(), 1);
    QVERIFY(h.screenshot("setup-11-face-enrol"));
}

void TestSetupScreenshots::mainInEnglish()
{
    // The language key stands before the first section header; below it, the key would belong to
    // that section.
    SetupScreenHarness h({"language=EN\n[serverNQD]\nip=192.168.1.10\nport=8080\n"});
    h.base.pinStored = true;
    h.base.proxyState = 1;
    QVERIFY(h.load());
    QVERIFY(h.enterSetup());
    QVERIFY(h.screenshot("setup-12-main-english"));
}

void TestSetupScreenshots::fitsThePanel_data()
{
    QTest::addColumn<QSize>("panel");
    QTest::addColumn<QString>("language");
    // Three sizes by two languages make six rows, named like "800x1280 sk".
    for (const QSize& size : {QSize(800, 1280), QSize(1024, 600), QSize(1280, 800)}) {
        for (const char* language : {"en", "sk"})
            QTest::addRow("%dx%d %s", size.width(), size.height(), language) << size << QString(language);
    }
}

// Any failed check outside the lambda ends the row at once, but size faults are only collected, so
// one run reports them for all states.
void TestSetupScreenshots::fitsThePanel()
{
    QFETCH(QSize, panel);
    QFETCH(QString, language);
    // Size and language go into the file name, so the rows don't overwrite each other's pictures:
    // "setup-800x1280-sk-" plus the state.
    const QString tag = QStringLiteral("setup-%1x%2-%3-").arg(panel.width()).arg(panel.height()).arg(language);
    SetupScreenOptions options;
    options.size = panel;
    options.slovak = language == "sk";
    options.english = language == "en";
    options.ini = "[serverNQD]\nip=192.168.1.10\nport=8080\n[proxy]\nenabled=true\nhost=proxy.local\nport=3128\n"
                  "user=tev\npass=secret\n[face]\nbioFace=true\n";
    // Worst values over all states of this row: faults pile up, while the smallest target and text
    // are replaced along with their names.
    Sizes all;
    // Measures what the window shows now (a flickable's content at every
    // half page) and saves its picture.
    auto measureNow = [&](SetupScreenHarness& h, const QString& state, QQuickItem* flick) {
        h.settle();
        // The spy exists before update() asks for a frame, so the swap can't be missed. The wait
        // ends after 2 s at the latest and measuring goes on either way.
        QSignalSpy frame(h.window.get(), &QQuickWindow::frameSwapped);
        h.window->update();
        frame.wait(2000);
        const QRectF window(QPointF(0, 0), QSizeF(panel));
        qreal y = 0;
        do {
            if (flick)
                flick->setProperty("contentY", y);
            // Fresh for each scroll step; a reused one would add the earlier steps' faults to the
            // total again.
            Sizes sizes;
            measure(h.window->contentItem(), window, 48, 14, sizes);
            for (const QString& f : sizes.faults)
                all.faults << state + ": " + f;
            if (sizes.target < all.target) {
                all.target = sizes.target;
                all.targetName = state + ": " + sizes.targetName;
            }
            if (sizes.text < all.text) {
                all.text = sizes.text;
                all.textName = state + ": " + sizes.textName;
            }
            // Half-page steps let an item cut by the edge at one step show whole at another. A
            // 1000 px view over 1800 px of content is measured at 0, 500, 1000 and 1500. Without a
            // flickable, y stays 0 and the loop runs once; with one, its height must be above zero
            // for the loop to end.
            y += flick ? flick->height() / 2 : 0;
        } while (flick && y < flick->property("contentHeight").toReal());
        // Back to the top, so the picture and the taps that follow start from a known position.
        if (flick)
            flick->setProperty("contentY", 0);
        QVERIFY(h.screenshot(tag + state));
    };

    {
        SetupScreenHarness h(options);
        QVERIFY(h.load());
        QVERIFY(h.typeOnPad("gatePad", "24"));
        measureNow(h, "gate-unprotected", nullptr);
    }
    // This harness, with a PIN stored, lives to the end of the test; the unprotected gate above
    // needed its own.
    SetupScreenHarness h(options);
    h.base.pinStored = true;
    h.base.proxyState = 4;
    QVERIFY(h.load());
    QVERIFY(h.typeOnPad("gatePad", "1111"));
    QVERIFY(h.tap(h.itemIn("gatePad", "numKey_enter")));
    QVERIFY(h.item("gateMessage")->isVisible());
    measureNow(h, "gate-wrong-pin", nullptr);
    // Set only after the plain wrong-PIN message was measured, so the same PIN now leads to the
    // lock text.
    h.base.lockSeconds = 25;
    QVERIFY(h.typeOnPad("gatePad", "1111"));
    QVERIFY(h.tap(h.itemIn("gatePad", "numKey_enter")));
    QVERIFY(h.item("gateLockText")->isVisible());
    measureNow(h, "gate-locked", nullptr);
    // The lock is lifted before enterSetup() has to get past the gate.
    h.base.lockSeconds = 0;
    QVERIFY(h.enterSetup());
    emit h.base.handOver()->newVersionAvailable(QStringLiteral("2.4.1"));
    // A changed language, then Save: both notes shown.
    QVERIFY(h.tap(language == "sk" ? "chkEnglish" : "chkSlovak"));
    QVERIFY(h.tap("saveBut"));
    QTRY_VERIFY(h.item("saveNote")->isVisible());
    QVERIFY(h.item("languageNote")->isVisible());
    measureNow(h, "main", h.item("mainTab"));
    QVERIFY(h.tap("terminateBut"));
    measureNow(h, "quit", nullptr);
    // Leaves the quit question before the walk goes on to the password field.
    QVERIFY(h.tap("quitNoBut"));
    QVERIFY(h.tap("proxyPass"));
    QVERIFY(h.item("kbPopup")->isVisible());
    QVERIFY(h.tap("clKey_1"));
    measureNow(h, "keyboard", nullptr);
    QVERIFY(h.tap("clSymbols"));
    measureNow(h, "keyboard-symbols", nullptr);
    QVERIFY(h.tap("clCancel"));

    h.showTab("camera");
    QTRY_COMPARE(h.item("camPreview")->property("status").toInt(), 1); // Image.Ready
    measureNow(h, "camera", h.item("cameraTab"));
    h.showTab("pin");
    // Tapped with no PIN typed, just to bring up the result text for measuring.
    QVERIFY(h.tap("changePinBut"));
    QVERIFY(h.item("pinResult")->isVisible());
    measureNow(h, "pin", h.item("pinTab"));
    QVERIFY(h.tap("newPin"));
    QVERIFY(h.typeOnPad("pinPad", "56"));
    measureNow(h, "pin-pad", nullptr);
    QVERIFY(h.tap(h.itemIn("pinPad", "numKey_enter")));
    h.showTab("face");
    measureNow(h, "face-list", nullptr);
    QQuickItem* jana = nullptr;
    const auto rows = h.item("faceList")->property("contentItem").value<QQuickItem*>()->childItems();
    for (QQuickItem* r : rows) {
        if (r->objectName() == "clovekDelegate" && r->property("d_dochid").toUInt() == 42)
            jana = r;
    }
    QVERIFY(h.tap(jana));
    emit h.base.faceFlows()->faceEnrolled(3);
    QTRY_COMPARE(h.item("facePreview")->property("status").toInt(), 1);
    measureNow(h, "face-enrol", nullptr);

    // Printed before the final check, which returns on failure, so the measured sizes are logged
    // for a failing row too.
    qInfo("MEASURED: setup at %dx%d %s: smallest target %.0f px (%s), smallest text %.0f px (%s)", panel.width(),
          panel.height(), qPrintable(language), all.target, qPrintable(all.targetName), all.text,
          qPrintable(all.textName));
    // Joins the faults one per line, each starting with its state, such as "main: ".
    QVERIFY2(all.faults.isEmpty(), qPrintable(all.faults.join(QLatin1Char('\n'))));
}

// Makes the application object and runs the slots; the moc include below is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestSetupScreenshots)
#include "tst_setupscreenshots.moc"
