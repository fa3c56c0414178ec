// Local attendance data with 10,000 people and 100,000 events in "./data.db":
// the people model load (into an emptied model, as at the start), card look-ups, the people digest and one event write,
// each timed alternately with a bare baseline in the same loop; the ratios are
// printed at the end.
//
// The event write is DataDBManager::zapisPrerusenie: the journal line in
// "interrupts.log", then one transaction with the event row and the person's
// count, committed with one sync of the write-ahead log. Its baseline is a
// bare INSERT of the same row committed on its own, on the same connection
// (a second connection would make each side re-read its pages after every
// write of the other). The disk's own fsync (a 4 KiB write and fdatasync) is
// timed in the same loop and printed beside the ratio: the target holds on a
// quiet disk, where the sync costs little beside the work around it. The
// benchmark runs at verbosity 0; the same write at the terminal's default
// verbosity (a debug line per event) is printed beside it, without a target.
#include "DataDBManager.h"
#include "Globals.h"
#include "MessageHandler.h"
#include "LudiaModel.h"
#include "TEVSettings.h"
#include "TextFolding.h"

#include "AlternatingPair.h"
#include "RunLength.h"
#include "Verbosity.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

namespace {
const int PEOPLE = 10000;
const int EVENTS = 100000;
const QString BARE = QStringLiteral("bench_bare");

TEVSettings* settings = nullptr;
DataDBManager* dataDb = nullptr;
LudiaModel* model = nullptr;
QByteArray foldedPeopleText;
// The people digest both sides must come to (the bare side's MD5 of the
// folded text; the terminal's own digest must be the same).
QString expectedDigest;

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
    expectedDigest = QString::fromLatin1(QCryptographicHash::hash(foldedPeopleText, QCryptographicHash::Md5).toHex());
    if (dataDb->getLudiaSyncString(true) != expectedDigest) {
        std::fprintf(stderr, "the terminal's people digest differs from the bare MD5 of the folded text\n");
        return false;
    }
    return true;
}

// ---- the terminal's operations ---------------------------------------------------

// The people model emptied beforehand (untimed), as a terminal starts: the
// load reads every person and fills the model's rows and look-ups.
void emptyModel()
{
    model->clear();
}

bool modelLoad()
{
    const bool loaded = dataDb->nacitajLudi(model);
    benchmark::DoNotOptimize(model->rowCount());
    return loaded && model->rowCount() == PEOPLE;
}

// Checked after each load (untimed): every person of the database came back
// once, with the card and name it was stored with, and the model's look-ups
// find each of them at the row it shows.
bool modelLoadChecked()
{
    if (model->rowCount() != PEOPLE)
        return false;
    std::vector<bool> seen(PEOPLE + 1, false);
    for (int row = 0; row < PEOPLE; ++row) {
        const ClovekData c = model->get(row);
        const int number = int(c.dochid);
        if (number < 1 || number > PEOPLE || seen[size_t(number)] || c.karta != card(number)
            || !c.priez.endsWith(QString::number(number)) || model->indexByCard(c.karta) != row
            || model->indexByDochId(c.dochid) != row)
            return false;
        seen[size_t(number)] = true;
    }
    return true;
}

int cardStep = 0;
int nextCardNumber()
{
    cardStep = (cardStep + 3797) % PEOPLE;  // spread over the whole list
    return cardStep + 1;
}

// What the timed look-ups found, checked afterwards (untimed): the card's
// number and the row (index) or person found.
std::vector<std::pair<int, int>> foundRows;
std::vector<std::pair<int, ClovekData>> foundPeople;
QString digestFound;
QString bareDigestFound;

bool indexByCard()
{
    const int number = nextCardNumber();
    foundRows.emplace_back(number, model->indexByCard(card(number)));
    return true;
}

bool indexByCardChecked()
{
    bool ok = !foundRows.empty();
    for (const auto& found : foundRows)
        ok = ok && found.second >= 0 && model->get(found.second).karta == card(found.first);
    foundRows.clear();
    return ok;
}

bool nacitajClovekaKarta()
{
    const int number = nextCardNumber();
    foundPeople.emplace_back(number, dataDb->nacitajCloveka(card(number)));
    return true;
}

bool nacitajClovekaChecked()
{
    bool ok = !foundPeople.empty();
    for (const auto& found : foundPeople)
        ok = ok && found.second.dochid == uint(found.first) && found.second.karta == card(found.first);
    foundPeople.clear();
    return ok;
}

bool peopleDigest()
{
    digestFound = dataDb->getLudiaSyncString(true);
    return true;
}

int writer = 0;
bool zapisPrerusenie()
{
    const int person = 1 + (writer++ % PEOPLE);
    return dataDb->zapisPrerusenie(3, 1, card(person), uint(person), uint(person), 0) != 0;
}

// The same write at the terminal's default verbosity (1): one debug line per
// event in "tev-debug.log" beside the journal line.
bool zapisPrerusenieVerbose()
{
    const QtMessageHandler previous = qInstallMessageHandler(messageHandler);
    Verbosity::apply(1);
    const bool written = zapisPrerusenie();
    Verbosity::apply(0);
    qInstallMessageHandler(previous);
    return written;
}

// ---- baselines ----------------------------------------------------------------------

// The same table and indexes as the event write, without the journal line
// and the person's count, committed on its own (auto-commit), on the store's
// own connection.
int bareWriter = 0;
std::unique_ptr<QSqlQuery> bareInsert;
bool bareInsertCommit()
{
    if (!bareInsert) {
        bareInsert = std::make_unique<QSqlQuery>(QSqlDatabase::database(dataDb->connectionName(), false));
        bareInsert->prepare(QStringLiteral("INSERT INTO prerusenia (time, pid, smer, karta, uid) "
                                           "VALUES (:time, :pid, :smer, :karta, :uid)"));
    }
    QSqlQuery& q = *bareInsert;
    const int person = 1 + (bareWriter++ % PEOPLE);
    q.bindValue(QStringLiteral(":time"), 1700000000 + bareWriter);
    q.bindValue(QStringLiteral(":pid"), 3);
    q.bindValue(QStringLiteral(":smer"), 1);
    q.bindValue(QStringLiteral(":karta"), card(person));
    q.bindValue(QStringLiteral(":uid"), person);
    return q.exec();
}

// The disk's sync: 4 KiB written over a file beside the database and synced
// (fdatasync on Linux), as a commit of the write-ahead log is.
std::unique_ptr<QFile> syncFile;
bool diskSync()
{
    if (!syncFile) {
        syncFile = std::make_unique<QFile>(QStringLiteral("bench_sync.bin"));
        if (!syncFile->open(QIODevice::ReadWrite))
            return false;
    }
    static const QByteArray page(4096, 'x');
    return syncFile->seek(0) && syncFile->write(page) == page.size() && syncFile->flush()
            && ::fdatasync(syncFile->handle()) == 0;
}

bool bareSelectPeople()
{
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
    return people.size() == size_t(PEOPLE);
}

bool bareSelectAndMd5()
{
    if (!bareSelectPeople())
        return false;
    bareDigestFound = QString::fromLatin1(QCryptographicHash::hash(foldedPeopleText, QCryptographicHash::Md5).toHex());
    return true;
}

// ---- the pairs, each side timed alternately ---------------------------------------

const AlternatingPair writePair =
        AlternatingPair("event write / bare INSERT+COMMIT", AlternatingPair::atMost(1.15))
                .a(zapisPrerusenie)
                .b(bareInsertCommit)
                .rounds(7)
                .reference("disk fsync", diskSync);
const AlternatingPair verboseWritePair =
        AlternatingPair("event write at verbosity 1 / bare INSERT+COMMIT", AlternatingPair::noTarget())
                .a(zapisPrerusenieVerbose)
                .b(bareInsertCommit)
                .reference("disk fsync", diskSync);
// A memory look-up is far below the clock's resolution: it is repeated and
// the time divided.
const AlternatingPair indexPair =
        AlternatingPair("indexByCard / event write", AlternatingPair::below(0.01))
                .a(indexByCard, 1000)
                .aCheck(indexByCardChecked)
                .b(zapisPrerusenie);
const AlternatingPair lookUpPair =
        AlternatingPair("nacitajCloveka(karta) / event write", AlternatingPair::below(0.01))
                .a(nacitajClovekaKarta, 20)
                .aCheck(nacitajClovekaChecked)
                .b(zapisPrerusenie);
const AlternatingPair modelPair =
        AlternatingPair("people model load / bare SELECT", AlternatingPair::atMost(3))
                .a(modelLoad, 1, emptyModel)
                .aCheck(modelLoadChecked)
                .b(bareSelectPeople);
const AlternatingPair digestPair =
        AlternatingPair("people digest / (bare SELECT + MD5 of folded text)", AlternatingPair::atMost(3))
                .a(peopleDigest)
                .aCheck([] { return digestFound == expectedDigest; })
                .b(bareSelectAndMd5)
                .bCheck([] { return bareDigestFound == expectedDigest; });

void BM_EventWrite(benchmark::State& state)
{
    checkpoint();
    writePair.run(state);
}
void BM_EventWriteVerbose(benchmark::State& state)
{
    checkpoint();
    verboseWritePair.run(state);
}
void BM_IndexByCard(benchmark::State& state) { indexPair.run(state); }
void BM_NacitajClovekaKarta(benchmark::State& state) { lookUpPair.run(state); }
void BM_ModelLoad(benchmark::State& state) { modelPair.run(state); }
void BM_PeopleDigest(benchmark::State& state) { digestPair.run(state); }

BENCHMARK(BM_EventWrite)->Unit(benchmark::kMicrosecond)->UseManualTime()->Apply(RunLength::atLeastMillis<3000>);
BENCHMARK(BM_EventWriteVerbose)->Unit(benchmark::kMicrosecond)->UseManualTime()->Apply(RunLength::atLeastMillis<3000>);
BENCHMARK(BM_IndexByCard)->Unit(benchmark::kMicrosecond)->UseManualTime()->Apply(RunLength::atLeastMillis<2000>);
BENCHMARK(BM_NacitajClovekaKarta)->Unit(benchmark::kMicrosecond)->UseManualTime()->Apply(RunLength::atLeastMillis<2000>);
BENCHMARK(BM_ModelLoad)->Unit(benchmark::kMicrosecond)->UseManualTime()->Apply(RunLength::atLeastMillis<2000>);
BENCHMARK(BM_PeopleDigest)->Unit(benchmark::kMicrosecond)->UseManualTime()->Apply(RunLength::atLeastMillis<2000>);
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Verbosity::apply(0);
    settings = new TEVSettings(SETTINGS_FILE, QSettings::IniFormat);
    gSettings = settings;
    if (!fill()) {
        std::fprintf(stderr, "bench_data: could not fill %s\n", qPrintable(DATA_DB_FILE));
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%d people, %d events in %s", PEOPLE, EVENTS, qPrintable(DATA_DB_FILE));
    const bool allDone = AlternatingPair::printSummary();
    benchmark::Shutdown();

    bareInsert.reset();
    if (syncFile) {
        syncFile->close();
        syncFile->remove();
    }
    delete model;
    delete dataDb;
    QSqlDatabase::removeDatabase(BARE);
    gSettings = nullptr;
    delete settings;
    return allDone ? 0 : 1;
}
