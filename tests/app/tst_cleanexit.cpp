// Terminal processes ended with SIGTERM (a service stop, a shutdown) at random
// moments while they upload their waiting events to the attendance-server
// double, which answers after a random delay: every one ends in order, with
// status 0. Meanwhile the server goes away and comes back (the link changes),
// the scripted camera delivers frames to the QR reader, and each terminal
// applies the server's people list in the background. A crash or a hang in
// the teardown fails the test, and so does a sanitizer's report when the
// terminal is a sanitizer build (scripts/run-exit-sanitizers.sh).
//
// TEV_EXIT_LIVES (400) sets how many terminals are ended, TEV_EXIT_AT_ONCE (12)
// how many run at a time, TEV_EXIT_SEED the seed of the random moments (else
// one is drawn; it is printed either way).
#include "AttendanceServerDouble.h"
#include "DataDBManager.h"
#include "TevProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

class TestCleanExit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void endedWhileUploading();

private:
    struct Life
    {
        int number = 0;
        int delayMs = 0; // from its first upload to SIGTERM
        std::unique_ptr<QTemporaryDir> dir;
        std::unique_ptr<TevProcess> tev;
        bool uploading = false;
        bool terminated = false;
        QElapsedTimer started;
    };

    void startLife(int number);
    void uploadSeen(const QString& terminal);
    void terminate(Life* life);
    void ended(Life* life);
    void flapLink();
    QString describe(Life* life);

    QTemporaryDir mTemplate;
    AttendanceServerDouble mServer;
    QRandomGenerator mRandom;
    QHash<QString, Life*> mLives; // running, by terminal name
    int mEnded = 0;
    int mFlaps = 0;
    QStringList mFailures;
};

namespace {
const int PEOPLE = 1000;
const int EVENTS = 3000;          // waiting in every terminal's data.db: more than a life sends
const int CAMERA_EVERY = 4;
const int LAST_MOMENT_MS = 1500;  // SIGTERM within this long after the first upload
const int ANSWER_DELAY_MAX_MS = 400;
const int UPLOAD_WITHIN_MS = 120000; // a sanitizer build starts slowly, and the link changes meanwhile
const int EXIT_WITHIN_MS = 30000;
const int LINK_DOWN_MIN_MS = 300;
const int LINK_DOWN_MAX_MS = 1000;
const int LINK_UP_MIN_MS = 8000;
const int LINK_UP_MAX_MS = 15000;

int setting(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

QString terminalName(int number)
{
    return QStringLiteral("L%1").arg(number);
}

QString lastLines(const QString& text, int lines)
{
    return text.split(QLatin1Char('\n')).mid(qMax(0, text.count(QLatin1Char('\n')) - lines)).join(QLatin1Char('\n'));
}
} // namespace

void TestCleanExit::initTestCase()
{
    QVERIFY(mTemplate.isValid());
    QVERIFY(mServer.listen());
    // The server's people differ from the terminals' by one: each terminal
    // fetches the list and applies it in its worker.
    QList<AttendanceServerDouble::Person> people;
    QSqlDatabase db;
    {
        DataDBManager store(mTemplate.filePath(QStringLiteral("data.db")), true);
        QVERIFY(store.isOpen());
    }
    {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("template"));
        db.setDatabaseName(mTemplate.filePath(QStringLiteral("data.db")));
        QVERIFY(db.open());
        QVERIFY(db.transaction());
        QSqlQuery person(db);
        QVERIFY(person.prepare(QStringLiteral(
                "INSERT INTO ludia (dochid, karta, meno, priez, acc, syn) VALUES (?, ?, ?, ?, 1, 1)")));
        for (int i = 1; i <= PEOPLE; ++i) {
            AttendanceServerDouble::Person p;
            p.idDoch = uint(i);
            p.card = QStringLiteral("C%1").arg(i, 6, 10, QLatin1Char('0'));
            p.meno = QStringLiteral("Meno%1").arg(i);
            p.priez = QStringLiteral("Priezvisko%1").arg(i);
            people << p;
            person.addBindValue(p.idDoch);
            person.addBindValue(p.card);
            person.addBindValue(p.meno);
            person.addBindValue(p.priez);
            QVERIFY(person.exec());
        }
        QSqlQuery event(db);
        QVERIFY(event.prepare(QStringLiteral(
                "INSERT INTO prerusenia (time, pid, smer, uid, karta, syn) VALUES (?, 1, ?, ?, ?, 0)")));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        for (int i = 0; i < EVENTS; ++i) {
            const int who = i % PEOPLE;
            event.addBindValue(now - EVENTS + i);
            event.addBindValue(i % 2);
            event.addBindValue(who + 1); // uid: the rows were made in order
            event.addBindValue(people.at(who).card);
            QVERIFY(event.exec());
        }
        QVERIFY(db.commit());
        db.close();
    }
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("template"));
    AttendanceServerDouble::Person newcomer;
    newcomer.idDoch = PEOPLE + 1;
    newcomer.card = QStringLiteral("C999999");
    newcomer.meno = QStringLiteral("Nova");
    newcomer.priez = QStringLiteral("Osoba");
    people << newcomer;
    mServer.setPeople(people);
    mServer.setKinds({{1, QStringLiteral("Praca"), QStringLiteral("P")}});
    // A server busy with many terminals: most moments find an upload
    // waiting for its answer.
    mServer.setAnswerDelay(0, ANSWER_DELAY_MAX_MS);
    connect(&mServer, &AttendanceServerDouble::requestReceived, this, [this](int index) {
        const AttendanceServerDouble::Request r = mServer.requests().value(index);
        if (r.op() == QLatin1String("add") && r.cmd() == QLatin1String("prerus"))
            uploadSeen(r.params.value(QStringLiteral("term")));
    });
}

void TestCleanExit::startLife(int number)
{
    auto* life = new Life;
    life->number = number;
    life->delayMs = int(mRandom.bounded(LAST_MOMENT_MS + 1));
    life->dir = std::make_unique<QTemporaryDir>();
    QVERIFY(life->dir->isValid());
    const QString folder = life->dir->path();
    QVERIFY(QFile::copy(mTemplate.filePath(QStringLiteral("data.db")), folder + QStringLiteral("/data.db")));
    // Every fourth terminal identifies by QR code as well: its scripted
    // camera keeps delivering frames to the QR reader's thread at the idle
    // screen (on all of them the camera would take most of the test's time).
    const QByteArray authMode = number % CAMERA_EVERY == 0 ? "3" : "1";
    const QByteArray ini = "[global]\nlanguage=EN\ndebugLevel=0\nstayOnTop=false\nauthMode=" + authMode
            + "\nterminalName="
            + terminalName(number).toLatin1() + "\n\n[camera]\nbackend=scripted\nscript=changing\n\n[time]\nuseNTPH=false\n\n"
            "[serverNQD]\nip=127.0.0.1\nport=" + QByteArray::number(mServer.port())
            + "\nsynInterval=3600\n\n[timeout]\nintersSyncDelay=100\nlinkCheck=1\n";
    QFile settings(folder + QStringLiteral("/tev.ini"));
    QVERIFY(settings.open(QIODevice::WriteOnly) && settings.write(ini) == ini.size());
    settings.close();
    life->tev = std::make_unique<TevProcess>(folder);
    life->tev->captureStandardError();
    connect(&life->tev->process(), qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            [this, life]() { ended(life); });
    mLives.insert(terminalName(number), life);
    life->started.start();
    QVERIFY2(life->tev->start(), qPrintable(describe(life)));
}

void TestCleanExit::uploadSeen(const QString& terminal)
{
    Life* life = mLives.value(terminal);
    if (!life || life->uploading)
        return;
    life->uploading = true;
    QTimer::singleShot(life->delayMs, this, [this, terminal]() {
        if (Life* l = mLives.value(terminal))
            terminate(l);
    });
}

void TestCleanExit::terminate(Life* life)
{
    if (life->terminated)
        return;
    life->terminated = true;
    life->tev->process().terminate();
    // An end in order that takes this long is a hang.
    const QString terminal = terminalName(life->number);
    QTimer::singleShot(EXIT_WITHIN_MS, this, [this, terminal]() {
        if (Life* l = mLives.value(terminal)) {
            mFailures << QStringLiteral("no end within %1 s of SIGTERM: %2").arg(EXIT_WITHIN_MS / 1000).arg(describe(l));
            l->tev->process().kill();
        }
    });
}

void TestCleanExit::ended(Life* life)
{
    QProcess& p = life->tev->process();
    if (!life->terminated)
        mFailures << QStringLiteral("ended before SIGTERM: %1").arg(describe(life));
    else if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        mFailures << QStringLiteral("exit %1 status %2: %3")
                             .arg(p.exitStatus() == QProcess::NormalExit ? QStringLiteral("normal")
                                                                        : QStringLiteral("by a signal"))
                             .arg(p.exitCode())
                             .arg(describe(life));
    mLives.remove(terminalName(life->number));
    ++mEnded;
    // Not from within the process's own signal.
    QTimer::singleShot(0, this, [life]() { delete life; });
}

void TestCleanExit::flapLink()
{
    mServer.close();
    ++mFlaps;
    QTimer::singleShot(int(mRandom.bounded(LINK_DOWN_MIN_MS, LINK_DOWN_MAX_MS + 1)), this, [this]() {
        const quint16 port = mServer.port();
        if (!mServer.listen(port))
            mFailures << QStringLiteral("the server double could not listen on port %1 again").arg(port);
        // The requests (with their bodies) are not needed once seen.
        mServer.clearRequests();
        QTimer::singleShot(int(mRandom.bounded(LINK_UP_MIN_MS, LINK_UP_MAX_MS + 1)), this, &TestCleanExit::flapLink);
    });
}

QString TestCleanExit::describe(Life* life)
{
    QString text = QStringLiteral("terminal %1 (SIGTERM %2 ms after its first upload, alive %3 ms)")
                           .arg(terminalName(life->number))
                           .arg(life->delayMs)
                           .arg(life->started.elapsed());
    const QString err = life->tev->standardError().trimmed();
    if (!err.isEmpty())
        text += QStringLiteral("\n--- standard error:\n") + lastLines(err, 60);
    const QStringList journal = life->tev->journalTexts();
    if (!journal.isEmpty())
        text += QStringLiteral("\n--- tev.log ends:\n") + journal.mid(qMax(0, journal.size() - 5)).join(QLatin1Char('\n'));
    return text;
}

void TestCleanExit::endedWhileUploading()
{
    const int lives = setting("TEV_EXIT_LIVES", 400);
    const int atOnce = setting("TEV_EXIT_AT_ONCE", 12);
    const quint32 seed = quint32(setting("TEV_EXIT_SEED", int(QRandomGenerator::system()->bounded(1, 1 << 30))));
    qInfo("seed %u (TEV_EXIT_SEED=%u repeats these moments): %d terminals, %d at a time", seed, seed, lives, atOnce);
    mRandom.seed(seed);

    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(int(mRandom.bounded(LINK_UP_MIN_MS, LINK_UP_MAX_MS + 1)), this, &TestCleanExit::flapLink);
    int started = 0;
    while (mEnded < lives) {
        while (started < lives && mLives.size() < atOnce)
            startLife(++started);
        // A terminal that never uploads is ended all the same, and counts as a failure.
        for (Life* life : qAsConst(mLives)) {
            if (!life->uploading && !life->terminated && life->started.hasExpired(UPLOAD_WITHIN_MS)) {
                mFailures << QStringLiteral("no upload within %1 s: %2").arg(UPLOAD_WITHIN_MS / 1000).arg(describe(life));
                terminate(life);
            }
        }
        const int before = mEnded;
        if (!QTest::qWaitFor([&]() { return mEnded != before; }, 1000))
            continue; // looked at again: the hang checks above
    }
    qInfo("%d terminals ended with SIGTERM while uploading in %lld s, %d link changes; %d did not end with status 0",
          mEnded, clock.elapsed() / 1000, mFlaps * 2, int(mFailures.size()));
    QVERIFY2(mFailures.isEmpty(), qPrintable(mFailures.join(QStringLiteral("\n\n"))));
}

QTEST_GUILESS_MAIN(TestCleanExit)
#include "tst_cleanexit.moc"
