// The attendance road in the real window: from the Enter of a typed badge to
// the event row committed and the confirmation drawn, with 10,000 people and
// the scripted camera. Baseline in the same loop, alternately with the road:
// the bare event write. Target: at most three bare writes plus one 60 Hz frame.
//
// The person's two taps (event kind, Entry) are made at once, without the
// time a person needs; the panel strip's slide is not waited for: the road
// ends with the first frame drawn in the confirmation state. Each road's
// photo is checked afterwards (untimed): in place under the event's id, and
// whole.
//
// What the road includes (counters identify_ms, record_ms, frame_ms):
// - identify: the card's look-up in the database and the person loaded into
//   the screen;
// - record (the Entry tap): the person read afresh, the event write (journal
//   line, one transaction with the row and the person's count, one synced
//   commit, and every few hundred events SQLite's checkpoint of the log into
//   the database, run by the commit that fills it), the kind's step in the
//   order of kinds (a commit without a sync of its own), the camera frame
//   encoded and written as the event's photo (its flush to disk runs on a
//   worker), the hand-over to the server client (networking off: returns at
//   once), the confirmation texts;
// - frame: the confirmation screen laid out and drawn (software renderer).
// The bare event write of the baseline is the same event write alone.
#include "Base.h"
#include "CamControl.h"
#include "CardReaderWindow.h"
#include "CiselnikyDBManager.h"
#include "DataDBManager.h"
#include "FileLog.h"
#include "Globals.h"
#include "Prerusenie.h"
#include "SoundManager.h"
#include "TEVSettings.h"

#include "AlternatingPair.h"
#include "RunLength.h"
#include "Verbosity.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QAbstractItemModel>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int PEOPLE = 10000;
// Badge of the person with attendance number 5000: the reader types these
// digits; the window makes the card code of them (type 1, flipped, 10 digits).
const QString BADGE_KEYS = QStringLiteral("123456789012345");
const QString BADGE_CARD = QStringLiteral("DF0D864870");

QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (!root || root->objectName() == name)
        return root;
    const auto children = root->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

void processEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void strokeKey(QWindow* window, int qtKey, quint32 nativeKey, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier, 0, nativeKey, 0, text);
    QGuiApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::NoModifier, 0, nativeKey, 0, text);
    QGuiApplication::sendEvent(window, &release);
}

void writeSettings()
{
    QFile ini(SETTINGS_FILE);
    ini.open(QIODevice::WriteOnly);
    ini.write("[global]\nstayOnTop=false\nnetworking=false\nauthMode=1\ndebugLevel=0\n"
              "[camera]\nbackend=scripted\nscript=changing\n"
              "[time]\nuseNTPH=false\n[timeout]\ndefaultPrerus=600\n");
}

// 10,000 people (one of them holding the badge) and two event kinds.
void prepareData()
{
    {
        DataDBManager schema(DATA_DB_FILE, true);
        CiselnikyDBManager codeLists(CISDB_FILE, true);
        codeLists.syncPrerus(Prerusenie(1, QString::fromUtf8("Práca"), QStringLiteral("P")));
        codeLists.syncPrerus(Prerusenie(5, QString::fromUtf8("Lekár"), QStringLiteral("L")));
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seed"));
        db.setDatabaseName(DATA_DB_FILE);
        db.open();
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO ludia (dochid, karta, titul, meno, priez, admin, syn, saldo1, saldo2, "
                                 "saldo3, acc, colorGrp) VALUES (:dochid, :karta, '', :meno, :priez, 0, 1, :saldo, "
                                 "0, 0, 1, 0)"));
        for (int i = 1; i <= PEOPLE; ++i) {
            q.bindValue(QStringLiteral(":dochid"), i);
            q.bindValue(QStringLiteral(":karta"), i == PEOPLE / 2 ? BADGE_CARD : QStringLiteral("C%1").arg(i, 8, 16, QLatin1Char('0')).toUpper());
            q.bindValue(QStringLiteral(":meno"), QStringLiteral("Meno%1").arg(i));
            q.bindValue(QStringLiteral(":priez"), QStringLiteral("Priezvisko%1").arg(i));
            q.bindValue(QStringLiteral(":saldo"), double(i % 600) - 300.0);
            q.exec();
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("seed"));
}

// The terminal with its window, shared by the road benchmark.
struct Terminal
{
    QQmlApplicationEngine engine;
    Base* base = nullptr;
    QQuickWindow* window = nullptr;
    QQuickItem* screen = nullptr;
    QObject* punch = nullptr; // the attendance transaction the screen drives

    bool start()
    {
        SoundManager::setPlayHook([](const QString&) {});
        FileLog journal(LOG_FILE);
        base = new Base(gSettings, nullptr, &journal, &engine);
        base->init();
        if (engine.rootObjects().isEmpty())
            return false;
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        if (auto* cam = qobject_cast<CamControl*>(engine.rootContext()->contextProperty("camCtrl").value<QObject*>()))
            cam->setPollPause(1);
        punch = base->property("attendance").value<QObject*>();
        auto* people = qobject_cast<QAbstractItemModel*>(engine.rootContext()->contextProperty("ludiaModel").value<QObject*>());
        // The screen, and the first people list, which is read in the background.
        QElapsedTimer wait;
        wait.start();
        while ((!screen || !people || people->rowCount() < PEOPLE) && wait.elapsed() < 60000) {
            processEvents();
            screen = window ? findItem(window->contentItem(), QStringLiteral("attendanceScreen")) : nullptr;
        }
        if (!people || people->rowCount() < PEOPLE)
            std::fprintf(stderr, "bench_road: the people list did not come (%d of %d)\n",
                         people ? people->rowCount() : -1, PEOPLE);
        return screen && punch && people && people->rowCount() >= PEOPLE;
    }

    QString state() const { return screen->property("state").toString(); }

    // Runs the event loop until the window has drawn and shown its next frame.
    bool waitForFrame()
    {
        bool swapped = false;
        const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, [&swapped] { swapped = true; });
        window->update();
        QElapsedTimer wait;
        wait.start();
        while (!swapped && wait.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QObject::disconnect(connection);
        return swapped;
    }

    // A tap as a person makes it; the screen takes taps only 300 ms after a
    // change of panel, which the road does not wait for: the guard is opened.
    void tapButton(const char* name)
    {
        screen->setProperty("tapsOpen", true);
        QObject* button = findItem(screen, QLatin1String(name));
        QMetaObject::invokeMethod(button, "clicked", Q_ARG(QString, QString()));
    }
};

int eventRows()
{
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("count"));
    QSqlQuery q(db);
    q.exec(QStringLiteral("SELECT COUNT(*) FROM prerusenia"));
    return q.next() ? q.value(0).toInt() : -1;
}

// The card of the event with that id, and of the latest event.
QString eventCard(uint id)
{
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("count")));
    q.prepare(QStringLiteral("SELECT karta FROM prerusenia WHERE id = ?"));
    q.addBindValue(id);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

QString lastEventCard()
{
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("count")));
    return q.exec(QStringLiteral("SELECT karta FROM prerusenia ORDER BY id DESC LIMIT 1")) && q.next()
            ? q.value(0).toString() : QString();
}

// The latest event's photo is in place and whole: a JPEG file from its start
// marker to its end marker that reads as a picture of the camera's size.
bool lastEventPhotoWhole()
{
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("count")));
    if (!q.exec(QStringLiteral("SELECT id FROM prerusenia ORDER BY id DESC LIMIT 1")) || !q.next())
        return false;
    const QString path = eventPhotoPath(q.value(0).toUInt());
    QFile file(path);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const QImage photo = QImage::fromData(bytes, "JPG");
    const bool whole = bytes.startsWith("\xFF\xD8") && bytes.endsWith("\xFF\xD9") && photo.size() == QSize(CamControl::IMAGE_WIDTH, CamControl::IMAGE_HEIGHT);
    if (!whole)
        std::fprintf(stderr, "bench_road: the photo %s is not whole (%d bytes)\n", qPrintable(path), int(bytes.size()));
    return whole;
}

Terminal* gTerminal = nullptr;

void BM_Road(benchmark::State& state)
{
    Terminal& t = *gTerminal;
    DataDBManager bare(DATA_DB_FILE, true);
    uint bareWrites = 0;
    QElapsedTimer part;
    double identifyMs = 0, recordMs = 0, frameMs = 0;
    int rowsBefore = 0;
    uint bareId = 0;

    auto prepareRoad = [&] {
        if (t.state() != QString())
            t.tapButton("btnOk");
        processEvents();
        for (const QChar c : BADGE_KEYS)
            strokeKey(t.window, Qt::Key_0 + (c.unicode() - '0'), c.unicode(), QString(c));
        rowsBefore = eventRows();
    };
    auto road = [&] {
        part.start();
        strokeKey(t.window, Qt::Key_Return, 0xFF0D, QStringLiteral("\r"));  // the card is looked up here
        identifyMs += part.nsecsElapsed() / 1e6;
        if (t.state() != QStringLiteral("inters"))
            return false;
        part.start();
        // Tap on the first kind, as the kinds panel passes it on: the
        // direction panel takes the camera's picture.
        QMetaObject::invokeMethod(t.punch, "chooseKind", Q_ARG(int, 0));
        if (t.state() != QStringLiteral("type"))
            return false;
        t.tapButton("btnEntry");  // tap on Entry: the event is recorded with its photo
        recordMs += part.nsecsElapsed() / 1e6;
        part.start();
        const bool drawn = t.waitForFrame();  // the confirmation drawn
        frameMs += part.nsecsElapsed() / 1e6;
        return drawn && t.state() == QStringLiteral("check");
    };
    // Checked after each timed side: the road's row committed for the badge's
    // person and the balance shown; the bare write's row stored.
    auto checkRoad = [&] {
        return eventRows() == rowsBefore + 1 && lastEventCard() == BADGE_CARD
                && !t.screen->property("balanceText").toString().isEmpty() && lastEventPhotoWhole();
    };
    auto bareWrite = [&] {
        bareId = bare.zapisPrerusenie(1, 1 + (bareWrites++ % 2), BADGE_CARD, PEOPLE / 2, PEOPLE / 2, 0);
        return bareId != 0;
    };
    auto checkBareWrite = [&] { return bareId != 0 && eventCard(bareId) == BADGE_CARD; };
    AlternatingPair("badge to confirmation / bare event write", AlternatingPair::atMost(3, 16000))
            .a(road, 1, prepareRoad)
            .aCheck(checkRoad)
            .b(bareWrite)
            .bCheck(checkBareWrite)
            .run(state);
    const double n = double(state.iterations());
    if (n > 0) {
        state.counters["identify_ms"] = identifyMs / n;
        state.counters["record_ms"] = recordMs / n;
        state.counters["frame_ms"] = frameMs / n;
    }
}

} // namespace

BENCHMARK(BM_Road)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(RunLength::iterations<100>);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    if (qgetenv("QT_QUICK_BACKEND").isEmpty())
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    CardReaderWindow::registerQmlType();

    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    Verbosity::apply(0);
    writeSettings();
    gSettings = new TEVSettings(SETTINGS_FILE, QSettings::IniFormat);
    prepareData();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
        db.setDatabaseName(DATA_DB_FILE);
        db.open();
    }

    Terminal terminal;
    if (!terminal.start()) {
        std::fprintf(stderr, "the terminal window did not come up\n");
        return 1;
    }
    gTerminal = &terminal;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%d people, scripted camera", PEOPLE);
    const bool allDone = AlternatingPair::printSummary();
    benchmark::Shutdown();

    gTerminal = nullptr;
    delete terminal.base;
    terminal.base = nullptr;
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    delete gSettings;
    gSettings = nullptr;
    QDir::setCurrent(previous);
    return allDone ? 0 : 1;
}
