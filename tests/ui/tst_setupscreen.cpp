// The setup screen driven by taps in a real window, on the real settings store
// and a stand-in controller that records calls and sends the controller's signals.
#include "ChildrenOnDisplay.h"
#include "GraphicsBackend.h"
#include "ScreenSizes.h"
#include "SetupScreenHarness.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

class TestSetupScreen : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase() once before the first test, so the backend is chosen before the
    // first harness opens a window.
    void initTestCase() { chooseSceneGraphBackend(); }

    // Qt Test runs a _data slot first, then the slot without the suffix once for each row added.
    // The pair is matched by name alone, so both have to be renamed together.
    void gate_data();
    void gate();
    void lockedGateCountsDown();
    void saveEnabledByFirstEdit_data();
    void saveEnabledByFirstEdit();
    void saveWritesKeysInOrder();
    void languagePair_data();
    void languagePair();
    void keyboardPopup();
    void proxyFieldsAndSchemaToken();
    void lamp_data();
    void lamp();
    void discovery_data();
    void discovery();
    void syncButtonsOncePerReply_data();
    void syncButtonsOncePerReply();
    void update_data();
    void update();
    void support_data();
    void support();
    void quitAsksOnceMore();
    void wrongPinShownWithoutMovingTheKeypad_data();
    void wrongPinShownWithoutMovingTheKeypad();
    void firstPinToVerifyMovesNothing_data();
    void firstPinToVerifyMovesNothing();
    void arrangementFollowsTheAspect();
    void timersKeepWallClockTime_data();
    void timersKeepWallClockTime();
    void cameraButtons_data();
    void cameraButtons();
    void cameraRotateAndSave();
    void changePin_data();
    void changePin();
    void enrolment();
    void doneWithoutEnrolment();
    void ipLine_data();
    void ipLine();
    void faceTabSaysWhyItCannotWork_data();
    void faceTabSaysWhyItCannotWork();
    void tabsReadAtThreeToOne();
};

// The same program run again as a child on a virtual X display, whose real
// render loops the offscreen platform does not have.
class TestSetupOnDisplay : public QObject
{
    Q_OBJECT
private slots:
    // The child is a separate process and inherits no choice made in its parent, so it chooses the
    // backend again for itself.
    void initTestCase() { chooseSceneGraphBackend(); }
    // timersKeepWallClockTime() names this slot in the string "timers", which the compiler cannot
    // check against the declaration.
    void timers();
};

// Each entry is digits typed on the gate's pad, then "E" (the pad's Enter) or
// "B" (the button). Expected: the controller calls, the sounds after the first
// typed key, the gate's state and whether the setup page opened.
void TestSetupScreen::gate_data()
{
    // The values streamed into each row must follow these columns in order and type, and gate()
    // fetches them by the same names.
    QTest::addColumn<bool>("stored");
    QTest::addColumn<int>("lockSeconds");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("lastSounds");
    // Holds the sounds of the last submitting tap only: gate() empties the list after the digits
    // are typed and before each Enter or button tap.
    QTest::addColumn<QString>("gateState");
    QTest::addColumn<bool>("opened");

    // The first 1234 is saved and moves the gate to "check"; the second is verified and opens the
    // page. The two entries also cover both ways to submit, the pad's Enter and the button.
    QTest::newRow("no PIN, then four digits twice")
            << false << 0 << QStringList{"1234E", "1234B"}
            << QStringList{"saveSetupPin(1234)", "verifySetupPin(1234)"} << QStringList{"keyclick", "srvcin"}
            << "check" << true;
    // Three and nine digits lie just outside the accepted 4 to 8. Such an entry reaches the
    // controller with no call at all and leaves the gate in its first state.
    QTest::newRow("three digits") << false << 0 << QStringList{"123E"} << QStringList{}
                                  << QStringList{"keyclick", "dlge"} << "" << false;
    QTest::newRow("nine digits") << false << 0 << QStringList{"123456789B"} << QStringList{}
                                 << QStringList{"keyclick", "dlge"} << "" << false;
    QTest::newRow("all zeros") << false << 0 << QStringList{"0000E"} << QStringList{}
                               << QStringList{"keyclick", "dlge"} << "" << false;
    // Five digits are typed but the call carries 1234, because the number cannot hold the zero in
    // front. The length rule still sees an acceptable entry.
    QTest::newRow("leading zeros travel as a number")
            << false << 0 << QStringList{"01234E"} << QStringList{"saveSetupPin(1234)"}
            << QStringList{"keyclick"} << "check" << false;
    // The unequal second entry is never sent to verifySetupPin. Saving 0 takes the first PIN back,
    // and the gate returns to the empty state in which a first PIN is chosen.
    QTest::newRow("no PIN, the second entry differs: the first is removed, a new one asked")
            << false << 0 << QStringList{"1234E", "4321E"} << QStringList{"saveSetupPin(1234)", "saveSetupPin(0)"}
            << QStringList{"keyclick", "dlge"} << "" << false;
    QTest::newRow("wrong") << true << 0 << QStringList{"4321E"} << QStringList{"verifySetupPin(4321)"}
                           << QStringList{"keyclick", "dlge"} << "check" << false;
    QTest::newRow("right") << true << 0 << QStringList{"1234E"} << QStringList{"verifySetupPin(1234)"}
                           << QStringList{"keyclick", "srvcin"} << "check" << true;
    // The PIN typed here is the right one, so an empty call list shows that the lock is looked at
    // before any comparison. A row with a lock has to use 7 seconds, since gate() looks for that
    // number in the text.
    QTest::newRow("locked: nothing is compared")
            << true << 7 << QStringList{"1234E"} << QStringList{} << QStringList{"keyclick", "dlge"} << "check"
            << false;
}

// Replays a row's entries on the gate's pad. Calls add up over all the entries, while the sounds
// are those of the last submit.
void TestSetupScreen::gate()
{
    QFETCH(bool, stored);
    QFETCH(int, lockSeconds);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, lastSounds);
    QFETCH(QString, gateState);
    QFETCH(bool, opened);

    SetupScreenHarness h;
    h.base.pinStored = stored;
    h.base.lockSeconds = lockSeconds;
    QVERIFY(h.load());
    // With a stored PIN the gate starts in "check" at once; without one it starts in the empty
    // state and asks for a first PIN.
    QCOMPARE(h.state("pinGate"), stored ? QStringLiteral("check") : QString());
    QCOMPARE(h.text("gateText").startsWith(QLatin1String("Device is protected.")), stored);
    // Loading records calls of its own, such as check4NewVersion, which would spoil the exact
    // comparison below.
    h.base.calls.clear();

    for (const QString& entry : entries) {
        // chopped(1) takes off the letter that says how to submit: "1234E" types 1234 and then
        // taps Enter.
        QVERIFY(h.typeOnPad("gatePad", entry.chopped(1)));
        // A PIN is never shown in clear, the first one neither.
        QVERIFY(!h.item("gatePad")->property("text").toString().contains(QRegularExpression("\\d")));
        // Emptied after the digits, so that their key clicks do not count and only the submitting
        // tap is heard.
        h.played.clear();
        QVERIFY(h.tap(entry.endsWith('E') ? h.itemIn("gatePad", "numKey_enter") : h.item("gateBut")));
        QCOMPARE(h.item("gatePad")->property("value").toString(), QString()); // cleared every time
    }
    QCOMPARE(h.base.calls, calls);
    QCOMPARE(h.sounds(), lastSounds);
    QCOMPARE(h.state("pinGate"), gateState);
    QCOMPARE(h.screen->state() == QLatin1String("setup"), opened);
    QCOMPARE(h.item("gateLockText")->isVisible(), lockSeconds > 0);
    if (lockSeconds > 0)
        QVERIFY(h.text("gateLockText").contains(QLatin1String("Try again in 7 s.")));
}

// Follows a lock from the wrong PIN that starts it to the moment the gate accepts a PIN again. The
// test itself lowers lockSeconds, and the screen has to notice without a tap.
void TestSetupScreen::lockedGateCountsDown()
{
    SetupScreenHarness h;
    h.base.pinStored = true;
    h.base.lockAfterWrong = 2;
    QVERIFY(h.load());
    QVERIFY(!h.item("gateLockText")->isVisible());
    QVERIFY(h.typeOnPad("gatePad", "9999"));
    QVERIFY(h.tap(h.itemIn("gatePad", "numKey_enter")));
    QVERIFY(h.item("gateLockText")->isVisible());
    QVERIFY(h.text("gateLockText").contains(QLatin1String("2 s")));
    h.base.lockSeconds = 1;
    // No signal announces the new number, so the wait gives the screen's own timer up to five
    // seconds to ask again.
    QTRY_VERIFY_WITH_TIMEOUT(h.text("gateLockText").contains(QLatin1String("1 s")), 5000);
    h.base.lockSeconds = 0;
    QTRY_VERIFY_WITH_TIMEOUT(!h.item("gateLockText")->isVisible(), 5000);
    // Once the lock is over the text is gone, and the gate must also work again, which entering
    // the page proves.
    QVERIFY(h.enterSetup());
}

// One edit of each kind enables "Save", which is disabled right after loading.
void TestSetupScreen::saveEnabledByFirstEdit_data()
{
    // Holds the name of the item to tap. "devName" is the one row that needs the keyboard as well,
    // and the test tells it apart by that name.
    QTest::addColumn<QString>("control");
    QTest::newRow("text field") << "devName";
    QTest::newRow("check box") << "chkSaldo";
    QTest::newRow("language") << "chkEnglish";
    QTest::newRow("method") << "chkQR";
}

void TestSetupScreen::saveEnabledByFirstEdit()
{
    QFETCH(QString, control);
    SetupScreenHarness h;
    h.base.pinStored = true;
    QVERIFY(h.load());
    QVERIFY(h.enterSetup());
    // The starting point matters: if Save were enabled by loading, the wait at the end would pass
    // without any edit.
    QVERIFY(!h.enabled("saveBut"));
    // A tap on a text field only opens the keyboard popup. The typed x becomes an edit of the
    // field when "ok" hands the text over.
    if (control == "devName") {
        QVERIFY(h.tap(control));
        QVERIFY(h.item("kbPopup")->isVisible());
        QVERIFY(h.tap(QStringLiteral("clKey_x")));
        QVERIFY(h.tap(QStringLiteral("clOk")));
    } else {
        QVERIFY(h.tap(control));
    }
    QTRY_VERIFY(h.enabled("saveBut"));
}

// Changes a few settings, saves once and compares the full sequence of keys written, then the
// values that ended up in the file.
void TestSetupScreen::saveWritesKeysInOrder()
{
    // 13 is 8 + 4 + 1, three bits set, which agrees with the three method boxes found ticked below
    // while chkQR is not.
    SetupScreenHarness h({"authMode=13\n[face]\nbioFace=true\n[serverNQD]\nip=10.0.0.5\nport=8080\n"
                          "[proxy]\nenabled=true\nhost=px\nport=3128\nuser=u\npass=p\n"});
    h.base.pinStored = true;
    QVERIFY(h.load());
    QVERIFY(h.enterSetup());
    QCOMPARE(h.text("srvHost"), QStringLiteral("10.0.0.5"));
    QCOMPARE(h.text("proxyPass"), QStringLiteral("p"));
    QCOMPARE(h.text("devName"), QStringLiteral("TEV17")); // "TEV" and the terminal id
    // Each box is first seen ticked and then unticked. With the last of the three gone no method
    // is left, so the saved authMode must be 0.
    for (const char* box : {"chkList", "chkPIN", "chkFace"}) {
        QVERIFY2(h.item(box)->property("checked").toBool(), box);
        QVERIFY(h.tap(QLatin1String(box)));
    }
    QVERIFY(!h.item("chkQR")->property("checked").toBool());
    QVERIFY(h.tap("chkDetect"));

    // Connected after the edits, so it holds the writes that Save causes and nothing written while
    // the screen was loading.
    QSignalSpy writes(h.settings.get(), SIGNAL(onWrite(QString)));
    h.played.clear();
    QVERIFY(h.tap("saveBut"));
    // Save shows "active" first and finishes after a delay. The list of writes is complete once
    // the button is disabled again, so it must not be read before the wait below.
    QCOMPARE(h.state("saveBut"), QStringLiteral("active"));
    QTRY_VERIFY(!h.enabled("saveBut"));
    QCOMPARE(h.sounds().value(0), QStringLiteral("keyclick"));
    QStringList keys;
    for (const auto& w : writes)
        keys << w.at(0).toString();
    // Comparing whole lists fixes the order and also rules out extra or repeated keys: authMode
    // appears once although three of its boxes were tapped. A setting newly written by Save has to
    // be added here at its place.
    QCOMPARE(keys, (QStringList{"global/language", "global/terminalName", "serverNQD/ip", "serverNQD/port",
                                "proxy/host", "proxy/port", "proxy/user", "proxy/pass", "proxy/enabled",
                                "proxy/useForAll", "global/authMode", "face/detect", "global/stayOnTop",
                                "global/showSaldo"}));
    // The proxy is handed to the controller once per save, not once for each proxy key. The true
    // agrees with enabled=true in the starting file.
    QCOMPARE(h.base.calls.filter("setNetworkProxy"), QStringList{"setNetworkProxy(true,false)"});
    QSettings ini(h.dir.filePath("tev.ini"), QSettings::IniFormat);
    QCOMPARE(ini.value("global/authMode").toInt(), 0);
    QCOMPARE(ini.value("face/detect").toString(), QStringLiteral("true"));
    QCOMPARE(ini.value("global/terminalName").toString(), QStringLiteral("TEV17"));
    QCOMPARE(ini.value("proxy/pass").toString(), QStringLiteral("p"));
    // The running screen must hold the new value too, not the file alone.
    QCOMPARE(h.screen->property("authMode").toInt(), 0);
}

// Stored language, taps on the pair, then what "Save" writes.
void TestSetupScreen::languagePair_data()
{
    // Starting text of the settings file; an empty one stands for a terminal that has never stored
    // a language.
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QStringList>("taps");
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("running");  // the terminal's language; "": the one stored

    // Rows that keep the language tap chkSaldo, because Save stays disabled until something is
    // edited. An empty last column means the terminal runs in the stored language.
    QTest::newRow("fresh terminal: Slovak") << QByteArray() << QStringList{"chkSaldo"} << false << "SK" << "";
    QTest::newRow("stored EN") << QByteArray("language=EN\n") << QStringList{"chkSaldo"} << true << "EN" << "";
    // The stored code is accepted in either case, but Save writes it back in capitals.
    QTest::newRow("stored en in lower case") << QByteArray("language=en\n") << QStringList{"chkSaldo"} << true
                                              << "EN" << "";
    QTest::newRow("untick English") << QByteArray("language=EN\n") << QStringList{"chkEnglish"} << false << "SK"
                                    << "";
    QTest::newRow("tick English") << QByteArray() << QStringList{"chkEnglish"} << true << "EN" << "";
    // The two boxes act as one choice: unticking the ticked one ticks the other, so there is no
    // state without a language.
    QTest::newRow("untick Slovensky") << QByteArray() << QStringList{"chkSlovak"} << true << "EN" << "";
    QTest::newRow("tick Slovensky") << QByteArray("language=EN\n") << QStringList{"chkSlovak"} << false << "SK"
                                    << "";
    // Slovak to English and back to Slovak: the language ends where it began, so no restart may be
    // offered, yet Save was enabled on the way.
    QTest::newRow("there and back") << QByteArray() << QStringList{"chkEnglish", "chkEnglish"} << false << "SK"
                                    << "";
    // English was saved on an earlier visit; the terminal still runs in Slovak.
    QTest::newRow("saved before, not restarted") << QByteArray("language=EN\n") << QStringList{"chkSaldo"} << true
                                                 << "EN" << "SK";
}

// Compares three languages in turn: the one stored, the one the terminal runs in and the one
// chosen by the taps. The restart note and button depend on the running language, not on what the
// file held.
void TestSetupScreen::languagePair()
{
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, taps);
    QFETCH(bool, english);
    QFETCH(QString, written);
    QFETCH(QString, running);

    SetupScreenHarness h({ini});
    h.base.pinStored = true;
    h.base.language = running;
    QVERIFY(h.load());
    QVERIFY(h.enterSetup());
    // True just when the file names another language than the running one. For EN stored and SK
    // running, "LANGUAGE=EN" does not contain "LANGUAGE=SK", so the restart button shows before
    // any tap.
    const bool savedBefore = !running.isEmpty() && !ini.toUpper().contains("LANGUAGE=" + running.toLatin1());
    // Nothing new saved yet: a restart is offered only for a language saved before.
    QCOMPARE(h.item("restartBut")->isVisible(), savedBefore);
    for (const QString& t : taps)
        QVERIFY(h.tap(t));
    QCOMPARE(h.item("chkEnglish")->property("checked").toBool(), english);
    QCOMPARE(h.item("chkSlovak")->property("checked").toBool(), !english);
    // A language other than the running one is said to wait for a restart.
    const bool runsEnglish = running.isEmpty() ? ini.toUpper().contains("LANGUAGE=EN") : running == "EN";
    // Compares the language to be written with the running one. In the last row EN is written over
    // EN, but the terminal runs in Slovak, so this is still a change.
    const bool changed = (written == "EN") != runsEnglish;
    QCOMPARE(h.item("languageNote")->isVisible(), changed);
    if (changed)
        QCOMPARE(h.text("languageNote"), QStringLiteral("The new language applies after the terminal restarts."));
    QVERIFY(!h.item("saveNote")->isVisible());
    QVERIFY(h.tap("saveBut"));
    QTRY_VERIFY(!h.enabled("saveBut"));
    // Save says it saved, until the next edit.
    QVERIFY(h.item("saveNote")->isVisible());
    QCOMPARE(h.text("saveNote"), QStringLiteral("Settings saved."));
    QCOMPARE(h.item("languageNote")->isVisible(), changed);
    // Saved: the restart that applies it is offered; an edit not saved yet hides it.
    QCOMPARE(h.item("restartBut")->isVisible(), changed);
    // An edit that has nothing to do with the language is enough to hide both the saved note and
    // the restart button.
    QVERIFY(h.tap("chkSaldo"));
    QTRY_VERIFY(!h.item("saveNote")->isVisible());
    QVERIFY(!h.item("restartBut")->isVisible());
    // The edit made just above is not saved yet, so the file still shows the result of the first
    // Save.
    QCOMPARE(QSettings(h.dir.filePath("tev.ini"), QSettings::IniFormat).value("global/language").toString(), written);
    if (!changed)
        return;
    // The edit above hid the restart button. A second Save is needed to bring it back before it
    // can be tapped.
    QVERIFY(h.tap("saveBut"));
    QTRY_VERIFY(h.item("restartBut")->isVisible());
    QVERIFY(!h.base.calls.contains("doRestart"));
    QVERIFY(h.tap("restartBut"));
    // One tap, one restart. The check before the tap shows that saving alone never restarts the
    // terminal.
    QCOMPARE(h.base.calls.count("doRestart"), 1);
}

// Follows text through the popup: the line being typed is a copy, and the field changes only by
// "ok" or Enter. "cancel" drops the copy.
void TestSetupScreen::keyboardPopup()
{
    // The proxy has to be enabled here, as its fields cannot be edited otherwise and the password
    // part below would have nothing to tap.
    SetupScreenHarness h({"[proxy]\nenabled=true\npass=ab\n"});
    h.base.pinStored = true;
    QVERIFY(h.load());
    QVERIFY(h.enterSetup());

    // Typing into the host field, "ok" takes the text.
    QVERIFY(h.tap("srvHost"));
    QVERIFY(h.item("kbPopup")->isVisible());
    QCOMPARE(h.text("kbLine"), QString());
    h.played.clear();
    // Names longer than one character are taken as item names, single characters get the clKey_
    // prefix. The line grows to 10.0, loses the last 0 and ends as 10.1.
    for (const char* key : {"1", "0", ".", "0", "clBackspace", "1"})
        QVERIFY(h.tap(QString(key).size() > 1 ? QString(key) : "clKey_" + QString(key)));
    QCOMPARE(h.text("kbLine"), QStringLiteral("10.1"));
    QCOMPARE(h.sounds(), (QStringList{"keyclick", "keyclick", "keyclick", "keyclick", "keyclick", "keyclick"}));
    QCOMPARE(h.text("srvHost"), QString()); // not before "ok"
    QVERIFY(h.tap("clOk"));
    QVERIFY(!h.item("kbPopup")->isVisible());
    QCOMPARE(h.text("srvHost"), QStringLiteral("10.1"));
    QVERIFY(!h.item("srvHost")->property("editFocus").toBool());

    // "cancel" leaves the field as it was; the popup opens with its text.
    QVERIFY(h.tap("srvHost"));
    // The popup starts from the field's present text, so the 9 typed next makes the line differ
    // from the field before it is cancelled.
    QCOMPARE(h.text("kbLine"), QStringLiteral("10.1"));
    QVERIFY(h.tap("clKey_9"));
    QVERIFY(h.tap("clCancel"));
    QVERIFY(!h.item("kbPopup")->isVisible());
    QCOMPARE(h.text("srvHost"), QStringLiteral("10.1"));

    // Enter takes the text without its line feed.
    QVERIFY(h.tap("srvPort"));
    QVERIFY(h.tap("clKey_8"));
    QVERIFY(h.tap("clEnter"));
    QVERIFY(!h.item("kbPopup")->isVisible());
    QCOMPARE(h.text("srvPort"), QStringLiteral("8"));

    // The password is masked in its field and in the popup; symbols reach it.
    QVERIFY(h.item("proxyPass")->property("masked").toBool());
    QVERIFY(h.tap("proxyPass"));
    QVERIFY(h.item("kbLine")->property("masked").toBool());
    // The $ key is on the symbols page, so the page has to be switched before the key is tapped.
    QVERIFY(h.tap("clSymbols"));
    QVERIFY(h.tap("clKey_$"));
    QVERIFY(h.tap("clOk"));
    // The stored "ab" is kept and the new character is added behind it, although neither could be
    // read on the screen.
    QCOMPARE(h.text("proxyPass"), QStringLiteral("ab$"));
    QVERIFY(h.tap("srvHost"));
    // The popup is shared by all the fields, so masking left over from the password would hide the
    // next field's text.
    QVERIFY(!h.item("kbLine")->property("masked").toBool());
    QVERIFY(h.tap("clCancel"));
}

// Two separate locks on fields: the proxy fields follow their check box, and the server fields
// stay closed as long as a schema token is in use.
void TestSetupScreen::proxyFieldsAndSchemaToken()
{
    SetupScreenHarness h;
    h.base.pinStored = true;
    h.base.schemaToken = true;
    QVERIFY(h.load());
    QVERIFY(h.enterSetup());
    for (const char* f : {"proxyHost", "proxyPort", "proxyUser", "proxyPass", "chkUseForAll"})
        QVERIFY2(!h.item(f)->isEnabled(), f);
    QVERIFY(h.tap("chkProxy"));
    for (const char* f : {"proxyHost", "proxyPort", "proxyUser", "proxyPass", "chkUseForAll"})
        QVERIFY2(h.item(f)->isEnabled(), f);
    QCOMPARE(h.sounds().last(), QStringLiteral("buton"));
    // Unticking must close the fields again, and the two directions have sounds of their own:
    // "buton" for on and "butoff" for off.
    QVERIFY(h.tap("chkProxy"));
    QCOMPARE(h.sounds().last(), QStringLiteral("butoff"));
    QVERIFY(!h.item("proxyHost")->isEnabled());

    // Schema token: the attendance server is not editable here.
    QVERIFY(!h.item("srvHost")->isEnabled());
    QVERIFY(!h.item("srvPort")->isEnabled());
    QVERIFY(!h.enabled("testBut"));
    // A working proxy, status 4, makes the test button usable. It must not open the two server
    // fields on the way, which is why both are looked at again.
    emit h.base.link()->proxyStateChanged(4);
    QVERIFY(h.enabled("testBut"));
    QVERIFY(!h.item("srvHost")->isEnabled());
    QVERIFY(!h.item("srvPort")->isEnabled());
}

void TestSetupScreen::lamp_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("lamp");
    // Status 0 gives the lamp's empty state, the same one it has while a test is running.
    QTest::newRow("0 networking off") << 0 << "";
    QTest::newRow("1 no ping") << 1 << "NoPing";
    QTest::newRow("2 403/404") << 2 << "NoProxy";
    QTest::newRow("3 error") << 3 << "ProxyError";
    QTest::newRow("4 working") << 4 << "ProxyOK";
}

// Sends one status by two routes, as the controller's state at load and as the signal that ends a
// connection test, and expects the same lamp from both.
void TestSetupScreen::lamp()
{
    QFETCH(int, status);
    QFETCH(QString, lamp);

    SetupScreenHarness h({"[serverNQD]\nip=10.1.1.1\nport=81\n"});
    h.base.pinStored = true;
    // Must be set before load(), because the lamp is compared before anything has been tapped.
    h.base.proxyState = status;
    QVERIFY(h.load());
    QCOMPARE(h.state("srvLamp"), lamp); // the state on load
    QVERIFY(h.enterSetup());

    h.played.clear();
    QVERIFY(h.tap("testBut"));
    QCOMPARE(h.sounds(), QStringList{"keyclick"});
    QCOMPARE(h.base.calls.filter("checkServerSetup"), QStringList{"checkServerSetup(10.1.1.1,81)"});
    // While the answer is awaited the button is disabled and the lamp is blank, so an old result
    // cannot be taken for the new one.
    QCOMPARE(h.state("testBut"), QStringLiteral("disabled"));
    QCOMPARE(h.state("srvLamp"), QString());
    QVERIFY(h.item("srvProgress")->isVisible());

    emit h.base.link()->proxyStateChanged(status);
    QCOMPARE(h.state("srvLamp"), lamp);
    // With status 0 the lamp looks the same before and after the answer. The hidden progress and
    // the enabled button then tell that the test has ended.
    QVERIFY(!h.item("srvProgress")->isVisible());
    QVERIFY(h.enabled("testBut"));
}

void TestSetupScreen::discovery_data()
{
    QTest::addColumn<bool>("found");
    QTest::newRow("found") << true;
    QTest::newRow("nothing found") << false;
}

// Plays the controller's side of a server search by emitting its signals; nothing is tapped after
// entering the page.
void TestSetupScreen::discovery()
{
    QFETCH(bool, found);
    SetupScreenHarness h;
    h.base.pinStored = true;
    QVERIFY(h.load());
    QVERIFY(h.enterSetup());
    h.base.calls.clear();
    if (found)
        emit h.base.link()->serverFinded(QStringLiteral("192.168.1.50"), 8088);
    // Comes after the address, in the order of a successful search: first the server found, then
    // the end of the search with its result.
    emit h.base.link()->findServerDone(found);
    if (found) {
        QCOMPARE(h.text("srvHost"), QStringLiteral("192.168.1.50"));
        QCOMPARE(h.text("srvPort"), QStringLiteral("8088"));
        QCOMPARE(h.base.calls, QStringList{"checkServerSetup(192.168.1.50,8088)"});
        // The search is over, but the found address is now being checked. Progress therefore stays
        // and the lamp remains blank until that answer comes.
        QVERIFY(h.item("srvProgress")->isVisible());
        QCOMPARE(h.state("srvLamp"), QString());
    } else {
        QVERIFY(h.base.calls.isEmpty());
        QVERIFY(!h.item("srvProgress")->isVisible());
        QCOMPARE(h.state("srvLamp"), QStringLiteral("NoProxy"));
    }
    // A found address fills the fields only. It must not reach the file without Save, and a file
    // that does not exist yet satisfies this as well.
    QVERIFY(!QFile::exists(h.dir.filePath("tev.ini")) ||
            !QSettings(h.dir.filePath("tev.ini"), QSettings::IniFormat).contains("serverNQD/ip"));
}

void TestSetupScreen::syncButtonsOncePerReply_data()
{
    // The call's name also decides in the test which reply signal belongs to the button, so a
    // third row would need a branch of its own.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("call");
    QTest::newRow("OZR") << "ozrBut" << "doSyncOZR";
    QTest::newRow("Kyvor") << "kyvorBut" << "doSyncKyvor";
}

// A sync button stays "active" from its tap to its own reply, and taps in between are ignored.
void TestSetupScreen::syncButtonsOncePerReply()
{
    QFETCH(QString, button);
    QFETCH(QString, call);
    SetupScreenHarness h;
    h.base.pinStored = true;
    QVERIFY(h.load());
    QVERIFY(h.enterSetup());
    h.played.clear();
    // The second tap arrives before any reply, so one call and one click are expected for two
    // taps.
    QVERIFY(h.tap(button));
    QVERIFY(h.tap(button));
    QCOMPARE(h.base.count(call), 1);
    QCOMPARE(h.sounds(), QStringList{"click"});
    QCOMPARE(h.state(button), QStringLiteral("active"));
    // The other button's reply does not free this one.
    if (call == "doSyncOZR")
        emit h.base.kyvorReplyFinished();
    else
        emit h.base.ozrSyncFinished();
    QCOMPARE(h.state(button), QStringLiteral("active"));
    if (call == "doSyncOZR")
        emit h.base.ozrSyncFinished();
    else
        emit h.base.kyvorReplyFinished();
    QCOMPARE(h.state(button), QString());
    // After its own reply the button works again: the second call proves that it was freed and not
    // just redrawn.
    QVERIFY(h.tap(button));
    QCOMPARE(h.base.count(call), 2);
}

void TestSetupScreen::update_data()
{
    QTest::addColumn<bool>("result");
    QTest::newRow("handed over") << true;
    QTest::newRow("failed") << false;
}

// The update row stays hidden until the controller announces a version. One tap then hands the
// update over, and the terminal quits only if that worked.
void TestSetupScreen::update()
{
    QFETCH(bool, result);
    SetupScreenHarness h;
    h.base.pinStored = true;
    h.base.updateResult = result;
    QVERIFY(h.load());
    QCOMPARE(h.base.count("check4NewVersion"), 1);
    QVERIFY(h.enterSetup());
    QVERIFY(!h.item("updateRow")->isVisible());
    emit h.base.handOver()->newVersionAvailable(QStringLiteral("2.4.1"));
    QVERIFY(h.item("updateRow")->isVisible());
    QCOMPARE(h.text("txtVersion"), QStringLiteral("2.4.1"));
    h.base.calls.clear();
    QVERIFY(h.tap("updateBut"));
    // The order matters: the update has to be running before the terminal quits. After a failure
    // there is no doQuit, so the terminal goes on.
    QCOMPARE(h.base.calls, result ? (QStringList{"runUpdate", "doQuit"}) : QStringList{"runUpdate"});
    QCOMPARE(h.state("updateBut"), QStringLiteral("disabled"));
    // Comparing with !result checks both ways: red after a failure, and not red after a success.
    QCOMPARE(h.item("txtVersion")->property("color").value<QColor>() == QColor("red"), !result);
    QVERIFY(h.tap("updateBut"));
    QCOMPARE(h.base.count("runUpdate"), 1); // stays disabled
}

void TestSetupScreen::support_data()
{
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("sound");
    // A started support session leaves the button disabled, while a failed one leaves it ready for
    // another attempt.
    QTest::addColumn<bool>("usable");
    QTest::newRow("started") << true << "srvcin" << false;
    QTest::newRow("failed") << false << "dlge" << true;
}

// The button's tap gives two sounds, the key click and then the result, so their order is compared
// along with the names.
void TestSetupScreen::support()
{
    QFETCH(bool, result);
    QFETCH(QString, sound);
    QFETCH(bool, usable);
    SetupScreenHarness h;
    h.base.pinStored = true;
    h.base.supportResult = result;
    QVERIFY(h.load());
    QVERIFY(h.enterSetup());
    h.played.clear();
    QVERIFY(h.tap("supportBut"));
    QCOMPARE(h.base.count("startSupport"), 1);
    QCOMPARE(h.sounds(), (QStringList{"keyclick", sound}));
    QCOMPARE(h.enabled("supportBut"), usable);
    QCOMPARE(h.state("supportBut"), usable ? QString() : QStringLiteral("disabled"));
}

// Quitting asks once more; Cancel leaves the terminal running, Quit quits once.
void TestSetupScreen::quitAsksOnceMore()
{
    SetupScreenHarness h;
    h.base.pinStored = true;
    QVERIFY(h.load());
    QVERIFY(h.enterSetup());
    QVERIFY(!h.item("quitLayer")->isVisible());
    QVERIFY(h.tap("terminateBut"));
    QVERIFY(h.item("quitLayer")->isVisible());
    QVERIFY(h.text("quitText").startsWith(QLatin1String("Quit the terminal?")));
    QCOMPARE(h.base.count("doQuit"), 0);
    // A tap beside the box does nothing.
    QTest::mouseClick(h.window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, h.window->height() - 5));
    QVERIFY(h.item("quitLayer")->isVisible());
    QVERIFY(h.tap("quitNoBut"));
    QVERIFY(!h.item("quitLayer")->isVisible());
    QCOMPARE(h.base.count("doQuit"), 0);
    // Cancel also has to reset the button that opened the question, or it would keep looking
    // pressed.
    QCOMPARE(h.state("terminateBut"), QString());

    QVERIFY(h.tap("terminateBut"));
    QVERIFY(h.tap("quitYesBut"));
    QCOMPARE(h.base.count("doQuit"), 1);
    QCOMPARE(h.state("terminateBut"), QStringLiteral("active"));
    // Quitting has been asked for already; an impatient second tap must not ask again.
    QVERIFY(h.tap("quitYesBut"));
    QCOMPARE(h.base.count("doQuit"), 1);
}

// From the first wrong PIN on the gate says so, and the lock after the fourth
// takes the same place: the keypad stays where it is, on every panel.
void TestSetupScreen::wrongPinShownWithoutMovingTheKeypad_data()
{
    // One portrait and two landscape sizes, since the gate is arranged differently in each.
    // firstPinToVerifyMovesNothing_data() uses these rows too.
    QTest::addColumn<QSize>("panel");
    QTest::newRow("800x1280") << QSize(800, 1280);
    QTest::newRow("1024x600") << QSize(1024, 600);
    QTest::newRow("1280x800") << QSize(1280, 800);
}

// Measures the pad once and compares it after every message, so a text that pushes the layout
// shows up as a moved rectangle.
void TestSetupScreen::wrongPinShownWithoutMovingTheKeypad()
{
    QFETCH(QSize, panel);
    SetupScreenOptions options;
    options.size = panel;
    SetupScreenHarness h(options);
    h.base.pinStored = true;
    QVERIFY(h.load());
    // The layout has to come to rest before it is measured, as every later comparison refers to
    // this first rectangle.
    h.settle();
    QQuickItem* pad = h.item("gatePad");
    // Scene coordinates also catch a move of a parent item, which the pad's own x and y would not
    // show.
    const QRectF padAt = pad->mapRectToScene(QRectF(0, 0, pad->width(), pad->height()));
    QVERIFY(!h.item("gateMessage")->isVisible());
    auto enter = [&](const QString& digits) {
        QVERIFY(h.typeOnPad("gatePad", digits));
        QVERIFY(h.tap(h.itemIn("gatePad", "numKey_enter")));
    };
    for (int wrong = 1; wrong <= 3; ++wrong) {
        enter("1111");
        QVERIFY2(h.item("gateMessage")->isVisible(), qPrintable(QString::number(wrong)));
        QCOMPARE(h.text("gateMessage"), QStringLiteral("Wrong PIN."));
        QVERIFY(!h.item("gateLockText")->isVisible());
        QCOMPARE(pad->mapRectToScene(QRectF(0, 0, pad->width(), pad->height())), padAt);
        // The next key starts a new attempt: the message goes.
        QVERIFY(h.typeOnPad("gatePad", "1"));
        QVERIFY(!h.item("gateMessage")->isVisible());
        // Takes back the single 1 typed above. Otherwise the next attempt would be 11111 instead
        // of 1111.
        QVERIFY(h.tap(h.itemIn("gatePad", "numKey_backspace")));
    }
    // Two digits fail the length rule, so the message differs and the count of verified PINs stays
    // at 3: a malformed entry is not an attempt.
    enter("12");
    QCOMPARE(h.text("gateMessage"), QStringLiteral("A PIN has 4 to 8 digits, not all zeros."));
    QCOMPARE(h.base.count("verifySetupPin"), 3);
    // Set only now, so that the three wrong PINs before it do not lock and the fourth locks for 30
    // seconds.
    h.base.lockAfterWrong = 30;
    enter("1111");
    QVERIFY(h.item("gateLockText")->isVisible());
    // Message and lock text share one place, so the first has to go when the second appears.
    QVERIFY(!h.item("gateMessage")->isVisible());
    QCOMPARE(h.text("gateLockText"), QStringLiteral("Too many wrong PINs. Try again in 30 s."));
    QCOMPARE(pad->mapRectToScene(QRectF(0, 0, pad->width(), pad->height())), padAt);
    // The pad lies wholly on the panel.
    QVERIFY(QRectF(QPointF(0, 0), QSizeF(panel)).contains(padAt));
}

void TestSetupScreen::firstPinToVerifyMovesNothing_data()
{
    // Adds the same "panel" column and the same three rows by calling the other slot directly.
    wrongPinShownWithoutMovingTheKeypad_data();
}

// From the first PIN to the step that verifies it the gate's text gets
// shorter: neither the keypad nor the button moves.
void TestSetupScreen::firstPinToVerifyMovesNothing()
{
    QFETCH(QSize, panel);
    SetupScreenOptions options;
    options.size = panel;
    SetupScreenHarness h(options);
    // pinStored is left alone here, so the gate begins with choosing a first PIN, as the empty
    // state compared below confirms.
    QVERIFY(h.load());
    h.settle();
    auto at = [&](const char* name) {
        QQuickItem* i = h.item(QLatin1String(name));
        return i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
    };
    QCOMPARE(h.item("pinGate")->state(), QString());
    const QRectF padAt = at("gatePad");
    const QRectF buttonAt = at("gateBut");
    QVERIFY(h.typeOnPad("gatePad", "2580"));
    QVERIFY(h.tap(h.itemIn("gatePad", "numKey_enter")));
    QCOMPARE(h.item("pinGate")->state(), QStringLiteral("check"));
    // The shorter text may cause a new layout a moment later. Measuring without this wait could
    // miss the move the test looks for.
    h.settle();
    QCOMPARE(at("gatePad"), padAt);
    QCOMPARE(at("gateBut"), buttonAt);
    QVERIFY(QRectF(QPointF(0, 0), QSizeF(panel)).contains(padAt));
    QVERIFY(QRectF(QPointF(0, 0), QSizeF(panel)).contains(buttonAt));
}

// Landscape for a window wider than high, portrait otherwise, at start and
// after a resize: the tabs in a column at the left or in a row at the top,
// the gate's keypad beside its text or under it.
void TestSetupScreen::arrangementFollowsTheAspect()
{
    SetupScreenOptions options;
    options.size = QSize(1024, 600);
    SetupScreenHarness h(options);
    h.base.pinStored = true;
    QVERIFY(h.load());
    // Gives an item's rectangle in scene coordinates, so that items under different parents can be
    // compared with each other.
    auto at = [&](const char* name) {
        QQuickItem* i = h.item(QLatin1String(name));
        return i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
    };
    // Waits for the arrangement and then compares the keypad with its text. Each comparison must
    // equal the flag, so the pad has to be beside the text and not under it, or the reverse.
    auto landscape = [&](bool wide) {
        QTRY_COMPARE(h.screen->property("landscape").toBool(), wide);
        h.settle();
        QCOMPARE(at("gatePad").left() > at("gateText").right(), wide);
        QCOMPARE(at("gatePad").top() > at("gateText").bottom(), !wide);
    };
    // Has to come before enterSetup(), since it measures the gate, which is what the screen shows
    // first.
    landscape(true);
    QVERIFY(h.enterSetup());
    QCOMPARE(at("tab_camera").left(), at("tab_main").left());
    QVERIFY(at("tab_camera").top() > at("tab_main").bottom());
    QVERIFY(at("mainTab").left() >= at("tab_main").right());

    // The same screen is resized while open, so the tabs have to be rearranged without loading it
    // again.
    h.window->resize(800, 1280);
    QTRY_COMPARE(h.screen->property("landscape").toBool(), false);
    h.settle();
    QCOMPARE(at("tab_camera").top(), at("tab_main").top());
    QVERIFY(at("tab_camera").left() > at("tab_main").right());
    QVERIFY(at("mainTab").top() >= at("tab_main").bottom());
    // With the tabs in a row above it, the page gets the full width of the 800 pixel window.
    QCOMPARE(at("mainTab").width(), 800.0);

    // Going back to landscape shows that the change works in both directions.
    h.window->resize(1280, 800);
    QTRY_COMPARE(h.screen->property("landscape").toBool(), true);
    h.settle();
    QCOMPARE(at("tab_camera").left(), at("tab_main").left());
}

// The setup screen's timers keep wall-clock time under both render loops.
void TestSetupScreen::timersKeepWallClockTime_data()
{
    // The texts are values of Qt's QSG_RENDER_LOOP variable and are passed on as they stand.
    QTest::addColumn<QString>("renderLoop");
    QTest::newRow("threaded") << "threaded";
    QTest::newRow("basic") << "basic";
}

// The render loop is set through the environment of a fresh child, since one process cannot run
// its screen under both. The measuring is done there by TestSetupOnDisplay::timers().
void TestSetupScreen::timersKeepWallClockTime()
{
    QFETCH(QString, renderLoop);
    QProcessEnvironment env;
    env.insert(QStringLiteral("QSG_RENDER_LOOP"), renderLoop);
    runOnDisplay("timers", QSize(1024, 600), env);
}

// Save's delay and the camera preview's 100 ms, measured on the wall clock
// while the screen draws (the gate's lock countdown uses the same timer).
void TestSetupOnDisplay::timers()
{
    // These two checks make sure that the measurement runs in the child and on a real X platform;
    // on another one the times would prove nothing about the render loops.
    QVERIFY(qEnvironmentVariableIsSet(ON_DISPLAY));
    QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
    SetupScreenOptions options;
    options.size = QSize(1024, 600);
    SetupScreenHarness h(options);
    h.base.pinStored = true;
    QVERIFY(h.load());
    QVERIFY(h.enterSetup());

    // Save is disabled until something is edited, so without this tap there would be no delay to
    // measure.
    QVERIFY(h.tap("chkSaldo"));
    QElapsedTimer clock;
    QVERIFY(h.tap("saveBut"));
    // Started when tap() has returned, a moment after the timer. The time can therefore come out a
    // little below 500 ms, and anything from 450 to 1000 ms passes.
    clock.start();
    QTRY_VERIFY(h.item("saveNote")->isVisible());
    const qint64 saveMs = clock.elapsed();
    qInfo("MEASURED: Save delay of 500 ms took %lld ms (render loop %s)", saveMs, qgetenv("QSG_RENDER_LOOP").constData());
    QVERIFY2(saveMs >= 450 && saveMs <= 1000, "the Save delay keeps wall-clock time");

    // The QtQuick Timer keeps the animation clock, which the threaded loop
    // advances per drawn frame: every timer of the screen is a wall-clock one.
    for (const char* name : {"pinLockTimer", "camTimer", "saveTimer"}) {
        // The timers are found by object name. A missing one gives a null pointer, which is tested
        // first so that inherits() is not called on it.
        QObject* timer = h.screen->findChild<QObject*>(QLatin1String(name));
        QVERIFY2(timer && timer->inherits("WallClockTimer"), name);
    }
    QObject* camTimer = h.screen->findChild<QObject*>(QStringLiteral("camTimer"));
    h.showTab("camera");
    QTRY_VERIFY(camTimer->property("running").toBool());
    // The spy is attached once the timer is running and the clock restarts right after it, so
    // ticks and time cover the same span.
    QSignalSpy ticks(camTimer, SIGNAL(triggered()));
    clock.restart();
    // Waits by the clock and not by ticks, while events go on being handled. The 3000 ms limit
    // lies above the 2000 ms asked for, and the time really taken is read afterwards.
    QTest::qWaitFor([&] { return clock.elapsed() >= 2000; }, 3000);
    const qint64 ms = clock.elapsed();
    qInfo("MEASURED: %d camera ticks of 100 ms in %lld ms", ticks.count(), ms);
    // For 2000 ms, 20 ticks are due and 10 to 22 are accepted. The upper limit catches a timer
    // that runs fast, while the lower one leaves room for a slow machine.
    QVERIFY2(ticks.count() <= ms / 100 + 2 && ticks.count() >= ms / 100 / 2,
             "the camera preview ticks by the wall clock");
}

void TestSetupScreen::cameraButtons_data()
{
    // -1 stands for a camera that is switched off and 0 for one that is on but has no device; both
    // leave every camera button disabled.
    QTest::addColumn<int>("devices");
    QTest::addColumn<bool>("camera1");
    QTest::addColumn<bool>("camera2");
    QTest::newRow("camera off") << -1 << false << false;
    QTest::newRow("no device") << 0 << false << false;
    QTest::newRow("one device") << 1 << true << false;
    QTest::newRow("two devices") << 2 << true << true;
}

void TestSetupScreen::cameraButtons()
{
    QFETCH(int, devices);
    QFETCH(bool, camera1);
    QFETCH(bool, camera2);
    SetupScreenOptions options;
    options.cameraDevices = devices;
    SetupScreenHarness h(options);
    h.base.pinStored = true;
    QVERIFY(h.load());
    QVERIFY(h.enterSetup());
    h.showTab("camera");
    QVERIFY(h.item("cameraTab")->isVisible());
    QCOMPARE(h.enabled("cam1But"), camera1);
    QCOMPARE(h.enabled("cam2But"), camera2);
    // Rotating and saving need one working camera, so these buttons follow the first camera and
    // not the second.
    for (const char* b : {"rotLeftBut", "rotRightBut", "camSaveBut"})
        QCOMPARE(h.enabled(b), camera1);
    if (camera1) {
        // The preview shows frames while the tab is shown.
        QTRY_VERIFY(h.item("camPreview")->property("source").toString().startsWith("image://camera/userPicture_"));
    }
    if (camera2) {
        QVERIFY(h.tap("cam2But"));
        // Devices count from 0, so the second button starts device 1 and the first one device 0.
        QCOMPARE(h.capture->startedDevice(), 1);
        QCOMPARE(h.screen->property("camNo").toInt(), 1);
        QVERIFY(h.tap("cam1But"));
        QCOMPARE(h.capture->startedDevice(), 0);
    }
}

void TestSetupScreen::cameraRotateAndSave()
{
    // The stored rotation is 1. Two turns left and one right make 1 + 2 - 1 = 2, which must show
    // on the screen and later in the file.
    SetupScreenHarness h({"CameraRotateValue=1\n"});
    h.base.pinStored = true;
    QVERIFY(h.load());
    QVERIFY(h.enterSetup());
    h.showTab("camera");
    h.played.clear();
    QVERIFY(h.tap("rotLeftBut"));
    QVERIFY(h.tap("rotLeftBut"));
    QVERIFY(h.tap("rotRightBut"));
    QCOMPARE(h.screen->property("camRotate").toInt(), 2);
    QVERIFY(h.tap("cam2But"));
    QVERIFY(h.tap("camSaveBut"));
    // One click for each of the five taps: three turns, the camera change and the save.
    QCOMPARE(h.sounds(), (QStringList{"click", "click", "click", "click", "click"}));
    // The camera tab has a save button of its own. Its values are in the file right after the tap,
    // with no wait as for the main Save.
    QSettings ini(h.dir.filePath("tev.ini"), QSettings::IniFormat);
    QCOMPARE(ini.value("global/CameraRotateValue").toInt(), 2);
    QCOMPARE(ini.value("global/CameraNo").toInt(), 1);
}

// Old, new and repeated PIN typed on the pad; the result line and the calls.
void TestSetupScreen::changePin_data()
{
    QTest::addColumn<QString>("oldPin");
    QTest::addColumn<QString>("newPin");
    QTest::addColumn<QString>("again");
    QTest::addColumn<int>("lockSeconds");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("saved");

    // Both mistakes are present, and the old PIN is the one reported, so it is checked before the
    // new ones are compared.
    QTest::newRow("wrong old PIN wins over unequal new ones")
            << "1111" << "5678" << "8765" << 0 << "Old PIN is not correct" << "";
    QTest::newRow("new PINs differ") << "1234" << "5678" << "5679" << 0 << "New PINs is not same" << "";
    // The two new PINs are equal in this row and the next two, which leaves length or zeros as the
    // only reason to refuse.
    QTest::newRow("three digits") << "1234" << "567" << "567" << 0 << "New PIN is not correct" << "";
    QTest::newRow("nine digits") << "1234" << "123456789" << "123456789" << 0 << "New PIN is not correct" << "";
    QTest::newRow("all zeros") << "1234" << "0000" << "0000" << 0 << "New PIN is not correct" << "";
    // All the PINs are in order here, so nothing but the lock can stop the change.
    QTest::newRow("locked") << "1234" << "5678" << "5678" << 9 << "Too many wrong PINs. Try again in 9 s." << "";
    QTest::newRow("changed") << "1234" << "5678" << "5678" << 0 << "PIN was changed sucessfully"
                             << "saveSetupPin(5678)";
}

// Fills the three fields through the shared pad, presses the button and expects one result line.
// Whatever the outcome, the fields end up empty.
void TestSetupScreen::changePin()
{
    QFETCH(QString, oldPin);
    QFETCH(QString, newPin);
    QFETCH(QString, again);
    QFETCH(int, lockSeconds);
    QFETCH(QString, result);
    QFETCH(QString, saved);

    SetupScreenHarness h;
    h.base.pinStored = true;
    QVERIFY(h.load());
    QVERIFY(h.enterSetup());
    h.showTab("pin");
    const QList<QPair<QString, QString>> fields{{"oldPin", oldPin}, {"newPin", newPin}, {"newPin2", again}};
    for (const auto& f : fields) {
        // Two taps of digits: the pad continues where the field left off.
        QVERIFY(h.tap(f.first));
        QVERIFY(h.item("pinLayer")->isVisible());
        // A PIN is typed in two parts: 5678 as 56 and then 78, 567 as 56 and then 7.
        QVERIFY(h.typeOnPad("pinPad", f.second.left(2)));
        QVERIFY(h.tap(h.itemIn("pinPad", "numKey_enter")));
        QVERIFY(!h.item("pinLayer")->isVisible());
        QVERIFY(h.tap(f.first));
        // The pad must open with the digits entered so far; starting empty, it would leave only
        // the second part in the field.
        QCOMPARE(h.item("pinPad")->property("value").toString(), f.second.left(2));
        QVERIFY(h.typeOnPad("pinPad", f.second.mid(2)));
        QVERIFY(h.tap(h.itemIn("pinPad", "numKey_enter")));
        QCOMPARE(h.item(f.first)->property("value").toString(), f.second);
        QCOMPARE(h.text(f.first), QString(f.second.size(), '*'));
    }
    h.base.calls.clear();
    // The lock begins after the fields are filled, so the screen has to ask for it when the button
    // is pressed.
    h.base.lockSeconds = lockSeconds;
    h.played.clear();
    QQuickItem* button = h.item("changePinBut");
    const QRectF buttonAt = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
    QVERIFY(h.tap("changePinBut"));
    QVERIFY(h.item("pinResult")->isVisible());
    h.settle();
    // The result line takes room kept for it: the button stays where the finger aimed.
    QCOMPARE(button->mapRectToScene(QRectF(0, 0, button->width(), button->height())), buttonAt);
    QCOMPARE(h.text("pinResultText"), result);
    // A row that names a saveSetupPin call is the successful one; colour, sound and calls all
    // follow from this.
    const bool ok = !saved.isEmpty();
    QCOMPARE(h.item("pinResultText")->property("color").value<QColor>(), QColor(ok ? "green" : "#aa0000"));
    QCOMPARE(h.sounds(), (QStringList{"click", ok ? "srvcin" : "dlge"}));
    QCOMPARE(h.base.calls.filter("saveSetupPin"), ok ? QStringList{saved} : QStringList());
    // The old PIN is verified once even when the new ones are unusable. Only a lock prevents the
    // comparison altogether.
    QCOMPARE(h.base.count("verifySetupPin"), lockSeconds > 0 ? 0 : 1);
    // Every attempt leaves the fields empty: the next digits start a new PIN.
    for (const auto& f : fields) {
        QCOMPARE(h.text(f.first), QString());
        QCOMPARE(h.item(f.first)->property("value").toString(), QString());
    }
    // A field that looks empty is not enough: digits kept behind it would end up in front of the
    // 12 typed next.
    QVERIFY(h.tap("oldPin"));
    QCOMPARE(h.item("pinPad")->property("value").toString(), QString());
    QVERIFY(h.typeOnPad("pinPad", "12"));
    QVERIFY(h.tap(h.itemIn("pinPad", "numKey_enter")));
    QCOMPARE(h.item("oldPin")->property("value").toString(), QStringLiteral("12"));
    QCOMPARE(h.text("oldPin"), QStringLiteral("**"));
}

// Takes one person from the list through the whole enrolment: choose, count pictures, visit
// another tab, go back and leave with Done.
void TestSetupScreen::enrolment()
{
    SetupScreenHarness h({"[face]\nbioFace=true\n"});
    h.base.pinStored = true;
    // The list is deliberately left grouped and filtered, as another screen might leave it.
    // Opening the face tab has to reset both, or people outside the group could not be chosen.
    h.people->setColorGroupsMode(true);
    h.people->setGroupFilter(3);
    QVERIFY(h.load());
    QVERIFY(h.enterSetup());
    h.showTab("face");
    QVERIFY(h.item("faceTab")->isVisible());
    QCOMPARE(h.people->colorGroupsMode(), false);
    QCOMPARE(h.people->groupFilter(), -1);
    QCOMPARE(h.base.count("startFaceEnroll"), 0); // nothing chosen by opening the list

    // Looks for the list's row that shows the given person among the drawn delegates, and returns
    // null if there is none.
    auto row = [&h](uint dochid) -> QQuickItem* {
        const auto items = h.item("faceList")->property("contentItem").value<QQuickItem*>()->childItems();
        for (QQuickItem* r : items) {
            if (r->objectName() == "clovekDelegate" && r->property("d_dochid").toUInt() == dochid)
                return r;
        }
        return nullptr;
    };
    // Rows are created some time after the tab is shown, so the first lookup is repeated until it
    // succeeds.
    QTRY_VERIFY(row(0));
    // The row with number 0 stands for no person to enrol, so tapping it must leave the tab as it
    // was.
    QVERIFY(h.tap(row(0)));
    QCOMPARE(h.base.count("startFaceEnroll"), 0);
    QCOMPARE(h.state("faceTab"), QString());

    QVERIFY(h.tap(row(42)));
    QCOMPARE(h.base.calls.filter("startFaceEnroll"), QStringList{"startFaceEnroll(42)"});
    QCOMPARE(h.state("faceTab"), QStringLiteral("enroll"));
    QVERIFY(h.text("txtEnrollName").contains(QString::fromUtf8("Nová")));
    QCOMPARE(h.text("txtEnrolled"), QStringLiteral("Enrolled: ?"));
    QTRY_VERIFY(h.item("facePreview")->property("source").toString().startsWith("image://camera/userPicture_"));

    h.played.clear();
    emit h.base.faceFlows()->faceEnrolled(0);
    // A count of 0 means that nothing has been taken yet, so the frame keeps its empty state.
    QCOMPARE(h.state("faceFrame"), QString());
    emit h.base.faceFlows()->faceEnrolled(3);
    QCOMPARE(h.state("faceFrame"), QStringLiteral("OK"));
    // The border is a grouped property and is reached as an object of its own before its colour
    // can be read.
    QCOMPARE(h.item("faceFrame")->property("border").value<QObject*>()->property("color").value<QColor>(),
             QColor("red"));
    QCOMPARE(h.text("txtEnrolled"), QStringLiteral("Enrolled: 3"));
    // Two signals came in but one sound is expected, so the report of 0 pictures and the one of 3
    // are not both heard.
    QCOMPARE(h.sounds(), QStringList{"camera"});

    // The enrolment survives a visit to another tab.
    h.showTab("main");
    h.showTab("face");
    QCOMPARE(h.state("faceTab"), QStringLiteral("enroll"));

    // Back stops the enrolment and clears the choice in the list, but does not apply anything.
    // Applying waits for Done, which leaves the screen.
    QVERIFY(h.tap("backBut"));
    QCOMPARE(h.base.count("stopFaceEnroll"), 1);
    QCOMPARE(h.state("faceTab"), QString());
    QCOMPARE(h.item("faceList")->property("currentIndex").toInt(), -1);
    QCOMPARE(h.base.count("applyFaceEnroll"), 0); // only when leaving

    QVERIFY(h.tap("doneBut"));
    QCOMPARE(h.base.count("applyFaceEnroll"), 1);
    QCOMPARE(h.loader.states, QStringList{"attendance"});
}

void TestSetupScreen::doneWithoutEnrolment()
{
    SetupScreenHarness h;
    // No PIN is stored and enterSetup() is not called, so the gate is still closed when Done is
    // tapped.
    QVERIFY(h.load());
    QVERIFY(h.tap("doneBut")); // works on the gate as well
    QCOMPARE(h.loader.states, QStringList{"attendance"});
    // Nobody was chosen, so there is nothing to apply, in contrast to enrolment(), where the same
    // button makes this call.
    QCOMPARE(h.base.count("applyFaceEnroll"), 0);
    QCOMPARE(h.sounds(), QStringList{"keyclick"});
}

void TestSetupScreen::ipLine_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("line");
    QTest::newRow("up") << true << "192.168.7.21";
    QTest::newRow("down") << false << "Not connected";
}

void TestSetupScreen::ipLine()
{
    QFETCH(bool, active);
    QFETCH(QString, line);
    SetupScreenHarness h;
    // Set before load(), as the line is compared right after it.
    h.network.active = active;
    QVERIFY(h.load());
    QCOMPARE(h.text("txtIP"), line);
    QCOMPARE(h.text("txtDeviceId"), QStringLiteral("17"));
}

void TestSetupScreen::faceTabSaysWhyItCannotWork_data()
{
    // Each row takes away one of the two things an enrolment needs: the first has cameras but no
    // face recognition, the second has recognition but no camera.
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("cameraDevices");
    QTest::addColumn<QString>("reason");
    QTest::newRow("face recognition off") << QByteArray() << 2
                                          << QString::fromUtf8("Rozpoznávanie tváre je na tomto termináli vypnuté: "
                                                               "tvár sa nedá zapísať.");
    QTest::newRow("no camera") << QByteArray("[face]\nbioFace=true\n") << -1
                               << QString::fromUtf8("Bez kamery sa tvár nedá zapísať. Pripojte kameru a terminál "
                                                    "znova spustite.");
}

// "Zapísať tvár" where no face can be enrolled: drawn as a tab that cannot
// work, and a tap shows why instead of the people to choose.
void TestSetupScreen::faceTabSaysWhyItCannotWork()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, cameraDevices);
    QFETCH(QString, reason);
    SetupScreenOptions options;
    options.ini = ini;
    options.cameraDevices = cameraDevices;
    // The expected reasons and the tab's label are Slovak texts, so the screen has to run in that
    // language.
    options.slovak = true;
    SetupScreenHarness h(options);
    h.base.pinStored = true;
    QVERIFY(h.load());
    QVERIFY(h.enterSetup());
    // The method box depends on the setting alone: without a camera it can still be ticked,
    // although enrolling is impossible.
    QCOMPARE(h.item("chkFace")->isEnabled(), ini.contains("bioFace=true"));
    QQuickItem* tab = h.item("tab_face");
    // The label is the tab's first child item; tabsReadAtThreeToOne() relies on the same
    // arrangement.
    QCOMPARE(tab->childItems().value(0)->property("text").toString(), QString::fromUtf8("Zapísať tvár"));
    QCOMPARE(tab->property("color").value<QColor>(), QColor("silver"));
    QVERIFY(!h.item("faceUnusableText")->isVisible());
    QVERIFY(h.tap(tab));
    // Silver does not mean dead: the tab still opens, because its page is the place where the
    // reason is given.
    QCOMPARE(h.item("setupPage")->state(), QString("face"));
    QVERIFY(h.item("faceUnusableText")->isVisible());
    QCOMPARE(h.text("faceUnusableText"), reason);
    QVERIFY(!h.item("faceList")->isVisible());
    QVERIFY(h.base.calls.filter("startFaceEnroll").isEmpty());
    // A negative camera count gives setup-face-no-camera and the other row setup-face-off, so the
    // two pictures do not overwrite each other.
    QVERIFY(h.screenshot(QStringLiteral("setup-face-") + (cameraDevices < 0 ? "no-camera" : "off")));
}

// Every tab's label reads at 3:1 or more against its tab, shown or not,
// usable or not.
void TestSetupScreen::tabsReadAtThreeToOne()
{
    // The settings are empty, so face recognition is off. The list below thus holds the tab being
    // shown, tabs that are not shown and one that cannot work.
    SetupScreenHarness h;
    h.base.pinStored = true;
    QVERIFY(h.load());
    QVERIFY(h.enterSetup());
    for (const char* name : {"tab_main", "tab_camera", "tab_pin", "tab_face"}) {
        QQuickItem* tab = h.item(name);
        // Takes the colours as drawn, the tab's own and that of its first child, the label, so a
        // change of theme is measured again without touching the test.
        const qreal ratio = contrast(tab->property("color").value<QColor>(),
                                     tab->childItems().value(0)->property("color").value<QColor>());
        qInfo("MEASURED: %s label against its tab %.1f:1", name, ratio);
        QVERIFY2(ratio >= 3, name);
    }
}

// The setup screen's tests, or in the child on a virtual display the tests there.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Fixes the resolution at 96 DPI, so that sizes given in points come out the same whatever the
    // display reports.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QTEST_SET_MAIN_SOURCE_PATH
    if (qEnvironmentVariableIsSet(ON_DISPLAY)) {
        TestSetupOnDisplay onDisplay;
        // The arguments are passed on, so a test named on the command line is looked up in the
        // class chosen here.
        return QTest::qExec(&onDisplay, argc, argv);
    }
    TestSetupScreen tc;
    // qExec() returns the number of failed tests. As the exit code it is 0 only when all of them
    // passed.
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_setupscreen.moc"
