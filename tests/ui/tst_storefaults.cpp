// Store faults injected at the system-call level into a running terminal: a
// write() shim (tests/support/faultshim, loaded with LD_PRELOAD) makes the
// writes into one file stop short or fail with ENOSPC or EIO, as a full or
// failing disk does, and lets them through again. Whatever the fault, every
// stored event ends with exactly one whole line in interrupts.log, no line of
// a journal is torn or glued to another, an event that was stored is
// confirmed on the screen, and a backup is never lost to a failed copy.
#include "AttendanceTerminal.h"
#include "BackupManager.h"
#include "Base.h"
#include "CardKeys.h"
#include "CardReaderWindow.h"
#include "CiselnikyDBManager.h"
#include "ClovekData.h"
#include "DataDBManager.h"
#include "Globals.h"
#include "Prerusenie.h"
#include "PrerusLog.h"
#include "QuickItems.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QtTest>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <unistd.h>

namespace {
const QString JANA_KEYS = QStringLiteral("123456789012345");
const QString JANA_CARD = QStringLiteral("DF0D864870");

const QByteArray INI = "[global]\nstayOnTop=false\nnetworking=false\nauthMode=5\n"
                       "[camera]\nbackend=scripted\nscript=changing\n"
                       "[time]\nuseNTPH=false\n"
                       "[timeout]\ndefaultPrerus=2\nstoreRecheck=1\n";

// The shim's controls, found in the process it was loaded into.
struct Shim
{
    void (*arm)(const char*, int, long) = nullptr;
    void (*disarm)() = nullptr;
    long (*hits)() = nullptr;

    bool load()
    {
        arm = reinterpret_cast<void (*)(const char*, int, long)>(dlsym(RTLD_DEFAULT, "tev_fault_arm"));
        disarm = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "tev_fault_disarm"));
        hits = reinterpret_cast<long (*)()>(dlsym(RTLD_DEFAULT, "tev_fault_hits"));
        return arm && disarm && hits;
    }
};
Shim shim;

class FaultTerminal : public AttendanceTerminal
{
public:
    explicit FaultTerminal(const QByteArray& ini = INI)
        : AttendanceTerminal(ini)
    {
        {
            DataDBManager data(DATA_DB_FILE, true);
            ClovekData jana;
            jana.dochid = 42;
            jana.karta = JANA_CARD;
            jana.meno = QStringLiteral("Jana");
            jana.acc = true;
            data.pridajCloveka(jana);
            CiselnikyDBManager codeLists(CISDB_FILE, true);
            codeLists.syncPrerus(Prerusenie(1, QString::fromUtf8("Práca"), "P"));
        }
        start();
    }

    QQuickItem* overlay() const { return QuickItems::find(window->contentItem(), "outOfOrder"); }

    // Badge, kind and Entry at the terminal. Recorded: the confirmation said
    // so and no out-of-order sign covered it. Waits until the screen is idle.
    enum class Outcome { Confirmed, Refused, Hidden };
    Outcome record()
    {
        CardKeys::typeBadge(window, JANA_KEYS);
        if (!QTest::qWaitFor([this] { return state() == QLatin1String("inters"); }, 5000))
            return Outcome::Refused;
        tap(item("kind_P"));
        if (!QTest::qWaitFor([this] { return state() == QLatin1String("type"); }, 5000))
            return Outcome::Refused;
        tap(item("btnEntry"));
        if (!QTest::qWaitFor([this] { return state() == QLatin1String("check"); }, 5000))
            return Outcome::Refused;
        const bool recorded = !text("checkText").contains(QLatin1String("NOT RECORDED"));
        const bool covered = overlay() && overlay()->isVisible();
        // "OK" ends the confirmation at once (a refusal waits for its time).
        if (recorded && !covered)
            tap(item("btnOk"));
        QTest::qWaitFor([this] { return state().isEmpty(); }, 10000);
        if (!recorded)
            return Outcome::Refused;
        return covered ? Outcome::Hidden : Outcome::Confirmed;
    }

    // The journal lines every stored event must have, in order.
    QStringList expectedLines()
    {
        QStringList lines;
        QSqlQuery q(eventDatabase());
        if (q.exec("SELECT time, pid, smer FROM prerusenia ORDER BY id"))
            while (q.next())
                lines << PrerusLog::eventLine(q.value(0).toUInt(), 42, q.value(1).toUInt(), q.value(2).toUInt());
        return lines;
    }
};

// Every line of the file whole: ended, and of its journal's form only once.
QString tornOrGlued(const QByteArray& text, const QRegularExpression& line)
{
    if (!text.isEmpty() && !text.endsWith('\n'))
        return QStringLiteral("the file ends within a line");
    for (const QString& l : QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts)) {
        if (!line.match(l).hasMatch())
            return QStringLiteral("torn or glued: \"%1\"").arg(l);
    }
    return QString();
}

const QRegularExpression EVENT_LINE(QStringLiteral("^\\d{14}-\\d{8}-\\d+-[01]-$"));
// A time at the start, and no second one glued on later.
const QRegularExpression LOG_LINE(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d => "
                                                 "((?!\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d => ).)*$"));
const QRegularExpression DEBUG_LINE(QStringLiteral("^\\d{6}-\\d{6} ((?!\\d{6}-\\d{6} [DWCF]: ).)*$"));
} // namespace

class TestStoreFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // A row that failed leaves no fault behind for the next.
    void cleanup() { shim.disarm(); }
    void faultsLoseNoLine_data();
    void faultsLoseNoLine();
    void signWhenTheConfirmationCloses_data();
    void signWhenTheConfirmationCloses();
};

void TestStoreFaults::initTestCase()
{
    CardReaderWindow::registerQmlType();
    QVERIFY2(shim.load(), "the fault shim is not loaded");
}

void TestStoreFaults::faultsLoseNoLine_data()
{
    QTest::addColumn<QString>("file");     // what the fault hits (part of its path)
    QTest::addColumn<int>("error");        // errno of the failing writes
    QTest::addColumn<int>("passBytes");    // the first write stops after so many bytes; -1: fails whole
    const struct
    {
        const char* name;
        const char* match;
    } files[] = {{"journal", "/interrupts.log"}, {"tev.log", "/tev.log"}, {"photo", "/pic/p/"},
                 {"backup", "/backup/"}};
    for (const auto& f : files) {
        QTest::newRow(qPrintable(QStringLiteral("%1, short write").arg(f.name))) << f.match << ENOSPC << 10;
        QTest::newRow(qPrintable(QStringLiteral("%1, ENOSPC").arg(f.name))) << f.match << ENOSPC << -1;
        QTest::newRow(qPrintable(QStringLiteral("%1, EIO").arg(f.name))) << f.match << EIO << -1;
    }
    // A write that stops short and whose rest then goes through.
    QTest::newRow("journal, short write only") << "/interrupts.log" << 0 << 10;
}

void TestStoreFaults::faultsLoseNoLine()
{
    QFETCH(QString, file);
    QFETCH(int, error);
    QFETCH(int, passBytes);
    FaultTerminal t;
    QVERIFY(t.waitForScreen());
    QCOMPARE(t.record(), FaultTerminal::Outcome::Confirmed);
    const bool eventFault = file == QLatin1String("/interrupts.log") || file == QLatin1String("/pic/p/");
    const bool lineKept = file == QLatin1String("/tev.log");
    const bool backup = file == QLatin1String("/backup/");
    if (backup) {
        t.base->mBackupManager->doIniBackup();
        QVERIFY(t.dir.readFile("backup/tev.ini").size() > 0);
    }
    const QByteArray oldBackup = t.dir.readFile("backup/tev.ini");

    shim.arm(QFile::encodeName(file).constData(), error, passBytes);
    if (eventFault) {
        // The stored event counts: the employee sees it confirmed; the
        // terminal goes out of order once the confirmation is over.
        QCOMPARE(t.record(), FaultTerminal::Outcome::Confirmed);
        QVERIFY(shim.hits() > 0);
        if (error != 0) {
            QTRY_VERIFY(t.overlay() && t.overlay()->isVisible());
            QCOMPARE(t.record(), FaultTerminal::Outcome::Refused);
        }
    } else if (lineKept) {
        t.base->mLog.loguj("line written into a failing tev.log");
        t.base->mLog.loguj("second line written into a failing tev.log");
        QVERIFY(shim.hits() > 0);
        QVERIFY(!t.base->isOutOfOrder());
    } else if (backup) {
        QVERIFY(t.dir.writeFile("tev.ini", INI + "; the settings changed\n"));
        t.base->mBackupManager->doIniBackup();
        QVERIFY(shim.hits() > 0);
        // The old copy stays whole, and nothing half-written is left beside it
        // (a short write at the end of a copy must not pass for a whole one).
        QCOMPARE(t.dir.readFile("backup/tev.ini"), oldBackup);
        QCOMPARE(QDir(t.dir.filePath("backup")).entryList(QDir::Files | QDir::Hidden), QStringList{"tev.ini"});
    }
    // The fault as it stands: no torn or glued line anywhere.
    QCOMPARE(tornOrGlued(t.dir.readFile("interrupts.log"), EVENT_LINE), QString());
    QCOMPARE(tornOrGlued(t.dir.readFile("tev.log"), LOG_LINE), QString());

    // The disk works again: the terminal is back by itself, every stored
    // event has its one line, and the next event is confirmed.
    shim.disarm();
    QTRY_VERIFY_WITH_TIMEOUT(!t.base->isOutOfOrder(), 15000);
    if (lineKept) {
        t.base->mLog.loguj("the disk works again");
        const QByteArray log = t.dir.readFile("tev.log");
        QCOMPARE(log.count("line written into a failing tev.log\n"), 2);
    }
    if (backup) {
        t.base->mBackupManager->doIniBackup();
        QCOMPARE(t.dir.readFile("backup/tev.ini"), t.dir.readFile("tev.ini"));
    }
    QCOMPARE(t.record(), FaultTerminal::Outcome::Confirmed);
    QCOMPARE(QString::fromLatin1(t.dir.readFile("interrupts.log")).split('\n', Qt::SkipEmptyParts),
             t.expectedLines());
    QCOMPARE(tornOrGlued(t.dir.readFile("interrupts.log"), EVENT_LINE), QString());
    QCOMPARE(tornOrGlued(t.dir.readFile("tev.log"), LOG_LINE), QString());
    QCOMPARE(tornOrGlued(t.dir.readFile("tev-debug.log"), DEBUG_LINE), QString());
}

void TestStoreFaults::signWhenTheConfirmationCloses_data()
{
    QTest::addColumn<bool>("deleteFirst"); // the event deleted on the confirmation before OK
    QTest::newRow("OK") << false;
    QTest::newRow("delete, then OK") << true;
}

// An event stored without its journal line counts, and the terminal must go
// out of order: the sign comes the moment the confirmation closes, not at
// the end of its time (a minute here).
void TestStoreFaults::signWhenTheConfirmationCloses()
{
    QFETCH(bool, deleteFirst);
    FaultTerminal t(QByteArray(INI).replace("defaultPrerus=2", "defaultPrerus=60"));
    QVERIFY(t.waitForScreen());
    shim.arm("/interrupts.log", ENOSPC, -1);
    CardKeys::typeBadge(t.window, JANA_KEYS);
    QVERIFY(QTest::qWaitFor([&t] { return t.state() == QLatin1String("inters"); }, 5000));
    t.tap(t.item("kind_P"));
    QVERIFY(QTest::qWaitFor([&t] { return t.state() == QLatin1String("type"); }, 5000));
    t.tap(t.item("btnEntry"));
    QVERIFY(QTest::qWaitFor([&t] { return t.state() == QLatin1String("check"); }, 5000));
    QVERIFY(shim.hits() > 0);
    QVERIFY2(!t.text("checkText").contains(QLatin1String("NOT RECORDED")), qPrintable(t.text("checkText")));
    QVERIFY(!t.overlay());
    if (deleteFirst) {
        t.tap(t.item("btnDelete"));
        QVERIFY(QTest::qWaitFor([&t] { return t.text("checkText").contains(QLatin1String("DELETED")); }, 5000));
        QVERIFY(!t.overlay());
    }
    t.tap(t.item("btnOk"));
    QVERIFY(QTest::qWaitFor([&t] { return t.state().isEmpty(); }, 5000));
    QTRY_VERIFY_WITH_TIMEOUT(t.overlay() && t.overlay()->isVisible(), 5000);
    QVERIFY2(QuickItems::find(t.overlay(), "outOfOrderCause")->property("text").toString().startsWith(
                     QStringLiteral("interrupts.log: ")),
             qPrintable(QuickItems::find(t.overlay(), "outOfOrderCause")->property("text").toString()));
}

// The shim must stand in front of the C library before the program's first
// write: without it the program starts itself again with it.
int main(int argc, char* argv[])
{
    if (!dlsym(RTLD_DEFAULT, "tev_fault_arm")) {
        const QByteArray preload = qgetenv("LD_PRELOAD");
        if (preload.contains(TEV_FAULT_SHIM)) {
            std::fprintf(stderr, "the fault shim %s cannot be loaded\n", TEV_FAULT_SHIM);
            return 1;
        }
        qputenv("LD_PRELOAD", preload.isEmpty() ? QByteArray(TEV_FAULT_SHIM) : preload + ':' + TEV_FAULT_SHIM);
        ::execv("/proc/self/exe", argv);
        std::fprintf(stderr, "cannot start again with the fault shim: %s\n", std::strerror(errno));
        return 1;
    }
    QGuiApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestStoreFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_storefaults.moc"
