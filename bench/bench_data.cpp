// Local attendance data with 10,000 people and 100,000 events in "./data.db":
// the people model load, card look-ups, the people digest and one event write,
// each next to a bare baseline measured in the same run; the ratios are
// printed at the end.
#include "DataDBManager.h"
#include "Globals.h"
#include "LudiaModel.h"
#include "TEVSettings.h"
#include "TextFolding.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {
const int PEOPLE = 10000;
const int EVENTS = 100000;
const QString BARE = QStringLiteral("bench_bare");
// Each benchmark runs this many times; the ratios use the medians, which the
// load of a shared machine disturbs least.
const int REPETITIONS = 3;

TEVSettings* settings = nullptr;
DataDBManager* dataDb = nullptr;
LudiaModel* model = nullptr;
QByteArray foldedPeopleText;

QString card(int i)
{
    return QStringLiteral("C%1").arg(i, 8, 10, QLatin1Char('0'));
}

// A second connection with the same journal and durability settings as the
// store's, for the bare baselines.
QSqlDatabase bareConnection()
{
    return QSqlDatabase::database(BARE, false);
}

// Both write benchmarks start from an empty write-ahead log.
void checkpoint()
{
    QSqlQuery q(bareConnection());
    q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

bool fill()
{
    QFile::remove(DATA_DB_FILE);
    dataDb = new DataDBManager(DATA_DB_FILE, true);
    if (!dataDb->isOpen())
        return false;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), BARE);
    db.setDatabaseName(DATA_DB_FILE);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!SQLiteManager::openConnection(db))
        return false;

    const QStringList first{QStringLiteral("Ján"), QStringLiteral("Eva"), QStringLiteral("Ľubomír"),
                            QStringLiteral("Žofia"), QStringLiteral("Peter"), QStringLiteral("Mária")};
    const QStringList last{QStringLiteral("Dlhý"), QStringLiteral("Malá"), QStringLiteral("Ďurčo"),
                           QStringLiteral("Čierna"), QStringLiteral("Novák"), QStringLiteral("Horváthová")};
    QSqlQuery q(db);
    db.transaction();
    q.prepare(QStringLiteral("INSERT INTO ludia (dochid, karta, meno, priez, titul, admin, saldo1, acc, colorGrp) "
                             "VALUES (:dochid, :karta, :meno, :priez, :titul, :admin, :saldo1, :acc, :grp)"));
    for (int i = 1; i <= PEOPLE; ++i) {
        q.bindValue(QStringLiteral(":dochid"), i);
        q.bindValue(QStringLiteral(":karta"), card(i));
        q.bindValue(QStringLiteral(":meno"), first.at(i % first.size()));
        q.bindValue(QStringLiteral(":priez"), last.at((i / 7) % last.size()) + QString::number(i));
        q.bindValue(QStringLiteral(":titul"), i % 10 == 0 ? QStringLiteral("Ing.") : QString());
        q.bindValue(QStringLiteral(":admin"), i == 1 ? 1 : 0);
        q.bindValue(QStringLiteral(":saldo1"), (i % 500) * 1.5 - 200);
        q.bindValue(QStringLiteral(":acc"), i % 3 == 0 ? 1 : 0);
        q.bindValue(QStringLiteral(":grp"), i % 8);
        if (!q.exec()) {
            std::fprintf(stderr, "people: %s\n", qPrintable(q.lastError().text()));
            return false;
        }
    }
    q.prepare(QStringLiteral("INSERT INTO prerusenia (time, pid, smer, karta, uid, syn, backup) "
                             "VALUES (:time, :pid, :smer, :karta, :uid, 1, 1)"));
    const uint start = 1600000000u;
    for (int i = 0; i < EVENTS; ++i) {
        const int person = 1 + i % PEOPLE;
        q.bindValue(QStringLiteral(":time"), start + uint(i) * 60u);
        q.bindValue(QStringLiteral(":pid"), 1 + i % 9);
        q.bindValue(QStringLiteral(":smer"), 1 + i % 2);
        q.bindValue(QStringLiteral(":karta"), card(person));
        q.bindValue(QStringLiteral(":uid"), person);
        if (!q.exec()) {
            std::fprintf(stderr, "events: %s\n", qPrintable(q.lastError().text()));
            return false;
        }
    }
    db.commit();

    model = new LudiaModel;
    dataDb->nacitajLudi(model);

    // The folded people text, built as the digest builds it, for the MD5 baseline.
    QString text;
    QSqlQuery t(db);
    t.exec(QStringLiteral("SELECT dochid, karta, meno, priez, titul, admin, saldo1, acc, colorGrp FROM ludia ORDER BY dochid"));
    while (t.next()) {
        text += QStringLiteral(":%1:%2:%3:%4:%5:%6:%7:%8:")
                    .arg(t.value(0).toUInt(), 8, 10, QLatin1Char('0'))
                    .arg(t.value(2).toString(), t.value(3).toString(), t.value(4).toString())
                    .arg(t.value(5).toInt())
                    .arg(t.value(1).toString())
                    .arg(t.value(7).toInt() != 0 ? 1 : 0)
                    .arg(t.value(8).toUInt())
                + QString::asprintf("%g", t.value(6).toDouble());
    }
    foldedPeopleText = toAscii(text).toLatin1();
    return true;
}

// ---- the terminal's operations ---------------------------------------------------

void BM_ModelLoad(benchmark::State& state)
{
    for (auto _ : state) {
        dataDb->nacitajLudi(model);
        benchmark::DoNotOptimize(model->rowCount());
    }
}

void BM_IndexByCard(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        i = (i + 3797) % PEOPLE;  // spread over the whole list
        benchmark::DoNotOptimize(model->indexByCard(card(i + 1)));
    }
}

void BM_NacitajClovekaKarta(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        i = (i + 3797) % PEOPLE;
        benchmark::DoNotOptimize(dataDb->nacitajCloveka(card(i + 1)));
    }
}

void BM_PeopleDigest(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(dataDb->getLudiaSyncString(true));
}

void BM_ZapisPrerusenie(benchmark::State& state)
{
    checkpoint();
    int i = 0;
    for (auto _ : state) {
        const int person = 1 + (i++ % PEOPLE);
        benchmark::DoNotOptimize(dataDb->zapisPrerusenie(3, 1, card(person), uint(person), uint(person), 0));
    }
}

// ---- baselines ----------------------------------------------------------------------

void BM_BareInsertCommit(benchmark::State& state)
{
    checkpoint();
    QSqlQuery q(bareConnection());
    // The same table and indexes as the event write, without the journal line
    // and the person's count.
    q.prepare(QStringLiteral("INSERT INTO prerusenia (time, pid, smer, karta, uid) "
                             "VALUES (:time, :pid, :smer, :karta, :uid)"));
    int i = 0;
    for (auto _ : state) {
        const int person = 1 + (i++ % PEOPLE);
        q.bindValue(QStringLiteral(":time"), 1700000000 + i);
        q.bindValue(QStringLiteral(":pid"), 3);
        q.bindValue(QStringLiteral(":smer"), 1);
        q.bindValue(QStringLiteral(":karta"), card(person));
        q.bindValue(QStringLiteral(":uid"), person);
        if (!q.exec())
            state.SkipWithError("insert failed");
    }
}

void BM_BareSelectPeople(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<ClovekData> people;
        people.reserve(PEOPLE);
        QSqlQuery q(bareConnection());
        q.setForwardOnly(true);
        q.exec(QStringLiteral("SELECT uid, dochid, karta, meno, priez, titul, admin, syn, fpID, acc, colorGrp FROM ludia"));
        while (q.next()) {
            ClovekData c;
            c.uid = q.value(0).toUInt();
            c.dochid = q.value(1).toUInt();
            c.karta = q.value(2).toString();
            c.meno = q.value(3).toString();
            c.priez = q.value(4).toString();
            c.titul = q.value(5).toString();
            c.admin = q.value(6).toInt();
            c.syn = q.value(7).toInt();
            c.fpID = q.value(8).toUInt();
            c.acc = q.value(9).toInt() != 0;
            c.colorGrp = quint8(q.value(10).toUInt());
            people.push_back(c);
        }
        benchmark::DoNotOptimize(people.size());
    }
}

void BM_Md5FoldedText(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(QCryptographicHash::hash(foldedPeopleText, QCryptographicHash::Md5));
}

BENCHMARK(BM_ModelLoad)->Unit(benchmark::kMicrosecond)->Repetitions(REPETITIONS)->ReportAggregatesOnly(true);
BENCHMARK(BM_IndexByCard)->Unit(benchmark::kMicrosecond)->Repetitions(REPETITIONS)->ReportAggregatesOnly(true);
BENCHMARK(BM_NacitajClovekaKarta)->Unit(benchmark::kMicrosecond)->Repetitions(REPETITIONS)->ReportAggregatesOnly(true);
BENCHMARK(BM_PeopleDigest)->Unit(benchmark::kMicrosecond)->Repetitions(REPETITIONS)->ReportAggregatesOnly(true);
BENCHMARK(BM_ZapisPrerusenie)->Unit(benchmark::kMicrosecond)->Repetitions(REPETITIONS)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareInsertCommit)->Unit(benchmark::kMicrosecond)->Repetitions(REPETITIONS)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareSelectPeople)->Unit(benchmark::kMicrosecond)->Repetitions(REPETITIONS)->ReportAggregatesOnly(true);
BENCHMARK(BM_Md5FoldedText)->Unit(benchmark::kMicrosecond)->Repetitions(REPETITIONS)->ReportAggregatesOnly(true);

// Keeps the median real time of every benchmark (microseconds) for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter() : benchmark::ConsoleReporter(OO_Tabular) {}

    std::map<std::string, double> times;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred)
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void printRatio(const char* what, double value, double target, bool below)
{
    const bool met = below ? value < target : value <= target;
    std::printf("  %-58s %8.3f  (target %s %.3g: %s)\n", what, value, below ? "<" : "<=", target,
                met ? "met" : "NOT met");
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    debugLevel = 0;
    settings = new TEVSettings(SETTINGS_FILE, QSettings::IniFormat);
    gSettings = settings;
    if (!fill()) {
        std::fprintf(stderr, "bench_data: could not fill %s\n", qPrintable(DATA_DB_FILE));
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    auto t = [&reporter](const char* name) {
        auto it = reporter.times.find(name);
        return it == reporter.times.end() ? 0.0 : it->second;
    };
    const double write = t("BM_ZapisPrerusenie");
    const double bareInsert = t("BM_BareInsertCommit");
    const double bareSelect = t("BM_BareSelectPeople");
    const double md5 = t("BM_Md5FoldedText");
    if (write > 0 && bareInsert > 0 && bareSelect > 0 && md5 > 0) {
        std::printf("\nRatios (%d people, %d events):\n", PEOPLE, EVENTS);
        printRatio("event write / bare INSERT+COMMIT", write / bareInsert, 1.5, false);
        printRatio("indexByCard / event write", t("BM_IndexByCard") / write, 0.01, true);
        printRatio("nacitajCloveka(karta) / event write", t("BM_NacitajClovekaKarta") / write, 0.01, true);
        printRatio("people model load / bare SELECT", t("BM_ModelLoad") / bareSelect, 3, false);
        printRatio("people digest / (bare SELECT + MD5 of folded text)",
                   t("BM_PeopleDigest") / (bareSelect + md5), 3, false);
    }

    delete model;
    delete dataDb;
    QSqlDatabase::removeDatabase(BARE);
    gSettings = nullptr;
    delete settings;
    return 0;
}
