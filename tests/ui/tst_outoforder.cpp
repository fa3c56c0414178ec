// A terminal whose event database is damaged says so on the screen and in
// its journal instead of showing an idle screen that records nothing.
#include "AttendanceTerminal.h"
#include "Base.h"
#include "CardReaderWindow.h"
#include "DataDBManager.h"
#include "Globals.h"
#include "QuickItems.h"

#include <QElapsedTimer>
#include <QFile>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTranslator>
#include <QtTest>

// Each terminal test prepares its database file before start(), then compares the file byte for
// byte at the end to show that the terminal left a damaged one alone.
class TestOutOfOrder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { CardReaderWindow::registerQmlType(); }
    void damagedDatabaseShowsOutOfOrder_data();
    void damagedDatabaseShowsOutOfOrder();
    void brokenEventKindsDatabaseNamesItsCause();
    void slovakText();
};

namespace {
// NotADatabase fails from the first bytes. DamagedPage keeps a sound start of the file, so the
// damage shows only when the pages inside are read.
enum class Damage { None, NotADatabase, DamagedPage };

// A data.db with people and events, then damaged as asked.
bool prepare(const QString& file, Damage damage)
{
    // No database is created here; the file holds only text from its first byte on.
    if (damage == Damage::NotADatabase) {
        QFile f(file);
        return f.open(QIODevice::WriteOnly) && f.write(QByteArray(16384, 'x').prepend("garbage")) > 0;
    }
    {
        // The block closes the database before the file is overwritten below; a connection still
        // open could write its own pages over the damage.
        DataDBManager data(DATA_DB_FILE, true);
        // Three hundred people make the file grow past the three pages that the check at the end
        // demands.
        for (uint i = 1; i <= 300; ++i) {
            ClovekData c;
            c.dochid = i;
            c.meno = QStringLiteral("Meno%1").arg(i);
            c.priez = QStringLiteral("Priezvisko%1").arg(i);
            c.karta = QStringLiteral("C%1").arg(i, 8, 10, QLatin1Char('0'));
            c.acc = true;
            if (!data.pridajCloveka(c))
                return false;
        }
        if (!data.failure().isEmpty())
            return false;
    }
    if (damage == Damage::None)
        return true;
    // A page in the middle of the file overwritten, as a failing card does.
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    // SQLite's usual page size is 4096 bytes. Dividing before multiplying keeps the offset on a
    // page border: 21 pages give page 10 and offset 40960. With at least four pages the offset is
    // 8192 or more, so the header in the first page stays intact.
    const qint64 pages = f.size() / 4096;
    return pages > 3 && f.seek(pages / 2 * 4096) && f.write(QByteArray(4096, char(0x5a))) == 4096;
}
} // namespace

void TestOutOfOrder::damagedDatabaseShowsOutOfOrder_data()
{
    // Passed as int, a type QtTest can store in its table without a registration; the test casts
    // it back to Damage.
    QTest::addColumn<int>("damage");
    QTest::newRow("sound database") << int(Damage::None);
    QTest::newRow("not a database") << int(Damage::NotADatabase);
    QTest::newRow("damaged page") << int(Damage::DamagedPage);
}

void TestOutOfOrder::damagedDatabaseShowsOutOfOrder()
{
    QFETCH(int, damage);
    const bool damaged = Damage(damage) != Damage::None;
    AttendanceTerminal t("[global]\nstayOnTop=false\nnetworking=false\nauthMode=5\n"
                         "[camera]\nbackend=scripted\nscript=changing\n[time]\nuseNTPH=false\n");
    QVERIFY(prepare(t.dir.filePath("data.db"), Damage(damage)));
    // Taken before the start, so whatever the terminal does to the file from its first moment on
    // would show.
    const QByteArray before = t.dir.readFile("data.db");
    t.start();
    QVERIFY(t.waitForScreen());
    // The store is checked in the background once the screen is up.
    if (damaged)
        QTRY_VERIFY(t.base->isOutOfOrder());
    else
        QTRY_VERIFY(t.dir.readFile("tev.log").contains("Data database data.db checked\n"));
    // For a sound database this is asked only after the journal has reported the check as done;
    // earlier it would hold whatever the check went on to find.
    QCOMPARE(t.base->isOutOfOrder(), damaged);
    if (damaged) {
        // Nothing is written to a damaged store: a recording is refused at
        // once and the file stays as it was.
        QObject* recorder = t.engine().rootContext()->contextProperty("manPrerus").value<QObject*>();
        // Starts as true, so the check below passes only if the call really returned false.
        bool recorded = true;
        QElapsedTimer refusal;
        refusal.start();
        // The context property arrives as a plain QObject, so the method is called by name and its
        // argument types have to match the signature exactly.
        QVERIFY(QMetaObject::invokeMethod(recorder, "zapisPrerusenie", Q_RETURN_ARG(bool, recorded), Q_ARG(uint, 1),
                                          Q_ARG(QString, "Práca"), Q_ARG(QString, "P"), Q_ARG(uint, 1u),
                                          Q_ARG(QString, "C00000001"), Q_ARG(uint, 1u), Q_ARG(uint, 1u)));
        QVERIFY(!recorded);
        QVERIFY2(refusal.elapsed() < 5000, "refused without waiting for the lock");
        QCOMPARE(t.dir.readFile("data.db"), before);
        // In write-ahead mode SQLite puts changes into this file first, so an unchanged data.db
        // alone would not prove that nothing was written.
        QVERIFY(t.dir.readFile("data.db-wal").isEmpty());
    }

    const QByteArray journal = t.dir.readFile("tev.log");
    // Compared with the flag in both directions: the sound database must not bring these lines
    // into the journal.
    QCOMPARE(journal.contains("Data database data.db cannot be used ("), damaged);
    QCOMPARE(journal.contains("): terminal out of order\n"), damaged);

    QQuickItem* overlay = QuickItems::find(t.window->contentItem(), "outOfOrder");
    if (!damaged) {
        // With a sound database the overlay does not exist at all, rather than being hidden.
        QVERIFY(!overlay);
        QVERIFY(!t.played.contains(":/sounds/dialog-error.wav"));
        return;
    }
    QVERIFY(overlay);
    QVERIFY(overlay->isVisible());
    QCOMPARE(QuickItems::find(overlay, "outOfOrderTitle")->property("text").toString(),
             QStringLiteral("Terminal out of order"));
    QCOMPARE(t.played.count(":/sounds/dialog-error.wav"), 1);

    // It covers the whole screen and is drawn over it.
    const QRectF covered = overlay->mapRectToScene(QRectF(0, 0, overlay->width(), overlay->height()));
    QVERIFY2(covered.contains(QRectF(QPointF(), t.window->size())), qPrintable(QStringLiteral("%1,%2 %3x%4")
             .arg(covered.x()).arg(covered.y()).arg(covered.width()).arg(covered.height())));
    QQuickItem* sign = QuickItems::find(overlay, "outOfOrderSign");
    const QPointF centre = sign->mapToScene(QPointF(sign->width() / 5, sign->height() / 2)); // left of the "!"
    // The colour is read from a grabbed picture, so a frame with the overlay has to be drawn
    // first.
    t.waitForFrame();
    QCOMPARE(t.grab().pixelColor(centre.toPoint()), QColor("#c62828"));

    // A tap reaches no screen below; it sounds the error again.
    t.tap(overlay);
    QTRY_COMPARE(t.played.count(":/sounds/dialog-error.wav"), 2);
    // Still the idle state: the tap did not start anything on the screen underneath.
    QCOMPARE(t.state(), QString());

    // What is wrong, for the technician.
    const QString cause = QuickItems::find(overlay, "outOfOrderCause")->property("text").toString();
    QVERIFY2(cause.startsWith(QStringLiteral("data.db: ")), qPrintable(cause));

    // A damaged store is not written to, neither while the terminal runs
    // nor when it stops.
    delete t.base;
    // The terminal object outlives what was just deleted, so its pointer must not be left
    // dangling.
    t.base = nullptr;
    QCOMPARE(t.dir.readFile("data.db"), before);
}

void TestOutOfOrder::brokenEventKindsDatabaseNamesItsCause()
{
    AttendanceTerminal t("[global]\nstayOnTop=false\nnetworking=false\nauthMode=5\n"
                         "[camera]\nbackend=scripted\nscript=changing\n[time]\nuseNTPH=false\n");
    const QByteArray garbage = QByteArray("This is no SQLite file. ").repeated(200);
    QVERIFY(t.dir.writeFile("tev.db", garbage));
    t.start();
    QVERIFY(t.waitForScreen());
    // No waiting here, unlike for data.db: the verdict on the event kinds database has to be in by
    // the time the screen is up.
    QVERIFY(t.base->isOutOfOrder());
    QQuickItem* overlay = QuickItems::find(t.window->contentItem(), "outOfOrder");
    QVERIFY(overlay && overlay->isVisible());
    const QString cause = QuickItems::find(overlay, "outOfOrderCause")->property("text").toString();
    // The overlay gives the file name first and then SQLite's own message for a file without its
    // header.
    QVERIFY2(cause.startsWith(QStringLiteral("tev.db: ")) && cause.contains(QStringLiteral("not a database")),
             qPrintable(cause));
    QVERIFY(t.dir.readFile("tev.log").contains("Event kinds database tev.db cannot be used ("));
    delete t.base;
    t.base = nullptr;
    QCOMPARE(t.dir.readFile("tev.db"), garbage);
}

void TestOutOfOrder::slovakText()
{
    // Loaded but not installed: the texts are asked from the translator directly, so the other
    // tests keep their English ones.
    QTranslator sk;
    QVERIFY(sk.load(QStringLiteral(":/translations/tev_sk.qm")));
    // Context and source text must match the catalogue exactly; otherwise translate() returns an
    // empty string.
    QCOMPARE(sk.translate("OutOfOrder", "Terminal out of order"), QString::fromUtf8("Terminál mimo prevádzky"));
    // Only the presence of a translation is checked, so its wording can change freely.
    QVERIFY(!sk.translate("OutOfOrder", "Attendance cannot be recorded here. Please tell the administrator.").isEmpty());
}

QTEST_MAIN(TestOutOfOrder)
#include "tst_outoforder.moc"
