// Applying the attendance server's people list to the terminal: a list of
// 10,000 people on an empty terminal and on one that already holds them with
// 1% changed, each timed alternately with a bare bulk insert of the same rows
// in one transaction.

#include "CiselnikyDBManager.h"
#include "ClovekData.h"
#include "DBSync.h"
#include "DataDBManager.h"
#include "Globals.h"
#include "MysqlManager.h"
#include "PrerusenieModel.h"
#include "TEVSettings.h"

#include "AlternatingPair.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {
const int PEOPLE = 10000;

QList<ClovekData> serverList(int changedEvery, int variant)
{
    QList<ClovekData> list;
    list.reserve(PEOPLE);
    for (int i = 1; i <= PEOPLE; ++i) {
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
        db = std::make_unique<DataDBManager>(DATA_DB_FILE, true);
        cis = std::make_unique<CiselnikyDBManager>(CISDB_FILE, true);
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

// The baseline: the same rows inserted in one transaction into an empty table.
bool bulkInsert(Terminal& t, const QList<ClovekData>& list)
{
    QSqlDatabase conn = t.connection();
    conn.transaction();
    QSqlQuery q(conn);
    q.prepare(QStringLiteral(
            "INSERT INTO ludia (dochid, karta, titul, meno, priez, admin, syn, saldo1, saldo2, saldo3, acc, colorGrp) "
            "VALUES(?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?)"));
    for (const ClovekData& c : list) {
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
        if (!q.exec())
            return false;
    }
    return conn.commit();
}

// Each benchmark owns two terminals, one for the reconciliation and one for
// the baseline, both in temporary folders on the same disk.
void BM_ReconcileEmptyTerminal(benchmark::State& state)
{
    Terminal reconciled;
    Terminal bare;
    QList<ClovekData> list = serverList(0, 0);
    AlternatingPair("reconcile 10,000 people into an empty terminal / bulk insert", AlternatingPair::atMost(3))
            .a([&] { reconciled.sync->doSyncClovek(&list); return true; }, 1, [&] { reconciled.clearPeople(); })
            .b([&] { return bulkInsert(bare, list); }, 1, [&] { bare.clearPeople(); })
            .run(state);
}

void BM_ReconcileOnePercentChanged(benchmark::State& state)
{
    Terminal reconciled;
    Terminal bare;
    QList<ClovekData> lists[2] = {serverList(100, 0), serverList(100, 1)};
    reconciled.sync->doSyncClovek(&lists[0]);
    int next = 1;
    // Every run applies the other list: 1% of the people differ each time.
    AlternatingPair("reconcile with 1% changed / bulk insert", AlternatingPair::atMost(3))
            .a([&] { reconciled.sync->doSyncClovek(&lists[next]); next = 1 - next; return true; })
            .b([&] { return bulkInsert(bare, lists[0]); }, 1, [&] { bare.clearPeople(); })
            .run(state);
}

// The people hash that ends every reconciliation, alone (part of the above).
void BM_PeopleHashAlone(benchmark::State& state)
{
    Terminal hashed;
    Terminal bare;
    QList<ClovekData> list = serverList(0, 0);
    hashed.sync->doSyncClovek(&list);
    AlternatingPair("people hash alone (part of each reconciliation) / bulk insert", AlternatingPair::noTarget())
            .a([&] { benchmark::DoNotOptimize(hashed.db->getLudiaSyncString(true)); return true; })
            .b([&] { return bulkInsert(bare, list); }, 1, [&] { bare.clearPeople(); })
            .run(state);
}
} // namespace

BENCHMARK(BM_ReconcileEmptyTerminal)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(4.0);
BENCHMARK(BM_ReconcileOnePercentChanged)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(4.0);
BENCHMARK(BM_PeopleHashAlone)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(4.0);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%d people", PEOPLE);
    AlternatingPair::printSummary();
    benchmark::Shutdown();
    return 0;
}
