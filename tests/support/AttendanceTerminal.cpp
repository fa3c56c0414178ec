/*
 * Drives the attendance screen of a running controller: it starts the controller, finds items in
 * the QML tree, taps them, and reads state, text and pictures back. start() comes first, then
 * waitForScreen(), which sets window; screen(), and with it item(), state() and text(), depends on
 * that pointer. tap() waits for the panel strip, the screen's tap gate and a drawn frame before it
 * clicks. Between rows backToIdle() resets the punch, waits for the screen to settle, then clears
 * the recorded events and sounds.
 */
#include "AttendanceTerminal.h"

#include "Base.h"
#include "CamControl.h"
#include "ClovekData.h"
#include "DataDBManager.h"
#include "Globals.h"
#include "ManagerLudi.h"
#include "QuickItems.h"
#include "SoundManager.h"

#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

#include <functional>

namespace {
const QString CHECK_CONNECTION = QStringLiteral("check");

// Waits on the condition, looking again every few milliseconds (QTRY_* looks
// every 50 ms, which the many waits of a walk add up).
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    // Events are processed between looks, so the animations and timers a condition depends on keep
    // running.
    return QTest::qWaitFor(condition, timeoutMs);
}
}

AttendanceTerminal::AttendanceTerminal(const QByteArray& ini)
    : BaseTestEnv(ini)
{
}

AttendanceTerminal::~AttendanceTerminal()
{
    // The controller goes while this object is still whole: the play hook writes to played, which
    // is destroyed before the base destructor runs.
    deleteBase();
    SoundManager::setPlayHook(nullptr);
    QSqlDatabase::removeDatabase(CHECK_CONNECTION);
}

void AttendanceTerminal::start()
{
    // Set before the controller exists, so that sounds played during its start are collected too.
    SoundManager::setPlayHook([this](const QString& file) { played << file; });
    startBase();
}

bool AttendanceTerminal::waitForScreen()
{
    if (engine().rootObjects().isEmpty())
        return false;
    window = qobject_cast<QQuickWindow*>(engine().rootObjects().first());
    if (!window)
        return false;
    if (auto* cam = qobject_cast<CamControl*>(engine().rootContext()->contextProperty("camCtrl").value<QObject*>()))
        cam->setPollPause(1);
    auto* people = qobject_cast<ManagerLudi*>(engine().rootContext()->contextProperty("managerLudi").value<QObject*>());
    if (!QTest::qWaitFor([this]() { return screen() != nullptr; }, 10000) || !QTest::qWaitForWindowExposed(window, 30000))
        return false;
    // Without a managerLudi object, or with the list already in, there is nothing more to wait
    // for.
    if (!people || !people->firstListPending())
        return true;
    // The rows in view get their items in the frame after the list is in.
    QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
    if (!QTest::qWaitFor([people]() { return !people->firstListPending(); }, 30000))
        return false;
    swapped.clear();
    // Asks for a frame, since an idle scene need not draw one and the wait would run out.
    window->update();
    return swapped.wait(5000);
}

bool AttendanceTerminal::backToIdle()
{
    // The punch the screen shows (base.attendance).
    QObject* punch = screen() ? screen()->property("punch").value<QObject*>() : nullptr;
    QQuickItem* messageBox = item("messageBox");
    QQuickItem* strip = item("panelStrip");
    if (!punch || !messageBox || !strip || !QMetaObject::invokeMethod(punch, "reset"))
        return false;
    // The events are deleted only once the screen has settled, so that those recorded on the way
    // back to idle go too.
    if (!waitUntil([&]() { return state().isEmpty() && !messageBox->isVisible() && qFuzzyIsNull(strip->x()); })
        || !forgetEvents())
        return false;
    played.clear();
    QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
    window->update();
    return swapped.wait(5000);
}

bool AttendanceTerminal::forgetEvents()
{
    QSqlQuery q(eventDatabase());
    const QString log = dir.filePath(QStringLiteral("interrupts.log"));
    // A missing log counts as success. If the DELETE fails, the log is left in place.
    return q.exec(QStringLiteral("DELETE FROM prerusenia")) && (!QFile::exists(log) || QFile::remove(log));
}

QQuickItem* AttendanceTerminal::screen() const
{
    // Looked up anew on each call; null while window is not set.
    return window ? QuickItems::find(window->contentItem(), "attendanceScreen") : nullptr;
}

QQuickItem* AttendanceTerminal::item(const QString& name) const
{
    return QuickItems::find(screen(), name);
}

QString AttendanceTerminal::state() const
{
    // Call it only once waitForScreen() has succeeded: the pointer is used as it comes.
    return screen()->property("state").toString();
}

QString AttendanceTerminal::text(const QString& name) const
{
    return item(name)->property("text").toString();
}

QImage AttendanceTerminal::grab() const
{
    return window->screen()->grabWindow(window->winId()).toImage();
}

void AttendanceTerminal::tap(QQuickItem* target)
{
    // A failed QVERIFY returns from this method only; the calling test goes on, already marked as
    // failed.
    QVERIFY(target);
    QVERIFY(target->isVisible());
    if (screen()) {
        waitForStrip();
        // The screen takes taps 300 ms after it changed person or panel.
        QVERIFY(waitUntil([this]() { return screen()->property("tapsOpen").toBool(); }));
    }
    waitForFrame();
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    // Only what is drawn inside the window can be tapped.
    QVERIFY2(QRectF(QPointF(), window->size()).contains(centre),
             qPrintable(QStringLiteral("%1 is drawn outside the window").arg(target->objectName())));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

void AttendanceTerminal::waitForStrip() const
{
    QQuickItem* strip = item("panelStrip");
    QVERIFY(strip);
    // The strip is four panels wide, in the order of this list, and panel i shows at x = -i *
    // width / 4. With a width of 3200, "type" (index 2) gives -1600.
    const qreal target = -strip->width() / 4 * QStringList({"", "inters", "type", "check"}).indexOf(state());
    // qFuzzyCompare compares relatively and is no use at 0, which is the target at idle, so both
    // sides are shifted by 1.
    QVERIFY(waitUntil([&]() { return qFuzzyCompare(strip->x() + 1, target + 1); }));
}

void AttendanceTerminal::waitForFrame() const
{
    QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
    window->update();
    QVERIFY(swapped.wait(5000));
}

QSqlDatabase AttendanceTerminal::eventDatabase()
{
    // Added on the first call only: adding an existing name again would replace the connection and
    // invalidate handles a test still holds.
    QSqlDatabase db = QSqlDatabase::contains(CHECK_CONNECTION) ? QSqlDatabase::database(CHECK_CONNECTION)
                                                               : QSqlDatabase::addDatabase("QSQLITE", CHECK_CONNECTION);
    db.setDatabaseName(dir.filePath("data.db"));
    db.open();
    return db;
}

uint AttendanceTerminal::uidOf(uint dochid)
{
    DataDBManager data(DATA_DB_FILE, true);
    return data.nacitajCloveka(dochid, true).uid;
}
