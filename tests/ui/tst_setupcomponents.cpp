// The on-screen keyboard, the check box and the masked text field of the
// setup screen, driven by taps and key presses in a real window.
#include "GraphicsBackend.h"
#include "PictureProvider.h"
#include "SoundManager.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include "QuickItems.h"

#include <QtTest>

#include <memory>

// Records the order of a component's signals: c clicked, b backspace,
// e enter (with the text at that moment), o ok, x cancel; for a check box
// the "checked" value that clicked() sees, as 1 or 0.
class SignalLog : public QObject
{
    Q_OBJECT
public:
    // The subject is not owned and must outlive the log, as the slots read its properties.
    explicit SignalLog(QObject* subject) : mSubject(subject) {}
    QString log;
public slots:
    void clicked() { log += QLatin1Char('c'); }
    void backspace() { log += QLatin1Char('b'); }
    // The text is read while the signal is being delivered, so the log shows whether the line feed
    // was already there: "e(pw)" means it was not.
    void enter() { log += "e(" + mSubject->property("text").toString() + ")"; }
    void ok() { log += QLatin1Char('o'); }
    void cancel() { log += QLatin1Char('x'); }
    void checkedSeen() { log += mSubject->property("checked").toBool() ? QLatin1Char('1') : QLatin1Char('0'); }

private:
    QObject* mSubject;
};

// QtTest calls init() before and cleanup() after each data row, so every row starts with its own
// engine, window and sound manager. A test loads one component into the window, drives it mostly
// with window events, then compares its properties and the recorded signals.
class TestSetupComponents : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keyboardTaps_data();
    void keyboardTaps();
    void checkBoxFlipsBeforeClicked_data();
    void checkBoxFlipsBeforeClicked();
    void lineEditMasking();

private:
    QQuickItem* load(const QString& file, const QString& props = QString());
    void tap(QQuickItem* item);

    std::unique_ptr<QQmlEngine> mEngine;
    std::unique_ptr<QQuickWindow> mWindow;
    std::unique_ptr<SoundManager> mSounds;
    // Files handed to the play hook since the last init().
    QStringList mPlayed;
};

void TestSetupComponents::initTestCase()
{
    // Runs before any window is made, because Qt Quick settles on its scene graph backend with the
    // first one.
    chooseSceneGraphBackend();
}

void TestSetupComponents::init()
{
    mPlayed.clear();
    // The hook captures this object, so cleanup() has to take it out again.
    SoundManager::setPlayHook([this](const QString& file) { mPlayed << file; });
    mEngine = std::make_unique<QQmlEngine>();
    PictureProvider::addTo(*mEngine);
    mSounds = std::make_unique<SoundManager>();
    // Set before any component is created, so that bindings find "sndMan" from the start. The
    // engine does not take ownership; mSounds keeps the object alive.
    mEngine->rootContext()->setContextProperty(QStringLiteral("sndMan"), mSounds.get());
    mWindow = std::make_unique<QQuickWindow>();
    // Large enough for the 768x300 keyboard and for the point (700, 350) where the check box test
    // releases the mouse.
    mWindow->resize(800, 400);
    mWindow->show();
    // Taps wait for a drawn frame, which needs an exposed window.
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
}

void TestSetupComponents::cleanup()
{
    // The window goes first because it owns the loaded items, whose bindings still use the engine
    // and "sndMan". The engine follows, then the sound manager it refers to.
    mWindow.reset();
    mEngine.reset();
    mSounds.reset();
    SoundManager::setPlayHook(nullptr);
}

// Wraps the component in a small QML document and puts the result in the window.
// "colibri/CLKeyboard.qml" becomes an import of qrc:/qml/TEV/colibri and an object of type
// CLKeyboard. The props are pasted into its body, so they must be QML bindings separated by
// semicolons. Returns null if creation fails or the root is not an item; otherwise the window owns
// the item.
QQuickItem* TestSetupComponents::load(const QString& file, const QString& props)
{
    QQmlComponent component(mEngine.get());
    component.setData(("import QtQuick 2.15\nimport \"qrc:/qml/TEV/" + file.section('/', 0, -2) + "\"\n"
                       + file.section('/', -1).section('.', 0, 0) + " { objectName: \"subject\"; " + props + " }")
                              .toUtf8(),
                      QUrl(QStringLiteral("qrc:/qml/TEV/test.qml")));
    QObject* object = component.create();
    if (!object)
        qWarning() << component.errors();
    auto* item = qobject_cast<QQuickItem*>(object);
    if (item) {
        // The first parent decides who deletes the item, the second where it is shown; both are
        // needed.
        item->setParent(mWindow->contentItem());
        item->setParentItem(mWindow->contentItem());
    }
    return item;
}

// Clicks the middle of the item. The position is worked out only after the wait for a frame, since
// before that the item may not be in its final place.
void TestSetupComponents::tap(QQuickItem* item)
{
    QVERIFY(item);
    // Positioners lay their children out before a frame is drawn: wait for one.
    QSignalSpy frame(mWindow.get(), &QQuickWindow::frameSwapped);
    // Without this request an unchanged window might draw no frame, and the wait would run its
    // full two seconds.
    mWindow.get()->update();
    frame.wait(2000);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(mWindow.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// Keys by object name: "clKey_<c>" for characters (as on the lower-case page),
// clShift, clSymbols, clSpace, clBackspace, clEnter, clOk, clCancel.
// Signals are recorded as c (clicked), b (backspace), e (enter), o (ok), x (cancel).
void TestSetupComponents::keyboardTaps_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("taps");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("signalLog");

    QTest::newRow("letters and digits")
            << "" << QStringList{"a", "b", "1", "0"} << "ab10" << "cccc";
    // Shift itself emits no clicked(): five taps, three of them characters, give "ccc".
    QTest::newRow("shift gives capitals until pressed again")
            << "" << QStringList{"clShift", "a", "b", "clShift", "c"} << "ABc" << "ccc";
    QTest::newRow("host characters")
            << "" << QStringList{".", ":", "-", "_", "/", "@", "clSpace"} << ".:-_/@ " << "ccccccc";
    // Ten taps, two of them page switches, leave eight characters after the initial "x" and eight
    // "c" in the log.
    QTest::newRow("symbol page and back")
            << "x" << QStringList{"clSymbols", "!", "\"", "\\", "`", "~", "{", "$", "clSymbols", "q"}
            << "x!\"\\`~{$q" << "cccccccc";
    // Shift stays on across the page change: "%" is unaffected, but "w" afterwards comes out as a
    // capital.
    QTest::newRow("shift leaves symbols alone")
            << "" << QStringList{"clShift", "clSymbols", "%", "clSymbols", "w"} << "%W" << "cc";
    // Backspace has its own signal and does not emit clicked(): "abc" loses two characters, then
    // gains "d", giving "bbc".
    QTest::newRow("backspace")
            << "abc" << QStringList{"clBackspace", "clBackspace", "d"} << "ad" << "bbc";
    QTest::newRow("backspace on empty text")
            << "" << QStringList{"clBackspace"} << "" << "b";
    QTest::newRow("enter signals before its line feed")
            << "pw" << QStringList{"clEnter"} << "pw\n" << "e(pw)c";
    QTest::newRow("ok and cancel leave the text")
            << "abc" << QStringList{"clOk", "clCancel"} << "abc" << "ox";
}

void TestSetupComponents::keyboardTaps()
{
    QFETCH(QString, start);
    QFETCH(QStringList, taps);
    QFETCH(QString, text);
    QFETCH(QString, signalLog);

    QQuickItem* kb = load(QStringLiteral("colibri/CLKeyboard.qml"), QStringLiteral("width: 768; height: 300"));
    QVERIFY(kb);
    // Set before the log is connected, so only the taps can add to it.
    kb->setProperty("text", start);
    SignalLog log(kb);
    // Signals declared in QML have no C++ member to point to, so they are connected by name.
    connect(kb, SIGNAL(clicked()), &log, SLOT(clicked()));
    connect(kb, SIGNAL(backspaceClicked()), &log, SLOT(backspace()));
    connect(kb, SIGNAL(enterClicked()), &log, SLOT(enter()));
    connect(kb, SIGNAL(okCLButtonClicked()), &log, SLOT(ok()));
    connect(kb, SIGNAL(cancelCLButtonClicked()), &log, SLOT(cancel()));

    for (const QString& name : taps) {
        // Names longer than two characters that start with "cl" are used as they are; "c" or "a"
        // becomes "clKey_c" or "clKey_a".
        const QString objectName = name.size() > 2 && name.startsWith(QLatin1String("cl")) ? name : "clKey_" + name;
        // Looked up just before its tap, so a key need not exist until the earlier taps have been
        // made.
        QQuickItem* key = QuickItems::find(kb, objectName);
        QVERIFY2(key, qPrintable(objectName));
        tap(key);
    }
    QCOMPARE(kb->property("text").toString(), text);
    QCOMPARE(log.log, signalLog);
}

// Taps (t: released inside, o: pressed inside and released outside) and keys
// (Enter, Return, Select, Space); "checked" and the value seen by clicked().
void TestSetupComponents::checkBoxFlipsBeforeClicked_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("seen");

    QTest::newRow("tap") << true << "t" << true << "1";
    // Each clicked() must see the value after its own flip, first 1, then 0.
    QTest::newRow("two taps") << true << "tt" << false << "10";
    QTest::newRow("released outside") << true << "o" << false << "";
    QTest::newRow("enter") << true << "Enter" << true << "1";
    QTest::newRow("return") << true << "Return" << true << "1";
    QTest::newRow("select") << true << "Select" << true << "1";
    QTest::newRow("other key") << true << "Space" << false << "";
    QTest::newRow("disabled tap") << false << "t" << false << "";
    QTest::newRow("disabled enter") << false << "Enter" << false << "";
}

void TestSetupComponents::checkBoxFlipsBeforeClicked()
{
    QFETCH(bool, enabled);
    QFETCH(QString, action);
    QFETCH(bool, checked);
    QFETCH(QString, seen);

    QQuickItem* box = load(QStringLiteral("symbian/CheckBox.qml"), QStringLiteral("text: \"Use for all\"; width: 300"));
    QVERIFY(box);
    // At x 100 and 300 wide the box ends at x 400, so the release at (700, 350) is outside it.
    box->setPosition(QPointF(100, 100));
    box->setEnabled(enabled);
    SignalLog log(box);
    connect(box, SIGNAL(clicked()), &log, SLOT(checkedSeen()));

    const QPoint centre = box->mapToScene(QPointF(25, box->height() / 2)).toPoint();
    if (action == "t" || action == "tt") {
        for (int i = 0; i < action.size(); ++i)
            QTest::mouseClick(mWindow.get(), Qt::LeftButton, Qt::NoModifier, centre);
    } else if (action == "o") {
        QTest::mousePress(mWindow.get(), Qt::LeftButton, Qt::NoModifier, centre);
        // The pointer has to leave while the button is down, or the release would not count as one
        // outside.
        QTest::mouseMove(mWindow.get(), QPoint(700, 350));
        QTest::mouseRelease(mWindow.get(), Qt::LeftButton, Qt::NoModifier, QPoint(700, 350));
    } else {
        // Key events go to the item with active focus, so without this the box would not get them.
        box->forceActiveFocus();
        // Any action not named here ends up as Space, the key that must do nothing.
        const Qt::Key key = action == "Enter" ? Qt::Key_Enter
                : action == "Return"          ? Qt::Key_Return
                : action == "Select"          ? Qt::Key_Select
                                              : Qt::Key_Space;
        QTest::sendKeyEvent(QTest::Click, mWindow.get(), key, QString(), Qt::NoModifier);
    }
    QCOMPARE(box->property("checked").toBool(), checked);
    QCOMPARE(log.log, seen);
}

void TestSetupComponents::lineEditMasking()
{
    QQuickItem* edit = load(QStringLiteral("ui/LineEdit.qml"), QStringLiteral("text: \"s3cret\""));
    QVERIFY(edit);
    // Relies on the text input being the first child item; value(0) gives null if there are no
    // children.
    QQuickItem* input = edit->childItems().value(0);
    QVERIFY(input);
    QCOMPARE(input->property("displayText").toString(), QStringLiteral("s3cret"));
    edit->setProperty("masked", true);
    const QString shown = input->property("displayText").toString();
    QCOMPARE(shown.size(), 6);
    QVERIFY(!shown.contains(QLatin1Char('s')) && !shown.contains(QLatin1Char('3')));
    // Together with the length check this means one identical mask character for each of the six,
    // so nothing of the text shows but its length.
    QCOMPARE(shown, QString(6, shown.at(0)));
    QCOMPARE(edit->property("text").toString(), QStringLiteral("s3cret")); // the value itself is untouched
    edit->setProperty("masked", false);
    QCOMPARE(input->property("displayText").toString(), QStringLiteral("s3cret"));

    // Focus plays "buton".
    edit->setProperty("editFocus", true);
    input->forceActiveFocus();
    // Filled by the hook from init(); the retry allows for a sound that is not played at once.
    QTRY_VERIFY(!mPlayed.isEmpty());
}

// Windows and Quick items need a GUI application object, which this macro creates before the tests
// run.
QTEST_MAIN(TestSetupComponents)
#include "tst_setupcomponents.moc"
