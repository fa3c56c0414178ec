// The attendance screen's first people list at a start with 100,000 people:
// the window shows its first frame before the list, reading and showing the
// list never holds the GUI thread for more than a screen frame, and a badge
// read before the list is in is taken once it is. With the people in several
// colour groups the list then turns into group tiles, and neither that switch
// nor a scroll through the tiles holds the GUI thread for more than a frame.
#include "AttendanceTerminal.h"
#include "CardKeys.h"
#include "CardReaderWindow.h"
#include "DataDBManager.h"
#include "Globals.h"
#include "LudiaModel.h"
#include "ManagerLudi.h"
#include "QuickItems.h"

#include <QElapsedTimer>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>

#include <ctime>

namespace {

const int PEOPLE = 100000;
const double FRAME_MS = 16;
// The last person's card, as a badge reader types it and as stored.
const QString LAST_KEYS = QStringLiteral("4095");
const QString LAST_CARD = QStringLiteral("FF0F");

// People spread over `groups` colour groups (person i in group i % groups;
// with one group the screen lists them by name), stored in one transaction
// with the terminal's data class.
bool addPeople(int people, int groups)
{
    DataDBManager data(DATA_DB_FILE, true);
    QSqlDatabase db = QSqlDatabase::database(data.connectionName(), false);
    if (!db.transaction())
        return false;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO ludia (dochid, karta, meno, priez, admin, syn, acc, colorGrp) "
                             "VALUES(?, ?, ?, ?, 0, 1, 1, ?)"));
    for (int i = 1; i <= people; ++i) {
        q.addBindValue(i);
        q.addBindValue(i == people ? LAST_CARD : QStringLiteral("%1").arg(0x10000000 + i, 8, 16, QLatin1Char('0')).toUpper());
        q.addBindValue(QStringLiteral("Meno%1").arg(i));
        q.addBindValue(QStringLiteral("Priezvisko-Ľščťž%1").arg(i));
        q.addBindValue(i % groups);
        if (!q.exec())
            return false;
    }
    return db.commit();
}

// Processor time of the calling thread, ms: what the thread itself worked,
// which a loaded machine cannot swell by preempting it.
double threadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A timer on the GUI thread ticking every millisecond. Between two ticks it
// notes how much the thread worked (its processor time, which a loaded
// machine cannot swell), how much of that went to drawing a frame of the
// window (from its update request to the frame's swap), and whether the
// people list changed rows or was scrolled in between: the list's stalls are
// its spans less the frames drawn in them (drawing shows the rows in view,
// whatever the list holds; a switch of mode or a scroll makes the rows it
// shows at once, outside the frame).
class StallWatch : public QObject
{
public:
    StallWatch(LudiaModel* model, QQuickWindow* window)
    {
        auto rows = [this] { listChanged = true; };
        connect(model, &QAbstractItemModel::rowsInserted, this, rows);
        connect(model, &QAbstractItemModel::rowsRemoved, this, rows);
        connect(model, &QAbstractItemModel::dataChanged, this, rows);
        connect(model, &QAbstractItemModel::modelReset, this, [this, model] {
            if (model->rowCount() > 0)
                listChanged = true;
        });
        window->installEventFilter(this);
        connect(window, &QQuickWindow::frameSwapped, this, [this] {
            if (frameStart >= 0)
                drawing += threadMs() - frameStart;
            frameStart = -1;
        });
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        connect(&tick, &QTimer::timeout, this, &StallWatch::note);
        lastCpu = threadMs();
        wall.start();
        tick.start();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            frameStart = threadMs();
        return QObject::eventFilter(watched, event);
    }
    // The worst spans from here on, apart from those before.
    void restart()
    {
        note();
        listSpans = 0;
        worstList = worstListWithFrame = worstListWall = 0;
    }
    void note()
    {
        const double cpu = threadMs() - lastCpu;
        const double late = wall.nsecsElapsed() / 1e6 - lastWall;
        if (listChanged) {
            ++listSpans;
            worstList = qMax(worstList, cpu - drawing);
            worstListWithFrame = qMax(worstListWithFrame, cpu);
            worstListWall = qMax(worstListWall, late);
        }
        worstSpan = qMax(worstSpan, cpu);
        listChanged = false;
        drawing = 0;
        lastCpu = threadMs();
        lastWall = wall.nsecsElapsed() / 1e6;
    }

    QTimer tick;
    int listSpans = 0;
    double worstList = 0;           // ms of the GUI thread's processor time, frames left out
    double worstListWithFrame = 0;  // the same with the frames drawn in the span
    double worstListWall = 0;       // ms of wall clock between the span's ticks
    double worstSpan = 0;           // the longest span of the whole start, list or not
    bool listChanged = false;       // set by the model's signals, or by whoever scrolls it

private:
    QElapsedTimer wall;
    double lastCpu = 0;
    double lastWall = 0;
    double frameStart = -1;
    double drawing = 0;
};

} // namespace

class TestFirstPeopleList : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { CardReaderWindow::registerQmlType(); }

    void comesAfterTheFirstFrameWithoutStalls_data()
    {
        QTest::addColumn<int>("groups");
        QTest::newRow("one colour group: names") << 1;
        QTest::newRow("five colour groups: tiles") << 5;
    }

    void comesAfterTheFirstFrameWithoutStalls()
    {
        QFETCH(int, groups);
        AttendanceTerminal t("[global]\nstayOnTop=false\nnetworking=false\nauthMode=5\n"
                             "[time]\nuseNTPH=false\n");
        QVERIFY(addPeople(PEOPLE, groups));
        QElapsedTimer sinceStart;
        sinceStart.start();
        t.start();
        auto* window = qobject_cast<QQuickWindow*>(t.engine().rootObjects().value(0));
        auto* model = qobject_cast<LudiaModel*>(
                t.engine().rootContext()->contextProperty("ludiaModel").value<QObject*>());
        QVERIFY(window);
        QVERIFY(model);
        StallWatch watch(model, window);
        double firstFrameMs = -1;
        int rowsAtFirstFrame = -1;
        QObject::connect(window, &QQuickWindow::frameSwapped, &watch, [&] {
            if (firstFrameMs < 0) {
                firstFrameMs = sinceStart.nsecsElapsed() / 1e6;
                rowsAtFirstFrame = model->peopleCount();
            }
        });
        auto* people = qobject_cast<ManagerLudi*>(
                t.engine().rootContext()->contextProperty("managerLudi").value<QObject*>());
        QVERIFY(people);
        // The last person's badge, read as soon as the screen is there: it
        // waits for the list instead of being refused.
        t.window = window;
        QTRY_VERIFY_WITH_TIMEOUT(t.screen() != nullptr, 30000);
        QVERIFY(people->firstListPending());
        CardKeys::typeBadge(window, LAST_KEYS);
        QCOMPARE(t.state(), QString());
        QVERIFY(t.waitForScreen());
        QTRY_VERIFY_WITH_TIMEOUT(model->peopleCount() == PEOPLE && !model->updatePending(), 120000);
        // Several groups: the list turns into the group tiles, drawn.
        QTRY_COMPARE_WITH_TIMEOUT(model->colorGroupsMode(), groups > 1, 30000);
        t.waitForFrame();
        const double listMs = sinceStart.nsecsElapsed() / 1e6;
        watch.note();  // the last span, up to here

        qInfo("MEASURED: first frame at %.0f ms, the list of %d people in %d groups shown at %.0f ms", firstFrameMs,
              PEOPLE, groups, listMs);
        qInfo("MEASURED: the list changed rows in %d spans between ticks of the GUI thread; the longest took %.1f "
              "ms of its processor time besides drawing, %.1f ms with the frame drawn in it, %.1f ms of wall clock; "
              "the longest span of the whole start (the screens made) %.1f ms",
              watch.listSpans, watch.worstList, watch.worstListWithFrame, watch.worstListWall, watch.worstSpan);
        QCOMPARE(rowsAtFirstFrame, 0);
        QVERIFY(watch.listSpans > 0);
        QVERIFY2(watch.worstList <= FRAME_MS, qPrintable(QString::number(watch.worstList)));

        QCOMPARE(model->rowCount(), groups > 1 ? groups : PEOPLE);
        QTRY_COMPARE(t.state(), QStringLiteral("inters"));
        QCOMPARE(t.screen()->property("authID").toUInt(), uint(PEOPLE));
        QVERIFY2(!t.played.join(' ').contains("84_bez_pristupu"), qPrintable(t.played.join(' ')));
        QVERIFY(firstFrameMs >= 0);
        if (groups > 1) {
            // Back at idle, the tiles are the list to scroll.
            QVERIFY(t.backToIdle());
            QVERIFY(model->colorGroupsMode());
            scrollThroughTheTiles(t, watch, groups);
        }
        watch.tick.stop();
    }

private:
    // From the top of the tiles to the end of the last one, a step a frame:
    // each frame lays out the lines the view shows of one tile or two.
    void scrollThroughTheTiles(AttendanceTerminal& t, StallWatch& watch, int groups)
    {
        QList<QQuickItem*> rows;
        collectRows(t.screen(), rows);
        QVERIFY(!rows.isEmpty());
        auto* list = rows.first()->parentItem()->parentItem();
        QVERIFY(list);
        watch.restart();
        const qreal height = list->height();
        int frames = 0;
        bool atEnd = false;
        // About 200 frames for the whole scroll, the view a step at least.
        const qreal step = qMax(height, list->property("contentHeight").toReal() / 200);
        QMetaObject::Connection next = QObject::connect(t.window, &QQuickWindow::frameSwapped, &watch, [&] {
            if (atEnd)
                return;
            const qreal end = list->property("contentHeight").toReal() + list->property("originY").toReal() - height;
            const qreal y = list->property("contentY").toReal();
            if (y >= end) {
                atEnd = true;
                return;
            }
            watch.listChanged = true;
            list->setProperty("contentY", qMin(y + step, end));
            ++frames;
        }, Qt::QueuedConnection);
        t.window->requestUpdate();
        QTRY_VERIFY_WITH_TIMEOUT(atEnd, 120000);
        QObject::disconnect(next);
        watch.note();
        qInfo("MEASURED: scrolled through %d group tiles in %d frames; the longest span took %.1f ms of the GUI "
              "thread's processor time besides drawing, %.1f ms with the frame drawn in it, %.1f ms of wall clock",
              groups, frames, watch.worstList, watch.worstListWithFrame, watch.worstListWall);
        QVERIFY(frames > 10);
        QVERIFY2(watch.worstList <= FRAME_MS, qPrintable(QString::number(watch.worstList)));

        // The end of the last tile shows the last person of the last group.
        rows.clear();
        collectRows(t.screen(), rows);
        QQuickItem* last = nullptr;
        for (QQuickItem* row : qAsConst(rows)) {
            if (row->property("index").toInt() == groups - 1)
                last = row;
        }
        QVERIFY(last);
        int lastOfGroup = PEOPLE;
        while (lastOfGroup % groups != groups - 1)
            --lastOfGroup;
        const QString name = QStringLiteral("Priezvisko-Ľščťž%1 Meno%1").arg(lastOfGroup);
        QList<QQuickItem*> columns;
        QuickItems::collect(last, QStringLiteral("groupMembers2"), columns);
        QCOMPARE(columns.size(), 1);
        const QString shown = columns.first()->property("text").toString();
        QVERIFY2(shown.endsWith(name + QLatin1Char('\n')), qPrintable(shown.right(200)));
    }

    // The list's rows in view or in its cache (not those on their way out).
    static void collectRows(QQuickItem* item, QList<QQuickItem*>& rows)
    {
        QList<QQuickItem*> all;
        QuickItems::collect(item, QStringLiteral("clovekDelegate"), all);
        for (QQuickItem* row : qAsConst(all)) {
            if (row->isVisible())
                rows << row;
        }
    }
};

QTEST_MAIN(TestFirstPeopleList)
#include "tst_firstpeoplelist.moc"
