// The attendance screen in the real window on the real back end: badge,
// list and PIN identification, event kind and direction, the recorded event
// with its photo, the confirmation, the sounds and the way back to idle; on
// virtual X displays the countdown under the real render loops and the
// screens on panels of other sizes.
#include "AttendanceServerDouble.h"
#include "AttendanceTerminal.h"
#include "Base.h"
#include "CardKeys.h"
#include "CardReaderWindow.h"
#include "CiselnikyDBManager.h"
#include "ClovekData.h"
#include "DataDBManager.h"
#include "Globals.h"
#include "GraphicsBackend.h"
#include "LudiaModel.h"
#include "Prerusenie.h"
#include "QuickItems.h"
#include "ScreenSizes.h"
#include "ScriptedCameraCapture.h"
#include "ChildrenOnDisplay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTranslator>
#include <QSGRendererInterface>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// Badges: the digits a reader types and the code the card-reader window makes
// of them (reader type 1, byte flip, the rightmost ten hexadecimal digits).
const QString JANA_KEYS = QStringLiteral("123456789012345");
const QString JANA_CARD = QStringLiteral("DF0D864870");
const QString PETER_KEYS = QStringLiteral("4095");
const QString PETER_CARD = QStringLiteral("FF0F");
const QString NONUMBER_KEYS = QStringLiteral("123");  // 7B
const QString NONUMBER_CARD = QStringLiteral("7B");
const QString LATE_KEYS = QStringLiteral("4660");      // 1234 -> 3412
const QString LATE_CARD = QStringLiteral("3412");
const QString UNKNOWN_KEYS = QStringLiteral("999");    // 3E7 -> E703

struct Event
{
    uint id = 0, pid = 0, smer = 0, uid = 0;
    QString karta;
};

const auto collectItems = QuickItems::collect;
const auto findItem = QuickItems::find;

ClovekData person(uint dochid, const QString& card, const QString& meno, const QString& priez, double saldo)
{
    ClovekData c;
    c.dochid = dochid;
    c.karta = card;
    c.meno = meno;
    c.priez = priez;
    c.saldo1 = saldo;
    c.acc = true;
    return c;
}

// One terminal with people 42 (Jana Nová), 7 (Peter Kráľ) and one without an
// attendance number, and two event kinds.
class Terminal : public AttendanceTerminal
{
public:
    // twoGroups: Peter is in colour group 1, the others in group 0; kinds:
    // false for a terminal that has not had its event kinds from the server yet.
    // groupMembers: that many more people in colour group 0.
    explicit Terminal(const QByteArray& extraIni = QByteArray(), bool twoGroups = false, bool kinds = true,
                      int groupMembers = 0)
        : AttendanceTerminal("[global]\nstayOnTop=false\nnetworking=false\nauthMode=5\n"
                             "[camera]\nbackend=scripted\nscript=changing\n"
                             "[time]\nuseNTPH=false\n"
                             "[timeout]\ndefaultPrerus=2\n" + extraIni)
    {
        {
            DataDBManager data(DATA_DB_FILE, true);
            data.pridajCloveka(person(42, JANA_CARD, "Jana", QString::fromUtf8("Nová"), 90.5));
            ClovekData peter = person(7, PETER_CARD, "Peter", QString::fromUtf8("Kráľ"), -61);
            peter.colorGrp = twoGroups ? 1 : 0;
            data.pridajCloveka(peter);
            data.pridajCloveka(person(0, NONUMBER_CARD, "Bez", QString::fromUtf8("Čísla"), 0));
            for (int i = 1; i <= groupMembers; ++i)
                data.pridajCloveka(person(1000 + i, QString("G%1").arg(i, 6, 10, QChar('0')), "Člen",
                                          QString("Skupiny%1").arg(i, 4, 10, QChar('0')), 0));
            CiselnikyDBManager codeLists(CISDB_FILE, true);
            if (kinds) {
                codeLists.syncPrerus(Prerusenie(1, QString::fromUtf8("Práca"), "P"));
                codeLists.syncPrerus(Prerusenie(5, QString::fromUtf8("Lekár"), "L"));
            }
        }
        start();
    }

    QQuickItem* kindButton(const QString& skratka) const
    {
        return item("kind_" + skratka);
    }

    QQuickItem* listRow(uint dochid) const
    {
        QList<QQuickItem*> rows;
        collectItems(screen(), "clovekDelegate", rows);
        for (QQuickItem* row : rows) {
            if (row->property("d_dochid").toUInt() == dochid)
                return row;
        }
        return nullptr;
    }

    QList<Event> events()
    {
        QList<Event> list;
        QSqlQuery q(eventDatabase());
        q.exec("SELECT id, pid, smer, uid, karta FROM prerusenia ORDER BY id");
        while (q.next())
            list << Event{q.value(0).toUInt(), q.value(1).toUInt(), q.value(2).toUInt(), q.value(3).toUInt(),
                          q.value(4).toString()};
        return list;
    }

    // Kind and direction on the open transaction.
    void chooseKindAndDirection(const QString& skratka, const char* direction)
    {
        QTRY_COMPARE(state(), QString("inters"));
        tap(kindButton(skratka));
        QTRY_COMPARE(state(), QString("type"));
        tap(item(direction));
        QTRY_COMPARE(state(), QString("check"));
    }
};

// The demo terminal's settings, as scripts/start-terminal.sh gives them.
QByteArray demoIni()
{
    QFile file(QStringLiteral(TEV_SOURCE_DIR "/scripts/demo-tev.ini"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestAttendance : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // One terminal of the default settings, back at idle between the rows.
    void badgeRecordsOneEventAndReturnsToIdle_data();
    void badgeRecordsOneEventAndReturnsToIdle();
    void pinIdentifies_data();
    void pinIdentifies();
    void cardsThatIdentifyNobody_data();
    void cardsThatIdentifyNobody();
    void secondCardKeepsTheCountdown();
    void kindSyncDuringConfirmationKeepsTheCountdown();
    void accessRuleOnEveryWay_data();
    void accessRuleOnEveryWay();
    void cameraRefusalsAreSaidOnceAtIdle_data();
    void cameraRefusalsAreSaidOnceAtIdle();
    void refusalsAreShown_data();
    void refusalsAreShown();
    // The list alone.
    void listStoresThePersonsCard();
    void shortListFillsTheViewLongListScrolls_data();
    void shortListFillsTheViewLongListScrolls();
    void screenshots();
    // Colour groups.
    void colourGroups();
    void tapsRightAfterAChangeAreIgnored();
    void largeGroupTileLaysOutTheLinesOnScreen();
    // Each on a terminal of its own.
    void deleteEntranceOnce();
    void failedRecordingIsNotConfirmed();
    void menuSwitchesScreens();
    void pressedRowIsRecordedThoughTheListReorders();
    void confirmationNamesTimeAndPicture();
    void linkIndicatorFollowsTheServer();
    // On virtual displays, each row in a child of its own; the children run
    // in the background from the start, a few at a time.
    void countdownKeepsWallClockTime_data();
    void countdownKeepsWallClockTime();
    void tapGuardKeepsWallClockTime_data();
    void tapGuardKeepsWallClockTime();
    void screensFitThePanel_data();
    void screensFitThePanel();
    void demoFillsThePanel_data();
    void demoFillsThePanel();
    void demoKeepsItsPlacesAt1280x720_data();
    void demoKeepsItsPlacesAt1280x720();

private:
    // The terminal the rows before used when it was made with the same
    // arguments (Terminal's), back at idle; otherwise a new one.
    Terminal& terminal(const QByteArray& extraIni = QByteArray(), bool twoGroups = false, bool kinds = true,
                       int groupMembers = 0);
    // Ends the terminal the rows before used. A terminal works in its folder as
    // the current one: there is one at a time.
    void dropTerminal();

    // Queues the children of the rows on displays that this run takes.
    void queueDisplayRows();
    // In a test function on displays: its rows, and a row's result.
    void addDisplayRows();
    void finishOnDisplay();

    std::unique_ptr<Terminal> mTerminal;
    QByteArray mTerminalKey;
    std::unique_ptr<ChildrenOnDisplay> mOnDisplay;
};

// The same program run again as a child on a virtual X display: the real xcb
// platform with its real render loops, which the offscreen platform of the
// other tests does not have. The parent starts the display and the child and
// reports the child's findings.
class TestOnDisplay : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void countdown();
    void tapGuard();
    void panel();
    void demo();
};

void TestAttendance::initTestCase()
{
    CardReaderWindow::registerQmlType();
    queueDisplayRows();
}

void TestAttendance::cleanupTestCase()
{
    dropTerminal();
    mOnDisplay.reset();
}

Terminal& TestAttendance::terminal(const QByteArray& extraIni, bool twoGroups, bool kinds, int groupMembers)
{
    const QByteArray key = extraIni + '|' + QByteArray::number(twoGroups) + QByteArray::number(kinds) + '|'
                           + QByteArray::number(groupMembers);
    if (mTerminal && key == mTerminalKey) {
        if (mTerminal->backToIdle())
            return *mTerminal;
        // The row fails; it goes on with a new terminal, and so do the next ones.
        QTest::qFail("the terminal of the rows before came back to idle", __FILE__, __LINE__);
    }
    dropTerminal();
    mTerminal = std::make_unique<Terminal>(extraIni, twoGroups, kinds, groupMembers);
    mTerminalKey = key;
    return *mTerminal;
}

void TestAttendance::dropTerminal()
{
    mTerminal.reset();
    mTerminalKey.clear();
}

void TestAttendance::badgeRecordsOneEventAndReturnsToIdle_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<uint>("dochid");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<uint>("pid");
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<uint>("smer");
    QTest::addColumn<QString>("sound");
    QTest::addColumn<QString>("saldo");
    QTest::newRow("entry to work") << JANA_KEYS << 42u << JANA_CARD << "P" << 1u << QByteArray("btnEntry") << 1u
                                   << ":/sounds/01_praca_prichod.wav" << "1:30";
    QTest::newRow("leave to the doctor") << PETER_KEYS << 7u << PETER_CARD << "L" << 5u << QByteArray("btnLeave") << 2u
                                         << ":/sounds/12_lekar_odchod.wav" << "-1:01";
}

void TestAttendance::badgeRecordsOneEventAndReturnsToIdle()
{
    QFETCH(QString, keys);
    QFETCH(uint, dochid);
    QFETCH(QString, card);
    QFETCH(QString, kind);
    QFETCH(uint, pid);
    QFETCH(QByteArray, button);
    QFETCH(uint, smer);
    QFETCH(QString, sound);
    QFETCH(QString, saldo);

    Terminal& t = terminal();
    QVERIFY(t.waitForScreen());
    QCOMPARE(t.state(), QString());

    CardKeys::typeBadge(t.window, keys);
    t.chooseKindAndDirection(kind, button.constData());

    const QList<Event> events = t.events();
    QCOMPARE(events.size(), 1);
    QCOMPARE(events[0].pid, pid);
    QCOMPARE(events[0].smer, smer);
    QCOMPARE(events[0].karta, card);
    QCOMPARE(events[0].uid, t.uidOf(dochid));

    QImage photo(t.dir.filePath(eventPhotoPath(events[0].id)));
    QVERIFY2(!photo.isNull(), "the event has its photo");
    QCOMPARE(photo.size(), QSize(320, 240));

    QVERIFY(t.text("checkText").contains(kind == "P" ? QString::fromUtf8("PRÁCA") : QString::fromUtf8("LEKÁR")));
    // The list's name, and the time as the clock shows it, with its colon.
    QVERIFY(t.text("checkText").startsWith(dochid == 42 ? QString::fromUtf8("[0042] Nová Jana\n")
                                                         : QString::fromUtf8("[0007] Kráľ Peter\n")));
    QVERIFY2(QRegularExpression("\\n\\d\\d:\\d\\d$").match(t.text("checkText")).hasMatch(),
             qPrintable(t.text("checkText")));
    QVERIFY(!t.text("checkText").contains("NOT RECORDED"));
    QCOMPARE(t.text("saldoText"), saldo);
    QVERIFY(t.played.contains(sound));
    QVERIFY(t.item("btnDelete")->isVisible());

    // The countdown (2 s) brings the screen back to idle.
    QTRY_COMPARE_WITH_TIMEOUT(t.state(), QString(), 4000);
    QCOMPARE(t.events().size(), 1);
}

void TestAttendance::listStoresThePersonsCard()
{
    Terminal& t = terminal("[global]\nauthMode=1\n");
    QVERIFY(t.waitForScreen());
    t.tap(t.listRow(42));
    t.chooseKindAndDirection("P", "btnEntry");

    const QList<Event> events = t.events();
    QCOMPARE(events.size(), 1);
    QCOMPARE(events[0].karta, JANA_CARD);
    QCOMPARE(events[0].uid, t.uidOf(42));
    QVERIFY(t.played.contains(":/sounds/01_praca_prichod.wav"));
}

void TestAttendance::pinIdentifies_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("attendance number") << "42" << true;
    QTest::newRow("leading zeros") << "0007" << true;
    QTest::newRow("nobody's number") << "43" << false;
    QTest::newRow("empty PIN") << "" << false;
    QTest::newRow("zero") << "0" << false;
}

void TestAttendance::pinIdentifies()
{
    QFETCH(QString, digits);
    QFETCH(bool, accepted);

    Terminal& t = terminal();
    QVERIFY(t.waitForScreen());
    for (const QChar d : digits)
        t.tap(t.item(QStringLiteral("numKey_") + d));
    t.played.clear();
    t.tap(t.item("numKey_enter"));

    if (accepted) {
        QTRY_COMPARE(t.state(), QString("inters"));
        t.chooseKindAndDirection("L", "btnEntry");
        QCOMPARE(t.events().size(), 1);
        QCOMPARE(t.events()[0].uid, t.uidOf(digits.toUInt()));
    } else {
        // The sound comes with the decision, in the same tap.
        QVERIFY(t.played.contains(":/sounds/85_nespravny_pin.wav"));
        QCOMPARE(t.state(), QString());
        QVERIFY(t.events().isEmpty());
    }
}

void TestAttendance::cardsThatIdentifyNobody_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("sound");
    QTest::newRow("card of nobody") << UNKNOWN_KEYS << ":/sounds/83_neznama_karta.wav";
    QTest::newRow("person without attendance number") << NONUMBER_KEYS << ":/sounds/84_bez_pristupu.wav";
    QTest::newRow("person not in the list") << LATE_KEYS << ":/sounds/84_bez_pristupu.wav";
}

void TestAttendance::cardsThatIdentifyNobody()
{
    QFETCH(QString, keys);
    QFETCH(QString, sound);

    Terminal& t = terminal();
    QVERIFY(t.waitForScreen());
    {
        // Known to the database since the list was loaded.
        DataDBManager data(DATA_DB_FILE, true);
        data.pridajCloveka(person(99, LATE_CARD, "Neskoro", "Pridany", 0));
    }
    CardKeys::typeBadge(t.window, keys);
    // The sound comes with the decision.
    QTRY_VERIFY(t.played.contains(sound));
    QCOMPARE(t.state(), QString());
    QVERIFY(t.events().isEmpty());
}

void TestAttendance::secondCardKeepsTheCountdown()
{
    Terminal& t = terminal();
    QVERIFY(t.waitForScreen());
    CardKeys::typeBadge(t.window, JANA_KEYS);
    QTRY_COMPARE(t.state(), QString("inters"));
    QSignalSpy read(t.window, SIGNAL(cardCodeReaded(QString)));
    CardKeys::typeBadge(t.window, PETER_KEYS);
    QCOMPARE(read.count(), 1);  // handled by the screen before the spy hears it
    QCOMPARE(t.state(), QString("inters"));
    // A known card during the transaction does not stop the countdown: idle again.
    QTRY_COMPARE_WITH_TIMEOUT(t.state(), QString(), 4000);
    QVERIFY(t.events().isEmpty());
}

void TestAttendance::deleteEntranceOnce()
{
    Terminal& t = terminal("[timeout]\ndefaultPrerus=30\n");
    QVERIFY(t.waitForScreen());
    CardKeys::typeBadge(t.window, JANA_KEYS);
    t.chooseKindAndDirection("P", "btnEntry");
    t.tap(t.item("btnOk"));
    QTRY_COMPARE(t.state(), QString());

    CardKeys::typeBadge(t.window, JANA_KEYS);
    t.chooseKindAndDirection("P", "btnLeave");
    QList<Event> events = t.events();
    QCOMPARE(events.size(), 2);
    const QString secondPhoto = t.dir.filePath(eventPhotoPath(events[1].id));
    QVERIFY(QFile::exists(secondPhoto));

    t.played.clear();
    QVERIFY(t.text("checkText").contains(QString::fromUtf8("PRÁCA - LEAVE")));
    t.tap(t.item("btnDelete"));
    events = t.events();
    QCOMPARE(events.size(), 1);
    // The confirmation's own text says so and no longer shows the event as recorded.
    QVERIFY(t.text("checkText").endsWith("\nTHE EVENT WAS DELETED."));
    QVERIFY(!t.text("checkText").contains(QString::fromUtf8("PRÁCA")));
    QCOMPARE(events[0].smer, 1u);  // the earlier entry stays
    QVERIFY(!QFile::exists(secondPhoto));
    QVERIFY(t.played.contains(":/sounds/68_vymazane.wav"));

    t.tap(t.item("btnDelete"));  // a tap is handled before mouseClick returns
    QCOMPARE(t.events().size(), 1);
    QCOMPARE(t.state(), QString("check"));
}

void TestAttendance::failedRecordingIsNotConfirmed()
{
    dropTerminal();  // a terminal of its own: the row breaks its store
    Terminal t;
    QVERIFY(t.waitForScreen());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "breaker");
        db.setDatabaseName(t.dir.filePath("data.db"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("CREATE TRIGGER refuse BEFORE INSERT ON prerusenia BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        db.close();
    }
    QSqlDatabase::removeDatabase("breaker");

    CardKeys::typeBadge(t.window, JANA_KEYS);
    t.played.clear();
    t.chooseKindAndDirection("P", "btnEntry");

    QVERIFY(t.events().isEmpty());
    QVERIFY(t.text("checkText").contains("NOT RECORDED"));
    QVERIFY(!t.item("btnDelete")->isVisible());
    QVERIFY(t.played.contains(":/sounds/dialog-error.wav"));
    QVERIFY(!t.played.contains(":/sounds/01_praca_prichod.wav"));
    QTRY_COMPARE_WITH_TIMEOUT(t.state(), QString(), 4000);
}

void TestAttendance::kindSyncDuringConfirmationKeepsTheCountdown()
{
    Terminal& t = terminal();
    QVERIFY(t.waitForScreen());
    CardKeys::typeBadge(t.window, JANA_KEYS);
    t.chooseKindAndDirection("P", "btnEntry");
    QObject* sync = t.engine().rootContext()->contextProperty("dbSync").value<QObject*>();
    QVERIFY(sync);

    QVERIFY(QMetaObject::invokeMethod(sync, "syncBegin", Q_ARG(QString, "prerus")));
    QVERIFY(!t.item("checkText")->isVisible());
    QVERIFY(!t.item("kind_P"));
    QVERIFY(QMetaObject::invokeMethod(sync, "syncEnd", Q_ARG(QString, "prerus"), Q_ARG(int, 3), Q_ARG(int, 0)));
    QVERIFY(t.item("kind_P"));
    QVERIFY(t.played.contains(":/sounds/79_terminal_synchronizovany.wav"));
    // No "OK" needed: the countdown brings the screen back to idle.
    QTRY_COMPARE_WITH_TIMEOUT(t.state(), QString(), 4000);
    QCOMPARE(t.events().size(), 1);
}

void TestAttendance::menuSwitchesScreens()
{
    dropTerminal();  // a terminal of its own: the row leaves the attendance screen
    Terminal t;
    QVERIFY(t.waitForScreen());
    QQuickItem* screen = t.screen();
    QQuickItem* menu = findItem(t.window->contentItem(), "mainMenu");
    QVERIFY(menu && !menu->isVisible());

    t.tap(t.item("menuButton"));
    QVERIFY(menu->isVisible());
    t.tap(findItem(t.window->contentItem(), "menuAttendance"));
    QVERIFY(!menu->isVisible());
    QCOMPARE(t.screen(), screen);  // the shown screen is kept

    t.tap(t.item("menuButton"));
    t.tap(findItem(t.window->contentItem(), "menuSetup"));
    QTRY_VERIFY(!t.screen());
    QTRY_VERIFY(findItem(t.window->contentItem(), "setupScreen"));
    QVERIFY(t.played.contains(":/sounds/keyclick.wav"));

    // A card read under the setup screen is counted and records nothing.
    QSignalSpy read(t.window, SIGNAL(cardCodeReaded(QString)));
    CardKeys::typeBadge(t.window, JANA_KEYS);
    QCOMPARE(read.count(), 1);
    QVERIFY(t.events().isEmpty());
}

// Pictures of the four panels for a person to look at, in the build folder,
// in the terminal's language.
void TestAttendance::screenshots()
{
    dropTerminal();  // a terminal of its own, made in the row's language
    QTranslator slovak;
    QVERIFY(slovak.load("tev_sk", ":/translations"));
    QCoreApplication::installTranslator(&slovak);
    Terminal t("[timeout]\ndefaultPrerus=30\n[global]\nauthMode=5\n");
    QVERIFY(t.waitForScreen());
    const QString out = QCoreApplication::applicationDirPath() + "/screens";
    QDir().mkpath(out);
    auto grab = [&](const QString& name) {
        t.waitForStrip();
        t.waitForFrame();
        const QImage image = t.grab();
        QVERIFY(!image.isNull());
        QVERIFY(image.save(out + "/" + name + ".png"));
    };
    grab("1-idle");
    CardKeys::typeBadge(t.window, JANA_KEYS);
    QTRY_COMPARE(t.state(), QString("inters"));
    grab("2-kinds");
    t.tap(t.kindButton("P"));
    QTRY_COMPARE(t.state(), QString("type"));
    grab("3-direction");
    // Each panel file carries its own translations.
    QCOMPARE(t.item("btnEntry")->property("butLabelText").toString().toUpper(), QString::fromUtf8("PRÍCHOD"));
    QCOMPARE(t.item("btnLeave")->property("butLabelText").toString().toUpper(), QString::fromUtf8("ODCHOD"));
    t.tap(t.item("btnEntry"));
    QTRY_COMPARE(t.state(), QString("check"));
    grab("4-confirmation");
    QVERIFY(t.text("checkText").contains(QString::fromUtf8("PRÁCA - PRÍCHOD")));
    QCOMPARE(t.text("subtitle"), QString::fromUtf8("Potvrdenie záznamu"));
    QCOMPARE(t.item("btnDelete")->property("butLabelText").toString().toUpper(), QString::fromUtf8("VYMAZAŤ ZÁZNAM"));
    QCoreApplication::removeTranslator(&slovak);
}

// With two colour groups in use the list starts with one tile per group; a
// tile shows its people; the countdown brings the tiles back.
void TestAttendance::colourGroups()
{
    Terminal& t = terminal("[global]\nauthMode=1\n", true);
    QVERIFY(t.waitForScreen());
    QCOMPARE(t.text("subtitle"), QString("Select Your Group"));
    QList<QQuickItem*> rows;
    collectItems(t.screen(), "clovekDelegate", rows);
    QCOMPARE(rows.size(), 2);
    t.waitForFrame();
    const QImage tiles = t.grab();
    tiles.save(QCoreApplication::applicationDirPath() + "/screens/5-groups.png");

    t.tap(rows.first());  // group 0: Jana and the person without a number
    QTRY_COMPARE(t.text("subtitle"), QString("Select Your Name"));
    QCOMPARE(t.state(), QString());
    t.tap(t.listRow(42));
    t.chooseKindAndDirection("P", "btnEntry");
    QCOMPARE(t.events().size(), 1);
    QCOMPARE(t.events()[0].karta, JANA_CARD);
    QTRY_COMPARE_WITH_TIMEOUT(t.state(), QString(), 4000);
    QCOMPARE(t.text("subtitle"), QString("Select Your Group"));
}

// A group of 600 (Jana, the person without a number and 598 more) makes a tile 300 lines high, far below the screen. Each
// column is given only the lines inside the list's view, and every line
// stands where it stands in the whole column, before and after a scroll.
void TestAttendance::largeGroupTileLaysOutTheLinesOnScreen()
{
    Terminal& t = terminal("[global]\nauthMode=1\n", true, true, 598);
    QVERIFY(t.waitForScreen());
    const auto groupTile = [&t]() -> QQuickItem* {
        QList<QQuickItem*> tiles;
        collectItems(t.screen(), "clovekDelegate", tiles);
        for (QQuickItem* tile : tiles) {
            if (tile->property("index").toInt() == 0)
                return tile;
        }
        return nullptr;
    };
    QQuickItem* tile = groupTile();
    QVERIFY(tile);
    auto* list = qobject_cast<QQuickItem*>(tile->parentItem()->parentItem());
    QVERIFY(list);
    auto* model = qobject_cast<LudiaModel*>(list->property("model").value<QObject*>());
    QVERIFY(model);
    const qreal line = tile->property("memberLine").toReal();
    QVERIFY(line > 0);

    // At the top, part-way down, and at the end of the list (where the view stops).
    for (const int scrolledLines : {0, 140, 300}) {
        list->setProperty("contentY", tile->y() + 5 + scrolledLines * line);
        tile = groupTile();
        QVERIFY(tile);
        const qreal fromTop = list->property("contentY").toReal() - tile->y() - 5;
        QVERIFY(fromTop <= scrolledLines * line);
        QVERIFY(scrolledLines == 0 || fromTop > 100 * line);
        QCOMPARE(tile->property("firstMemberLine").toInt(), int(fromTop / line));
        for (int part = 1; part <= 2; ++part) {
            QQuickItem* column = findItem(tile, QString("groupMembers%1").arg(part));
            QVERIFY(column);
            const QStringList all = model->peopleInGroupText(0, part).split('\n');
            QCOMPARE(all.size(), 301);  // 300 names and the empty end of the last line
            const QStringList shown = column->property("text").toString().split('\n');
            QVERIFY2(shown.size() <= list->height() / line + 2, qPrintable(QString::number(shown.size())));
            // The lines shown are the column's lines from the view's top on,
            // each in its place: the first one at the top of the view.
            const int first = int(fromTop / line);
            QCOMPARE(shown, all.mid(first, shown.size()));
            const QPointF top = column->mapToItem(list, QPointF(0, 0));
            QVERIFY2(top.y() <= 0 && top.y() > -line, qPrintable(QString::number(top.y())));
            if (scrolledLines == 300) // the end of the list shows the last names
                QVERIFY(shown.contains(all.at(299)));
        }
    }
}

// A few people fill the list's height with large rows, as if there were at
// least three; a list that would need rows lower than the base row scrolls
// with rows of the base height.
void TestAttendance::shortListFillsTheViewLongListScrolls_data()
{
    QTest::addColumn<int>("more");   // people beside the terminal's three
    QTest::addColumn<bool>("fills");
    QTest::newRow("three people") << 0 << true;
    QTest::newRow("five people") << 2 << true;
    QTest::newRow("forty people") << 37 << false;
}

void TestAttendance::shortListFillsTheViewLongListScrolls()
{
    QFETCH(int, more);
    QFETCH(bool, fills);
    Terminal& t = terminal("[global]\nauthMode=1\n", false, true, more);
    QVERIFY(t.waitForScreen());
    QQuickItem* list = t.item("peopleList");
    QVERIFY(list);
    QTRY_COMPARE(list->property("count").toInt(), 3 + more);
    t.waitForFrame();
    QList<QQuickItem*> rows;
    collectItems(list, "clovekDelegate", rows);
    QVERIFY(rows.size() >= 3);
    std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
    const qreal base = list->property("baseRowHeight").toReal();
    const qreal spacing = list->property("spacing").toReal();
    QVERIFY(base >= 70);
    const qreal height = rows.first()->height();
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i]->height(), height);
        if (i > 0)
            QCOMPARE(rows[i]->y(), rows[i - 1]->y() + height + spacing);
    }
    const int shown = std::max(3 + more, 3);
    const qreal filled = shown * height + (shown - 1) * spacing;
    if (fills) {
        QVERIFY2(height > base, qPrintable(QString::number(height)));
        QVERIFY2(filled <= list->height() && filled > list->height() - shown,
                 qPrintable(QString("%1 of %2").arg(filled).arg(list->height())));
    } else {
        QCOMPARE(height, base);
        QVERIFY(list->property("contentHeight").toReal() > list->height());
    }
}

namespace {

// A row on a virtual display, in a child of its own: its tag, the child's
// test function, the panel and the child's extra environment.
struct DisplayRow
{
    QString tag;
    const char* child;
    QSize panel;
    QProcessEnvironment env;
};

QProcessEnvironment environment(const QString& key, const QString& value)
{
    QProcessEnvironment env;
    env.insert(key, value);
    return env;
}

// With the render loop of the row forced, under Xvfb: the countdown after a
// badge (countdown), and the taps' guard after a change (tapGuard), take their
// set time on the wall clock.
QList<DisplayRow> renderLoopRows(const char* child)
{
    QList<DisplayRow> rows;
    for (const char* loop : {"threaded", "basic"})
        rows.append({QString::fromLatin1(loop), child, QSize(800, 1200),
                     environment(QStringLiteral("QSG_RENDER_LOOP"), QString::fromLatin1(loop))});
    return rows;
}

// Panels of other sizes than the screens' own: the whole screen is drawn on
// the panel and works by taps where it is drawn.
QList<DisplayRow> panelRows()
{
    QList<DisplayRow> rows;
    for (const QSize& size : {QSize(800, 1280), QSize(1024, 600), QSize(1280, 800), QSize(1920, 1080)}) {
        for (const char* language : {"en", "sk"})
            rows.append({QStringLiteral("%1x%2 %3").arg(size.width()).arg(size.height()).arg(language), "panel",
                         size, environment(QStringLiteral("TEV_TEST_LANGUAGE"), QString::fromLatin1(language))});
    }
    return rows;
}

// The demo terminal with its people and kinds, as it comes (the people list
// alone: its idle screen) and with every way of identifying shown (the whole
// road), on panels from small to large: what it shows grows with the panel,
// and the plain background never takes most of the idle screen. (1280x720 as
// it comes: the row below.)
QList<DisplayRow> demoRows()
{
    QList<DisplayRow> rows;
    for (const char* auth : {"", "7"}) {
        for (const QSize& size : {QSize(1024, 600), QSize(800, 1280), QSize(1280, 800), QSize(1920, 1080)}) {
            const QString tag = QStringLiteral("%1x%2 auth %3").arg(size.width()).arg(size.height())
                                        .arg(*auth ? auth : "list");
            rows.append({tag, "demo", size,
                         *auth ? environment(QStringLiteral("TEV_TEST_AUTH"), QString::fromLatin1(auth))
                               : environment(QStringLiteral("TEV_TEST_IDLE_ONLY"), QStringLiteral("1"))});
        }
    }
    return rows;
}

// On a 1280x720 panel the demo as it comes (the people list alone) keeps
// every place a finger aims at where the scripts tap.
QList<DisplayRow> demoAt1280x720Rows()
{
    return {{QStringLiteral("as it comes"), "demo", QSize(1280, 720), QProcessEnvironment()}};
}

// The test functions on displays and their rows.
const struct
{
    const char* test;
    QList<DisplayRow> (*rows)();
} DISPLAY_TESTS[] = {
    {"countdownKeepsWallClockTime", [] { return renderLoopRows("countdown"); }},
    {"tapGuardKeepsWallClockTime", [] { return renderLoopRows("tapGuard"); }},
    {"screensFitThePanel", panelRows},
    {"demoFillsThePanel", demoRows},
    {"demoKeepsItsPlacesAt1280x720", demoAt1280x720Rows},
};

QList<DisplayRow> displayRows(const char* test)
{
    for (const auto& entry : DISPLAY_TESTS) {
        if (qstrcmp(entry.test, test) == 0)
            return entry.rows();
    }
    return {};
}

} // namespace

void TestAttendance::queueDisplayRows()
{
    // The functions (or function:row) named on the command line; none: all.
    QStringList named;
    for (const QString& argument : QCoreApplication::arguments().mid(1)) {
        const QString function = argument.section(QLatin1Char(':'), 0, 0);
        if (metaObject()->indexOfSlot(qPrintable(function + "()")) >= 0)
            named << argument;
    }
    mOnDisplay = std::make_unique<ChildrenOnDisplay>();
    for (const auto& entry : DISPLAY_TESTS) {
        const QString test = QString::fromLatin1(entry.test);
        for (const DisplayRow& row : entry.rows()) {
            const QString key = test + QLatin1Char(':') + row.tag;
            if (named.isEmpty() || named.contains(test) || named.contains(key))
                mOnDisplay->add(key, row.child, row.panel, row.env);
        }
    }
}

void TestAttendance::addDisplayRows()
{
    QTest::addColumn<int>("row");
    const QList<DisplayRow> rows = displayRows(QTest::currentTestFunction());
    for (int i = 0; i < rows.size(); ++i)
        QTest::newRow(qPrintable(rows[i].tag)) << i;
}

void TestAttendance::finishOnDisplay()
{
    QFETCH(int, row);
    const QString key = QString::fromLatin1(QTest::currentTestFunction()) + QLatin1Char(':')
                        + QString::fromLatin1(QTest::currentDataTag());
    if (!mOnDisplay->contains(key)) {
        const DisplayRow r = displayRows(QTest::currentTestFunction()).value(row);
        mOnDisplay->add(key, r.child, r.panel, r.env);
    }
    mOnDisplay->finish(key);
}

void TestAttendance::countdownKeepsWallClockTime_data()
{
    addDisplayRows();
}

void TestAttendance::countdownKeepsWallClockTime()
{
    finishOnDisplay();
}

void TestAttendance::tapGuardKeepsWallClockTime_data()
{
    addDisplayRows();
}

void TestAttendance::tapGuardKeepsWallClockTime()
{
    finishOnDisplay();
}

void TestAttendance::screensFitThePanel_data()
{
    addDisplayRows();
}

void TestAttendance::screensFitThePanel()
{
    finishOnDisplay();
}

void TestAttendance::demoFillsThePanel_data()
{
    addDisplayRows();
}

void TestAttendance::demoFillsThePanel()
{
    finishOnDisplay();
}

void TestAttendance::demoKeepsItsPlacesAt1280x720_data()
{
    addDisplayRows();
}

void TestAttendance::demoKeepsItsPlacesAt1280x720()
{
    finishOnDisplay();
}

// Every way of being refused says why on screen, with its sound, for the
// countdown's length, and records nothing.
void TestAttendance::refusalsAreShown_data()
{
    QTest::addColumn<QString>("how");   // badge, pin, face, qr
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("kinds");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("sound");
    QTest::addColumn<QString>("state");
    QTest::newRow("unknown card") << "badge" << UNKNOWN_KEYS << true << "Unknown card"
                                  << ":/sounds/83_neznama_karta.wav" << "";
    QTest::newRow("card of a person without attendance number")
            << "badge" << NONUMBER_KEYS << true << "No access: this card may not record attendance here."
            << ":/sounds/84_bez_pristupu.wav" << "";
    QTest::newRow("wrong PIN") << "pin" << "43" << true << "Wrong PIN" << ":/sounds/85_nespravny_pin.wav" << "";
    QTest::newRow("face of nobody") << "face" << "999" << true << "Face not recognised"
                                    << ":/sounds/86_tvar_nebola_rozpoznana.wav" << "";
    QTest::newRow("QR code with other names") << "qr" << "42" << true << "QR code not recognised"
                                              << ":/sounds/87_qr_kod_nebol_rozpoznany.wav" << "";
    // The terminal of these tests has networking off: no server to wait for.
    QTest::newRow("no event kinds, networking off")
            << "badge" << JANA_KEYS << false
            << "No event kinds on this terminal, and it talks to no server (networking is off)."
            << ":/sounds/dialog-error.wav" << "inters";
}

void TestAttendance::refusalsAreShown()
{
    QFETCH(QString, how);
    QFETCH(QString, input);
    QFETCH(bool, kinds);
    QFETCH(QString, message);
    QFETCH(QString, sound);
    QFETCH(QString, state);

    Terminal& t = terminal(QByteArray(), false, kinds);
    QVERIFY(t.waitForScreen());
    QVERIFY(!t.item("messageBox")->isVisible());
    if (how == "badge") {
        CardKeys::typeBadge(t.window, input);
    } else if (how == "pin") {
        for (const QChar d : input)
            t.tap(t.item(QStringLiteral("numKey_") + d));
        t.tap(t.item("numKey_enter"));
    } else if (how == "face") {
        QVERIFY(QMetaObject::invokeMethod(t.base->faceFlows(), "faceRecognized", Q_ARG(int, input.toInt())));
    } else {
        QVERIFY(QMetaObject::invokeMethod(t.base->faceFlows(), "qrCodeReaded", Q_ARG(uint, input.toUInt()),
                                          Q_ARG(QString, "Jana"), Q_ARG(QString, "Iná")));
    }
    // No kinds: the empty panel of kinds says it, in place of the band.
    const QString box = kinds ? "messageBox" : "attendanceNotice";
    QTRY_COMPARE(t.text(kinds ? "message" : "noticeText"), message);
    QVERIFY(t.item(box)->isVisible());
    QVERIFY(t.played.contains(sound));
    QCOMPARE(t.state(), state);
    QVERIFY(t.events().isEmpty());
    if (!kinds)
        QVERIFY(!t.item("kind_P"));
    // Shown until the countdown (2 s) ends: still there on its last step.
    QTRY_VERIFY(t.item("countdownBar")->property("value").toInt() <= 1);
    QVERIFY(t.item(box)->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!t.item(box)->isVisible(), 4000);
    QCOMPARE(t.state(), QString());
    QVERIFY(t.events().isEmpty());
}

void TestAttendance::accessRuleOnEveryWay_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<uint>("dochid");
    QTest::addColumn<QString>("refusal");  // empty: admitted
    QTest::addColumn<QString>("sound");    // the refusal's, in Slovak
    const QString noAccess = "No access: you may not record attendance here.";
    const QString noAccessSound = ":/sounds/84_bez_pristupu.wav";
    QTest::newRow("card, attendance number") << "card" << 42u << "" << "";
    QTest::newRow("card, no attendance number")
            << "card" << 0u << "No access: this card may not record attendance here." << noAccessSound;
    QTest::newRow("list, attendance number") << "list" << 42u << "" << "";
    QTest::newRow("list, no attendance number") << "list" << 0u << noAccess << noAccessSound;
    QTest::newRow("PIN, attendance number") << "pin" << 42u << "" << "";
    QTest::newRow("PIN, no attendance number") << "pin" << 0u << "Wrong PIN" << ":/sounds/85_nespravny_pin.wav";
    QTest::newRow("QR code, attendance number") << "qr" << 42u << "" << "";
    QTest::newRow("QR code, no attendance number")
            << "qr" << 0u << "QR code not recognised" << ":/sounds/87_qr_kod_nebol_rozpoznany.wav";
    QTest::newRow("face, attendance number") << "face" << 42u << "" << "";
    QTest::newRow("face, no attendance number")
            << "face" << 0u << "Face not recognised" << ":/sounds/86_tvar_nebola_rozpoznana.wav";
}

// The same rule decides on every way of identifying a person: Jana (42) may
// record; the person without an attendance number may not, by whatever way
// they come, and nothing is recorded for them.
void TestAttendance::accessRuleOnEveryWay()
{
    QFETCH(QString, way);
    QFETCH(uint, dochid);
    QFETCH(QString, refusal);
    QFETCH(QString, sound);
    Terminal& t = terminal();
    QVERIFY(t.waitForScreen());
    QTRY_VERIFY(t.screen()->property("tapsOpen").toBool());
    const QString first = dochid ? "Jana" : "Bez";
    const QString last = dochid ? QString::fromUtf8("Nová") : QString::fromUtf8("Čísla");
    if (way == "card") {
        CardKeys::typeBadge(t.window, dochid ? JANA_KEYS : NONUMBER_KEYS);
    } else if (way == "list") {
        QVERIFY(t.listRow(dochid));
        t.tap(t.listRow(dochid));
    } else if (way == "pin") {
        for (const QChar d : QString::number(dochid))
            t.tap(t.item(QStringLiteral("numKey_") + d));
        t.tap(t.item("numKey_enter"));
    } else if (way == "qr") {
        QVERIFY(QMetaObject::invokeMethod(t.base->faceFlows(), "qrCodeReaded", Q_ARG(uint, dochid), Q_ARG(QString, first),
                                          Q_ARG(QString, last)));
    } else {
        QVERIFY(QMetaObject::invokeMethod(t.base->faceFlows(), "faceRecognized", Q_ARG(int, int(dochid))));
    }
    if (refusal.isEmpty()) {
        QTRY_COMPARE(t.state(), QString("inters"));
        QVERIFY(t.text("title").startsWith(QString::fromUtf8("[0042] Nová Jana")));
        t.chooseKindAndDirection("P", "btnEntry");
        QCOMPARE(t.events().size(), 1);
        QCOMPARE(t.events()[0].uid, t.uidOf(42));
        return;
    }
    QTRY_COMPARE(t.text("message"), refusal);
    QVERIFY(t.played.contains(sound));
    QCOMPARE(t.state(), QString());
    QVERIFY(t.events().isEmpty());
    QCOMPARE(t.dir.readFile("interrupts.log"), QByteArray());
}

void TestAttendance::cameraRefusalsAreSaidOnceAtIdle_data()
{
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("sound");
    QTest::newRow("face of nobody") << "faceNotRecognized" << "Face not recognised"
                                    << ":/sounds/86_tvar_nebola_rozpoznana.wav";
    QTest::newRow("QR code of nobody") << "qrCodeRefused" << "QR code not recognised"
                                       << ":/sounds/87_qr_kod_nebol_rozpoznany.wav";
}

// The controller's refusals of what the camera sees are shown at idle, said
// once while on screen, and never over a person already chosen.
void TestAttendance::cameraRefusalsAreSaidOnceAtIdle()
{
    QFETCH(QString, signal);
    QFETCH(QString, message);
    QFETCH(QString, sound);
    Terminal& t = terminal();
    QVERIFY(t.waitForScreen());
    QVERIFY(QMetaObject::invokeMethod(t.base->faceFlows(), qPrintable(signal)));
    QTRY_COMPARE(t.text("message"), message);
    QVERIFY(t.item("messageBox")->isVisible());
    QCOMPARE(t.played.count(sound), 1);
    QVERIFY(QMetaObject::invokeMethod(t.base->faceFlows(), qPrintable(signal)));
    QCOMPARE(t.played.count(sound), 1);
    QCOMPARE(t.state(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!t.item("messageBox")->isVisible(), 5000);

    // A person is chosen: the camera's refusal is not shown over them.
    CardKeys::typeBadge(t.window, JANA_KEYS);
    QTRY_COMPARE(t.state(), QString("inters"));
    t.played.clear();
    QVERIFY(QMetaObject::invokeMethod(t.base->faceFlows(), qPrintable(signal)));
    QCOMPARE(t.state(), QString("inters"));
    QCOMPARE(t.text("message"), QString());
    QVERIFY(!t.played.contains(sound));
}

// A finger on a row while a people synchronisation brings a new order: the
// person under the finger is the one recorded, and the new order applies
// when the screen is back at idle.
void TestAttendance::pressedRowIsRecordedThoughTheListReorders()
{
    dropTerminal();  // a terminal of its own: the row brings a new order of the list
    Terminal t("[global]\nauthMode=1\n[timeout]\ndefaultPrerus=30\n");
    QVERIFY(t.waitForScreen());
    QQuickItem* peter = t.listRow(7);
    QVERIFY(peter);
    QVERIFY(peter->y() < t.listRow(42)->y());
    QTRY_VERIFY(t.screen()->property("tapsOpen").toBool());
    t.waitForFrame();
    const QPoint at = peter->mapToScene(QPointF(peter->width() / 2, peter->height() / 2)).toPoint();
    QTest::mousePress(t.window, Qt::LeftButton, Qt::NoModifier, at);
    {
        // Jana used the terminal most: she comes first in the new order.
        QSqlQuery q(t.eventDatabase());
        QVERIFY(q.exec("UPDATE ludia SET numprerus = 9 WHERE dochid = 42"));
    }
    QObject* sync = t.engine().rootContext()->contextProperty("dbSync").value<QObject*>();
    QVERIFY(QMetaObject::invokeMethod(sync, "syncEnd", Q_ARG(QString, "ludia"), Q_ARG(int, 1), Q_ARG(int, 0)));
    QTest::mouseRelease(t.window, Qt::LeftButton, Qt::NoModifier, at);
    t.chooseKindAndDirection("P", "btnEntry");
    QCOMPARE(t.events().size(), 1);
    QCOMPARE(t.events()[0].uid, t.uidOf(7));
    QVERIFY(t.text("title").startsWith(QString::fromUtf8("[0007] Kráľ Peter")));

    t.tap(t.item("btnOk"));
    QTRY_COMPARE(t.state(), QString());
    QTRY_VERIFY(t.listRow(42) && t.listRow(7) && t.listRow(42)->y() < t.listRow(7)->y());
}

// A tap that comes at once after the list changed its rows does nothing;
// the same tap once the list stood 300 ms goes through.
void TestAttendance::tapsRightAfterAChangeAreIgnored()
{
    Terminal& t = terminal("[global]\nauthMode=1\n", true);
    QVERIFY(t.waitForScreen());
    QList<QQuickItem*> tiles;
    collectItems(t.screen(), "clovekDelegate", tiles);
    QCOMPARE(tiles.size(), 2);
    t.tap(tiles.first());  // group 0: its people take the tiles' places
    QTRY_VERIFY(t.listRow(42));
    t.waitForFrame();
    QVERIFY(!t.screen()->property("tapsOpen").toBool());
    QQuickItem* jana = t.listRow(42);
    QTest::mouseClick(t.window, Qt::LeftButton, Qt::NoModifier,
                      jana->mapToScene(QPointF(jana->width() / 2, jana->height() / 2)).toPoint());
    QCOMPARE(t.state(), QString());
    t.tap(t.listRow(42));
    QTRY_COMPARE(t.state(), QString("inters"));
    QCOMPARE(t.text("title"), QString::fromUtf8("[0042] Nová Jana"));
}

// The confirmation: the list's name after a badge as after a list pick, the
// neutral picture without a camera, and the note of an event kept on the
// terminal while the server is away.
void TestAttendance::confirmationNamesTimeAndPicture()
{
    dropTerminal();  // a terminal of its own, gone before the camera it uses
    // A terminal whose camera does not start.
    ScriptedCameraCapture noCamera;
    noCamera.setFailingDevice(0);
    CameraCapture::setInstance(&noCamera);
    struct Restore {
        ~Restore() { CameraCapture::setInstance(nullptr); }
    } restore;
    Terminal t("[global]\nauthMode=1\nnetworking=true\n[timeout]\ndefaultPrerus=30\n");
    QVERIFY(t.waitForScreen());
    t.tap(t.listRow(42));
    QTRY_COMPARE(t.state(), QString("inters"));
    const QString listTitle = t.text("title");
    t.chooseKindAndDirection("P", "btnEntry");
    QCOMPARE(t.item("checkPicture")->property("source").toUrl().toString(), QString("image://picture/img/person.png"));
    // No camera, no figure: the place goes to the text and the buttons.
    QVERIFY(!t.item("checkPicture")->isVisible());
    QCOMPARE(t.text("checkNote"), QString("Saved on the terminal; it will be sent when the server is reachable."));
    t.tap(t.item("btnOk"));
    QTRY_COMPARE(t.state(), QString());

    CardKeys::typeBadge(t.window, JANA_KEYS);
    QTRY_COMPARE(t.state(), QString("inters"));
    QCOMPARE(t.text("title"), listTitle);
    QCOMPARE(listTitle, QString::fromUtf8("[0042] Nová Jana"));
}

// The link indicator follows the terminal's own ping: it reads Offline
// within 10 s of the server going away and Online within 10 s of its return.
// The double refuses one of the terminal's people ("bad id"), so the last
// reply of a sync may be an error: the link still reads Online.
void TestAttendance::linkIndicatorFollowsTheServer()
{
    dropTerminal();  // a terminal of its own, on its server
    AttendanceServerDouble server;
    QVERIFY(server.listen());
    const quint16 port = server.port();
    Terminal t("[global]\nnetworking=true\n[serverNQD]\nip=127.0.0.1\nport=" + QByteArray::number(port)
               + "\nsynInterval=3600\n");
    QVERIFY(t.waitForScreen());
    QQuickItem* label = t.item("linkLabel");
    QVERIFY(label);
    QTRY_COMPARE_WITH_TIMEOUT(label->property("text").toString(), QString("Online"), 20000);

    QElapsedTimer clock;
    server.close();
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(label->property("text").toString(), QString("Offline"), 10000);
    qInfo("MEASURED: offline shown after %lld ms", clock.elapsed());
    // A request refused on the way may show a server error first; the ping then tells.
    QTRY_COMPARE_WITH_TIMEOUT(t.item("serverLamp")->state(), QString("NoPing"), qMax<qint64>(0, 10000 - clock.elapsed()));

    QVERIFY(server.listen(port));
    clock.restart();
    QTRY_COMPARE_WITH_TIMEOUT(label->property("text").toString(), QString("Online"), 10000);
    qInfo("MEASURED: online shown after %lld ms", clock.elapsed());
    // The server answers: the lamp shows either a working link or the refused person's error.
    const QString lamp = t.item("serverLamp")->state();
    QVERIFY2(lamp == "ProxyOK" || lamp == "ProxyError", qPrintable(lamp));
}

void TestOnDisplay::initTestCase()
{
    QVERIFY(qEnvironmentVariableIsSet(ON_DISPLAY));
    QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
    chooseSceneGraphBackend();
    CardReaderWindow::registerQmlType();
}

void TestOnDisplay::countdown()
{
    // Long enough for a clock that runs fast or slow to show beyond the 10%.
    const int seconds = 5;
    // Declared before the terminal: its window reports into them until it is gone.
    std::atomic<QThread*> renderThread{nullptr};
    QElapsedTimer clock;
    QList<QPair<QString, qint64>> changes;
    Terminal t("[timeout]\ndefaultPrerus=" + QByteArray::number(seconds) + "\n");
    QVERIFY(t.engine().rootObjects().value(0));
    auto* window = qobject_cast<QQuickWindow*>(t.engine().rootObjects().first());
    QVERIFY(window);
    QObject::connect(window, &QQuickWindow::afterRendering, window,
                     [&renderThread]() { renderThread = QThread::currentThread(); }, Qt::DirectConnection);
    QVERIFY(t.waitForScreen());
    QTRY_VERIFY(renderThread.load());

    // The render loop asked for is the one that draws.
    const QByteArray loop = qgetenv("QSG_RENDER_LOOP");
    const bool ownThread = renderThread.load() != QCoreApplication::instance()->thread();
    QCOMPARE(ownThread, loop == "threaded");
    const bool openGl = window->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL;

    QObject::connect(t.screen(), &QQuickItem::stateChanged, t.screen(),
                     [&](const QString& state) { changes << qMakePair(state, clock.elapsed()); });
    clock.start();
    CardKeys::typeBadge(t.window, JANA_KEYS);
    QTRY_VERIFY_WITH_TIMEOUT(changes.size() >= 2, 4 * seconds * 1000);
    QCOMPARE(changes[0].first, QString("inters"));
    QCOMPARE(changes[1].first, QString());
    const qint64 ms = changes[1].second - changes[0].second;
    qInfo("MEASURED: countdown of %d s took %lld ms (render loop %s, %s renderer)", seconds, ms,
          loop.constData(), openGl ? "OpenGL" : "software");
    QVERIFY2(qAbs(ms - seconds * 1000) <= seconds * 100, "the countdown keeps wall-clock time within 10%");
    QVERIFY(t.events().isEmpty());
}

// Taps on the kinds panel from the moment it is chosen: none is taken before
// 300 ms have passed on the wall clock since the change, whatever the render
// loop draws meanwhile.
void TestOnDisplay::tapGuard()
{
    Terminal t;
    QVERIFY(t.waitForScreen());
    QElapsedTimer clock;
    qint64 changedAt = -1;
    qint64 acceptedAt = -1;
    qint64 lastTapAt = -1;
    qint64 firstTapAt = -1;
    QObject::connect(t.screen(), &QQuickItem::stateChanged, t.screen(), [&](const QString& state) {
        if (state == QLatin1String("inters"))
            changedAt = clock.elapsed();
        else if (state == QLatin1String("type"))
            acceptedAt = lastTapAt;
    });
    clock.start();
    CardKeys::typeBadge(t.window, JANA_KEYS);
    QTRY_VERIFY(changedAt >= 0);
    // Tap the kind where it is drawn, again and again, until one is taken.
    QVERIFY(QTest::qWaitFor(
            [&] {
                if (acceptedAt >= 0)
                    return true;
                QQuickItem* kind = t.kindButton("P");
                if (!kind)
                    return false;
                const QPoint at = kind->mapToScene(QPointF(kind->width() / 2, kind->height() / 2)).toPoint();
                lastTapAt = clock.elapsed();
                if (firstTapAt < 0)
                    firstTapAt = lastTapAt;
                QTest::mouseClick(t.window, Qt::LeftButton, Qt::NoModifier, at);
                return acceptedAt >= 0;
            },
            10000));
    const QByteArray loop = qgetenv("QSG_RENDER_LOOP");
    qInfo("MEASURED: taps from %lld ms after the change, first taken at %lld ms (render loop %s)",
          firstTapAt - changedAt, acceptedAt - changedAt, loop.constData());
    QVERIFY2(acceptedAt - changedAt >= 299, "no tap is taken within 300 ms of the change");
    QCOMPARE(t.state(), QString("type"));
}

void TestOnDisplay::panel()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QSize panel = screen->size();
    const QString language = qEnvironmentVariable("TEV_TEST_LANGUAGE", "en");
    // As the terminal loads its language: the translation of the English
    // texts too, which mends the wording of some.
    QTranslator translation;
    QVERIFY(translation.load("tev_" + language, ":/translations"));
    QCoreApplication::installTranslator(&translation);
    // On the terminal the window is shown maximised on a bare X server.
    // List, QR code and PIN: every part of the identification panel.
    Terminal t("[global]\nstayOnTop=true\nauthMode=7\n[timeout]\ndefaultPrerus=30\n");
    QVERIFY(t.waitForScreen());
    QTRY_COMPARE(t.window->geometry(), screen->availableGeometry());

    // The screen is laid out in the window's own pixels: it fills the window at one to one.
    QQuickItem* attendance = t.screen();
    const QRectF drawn = attendance->mapRectToScene(QRectF(0, 0, attendance->width(), attendance->height()));
    const QRectF window(QPointF(), t.window->size());
    QVERIFY2(qAbs(drawn.width() - window.width()) < 1 && qAbs(drawn.height() - window.height()) < 1,
             "the screen fills the window");
    QCOMPARE(drawn.topLeft(), QPointF());
    QCOMPARE(attendance->property("landscape").toBool(), panel.width() > panel.height());

    // A colour drawn at a point of an item, as the panel shows it.
    auto shownColour = [&](const QImage& image, QQuickItem* item, QPointF at) {
        return image.pixelColor(item->mapToScene(at).toPoint());
    };
    auto greenAt = [&](QQuickItem* item) {
        const QImage image = screen->grabWindow(0).toImage();
        const QColor c = shownColour(image, item, QPointF(8, item->height() / 2));
        return c.green() > c.red() + 40 && c.green() > c.blue() + 40;
    };

    const QString out = QCoreApplication::applicationDirPath() + "/screens";
    QDir().mkpath(out);
    const QString size = QStringLiteral("%1x%2-%3").arg(panel.width()).arg(panel.height()).arg(language);
    Sizes all;
    // Each state as shown: its controls and texts measured, its picture saved.
    auto check = [&](const QString& name, QQuickItem* root) {
        if (attendance == t.screen())
            t.waitForStrip();
        t.waitForFrame();
        t.waitForFrame();
        Sizes sizes;
        measure(root, window, 48, 14, sizes);
        qInfo("MEASURED: %s %s: smallest target %.0f px (%s), smallest text %.0f px (%s)", qPrintable(size),
              qPrintable(name), sizes.target, qPrintable(sizes.targetName), sizes.text, qPrintable(sizes.textName));
        for (const QString& fault : qAsConst(sizes.faults))
            all.faults << name + ": " + fault;
        if (sizes.target < all.target)
            all.target = sizes.target;
        if (sizes.text < all.text)
            all.text = sizes.text;
        const QImage shot = screen->grabWindow(0).toImage();
        QCOMPARE(shot.size(), panel);
        QVERIFY(shot.save(QStringLiteral("%1/panel-%2-%3.png").arg(out, size, name)));
    };

    check("1-idle", t.window->contentItem());
    CardKeys::typeBadge(t.window, UNKNOWN_KEYS);
    QTRY_VERIFY(t.item("messageBox")->isVisible());
    check("2-refused", t.window->contentItem());
    t.tap(t.item("messageBox"));
    QVERIFY(!t.item("messageBox")->isVisible());

    CardKeys::typeBadge(t.window, JANA_KEYS);
    QTRY_COMPARE(t.state(), QString("inters"));
    check("3-kinds", t.window->contentItem());
    t.tap(t.kindButton("P"));
    QTRY_COMPARE(t.state(), QString("type"));
    check("4-direction", t.window->contentItem());
    QTRY_VERIFY2(greenAt(t.item("btnEntry")), "Entry is drawn where it is tapped");
    t.tap(t.item("btnEntry"));
    QTRY_COMPARE(t.state(), QString("check"));
    t.waitForStrip();
    QTRY_VERIFY2(greenAt(t.item("btnOk")), "OK is drawn where it is tapped");
    check("5-confirmation", t.window->contentItem());
    t.tap(t.item("btnDelete"));
    QTRY_VERIFY(!t.text("checkText").contains(QString::fromUtf8("PRÁCA")));
    check("6-deleted", t.window->contentItem());
    QCOMPARE(t.events().size(), 0);

    t.tap(t.item("btnOk"));
    QTRY_COMPARE(t.state(), QString());
    CardKeys::typeBadge(t.window, JANA_KEYS);
    t.chooseKindAndDirection("P", "btnEntry");
    t.tap(t.item("btnOk"));
    QTRY_COMPARE(t.state(), QString());
    const QList<Event> events = t.events();
    QCOMPARE(events.size(), 1);
    QCOMPARE(events[0].pid, 1u);
    QCOMPARE(events[0].smer, 1u);
    QCOMPARE(events[0].karta, JANA_CARD);

    t.tap(t.item("menuButton"));
    QQuickItem* menu = findItem(t.window->contentItem(), "mainMenu");
    QTRY_VERIFY(menu->isVisible());
    check("7-menu", menu);
    t.tap(findItem(t.window->contentItem(), "menuAttendance"));

    qInfo("MEASURED: %s overall: smallest target %.0f px, smallest text %.0f px", qPrintable(size), all.target, all.text);
    QVERIFY2(all.faults.isEmpty(), qPrintable(all.faults.join("\n")));
}

void TestOnDisplay::demo()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QSize panel = screen->size();
    const QString size = QStringLiteral("%1x%2").arg(panel.width()).arg(panel.height());
    // authMode: the demo's own (the people list) unless the parent asks for another.
    const QByteArray auth = qgetenv("TEV_TEST_AUTH");
    const QString savedArguments = gArguments;
    gArguments = QStringLiteral("TEV -fillDemoData -noRandomData ");
    AttendanceTerminal t(demoIni() + "\n[global]\nstayOnTop=true\nnetworking=false\n"
                         + (auth.isEmpty() ? QByteArray() : "authMode=" + auth + "\n")
                         + "[camera]\nbackend=scripted\nscript=changing\n[timeout]\ndefaultPrerus=30\n");
    t.start();
    QVERIFY(t.waitForScreen());
    gArguments = savedArguments;
    QTRY_COMPARE(t.window->geometry(), screen->availableGeometry());
    const QRectF window(QPointF(), t.window->size());
    const QString out = QCoreApplication::applicationDirPath() + "/screens";
    QDir().mkpath(out);

    // The centre of an item in the window.
    auto centre = [](QQuickItem* item) {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    };
    // Whether the window point is on the item.
    auto on = [](QQuickItem* item, QPointF at) {
        return item && item->isVisible() && item->contains(item->mapFromScene(at));
    };
    auto shot = [&](const QString& name) {
        t.waitForStrip();
        t.waitForFrame();
        t.waitForFrame();
        const QImage image = screen->grabWindow(0).toImage();
        [&] { QCOMPARE(image.size(), panel); }();
        image.save(QStringLiteral("%1/demo-%2-auth%3-%4.png").arg(out, size, QString(auth.isEmpty() ? "1" : auth), name));
        Sizes sizes;
        measure(t.window->contentItem(), window, 48, 14, sizes);
        const qreal plain = plainShare(image);
        qInfo("MEASURED: %s %s: target %.0f..%.0f px (%s .. %s), text %.0f..%.0f px (%s .. %s), plain %.0f %%",
              qPrintable(size), qPrintable(name), sizes.target, sizes.targetMax, qPrintable(sizes.targetName),
              qPrintable(sizes.targetMaxName), sizes.text, sizes.textMax, qPrintable(sizes.textName),
              qPrintable(sizes.textMaxName), 100 * plain);
        [&] { QVERIFY2(sizes.faults.isEmpty(), qPrintable(name + ": " + sizes.faults.join("\n"))); }();
        return plain;
    };

    QList<QQuickItem*> rows;
    auto peopleRows = [&] {
        rows.clear();
        collectItems(t.window->contentItem(), "clovekDelegate", rows);
        return rows.size();
    };
    QTRY_COMPARE(peopleRows(), 2);
    std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
    const qreal idlePlain = shot("1-idle");
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(idlePlain <= 0.40, qPrintable(QStringLiteral("idle screen %1 % plain").arg(100 * idlePlain)));
    // The other panels do not depend on the ways of identifying: the parent
    // walks them once per panel size.
    if (qEnvironmentVariableIsSet("TEV_TEST_IDLE_ONLY"))
        return;
    // The places the demo's scripts tap on a 1280x720 panel, each while its panel is shown.
    const bool scripted = auth.isEmpty() && panel == QSize(1280, 720);
    auto tappedAt = [&](QQuickItem* item, QPointF at) {
        qInfo("MEASURED: %s %s at %.1f,%.1f", qPrintable(size), qPrintable(describe(item)), centre(item).x(),
              centre(item).y());
        if (scripted)
            QVERIFY2(on(item, at), qPrintable(describe(item)));
    };
    tappedAt(t.item("menuButton"), QPointF(37, 30));
    if (scripted)
        QCOMPARE(centre(t.item("menuButton")), QPointF(37.5, 29.5));
    tappedAt(rows[1], QPointF(640, 420));
    if (scripted)
        QCOMPARE(centre(rows[1]), QPointF(640, 419.5));

    CardKeys::typeBadge(t.window, "11111");
    QTRY_COMPARE(t.state(), QString("inters"));
    const qreal kindsPlain = shot("2-kinds");
    QQuickItem* firstKind = t.item("kind_P");
    QVERIFY(firstKind);
    tappedAt(firstKind, QPointF(219, 171));
    t.tap(firstKind);
    QTRY_COMPARE(t.state(), QString("type"));
    shot("3-direction");
    QQuickItem* entry = t.item("btnEntry");
    QQuickItem* leave = t.item("btnLeave");
    tappedAt(entry, QPointF(638, 420));
    t.tap(entry);
    QTRY_COMPARE(t.state(), QString("check"));
    const qreal checkPlain = shot("4-confirmation");
    QQuickItem* check = t.item("checkText");
    QQuickItem* ok = t.item("btnOk");
    QQuickItem* del = t.item("btnDelete");
    const qreal checkPx = check->property("font").value<QFont>().pixelSize();
    qInfo("MEASURED: %s plain: idle %.0f %%, kinds %.0f %%, confirmation %.0f %%; confirmation text %.0f px, "
          "Entry %.0fx%.0f, OK %.0fx%.0f, Delete %.0fx%.0f", qPrintable(size), 100 * idlePlain, 100 * kindsPlain,
          100 * checkPlain, checkPx, entry->width(), entry->height(), ok->width(), ok->height(), del->width(),
          del->height());

    if (panel.width() >= 1920 && panel.height() >= 1080) {
        // Read at arm's length: the name and time, and the buttons.
        QVERIFY2(checkPx >= 48, qPrintable(QString::number(checkPx)));
        for (QQuickItem* button : {entry, leave, ok, del})
            QVERIFY2(button->height() >= 96, qPrintable(describe(button)));
    }
    t.tap(ok);
    QTRY_COMPARE(t.state(), QString());
}

// The attendance tests, or in the child on a virtual display the tests there.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QTEST_SET_MAIN_SOURCE_PATH
    if (qEnvironmentVariableIsSet(ON_DISPLAY)) {
        TestOnDisplay onDisplay;
        return QTest::qExec(&onDisplay, argc, argv);
    }
    TestAttendance tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_attendance.moc"
