// Pictures of the setup screen for a person to look at, saved under
// <build>/tests/screens/setup-*.png: the gate, every tab and the popups,
// in Slovak, and the "Main" tab once in English.
#include "GraphicsBackend.h"
#include "SetupScreenHarness.h"

#include <QtTest>

class TestSetupScreenshots : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { chooseSceneGraphBackend(); }
    void gate();
    void tabs();
    void mainInEnglish();
};

void TestSetupScreenshots::gate()
{
    SetupScreenOptions sk;
    sk.slovak = true;
    {
        SetupScreenHarness h(sk);
        QVERIFY(h.load());
        QCOMPARE(h.text("gateText").left(22), QString::fromUtf8("Zariadenie nieje chrán"));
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
        h.base.lockAfterWrong = 32;
        QVERIFY(h.typeOnPad("gatePad", "1111"));
        QVERIFY(h.tap(h.itemIn("gatePad", "numKey_enter")));
        QCOMPARE(h.text("gateLockText"), QString::fromUtf8("Príliš veľa nesprávnych PIN-ov. Skúste znova o 32 s."));
        QVERIFY(h.screenshot("setup-03-gate-locked"));
    }
}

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
    emit h.base.newVersionAvailable(QStringLiteral("2.4.1"));
    QVERIFY(h.screenshot("setup-04-main-top"));
    QQuickItem* mainTab = h.item("mainTab");
    mainTab->setProperty("contentY", mainTab->property("contentHeight").toReal() - mainTab->height());
    QVERIFY(h.screenshot("setup-05-main-bottom"));
    mainTab->setProperty("contentY", 0);
    QVERIFY(h.tap("proxyPass"));
    QVERIFY(h.item("kbPopup")->isVisible());
    QVERIFY(h.tap("clKey_1"));
    QVERIFY(h.screenshot("setup-06-keyboard-pass"));
    QVERIFY(h.tap("clCancel"));

    h.showTab("camera");
    QTRY_VERIFY(h.item("camPreview")->property("source").toString().startsWith("image://camera/"));
    QTRY_COMPARE(h.item("camPreview")->property("status").toInt(), 1); // Image.Ready
    QVERIFY(h.screenshot("setup-07-camera"));

    h.showTab("pin");
    QVERIFY(h.tap("newPin"));
    QVERIFY(h.typeOnPad("pinPad", "56"));
    QCOMPARE(h.item("pinPad")->property("caption").toString(), QString::fromUtf8("Nový PIN:"));
    QVERIFY(h.screenshot("setup-08-pin-pad"));
    QVERIFY(h.tap(h.itemIn("pinPad", "numKey_enter")));
    QVERIFY(h.tap("changePinBut"));
    QCOMPARE(h.text("pinResultText"), QString::fromUtf8("Starý PIN nieje správny"));
    QVERIFY(h.screenshot("setup-09-pin-result"));

    h.showTab("face");
    QVERIFY(h.screenshot("setup-10-face-list"));
    QQuickItem* jana = nullptr;
    const auto rows = h.item("faceList")->property("contentItem").value<QQuickItem*>()->childItems();
    for (QQuickItem* r : rows) {
        if (r->objectName() == "clovekDelegate" && r->property("d_dochid").toUInt() == 42)
            jana = r;
    }
    QVERIFY(h.tap(jana));
    emit h.base.faceEnrolled(3);
    QCOMPARE(h.text("txtEnrolled"), QString::fromUtf8("Zapísaných: 3"));
    QTRY_COMPARE(h.item("facePreview")->property("status").toInt(), 1);
    QVERIFY(h.screenshot("setup-11-face-enrol"));
}

void TestSetupScreenshots::mainInEnglish()
{
    SetupScreenHarness h({"language=EN\n[serverNQD]\nip=192.168.1.10\nport=8080\n"});
    h.base.pinStored = true;
    h.base.proxyState = 1;
    QVERIFY(h.load());
    QVERIFY(h.enterSetup());
    QVERIFY(h.screenshot("setup-12-main-english"));
}

QTEST_MAIN(TestSetupScreenshots)
#include "tst_setupscreenshots.moc"
