// The screens' timer in QML: Timer's properties, signals and methods, on the
// wall clock.
#include "WallClockTimer.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

// Drives WallClockTimer objects declared in QML the way a screen does: properties by name, start,
// stop and restart through invokeMethod, and a QSignalSpy counting triggered(). Each test builds
// its own timer with make() on the shared engine, which works only after initTestCase() has
// registered the type. QElapsedTimer proves that a report does not come too early. Where nothing
// may happen, waitForProof() lets time pass in the event loop, and the spy's count is compared
// afterwards.
class TestWallClockTimer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void singleShot();
    void repeats();
    void restartBeginsAnew();
    void triggeredOnStart_data();
    void triggeredOnStart();

private:
    // A WallClockTimer declared in QML with the given properties.
    std::unique_ptr<QObject> make(const QByteArray& properties);
    // Waits on the wall clock (a QTimer of its own) for the given time.
    static void waitForProof(int ms);

    // Must outlive the timers made on it; each test holds its timer in a local unique_ptr, gone
    // before the engine.
    QQmlEngine mEngine;
};

void TestWallClockTimer::initTestCase()
{
    WallClockTimer::registerQmlType();
}

std::unique_ptr<QObject> TestWallClockTimer::make(const QByteArray& properties)
{
    QQmlComponent component(&mEngine);
    // The properties go between the braces as they are, so several need semicolons between them;
    // empty text gives a timer with its defaults.
    component.setData("import QtQuick 2.15\nimport com.zorvandek.tev 2.0\nWallClockTimer { " + properties + " }\n",
                      QUrl(QStringLiteral("qrc:/timer.qml")));
    // The caller owns what create() returns, so the timer outlives the local component. It is null
    // on a QML error, which is why each test checks it first.
    std::unique_ptr<QObject> timer(component.create());
    if (!timer)
        qWarning() << component.errors();
    return timer;
}

void TestWallClockTimer::waitForProof(int ms)
{
    QTimer proof;
    proof.setSingleShot(true);
    QSignalSpy fired(&proof, &QTimer::timeout);
    proof.start(ms);
    // The wait runs the event loop, so the timer under test can fire meanwhile. It returns as soon
    // as the proof timer fires; the extra ten seconds only allow for a slow machine.
    QVERIFY(fired.wait(ms + 10000));
}

// Once after its interval; no longer running when it reports; not again.
void TestWallClockTimer::singleShot()
{
    auto timer = make("interval: 300");
    QVERIFY(timer);
    QSignalSpy triggered(timer.get(), SIGNAL(triggered()));
    QSignalSpy running(timer.get(), SIGNAL(runningChanged()));
    // Starts as true, so the check below also fails if the handler never ran.
    bool runningWhenTriggered = true;
    QObject* t = timer.get();
    // Reads the property during the signal itself; after wait() one could no longer tell whether
    // running fell before or after the report.
    QObject::connect(qobject_cast<WallClockTimer*>(t), &WallClockTimer::triggered,
                     [&] { runningWhenTriggered = t->property("running").toBool(); });

    QElapsedTimer clock;
    clock.start();
    QVERIFY(QMetaObject::invokeMethod(t, "start"));
    QVERIFY(t->property("running").toBool());
    QCOMPARE(running.count(), 1);
    QVERIFY(triggered.wait(5000));
    QVERIFY2(clock.elapsed() >= 295, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!runningWhenTriggered);
    // One change for the start, one for the end of the interval.
    QCOMPARE(running.count(), 2);
    QVERIFY(!t->property("running").toBool());

    // 700 ms is more than two further intervals of 300, so a timer that repeated would show.
    waitForProof(700);
    QCOMPARE(triggered.count(), 1);
}

// Every interval until stopped; a stopped timer reports nothing.
void TestWallClockTimer::repeats()
{
    auto timer = make("interval: 100; repeat: true; running: true");
    QVERIFY(timer);
    QVERIFY(timer->property("running").toBool());
    QSignalSpy triggered(timer.get(), SIGNAL(triggered()));
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(triggered.count() >= 5, 10000);
    // Five intervals make 500 ms; the bound is lower because the timer was already running when
    // the clock started.
    QVERIFY2(clock.elapsed() >= 450, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(timer->property("running").toBool());

    QVERIFY(QMetaObject::invokeMethod(timer.get(), "stop"));
    const int count = triggered.count();
    waitForProof(400);
    QCOMPARE(triggered.count(), count);
}

// A restart counts the whole interval from then; so does a new interval.
void TestWallClockTimer::restartBeginsAnew()
{
    auto timer = make("interval: 600");
    QVERIFY(timer);
    QSignalSpy triggered(timer.get(), SIGNAL(triggered()));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(QMetaObject::invokeMethod(timer.get(), "start"));
    waitForProof(300);
    QCOMPARE(triggered.count(), 0);
    const qint64 restartedAt = clock.elapsed();
    QVERIFY(QMetaObject::invokeMethod(timer.get(), "restart"));
    QVERIFY(triggered.wait(5000));
    // The restart comes about 300 ms into the 600: a timer that kept its first start would fire
    // some 300 ms later, far below 595.
    QVERIFY2(clock.elapsed() - restartedAt >= 595, qPrintable(QString::number(clock.elapsed() - restartedAt)));

    QVERIFY(QMetaObject::invokeMethod(timer.get(), "start"));
    waitForProof(300);
    const qint64 changedAt = clock.elapsed();
    // Set about 300 ms into the run: counted from the start, 500 would be over after 200 more, and
    // the check below asks for 495.
    timer->setProperty("interval", 500);
    QVERIFY(timer->property("running").toBool());
    QVERIFY(triggered.wait(5000));
    QVERIFY2(clock.elapsed() - changedAt >= 495, qPrintable(QString::number(clock.elapsed() - changedAt)));
}

void TestWallClockTimer::triggeredOnStart_data()
{
    QTest::addColumn<QByteArray>("properties");
    QTest::addColumn<bool>("declaredRunning");
    QTest::newRow("running in the declaration") << QByteArray("running: true") << true;
    QTest::newRow("started later") << QByteArray() << false;
}

// Reported at once when it starts, then after each interval.
void TestWallClockTimer::triggeredOnStart()
{
    QFETCH(QByteArray, properties);
    QFETCH(bool, declaredRunning);
    // With a minute's interval, a report within the five seconds below can only be the one for the
    // start.
    auto timer = make("interval: 60000; repeat: true; triggeredOnStart: true; " + properties);
    QVERIFY(timer);
    QSignalSpy triggered(timer.get(), SIGNAL(triggered()));
    if (!declaredRunning)
        QVERIFY(QMetaObject::invokeMethod(timer.get(), "start"));
    QCOMPARE(triggered.count(), 0); // from the event loop, after the starting code
    QVERIFY(triggered.wait(5000));
    QCOMPARE(triggered.count(), 1);
    QVERIFY(timer->property("running").toBool());
}

QTEST_MAIN(TestWallClockTimer)
#include "tst_wallclocktimer.moc"
