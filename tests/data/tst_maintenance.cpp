/*
 * Runs real maintenance passes over a database and photo folder set up for one test, then compares
 * the rows left in the table with the photos left on disk. addEvent stores an event with the
 * wanted age, flags and photo, runPass starts the Maintainer's thread and waits for it, and
 * eventIds reads back the surviving rows. Settings are written before the objects that take them
 * are built. The environment is made in init and dropped in cleanup, so a test starts without the
 * events of the one before.
 */
#include "BackupManager.h"
#include "DataDBManager.h"
#include "Globals.h"
#include "LDBMaintenanceThread.h"
#include "Maintainer.h"
#include "PreruseniaThread.h"
#include "TEVSettings.h"
#include "DataTestEnv.h"
#include "TestWorkDir.h"
#include "Verbosity.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

namespace {
uint now()
{
    return uint(QDateTime::currentSecsSinceEpoch());
}

// The file closes when f goes out of scope, so the photo is complete before the caller starts a
// pass. False means it could not be opened or was written short.
bool writePhoto(uint id, const QByteArray& bytes)
{
    QDir().mkpath(PIC_EVENT_DIR);
    QFile f(eventPhotoPath(id));
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
} // namespace

class TestMaintenance : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DataTestEnv> mEnv;

    // Returns the new row's id, or 0 when the insert fails. The insert has to come first: the
    // flags are set by id and the photo's path is built from it.
    uint addEvent(uint time, bool backup, bool syn, bool photo)
    {
        const uint id = mEnv->db->zapisPrerusenie(3, 1, QStringLiteral("C1"), 1, 15, time);
        if (id == 0)
            return 0;
        if (backup)
            mEnv->db->setPrerusBackup(id, 1);
        if (syn)
            mEnv->db->setPrerusSyn(id, 1);
        if (photo)
            writePhoto(id, "photo");
        return id;
    }

    QSet<uint> eventIds()
    {
        QList<PrerusenieData> list;
        mEnv->db->nacitajPrerusenia(list, false, false);
        QSet<uint> ids;
        for (const PrerusenieData& e : list)
            ids.insert(e.id);
        return ids;
    }

    void runPass(Maintainer& maintainer)
    {
        maintainer.doMaintenance();
        // A pass syncs every deletion: on a disk that other work keeps busy
        // it takes minutes.
        QVERIFY(maintainer.mThread->wait(300000));
    }

private slots:
    void init()
    {
        Verbosity::apply(0);
        mEnv.reset(new DataTestEnv);
        QVERIFY(mEnv->db->isOpen());
    }

    void cleanup()
    {
        // Dropped here because reset(new ...) in init builds the new environment before it deletes
        // an old one, and the two would overlap.
        mEnv.reset();
    }

    // Which events a pass deletes (with their photos) and which it keeps.
    void pass_data()
    {
        QTest::addColumn<bool>("onlySync");
        QTest::newRow("only synchronised") << true;
        QTest::newRow("any") << false;
    }

    void pass()
    {
        QFETCH(bool, onlySync);
        mEnv->settings->setValue(QStringLiteral("maintenance/onlySyncPrerus"), onlySync);
        // 25 hours are 90000 s against a limit of 86400 s, so the old events are an hour past it
        // and the young one an hour short. The running time of the test cannot move an event
        // across.
        const uint old = now() - 25 * 3600;    // beyond the default 24 hours
        const uint young = now() - 23 * 3600;
        const uint oldDone = addEvent(old, true, true, true);
        const uint oldNoPhoto = addEvent(old, true, true, false);
        const uint oldUnsynced = addEvent(old, true, false, true);
        const uint oldNotBackedUp = addEvent(old, false, true, true);
        const uint youngDone = addEvent(young, true, true, true);

        Maintainer maintainer(mEnv->settings.get(), mEnv->db.get());
        runPass(maintainer);

        const QSet<uint> left = eventIds();
        QVERIFY(!left.contains(oldDone));
        QVERIFY(!QFileInfo::exists(eventPhotoPath(oldDone)));
        QVERIFY(!left.contains(oldNoPhoto));
        // With onlySync true the unsynchronised event must stay, with false it must go; its photo
        // has to follow the row either way.
        QCOMPARE(left.contains(oldUnsynced), onlySync);
        QCOMPARE(QFileInfo::exists(eventPhotoPath(oldUnsynced)), onlySync);
        QVERIFY(left.contains(oldNotBackedUp));
        QVERIFY(QFileInfo::exists(eventPhotoPath(oldNotBackedUp)));
        QVERIFY(left.contains(youngDone));
        QVERIFY(QFileInfo::exists(eventPhotoPath(youngDone)));
    }

    // The road of a photo: backed up into the day folder, then the event and
    // its original photo are deleted; the backup copy stays.
    void backupThenDelete()
    {
        mEnv->settings->setValue(QStringLiteral("timeout/backupPrerus"), 1);
        // Old and synchronised, so the missing backup is the one thing that keeps it in the first
        // pass.
        const uint id = addEvent(now() - 25 * 3600, false, true, true);
        BackupManager backup(mEnv->settings.get(), mEnv->db.get(), QStringLiteral("backup"), SETTINGS_FILE);
        Maintainer maintainer(mEnv->settings.get(), mEnv->db.get());

        runPass(maintainer);  // not backed up yet: kept
        QVERIFY(eventIds().contains(id));

        QList<PrerusenieData> list;
        mEnv->db->nacitajPrerusenia(list, false, false);
        QCOMPARE(list.size(), 1);
        // Copied while the row still exists: the second pass deletes it, and its time and name are
        // needed later to find the backup.
        const PrerusenieData e = list.first();
        backup.doBackup();
        // The second pass may start only after the backup has ended, or it could still find the
        // event not backed up.
        QVERIFY(backup.mPrerusThread->wait(300000));
        runPass(maintainer);

        QVERIFY(eventIds().isEmpty());
        QVERIFY(!QFileInfo::exists(eventPhotoPath(id)));
        // The day folder follows local time: an event of 3 May 2024 lies under backup/2024/05/03/.
        const QString copy = QDir(QStringLiteral("backup")).absolutePath()
                + QDateTime::fromSecsSinceEpoch(e.time).toString(QStringLiteral("/yyyy/MM/dd/"))
                + PreruseniaThread::backupName(e);
        QFile f(copy);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("photo"));
    }

    // Quitting while a pass runs: the maintainer waits for it; no event keeps
    // a row without its photo or loses its photo while it still has a row,
    // and the database stays sound.
    void quitDuringPass()
    {
        QList<uint> ids;
        for (int i = 0; i < 500; ++i)
            ids << addEvent(now() - 25 * 3600, true, true, true);
        auto maintainer = std::make_unique<Maintainer>(mEnv->settings.get(), mEnv->db.get());
        maintainer->doMaintenance();
        QTest::qWait(5);
        // The destructor runs while the pass may still be busy. How many of the 500 events are
        // gone by then is left open, so the checks below hold for any number.
        maintainer.reset();

        const QSet<uint> left = eventIds();
        for (uint id : qAsConst(ids))
            QCOMPARE(QFileInfo::exists(eventPhotoPath(id)), left.contains(id));
        {
            // A named connection of its own, apart from the one under test. The block ends the
            // query and the handle before removeDatabase, which expects the connection to be
            // unused.
            QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            check.setDatabaseName(DATA_DB_FILE);
            QVERIFY(check.open());
            QSqlQuery q(check);
            QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));

        Maintainer again(mEnv->settings.get(), mEnv->db.get());
        // A pass cut short must not block the next one, which clears whatever was left.
        runPass(again);
        QVERIFY(eventIds().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
