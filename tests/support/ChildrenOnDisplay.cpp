/*
 * Runs test functions in child processes, each on its own virtual display, several at once beside
 * the parent's tests. add() queues a child and startQueued() fills the free places; start() brings
 * up the display, whose ready signal leads to launch(). A failed display, a failed start and a
 * finished process all meet in ended(), which frees the place and starts the next child. finish()
 * waits for one key and turns the stored result into test failures. The signals are handled in the
 * parent's event loop, so the queue moves on only while that loop runs.
 */
#include "ChildrenOnDisplay.h"
#include "VirtualDisplay.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <sched.h>

const char ON_DISPLAY[] = "TEV_TEST_ON_DISPLAY";

namespace {
// A child that runs longer than this is stopped and fails.
constexpr int CHILD_LIMIT_MS = 180000;
}

// One child from the queue to its result. Signal handlers hold references to it, so its address
// must not change; the shared_ptr keeps it fixed when the hash grows.
struct ChildrenOnDisplay::Child
{
    QString function;
    QSize size;
    QProcessEnvironment extra;
    std::unique_ptr<VirtualDisplay> display;
    // Null until launch(), then owned by the ChildrenOnDisplay object as its QObject parent.
    QProcess* process = nullptr;
    QTimer* limit = nullptr;
    QByteArray output;
    QString error;  // the display or the child could not start
    bool timedOut = false;
    // Set for failures as well as successes; finish() waits on it.
    bool done = false;
    bool passed = false;
};

// With atATime 0, 12 usable cores give 3 children at a time, and up to 7 cores give one.
ChildrenOnDisplay::ChildrenOnDisplay(int atATime, QObject* parent)
    : QObject(parent)
    , mAtATime(atATime > 0 ? atATime : qMax(1, usableCores() / 4))
{
}

ChildrenOnDisplay::~ChildrenOnDisplay()
{
    for (const std::shared_ptr<Child>& child : qAsConst(mChildren)) {
        if (!child->process)
            continue;
        // Disconnected first: the kill would otherwise report finished, and ended() would start
        // the next queued child during the teardown.
        child->process->disconnect(this);
        if (child->process->state() != QProcess::NotRunning) {
            child->process->kill();
            child->process->waitForFinished(5000);
        }
    }
}

int ChildrenOnDisplay::usableCores()
{
    // The affinity mask leaves out cores this process is barred from, which a plain core count may
    // include.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return qMax(1, QThread::idealThreadCount());
}

void ChildrenOnDisplay::add(const QString& key, const char* function, const QSize& size,
                            const QProcessEnvironment& extra)
{
    auto child = std::make_shared<Child>();
    child->function = QString::fromLatin1(function);
    child->size = size;
    child->extra = extra;
    // Use each key once: insert() replaces an existing entry, while the handlers of a running
    // child still refer to the Child it held.
    mChildren.insert(key, child);
    mQueue << key;
    startQueued();
}

void ChildrenOnDisplay::startQueued()
{
    while (mRunning < mAtATime && !mQueue.isEmpty())
        start(*mChildren.value(mQueue.takeFirst()));
}

void ChildrenOnDisplay::start(Child& child)
{
    // Counted before the display is up, so that the loop in startQueued() stops at mAtATime.
    ++mRunning;
    // The display starts (within its own deadline) and the child follows
    // without holding up the parent's own tests, which go on in the same
    // event loop.
    child.display = std::make_unique<VirtualDisplay>(child.size);
    connect(child.display.get(), &VirtualDisplay::failed, this,
            [this, &child](const QString& error) { ended(child, error); });
    connect(child.display.get(), &VirtualDisplay::ready, this, [this, &child]() { launch(child); });
    child.display->start();
}

void ChildrenOnDisplay::launch(Child& child)
{
    QProcessEnvironment env = child.display->environment();
    env.insert(QString::fromLatin1(ON_DISPLAY), QStringLiteral("1"));
    // Mesa's software rasteriser draws in the drawing thread itself instead of
    // a thread per core: the same pictures, and a child keeps about one core
    // busy rather than every core in bursts beside the parent's own tests.
    if (!env.contains(QStringLiteral("LP_NUM_THREADS")))
        env.insert(QStringLiteral("LP_NUM_THREADS"), QStringLiteral("0"));
    // Inserted last, so a test's own values win, for LP_NUM_THREADS too.
    for (const QString& key : child.extra.keys())
        env.insert(key, child.extra.value(key));

    child.process = new QProcess(this);
    child.process->setProcessEnvironment(env);
    child.process->setProcessChannelMode(QProcess::MergedChannels);
    connect(child.process, &QProcess::readyRead, this, [&child]() { child.output += child.process->readAll(); });
    connect(child.process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this, &child](int code, QProcess::ExitStatus status) {
                // Takes what is left in the pipe before done is set, as finish() reads the output
                // after that.
                child.output += child.process->readAll();
                child.passed = status == QProcess::NormalExit && code == 0;
                ended(child, QString());
            });
    connect(child.process, &QProcess::errorOccurred, this, [this, &child](QProcess::ProcessError error) {
        // QProcess does not emit finished after a failed start, so that case ends here. A crash
        // also raises errorOccurred, but ends through finished.
        if (error == QProcess::FailedToStart)
            ended(child, child.process->errorString());
    });
    child.limit = new QTimer(this);
    child.limit->setSingleShot(true);
    // The kill makes the process finish with CrashExit, so passed stays false and ended() is
    // reached through the finished handler.
    connect(child.limit, &QTimer::timeout, this, [&child]() {
        child.timedOut = true;
        child.process->kill();
    });
    child.limit->start(CHILD_LIMIT_MS);
    child.process->start(QCoreApplication::applicationFilePath(), {child.function});
}

void ChildrenOnDisplay::ended(Child& child, const QString& error)
{
    // A second report, such as a display failing after its child has ended, must not lower
    // mRunning again.
    if (child.done)
        return;
    child.done = true;
    child.error = error;
    if (child.limit)
        child.limit->stop();
    // Its server ends in the background; the object goes with the others.
    if (child.display)
        child.display->stop();
    --mRunning;
    startQueued();
}

void ChildrenOnDisplay::finish(const QString& key)
{
    // A copy of the pointer, so the Child stays alive while the wait below runs other handlers.
    const std::shared_ptr<Child> child = mChildren.value(key);
    QVERIFY2(child, qPrintable(QStringLiteral("a child on a display is queued as %1").arg(key)));
    // No display means the child is still queued. It starts even when all places are taken, so the
    // test does not wait for those ahead of it: with a limit of 2 and two running, mRunning
    // becomes 3, and the queue moves again once it is down to 1.
    if (!child->display) {
        mQueue.removeAll(key);
        start(*child);
    }
    // The extra 30 s cover the display's start and the kill at the limit, so that an overlong
    // child is normally reported through timedOut below.
    QVERIFY2(QTest::qWaitFor([&child]() { return child->done; }, CHILD_LIMIT_MS + 30000),
             "the child on the display ended");
    QVERIFY2(child->error.isEmpty(), qPrintable(child->error));

    // The output is passed on before the verdict, because a failing QVERIFY2 leaves the method.
    const QStringList lines = QString::fromLocal8Bit(child->output).split(QLatin1Char('\n'));
    bool failing = false;
    for (const QString& line : lines) {
        const int at = line.indexOf(QLatin1String("MEASURED:"));
        if (at >= 0)
            qInfo("%s", qPrintable(line.mid(at)));
        // A failure and the lines after it up to its location.
        if (line.startsWith(QLatin1String("FAIL!")))
            failing = true;
        if (failing)
            qWarning("child: %s", qPrintable(line));
        if (line.trimmed().startsWith(QLatin1String("Loc:")))
            failing = false;
    }
    QVERIFY2(!child->timedOut, "the child on the display ended in time");
    QVERIFY2(child->passed, "the tests on the display pass (their failures are above)");
}

void runOnDisplay(const char* function, const QSize& size, const QProcessEnvironment& extra)
{
    // The set lives for this call only: add() starts the child at once, and the destructor stops
    // it if finish() gave up waiting.
    ChildrenOnDisplay children(1);
    const QString key = QString::fromLatin1(function);
    children.add(key, function, size, extra);
    children.finish(key);
}
