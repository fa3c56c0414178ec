/*
 * Runs the controller inside a BaseTestEnv and judges it by what can be seen from outside: QML
 * context properties, files on disk and rows of the event database. The tests write their settings
 * and seed rows before startBase(). They then call the cron slots by name with a chosen minute or
 * hour, so nothing waits for a real clock. The work started this way ends some time after the
 * call, so its results are polled. The last test instead cuts the work short with deleteBase() and
 * checks that rows and photos still agree.
 */
#include "CardReaderWindow.h"
#include "BackupManager.h"
#include "Base.h"
#include "BaseTestEnv.h"
#include "CiselnikyDBManager.h"
#include "DataDBManager.h"
#include "Globals.h"
#include "GraphicsBackend.h"
#include "LudiaModel.h"
#include "Maintainer.h"
#include "ManagerLudi.h"
#include "TEVSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

// The controller's wiring of the people model and manager, the photo backup
// and the maintenance, and its orderly end while their passes run.
class TestBase : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test, so both calls are done before any test asks
    // for an engine or a Base.
    void initTestCase()
    {
        chooseSceneGraphBackend();
        CardReaderWindow::registerQmlType(); // the root window type, as main registers it
    }
    void wiresPeopleModelAndManager();
    void periodicJobs();
    void quitWhilePassesRun();
};

void TestBase::wiresPeopleModelAndManager()
{
    BaseTestEnv env;
    QVERIFY(env.isValid());
    {
        // The inner block destroys this manager before the controller starts on the same file. The
        // terminal record has to go in first, because setColorGroups() returns false while no
        // terminal is stored.
        CiselnikyDBManager cis(CISDB_FILE, true);
        TermData t;
        t.tid = 3;
        QVERIFY(cis.ulozTerminal(t));
        QVERIFY(cis.setColorGroups("#010101,#020202"));
    }
    env.settings->setValue("global/showPid", false);
    QQmlApplicationEngine& engine = env.engine();
    {
        Base& base = *env.startBase();
        // The property holds a plain QObject pointer. The cast gives null for a missing property
        // or another class, which the checks below catch.
        auto* model = qobject_cast<LudiaModel*>(engine.rootContext()->contextProperty("ludiaModel").value<QObject*>());
        auto* manager = qobject_cast<ManagerLudi*>(engine.rootContext()->contextProperty("managerLudi").value<QObject*>());
        QVERIFY(model);
        QVERIFY(manager);
        QCOMPARE(model, base.mLudiaModel);
        QCOMPARE(model->colorGroups(), QStringList({"#010101", "#020202"}));

        // The joined name puts the surname first: "Eva", "Mala" must be read back as "Mala Eva".
        QVERIFY(manager->pridajCloveka(42, QString(), "Eva", "Mala", 0));
        manager->obnovModelData();
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->data(model->index(0), LudiaModel::JoinedNameRole).toString(), QStringLiteral("Mala Eva"));
        QVERIFY(QFileInfo("backup").isDir());
    }
}

// The minute job backs the photo up, the maintenance hour deletes the event.
void TestBase::periodicJobs()
{
    BaseTestEnv env;
    QVERIFY(env.isValid());
    env.settings->setValue("timeout/backupPrerus", 1);
    // Hour 2 leaves hour 1 free for the counter-check below, where nothing may be deleted.
    env.settings->setValue("timeout/maintenaceLDB", 2);
    {
        Base& base = *env.startBase();
        DataDBManager* db = base.mDataDBMan;
        // Stamped 25 * 3600 = 90000 seconds back, one hour more than a day.
        const uint id = db->zapisPrerusenie(3, 1, "C", 1, 15, uint(QDateTime::currentSecsSinceEpoch()) - 25 * 3600);
        QVERIFY(id != 0);
        // Only the synced flag is set by hand; the backup flag has to come from the minute job.
        QVERIFY(db->setPrerusSyn(id, 1));
        QDir().mkpath(PIC_EVENT_DIR);
        QFile photo(eventPhotoPath(id));
        QVERIFY(photo.open(QIODevice::WriteOnly));
        photo.write("photo");
        photo.close();
        // Reads the table anew on each call, so it can be polled. The size test comes first
        // because first() must not be called on an empty list.
        auto backedUp = [db]() {
            QList<PrerusenieData> list;
            db->nacitajPrerusenia(list, false, false);
            return list.size() == 1 && list.first().backup == 1;
        };

        QVERIFY(QMetaObject::invokeMethod(&base, "onCronMin", Q_ARG(uint, 1)));
        QTRY_VERIFY_WITH_TIMEOUT(backedUp(), 10000);
        QVERIFY(QFileInfo("backup/tev.ini").isFile());

        QVERIFY(QMetaObject::invokeMethod(&base, "onCronHour", Q_ARG(uint, 1)));  // not a maintenance hour
        // Gives a wrongly started deletion time to show before the row is checked again.
        QTest::qWait(200);
        QVERIFY(backedUp());
        QVERIFY(QMetaObject::invokeMethod(&base, "onCronHour", Q_ARG(uint, 2)));
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(eventPhotoPath(id)), 10000);
        // Checked once without waiting, so the row must be gone no later than the photo. An id of
        // 0 means no event was found.
        QVERIFY(db->nacitajPoslednePrerusenie(1).id == 0);
    }
}

void TestBase::quitWhilePassesRun()
{
    BaseTestEnv env;
    QVERIFY(env.isValid());
    env.settings->setValue("timeout/backupPrerus", 1);
    env.settings->setValue("timeout/maintenaceLDB", 1);
    QList<uint> ids;
    {
        DataDBManager db(DATA_DB_FILE, true);
        const uint old = uint(QDateTime::currentSecsSinceEpoch()) - 25 * 3600;
        QDir().mkpath(PIC_EVENT_DIR);
        // Each event is one second later than the one before; the last is still 90000 - 599 =
        // 89401 seconds old, over a day. The 300 even ones are ready for deletion, the 300 odd
        // ones still need a backup, so both passes have work.
        for (int i = 0; i < 600; ++i) {
            const uint id = db.zapisPrerusenie(3, 1, "C", 1, 15, old + uint(i));
            QVERIFY(id != 0);
            if (i % 2 == 0) {  // waiting for deletion
                db.setPrerusBackup(id, 1);
                db.setPrerusSyn(id, 1);
            }
            QFile photo(eventPhotoPath(id));
            QVERIFY(photo.open(QIODevice::WriteOnly));
            photo.write("photo");
            ids << id;
        }
    }
    {
        Base* base = env.startBase();
        QVERIFY(base->mMaintainer);
        QVERIFY(QMetaObject::invokeMethod(base, "onCronMin", Q_ARG(uint, 1)));
        QVERIFY(QMetaObject::invokeMethod(base, "onCronHour", Q_ARG(uint, 1)));
        // Runs the event loop briefly so the passes can begin before the controller is deleted.
        // How far they get depends on timing, so the checks below compare rows with files and
        // expect no fixed count.
        QTest::qWait(5);
        env.deleteBase();
    }

    // Every event still in the table has its photo; an event backed up has its copy.
    DataDBManager db(DATA_DB_FILE, true);
    QList<PrerusenieData> events;
    db.nacitajPrerusenia(events, false, false);
    QSet<uint> left;
    for (const PrerusenieData& e : events) {
        left.insert(e.id);
        QVERIFY(QFileInfo::exists(eventPhotoPath(e.id)));
    }
    // The other direction: an event gone from the table must not leave its photo behind.
    for (uint id : qAsConst(ids)) {
        if (!left.contains(id))
            QVERIFY(!QFileInfo::exists(eventPhotoPath(id)));
    }
    // The check runs on the manager's own connection, found by name. SQLite answers with the
    // single row "ok" when it finds no damage.
    QSqlQuery q(QSqlDatabase::database(db.connectionName()));
    QVERIFY(q.exec("PRAGMA integrity_check") && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
}

QTEST_MAIN(TestBase)
#include "tst_basebackupwiring.moc"
