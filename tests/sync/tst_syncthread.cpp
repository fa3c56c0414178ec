#include "DataDBManager.h"
#include "Globals.h"
#include "SyncThread.h"
#include "TestWorkDir.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QtTest>

class TestSyncThread : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void nothingToSend();
    void handsOverBatchAfterBatch();
    void orphanedEventMarkedWithoutUpload();
    void stopWhileSleeping();
    void stopBeforeRunStarts();
    void resumesAfterARefusedEvent_data();
    void resumesAfterARefusedEvent();

private:
    // Records count events of one person (or of a person that is gone when uid is 0).
    QList<uint> recordEvents(int count, uint uid, uint dochid);
    // Runs the thread once and waits for its end.
    void runOnce(SyncThread& thread);

    TestWorkDir* mDir = nullptr;
    DataDBManager* mDb = nullptr;
    uint mUid = 0;
};

void TestSyncThread::init()
{
    mDir = new TestWorkDir;
    mDb = new DataDBManager(DATA_DB_FILE, true);
    ClovekData c;
    c.dochid = 42;
    c.meno = QStringLiteral("Jana");
    c.priez = QStringLiteral("Mrkvičková");
    c.karta = QStringLiteral("00A1B2C3");
    c.syn = 1;
    QVERIFY(mDb->pridajCloveka(c));
    mUid = mDb->nacitajCloveka(42, true).uid;
    QVERIFY(mUid != 0);
}

void TestSyncThread::cleanup()
{
    delete mDb;
    delete mDir;
}

QList<uint> TestSyncThread::recordEvents(int count, uint uid, uint dochid)
{
    QSqlDatabase conn = QSqlDatabase::database(mDb->connectionName(), false);
    conn.transaction();
    QList<uint> ids;
    for (int i = 0; i < count; ++i)
        ids << mDb->zapisPrerusenie(2, uint(i % 2), QString(), uid, dochid, 1700000000u + uint(i));
    conn.commit();
    return ids;
}

void TestSyncThread::runOnce(SyncThread& thread)
{
    QSignalSpy finished(&thread, &QThread::finished);
    thread.start(QThread::LowPriority);
    // On a busy core the run may well end before a wait would begin.
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() > 0, 30000);
}

void TestSyncThread::nothingToSend()
{
    SyncThread thread(mDb);
    QSignalSpy begin(&thread, &SyncThread::syncBegin);
    QSignalSpy end(&thread, &SyncThread::syncEnd);
    runOnce(thread);
    QCOMPARE(begin.count(), 1);
    QCOMPARE(begin.first().first().toString(), QStringLiteral("prerus_history"));
    QCOMPARE(end.count(), 1);
    QCOMPARE(end.first(), (QList<QVariant>{"prerus_history", 0, 0}));
}

// 1,500 waiting events: the first batch of 1,000, then at once the rest,
// each event once and in order, in one pass.
void TestSyncThread::handsOverBatchAfterBatch()
{
    const QList<uint> ids = recordEvents(1500, mUid, 42);
    SyncThread thread(mDb);
    thread.setSyncDelay(0);
    QSignalSpy upload(&thread, &SyncThread::sigZapisPrerusenie);
    QSignalSpy end(&thread, &SyncThread::syncEnd);
    runOnce(thread);
    QCOMPARE(upload.count(), 1500);
    for (int i = 0; i < upload.count(); ++i)
        QCOMPARE(upload.at(i).at(4).toUInt(), ids.at(i));
    // Oldest first, each with its kind, direction, attendance number, photo, id and time.
    const QList<QVariant> first = upload.first();
    QCOMPARE(first.at(0).toUInt(), 2u);
    QCOMPARE(first.at(1).toUInt(), 0u);
    QCOMPARE(first.at(2).toUInt(), 42u);
    QCOMPARE(first.at(3).toString(), eventPhotoPath(ids.first()));
    QCOMPARE(first.at(4).toUInt(), ids.first());
    QCOMPARE(first.at(5).toUInt(), 1700000000u);
    QCOMPARE(end.first(), (QList<QVariant>{"prerus_history", 1500, 0}));
    // Nothing is marked: only the server's confirmation does that.
    QList<PrerusenieData> pending;
    mDb->nacitajPrerusenia(pending, true, false);
    QCOMPARE(pending.size(), 1000);
}

void TestSyncThread::orphanedEventMarkedWithoutUpload()
{
    const uint orphan = recordEvents(1, 999, 0).first(); // no such person
    const uint kept = recordEvents(1, mUid, 42).first();
    SyncThread thread(mDb);
    thread.setSyncDelay(0);
    QSignalSpy upload(&thread, &SyncThread::sigZapisPrerusenie);
    QSignalSpy end(&thread, &SyncThread::syncEnd);
    runOnce(thread);
    QCOMPARE(upload.count(), 1);
    QCOMPARE(upload.first().at(4).toUInt(), kept);
    QCOMPARE(end.first(), (QList<QVariant>{"prerus_history", 1, 0}));
    QList<PrerusenieData> pending;
    mDb->nacitajPrerusenia(pending, true, false);
    QCOMPARE(pending.size(), 1);
    QCOMPARE(pending.first().id, kept);
    QVERIFY(pending.first().id != orphan);
}

void TestSyncThread::stopWhileSleeping()
{
    recordEvents(50, mUid, 42);
    SyncThread thread(mDb);
    thread.setSyncDelay(200);
    QSignalSpy end(&thread, &SyncThread::syncEnd);
    int handed = 0;
    connect(&thread, &SyncThread::sigZapisPrerusenie, this, [&]() {
        if (++handed == 10)
            thread.mTerminate = true; // set while the worker sleeps after event 10
    }, Qt::DirectConnection);
    QElapsedTimer timer;
    timer.start();
    runOnce(thread);
    QCOMPARE(end.first(), (QList<QVariant>{"prerus_history", 10, 0}));
    // Before the 10 s of pauses a whole pass would take, with room for a busy machine.
    QVERIFY2(timer.elapsed() < 8000, qPrintable(QString::number(timer.elapsed())));
}

void TestSyncThread::stopBeforeRunStarts()
{
    // Stopped right after start: the run ends at the first event, it does not
    // clear the flag and send everything.
    recordEvents(20, mUid, 42);
    SyncThread thread(mDb);
    thread.setSyncDelay(500);
    QSignalSpy upload(&thread, &SyncThread::sigZapisPrerusenie);
    QSignalSpy finished(&thread, &QThread::finished);
    thread.mTerminate = false;
    thread.start();
    thread.mTerminate = true;
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() > 0, 5000);
    QVERIFY(upload.count() <= 1);
}

void TestSyncThread::resumesAfterARefusedEvent_data()
{
    // Of eight waiting events (positions 0 to 7), the run resumes after the
    // one at `refused` (-1: none), and stops, if at all, after handing over
    // `stopAfter` events. The order of the events handed over, by position.
    QTest::addColumn<int>("refused");
    QTest::addColumn<int>("stopAfter");
    QTest::addColumn<QList<int>>("order");
    QTest::addColumn<QList<int>>("nextOrder"); // of the run after it, not stopped

    const QList<int> all{0, 1, 2, 3, 4, 5, 6, 7};
    QTest::newRow("none refused") << -1 << 0 << all << all;
    QTest::newRow("refused in the middle: the rest, then from the first up to it")
            << 3 << 0 << QList<int>{4, 5, 6, 7, 0, 1, 2, 3} << all;
    QTest::newRow("refused first") << 0 << 0 << QList<int>{1, 2, 3, 4, 5, 6, 7, 0} << all;
    QTest::newRow("refused last") << 7 << 0 << all << all;
    QTest::newRow("stopped: the next run resumes at the same place")
            << 3 << 2 << QList<int>{4, 5} << QList<int>{4, 5, 6, 7, 0, 1, 2, 3};
}

// An event the server refused holds none behind it back: the next run
// starts after it, goes round to it and ends with it; a run that got round
// leaves the next one to start from the first again.
void TestSyncThread::resumesAfterARefusedEvent()
{
    QFETCH(int, refused);
    QFETCH(int, stopAfter);
    const QList<uint> ids = recordEvents(8, mUid, 42);
    SyncThread thread(mDb);
    thread.setSyncDelay(0);
    if (refused >= 0)
        thread.resumeAfter(ids.at(refused));
    QList<int> order;
    connect(&thread, &SyncThread::sigZapisPrerusenie, this, [&](uint, uint, uint, QString, uint id) {
        order << ids.indexOf(id);
        if (order.size() == stopAfter)
            thread.mTerminate = true; // the link worsened
    }, Qt::DirectConnection);
    runOnce(thread);
    QTEST(order, "order");

    order.clear();
    stopAfter = 0;
    thread.mTerminate = false;
    runOnce(thread);
    QTEST(order, "nextOrder");
    // Nothing is marked: only the server's confirmation does that.
    QList<PrerusenieData> pending;
    mDb->nacitajPrerusenia(pending, true, false);
    QCOMPARE(pending.size(), 8);
}

QTEST_GUILESS_MAIN(TestSyncThread)
#include "tst_syncthread.moc"
