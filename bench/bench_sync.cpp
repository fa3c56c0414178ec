// Applying the attendance server's people list to the terminal: a list of
// 10,000 people on an empty terminal and on one that already holds them with
// 1% changed, each timed alternately with a bare bulk insert of the same rows
// in one transaction.
//
// And the GUI thread during a reconciliation of 100,000 people: the longest
// lateness of a 1 ms timer in the GUI thread from the list's arrival until
// the people model shows the new list (reconciliation, people hash, list read
// and the model's row updates), against the same timer while a bare bulk
// insert of the rows runs in another thread. Each run checks that the
// reconciliation succeeded: no error, the model's rows equal the database's
// list, and the people hash equals the hash of the bare terminal.

#include "CiselnikyDBManager.h"
#include "ClovekData.h"
#include "DBSync.h"
#include "DataDBManager.h"
#include "Globals.h"
#include "LudiaModel.h"
#include "ManagerLudi.h"
#include "MysqlManager.h"
#include "PrerusenieModel.h"
#include "TEVSettings.h"

#include "AlternatingPair.h"
#include "RunLength.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMap>
#include <QThread>
#include <QTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <memory>

namespace {
const int PEOPLE = 10000;
const int MANY_PEOPLE = 100000;
// A frame at 60 Hz.
const double FRAME_MICROS = 16000;

QList<ClovekData> serverList(int changedEvery, int variant, int people = PEOPLE)
{
    QList<ClovekData> list;
    list.reserve(people);
    for (int i = 1; i <= people; ++i) {
        ClovekData c;
        c.uid = uint(100000 + i);
        c.dochid = uint(i);
        c.karta = QStringLiteral("%1").arg(0x10000000 + i, 8, 16, QLatin1Char('0')).toUpper();
        c.meno = QStringLiteral("Meno%1").arg(i);
        c.priez = QStringLiteral("Priezvisko-Ľščťž%1").arg(i);
        c.titul = (i % 7 == 0) ? QStringLiteral("Ing.") : QString();
        c.admin = (i % 500 == 0) ? 1 : 0;
        c.saldo1 = (i % 97) * 15.5;
        c.saldo2 = (i % 13) * 60;
        c.saldo3 = -(i % 5) * 30;
        c.acc = true;
        c.colorGrp = quint8(i % 4);
        if (changedEvery > 0 && i % changedEvery == 0 && variant == 1)
            c.meno += QStringLiteral("-zmena");
        list.append(c);
    }
    return list;
}

// One terminal: its data files in a temporary folder, the coordinator and a
// client with no server configured (nothing goes out on the network).
struct Terminal
{
    Terminal()
    {
        QDir::setCurrent(dir.path());
        settings = std::make_unique<TEVSettings>(SETTINGS_FILE, QSettings::IniFormat);
        gSettings = settings.get();
        // Full paths: worker threads open their own connections to the files
        // while another terminal's folder is current.
        db = std::make_unique<DataDBManager>(dir.filePath(DATA_DB_FILE), true);
        cis = std::make_unique<CiselnikyDBManager>(dir.filePath(CISDB_FILE), true);
        model = std::make_unique<PrerusenieModel>();
        client = std::make_unique<MysqlManager>(nullptr, settings.get());
        client->loadSettings();
        sync = std::make_unique<DBSync>(cis.get(), db.get(), client.get(), model.get(), settings.get());
    }
    ~Terminal()
    {
        sync.reset();
        client.reset();
        model.reset();
        cis.reset();
        db.reset();
        gSettings = nullptr;
        settings.reset();
    }
    QSqlDatabase connection() const { return QSqlDatabase::database(db->connectionName(), false); }
    void clearPeople() const
    {
        QSqlQuery q(connection());
        q.exec(QStringLiteral("DELETE FROM ludia"));
    }

    QTemporaryDir dir;
    std::unique_ptr<TEVSettings> settings;
    std::unique_ptr<DataDBManager> db;
    std::unique_ptr<CiselnikyDBManager> cis;
    std::unique_ptr<PrerusenieModel> model;
    std::unique_ptr<MysqlManager> client;
    std::unique_ptr<DBSync> sync;
};

// The baseline's statement and one row of it.
const QString BULK_INSERT = QStringLiteral(
        "INSERT INTO ludia (dochid, karta, titul, meno, priez, admin, syn, saldo1, saldo2, saldo3, acc, colorGrp) "
        "VALUES(?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?)");

bool insertPerson(QSqlQuery& q, const ClovekData& c)
{
    q.addBindValue(c.dochid);
    q.addBindValue(c.karta);
    q.addBindValue(c.titul);
    q.addBindValue(c.meno);
    q.addBindValue(c.priez);
    q.addBindValue(c.admin);
    q.addBindValue(c.saldo1);
    q.addBindValue(c.saldo2);
    q.addBindValue(c.saldo3);
    q.addBindValue(c.acc ? 1 : 0);
    q.addBindValue(uint(c.colorGrp));
    return q.exec();
}

// The baseline: the same rows inserted in one transaction into an empty table.
bool bulkInsert(Terminal& t, const QList<ClovekData>& list)
{
    QSqlDatabase conn = t.connection();
    conn.transaction();
    QSqlQuery q(conn);
    q.prepare(BULK_INSERT);
    for (const ClovekData& c : list) {
        if (!insertPerson(q, c))
            return false;
    }
    return conn.commit();
}

// The people list applied, as far as the end of the reconciliation the
// worker reports; false on an error or when it does not end within a minute.
bool reconcile(Terminal& t, QList<ClovekData>* list)
{
    QEventLoop loop;
    int errors = -1;
    const QMetaObject::Connection ended =
            QObject::connect(t.sync.get(), &DBSync::syncEnd, &loop, [&](const QString& typ, int, int chyb) {
                if (typ == QLatin1String("ludia")) {
                    errors = chyb;
                    loop.quit();
                }
            });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    t.sync->doSyncClovek(list);
    if (errors < 0)
        loop.exec();
    QObject::disconnect(ended);
    return errors == 0;
}

// The people rows of a terminal.
int peopleRows(const Terminal& t)
{
    QSqlQuery q(t.connection());
    return q.exec(QStringLiteral("SELECT count(*) FROM ludia")) && q.next() ? q.value(0).toInt() : -1;
}

// The people hash of a list as a bare terminal holding exactly that list
// computes it: what a reconciliation of the list must leave.
QString digestOf(Terminal& bare, const QList<ClovekData>& list)
{
    bare.clearPeople();
    return bulkInsert(bare, list) ? bare.db->getLudiaSyncString(true) : QString();
}

// Each benchmark owns two terminals, one for the reconciliation and one for
// the baseline, both in temporary folders on the same disk. A reconciliation
// is checked by the people hash it hands to the client (the hash of the
// list, computed by the bare terminal) and its row count; the bulk insert by
// its row count.
void BM_ReconcileEmptyTerminal(benchmark::State& state)
{
    Terminal reconciled;
    Terminal bare;
    QList<ClovekData> list = serverList(0, 0);
    const QString digest = digestOf(bare, list);
    AlternatingPair("reconcile 10,000 people into an empty terminal / bulk insert", AlternatingPair::atMost(3))
            .a([&] { return reconcile(reconciled, &list); }, 1, [&] {
                reconciled.clearPeople();
                reconciled.client->mLudiaLocalHash.clear();
            })
            .aCheck([&] { return !digest.isEmpty() && reconciled.client->mLudiaLocalHash == digest
                                 && peopleRows(reconciled) == PEOPLE; })
            .b([&] { return bulkInsert(bare, list); }, 1, [&] { bare.clearPeople(); })
            .bCheck([&] { return peopleRows(bare) == PEOPLE; })
            .run(state);
}

void BM_ReconcileOnePercentChanged(benchmark::State& state)
{
    Terminal reconciled;
    Terminal bare;
    QList<ClovekData> lists[2] = {serverList(100, 0), serverList(100, 1)};
    const QString digests[2] = {digestOf(bare, lists[0]), digestOf(bare, lists[1])};
    if (!reconcile(reconciled, &lists[0])) {
        AlternatingPair::fail(state, __func__, "the first reconciliation failed");
        return;
    }
    int next = 1;
    // Every run applies the other list: 1% of the people differ each time.
    AlternatingPair("reconcile with 1% changed / bulk insert", AlternatingPair::atMost(3))
            .a([&] {
                const bool done = reconcile(reconciled, &lists[next]);
                next = 1 - next;
                return done;
            })
            .aCheck([&] { return !digests[1 - next].isEmpty() && reconciled.client->mLudiaLocalHash == digests[1 - next]
                                 && peopleRows(reconciled) == PEOPLE; })
            .b([&] { return bulkInsert(bare, lists[0]); }, 1, [&] { bare.clearPeople(); })
            .bCheck([&] { return peopleRows(bare) == PEOPLE; })
            .run(state);
}

// The people hash that ends every reconciliation, alone (part of the above).
void BM_PeopleHashAlone(benchmark::State& state)
{
    Terminal hashed;
    Terminal bare;
    QList<ClovekData> list = serverList(0, 0);
    const QString digest = digestOf(bare, list);
    if (!reconcile(hashed, &list)) {
        AlternatingPair::fail(state, __func__, "the reconciliation failed");
        return;
    }
    QString hash;
    AlternatingPair("people hash alone (part of each reconciliation) / bulk insert", AlternatingPair::noTarget())
            .a([&] { hash = hashed.db->getLudiaSyncString(true); return true; }, 1, [&] { hash.clear(); })
            .aCheck([&] { return !digest.isEmpty() && hash == digest; })
            .b([&] { return bulkInsert(bare, list); }, 1, [&] { bare.clearPeople(); })
            .bCheck([&] { return peopleRows(bare) == PEOPLE; })
            .run(state);
}
// The longest lateness of a 1 ms timer of the calling (GUI) thread while
// its event loop runs until done() returns true.
double longestStallMicros(const std::function<void()>& start, const std::function<bool()>& done,
                          int timeoutMs = 120000)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&]() {
        const qint64 now = clock.nsecsElapsed();
        longest = qMax(longest, now - last - 1000000);
        last = now;
        if (done() || clock.elapsed() > timeoutMs)
            loop.quit();
    });
    tick.start();
    last = clock.nsecsElapsed();
    QTimer::singleShot(0, start);
    loop.exec();
    if (!done())
        return -1;
    return double(longest) / 1000.0;
}

// A terminal showing its people: the model filled from the database, as
// the attendance screen has it.
struct ShowingTerminal : Terminal
{
    ShowingTerminal()
    {
        people = std::make_unique<LudiaModel>();
        manager = std::make_unique<ManagerLudi>(people.get(), db.get());
        // As the screen does it: a finished people list is read again.
        QObject::connect(sync.get(), &DBSync::syncEnd, manager.get(), [this](const QString& typ, int, int chyb) {
            lastErrors = chyb;
            if (typ == QLatin1String("ludia"))
                manager->obnovModelNaPozadi();
        });
        QObject::connect(people.get(), &LudiaModel::peopleUpdated, [this]() { updated = true; });
    }
    ~ShowingTerminal()
    {
        manager.reset();
        people.reset();
    }
    // The list reaches the terminal; true once the model shows the result.
    double reconcile(QList<ClovekData>& list)
    {
        updated = false;
        lastErrors = -2;
        return longestStallMicros([this, &list]() { sync->doSyncClovek(&list); },
                                  [this]() { return updated && lastErrors != -2; });
    }
    // The model's rows are the database's list, and the reconciliation had no error.
    bool showsDatabase(int expectedRows) const
    {
        QVector<ClovekData> stored;
        int width = 0;
        if (lastErrors != 0 || !db->nacitajZoznamLudi(stored, width) || stored.size() != expectedRows
            || people->rowCount() != expectedRows)
            return false;
        for (int i = 0; i < stored.size(); ++i) {
            const ClovekData shown = people->get(i);
            if (shown.uid != stored.at(i).uid || shown.meno != stored.at(i).meno || shown.karta != stored.at(i).karta)
                return false;
        }
        return true;
    }

    std::unique_ptr<LudiaModel> people;
    std::unique_ptr<ManagerLudi> manager;
    bool updated = false;
    int lastErrors = 0;
};

// The baseline: the same timer while the rows are bulk inserted in another thread.
double bulkInsertAsideStall(Terminal& bare, const QList<ClovekData>& list)
{
    bare.clearPeople();
    bool ok = false;
    std::atomic<bool> finished{false};
    QThread* worker = QThread::create([&]() {
        SQLiteManager::ThreadConnection connection(bare.db.get());
        const QString name = QSqlDatabase::connectionNames().filter(bare.db->connectionName() + QStringLiteral("_thread_")).value(0);
        QSqlDatabase conn = QSqlDatabase::database(name, false);
        ok = conn.isOpen() && conn.transaction();
        QSqlQuery q(conn);
        ok = ok && q.prepare(BULK_INSERT);
        for (const ClovekData& c : list) {
            if (!ok)
                break;
            ok = insertPerson(q, c);
        }
        q.finish();
        ok = ok && conn.commit();
        finished = true;
    });
    const double stall = longestStallMicros([worker]() { worker->start(); }, [&finished]() { return finished.load(); });
    worker->wait();
    delete worker;
    return ok ? stall : -1;
}

// The terminal already shows 100,000 people; each run brings the other
// list, 1% of the people changed.
void BM_GuiStallReconcile100kOnePercentChanged(benchmark::State& state)
{
    ShowingTerminal t;
    Terminal bare;
    QList<ClovekData> lists[2] = {serverList(100, 0, MANY_PEOPLE), serverList(100, 1, MANY_PEOPLE)};
    QString digests[2];
    for (int i = 0; i < 2; ++i) {
        bare.clearPeople();
        if (!bulkInsert(bare, lists[i])) {
            AlternatingPair::fail(state, __func__, "bulk insert failed");
            return;
        }
        digests[i] = bare.db->getLudiaSyncString(true);
    }
    if (t.reconcile(lists[0]) < 0 || !t.showsDatabase(MANY_PEOPLE)) {
        AlternatingPair::fail(state, __func__, "the first reconciliation failed");
        return;
    }
    int next = 1;
    AlternatingPair("longest GUI stall, 100k people reconciled (1% changed) [us]",
                    AlternatingPair::atMost(0, FRAME_MICROS))
            .aMeasure([&]() {
                const double stall = t.reconcile(lists[next]);
                const bool ok = stall >= 0 && t.showsDatabase(MANY_PEOPLE)
                        && t.client->mLudiaLocalHash == digests[next];
                next = 1 - next;
                return ok ? stall : -1.0;
            })
            .bMeasure([&]() { return bulkInsertAsideStall(bare, lists[0]); })
            .run(state);
}

// An empty terminal receives 100,000 people.
void BM_GuiStallReconcile100kIntoEmpty(benchmark::State& state)
{
    ShowingTerminal t;
    Terminal bare;
    QList<ClovekData> list = serverList(0, 0, MANY_PEOPLE);
    if (!bulkInsert(bare, list)) {
        AlternatingPair::fail(state, __func__, "bulk insert failed");
        return;
    }
    const QString digest = bare.db->getLudiaSyncString(true);
    AlternatingPair("longest GUI stall, 100k people into an empty terminal [us]",
                    AlternatingPair::atMost(0, FRAME_MICROS))
            .aMeasure([&]() {
                const double stall = t.reconcile(list);
                const bool ok = stall >= 0 && t.showsDatabase(MANY_PEOPLE) && t.client->mLudiaLocalHash == digest;
                return ok ? stall : -1.0;
            }, [&]() {
                // Untimed: back to an empty terminal showing nobody.
                t.clearPeople();
                t.manager->obnovModelData();
            })
            .bMeasure([&]() { return bulkInsertAsideStall(bare, list); })
            .run(state);
}
} // namespace

BENCHMARK(BM_ReconcileEmptyTerminal)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(RunLength::atLeastMillis<4000>);
BENCHMARK(BM_ReconcileOnePercentChanged)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(RunLength::atLeastMillis<4000>);
BENCHMARK(BM_PeopleHashAlone)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(RunLength::atLeastMillis<4000>);
BENCHMARK(BM_GuiStallReconcile100kOnePercentChanged)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(RunLength::iterations<4>);
BENCHMARK(BM_GuiStallReconcile100kIntoEmpty)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(RunLength::iterations<3>);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%d people (the GUI stalls: %d people; the figures are the longest stall in us, target 16 ms)",
                PEOPLE, MANY_PEOPLE);
    const bool allDone = AlternatingPair::printSummary();
    benchmark::Shutdown();
    return allDone ? 0 : 1;
}
