#include "BackupManager.h"
#include "DataDBManager.h"
#include "Globals.h"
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

#include <sys/stat.h>

#include <memory>

namespace {
const QString BACKUP = QStringLiteral("backup");

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Readable and writable by the owner, nothing for group and others.
bool ownerOnly(const QString& path)
{
    const QFileDevice::Permissions p = QFile::permissions(path);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    return (p & others) == 0 && (p & QFileDevice::ReadOwner) && (p & QFileDevice::WriteOwner);
}

uint now()
{
    return uint(QDateTime::currentSecsSinceEpoch());
}
} // namespace

class TestBackup : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DataTestEnv> mEnv;

    // Records an event at the given time; with photo bytes its photo is
    // written where the recorder puts it.
    uint addEvent(uint time, uint dochid, uint pid, uint smer, const QByteArray& photo)
    {
        const uint id = mEnv->db->zapisPrerusenie(pid, smer, QStringLiteral("C1"), 1, dochid, time);
        if (id != 0 && !photo.isNull())
            writeBytes(eventPhotoPath(id), photo);
        return id;
    }

    QMap<uint, PrerusenieData> events()
    {
        QList<PrerusenieData> list;
        mEnv->db->nacitajPrerusenia(list, false, false);
        QMap<uint, PrerusenieData> byId;
        for (const PrerusenieData& e : list)
            byId.insert(e.id, e);
        return byId;
    }

    static QString dayDir(uint time)
    {
        return QDir(BACKUP).absolutePath()
                + QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("/yyyy/MM/dd"));
    }

    static QString backupPath(const PrerusenieData& e)
    {
        return dayDir(e.time) + QLatin1Char('/') + PreruseniaThread::backupName(e);
    }

    // One complete photo pass of a manager whose interval is 1.
    void runPass(BackupManager& manager)
    {
        manager.doBackup();
        QVERIFY(manager.mPrerusThread->wait(300000));
    }

private slots:
    void init()
    {
        Verbosity::apply(0);
        mEnv.reset(new DataTestEnv);
        mEnv->settings->setValue(QStringLiteral("timeout/backupPrerus"), 1);
        QVERIFY(mEnv->db->isOpen());
    }

    void cleanup()
    {
        mEnv.reset();
    }

    void backupName_data()
    {
        QTest::addColumn<uint>("dochid");
        QTest::addColumn<uint>("smer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("entry") << 1234u << 1u << "20200720081530-00001234-3-1-.jpg";
        QTest::newRow("leave") << 1234u << 2u << "20200720081530-00001234-3-0-.jpg";
        QTest::newRow("person gone") << 0u << 1u << "20200720081530-00000000-3-1-.jpg";
    }

    void backupName()
    {
        QFETCH(uint, dochid);
        QFETCH(uint, smer);
        QFETCH(QString, expected);
        PrerusenieData e;
        // 2020-07-20 08:15:30 in Bratislava (summer time, UTC+2)
        e.time = uint(QDateTime(QDate(2020, 7, 20), QTime(6, 15, 30), Qt::UTC).toSecsSinceEpoch());
        e.dochid = dochid;
        e.pid = 3;
        e.smer = smer;
        QCOMPARE(PreruseniaThread::backupName(e), expected);
    }

    // Old events with a photo are copied and marked, old events without one
    // are marked, events younger than the deletion period wait.
    void photoPass()
    {
        const uint old = now() - 3600;
        const uint withPhoto = addEvent(old, 15, 3, 1, "photo-a");
        const uint noPhoto = addEvent(old + 1, 15, 3, 2, QByteArray());
        const uint young = addEvent(now() - 10, 15, 3, 1, "photo-c");
        const uint time0 = addEvent(0, 16, 4, 1, "photo-d");  // stamped now by the store
        QVERIFY(withPhoto && noPhoto && young && time0);

        BackupManager manager(mEnv->settings.get(), mEnv->db.get(), BACKUP, SETTINGS_FILE);
        runPass(manager);

        const auto after = events();
        QCOMPARE(after.value(withPhoto).backup, 1u);
        QCOMPARE(readBytes(backupPath(after.value(withPhoto))), QByteArray("photo-a"));
        QVERIFY(QFileInfo::exists(eventPhotoPath(withPhoto)));  // the original stays
        QCOMPARE(after.value(noPhoto).backup, 1u);
        QVERIFY(!QFileInfo::exists(backupPath(after.value(noPhoto))));
        QCOMPARE(after.value(young).backup, 0u);
        QCOMPARE(after.value(time0).backup, 0u);
        QCOMPARE(QDir(dayDir(old)).entryList(QDir::Files).size(), 1);
    }

    // Under a umask that leaves folders open to all, and with a backup
    // folder made so by hand: the backup folder and its day folders, whose
    // photos' names tell who came when, are their owner's only.
    void foldersAreOwnerOnly()
    {
        const mode_t previous = ::umask(022);
        QVERIFY(QDir().mkpath(BACKUP));
        QVERIFY(::chmod(QFile::encodeName(BACKUP).constData(), 0755) == 0);
        const uint old = now() - 3600;
        QVERIFY(addEvent(old, 15, 3, 1, "photo-a"));
        {
            BackupManager manager(mEnv->settings.get(), mEnv->db.get(), BACKUP, SETTINGS_FILE);
            runPass(manager);
        }
        ::umask(previous);
        const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        const QFile::Permissions anyOther = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        for (QString folder = dayDir(old); folder != QDir(BACKUP).absolutePath(); folder = QFileInfo(folder).path())
            QCOMPARE(QFile::permissions(folder) & (ownerOnly | anyOther), ownerOnly);
        QCOMPARE(QFile::permissions(BACKUP) & (ownerOnly | anyOther), ownerOnly);
        QCOMPARE(QDir(dayDir(old)).entryList(QDir::Files).size(), 1);
    }

    // A backup name already taken: the same bytes count as backed up, other
    // bytes go under a distinct name with the event id; the event is marked in
    // every case and the file found there is never changed.
    void nameClash_data()
    {
        QTest::addColumn<QByteArray>("atName");
        QTest::addColumn<QByteArray>("atIdName");
        QTest::addColumn<QString>("expectedSuffix");
        QTest::newRow("identical") << QByteArray("photo") << QByteArray() << "";
        QTest::newRow("different") << QByteArray("other") << QByteArray() << "<id>";
        QTest::newRow("identical under id name") << QByteArray("other") << QByteArray("photo") << "<id>";
        QTest::newRow("id name taken too") << QByteArray("other") << QByteArray("third") << "<id>_2";
    }

    void nameClash()
    {
        QFETCH(QByteArray, atName);
        QFETCH(QByteArray, atIdName);
        QFETCH(QString, expectedSuffix);
        const uint id = addEvent(now() - 3600, 15, 3, 1, "photo");
        const PrerusenieData e = events().value(id);
        const QString base = backupPath(e);
        const QString stem = base.left(base.size() - 4);
        const QString idName = stem + QString::number(id) + QStringLiteral(".jpg");
        QVERIFY(writeBytes(base, atName));
        if (!atIdName.isNull())
            QVERIFY(writeBytes(idName, atIdName));

        BackupManager manager(mEnv->settings.get(), mEnv->db.get(), BACKUP, SETTINGS_FILE);
        runPass(manager);

        QCOMPARE(events().value(id).backup, 1u);
        QCOMPARE(readBytes(base), atName);
        if (!atIdName.isNull())
            QCOMPARE(readBytes(idName), atIdName);
        QString suffix = expectedSuffix;
        suffix.replace(QStringLiteral("<id>"), QString::number(id));
        QCOMPARE(readBytes(stem + suffix + QStringLiteral(".jpg")), QByteArray("photo"));
    }

    // Two events of one person, kind and direction in the same second.
    void sameSecond()
    {
        const uint t = now() - 3600;
        const uint a = addEvent(t, 15, 3, 1, "first");
        const uint b = addEvent(t, 15, 3, 1, "second");
        BackupManager manager(mEnv->settings.get(), mEnv->db.get(), BACKUP, SETTINGS_FILE);
        runPass(manager);
        const auto after = events();
        QCOMPARE(after.value(a).backup, 1u);
        QCOMPARE(after.value(b).backup, 1u);
        QStringList contents;
        for (const QString& name : QDir(dayDir(t)).entryList(QDir::Files))
            contents << QString::fromLatin1(readBytes(dayDir(t) + QLatin1Char('/') + name));
        contents.sort();
        QCOMPARE(contents, QStringList({"first", "second"}));
    }

    // A photo pass starts on every interval-th call only.
    void interval_data()
    {
        QTest::addColumn<int>("setting");
        QTest::addColumn<int>("firstPassAt");
        QTest::newRow("default 2") << 2 << 2;
        QTest::newRow("3") << 3 << 3;
        QTest::newRow("0 counts as 1") << 0 << 1;
    }

    void interval()
    {
        QFETCH(int, setting);
        QFETCH(int, firstPassAt);
        const uint id = addEvent(now() - 3600, 15, 3, 1, "photo");
        mEnv->settings->setValue(QStringLiteral("timeout/backupPrerus"), 1);
        BackupManager manager(mEnv->settings.get(), mEnv->db.get(), BACKUP, SETTINGS_FILE);
        // A change of the setting takes effect at once.
        mEnv->settings->setValue(QStringLiteral("timeout/backupPrerus"), setting);
        for (int call = 1; call <= firstPassAt; ++call) {
            QCOMPARE(events().value(id).backup, 0u);
            manager.doBackup();
            QVERIFY(manager.mPrerusThread->wait(300000));
        }
        QCOMPARE(events().value(id).backup, 1u);
    }

    // The settings copy: owner-only, replaced when the file changed, left
    // alone otherwise.
    void settingsCopy()
    {
        mEnv->settings->setValue(QStringLiteral("proxy/pass"), QStringLiteral("secret"));
        BackupManager manager(mEnv->settings.get(), mEnv->db.get(), BACKUP, SETTINGS_FILE);
        QVERIFY(QFileInfo(BACKUP).isDir());
        const QString copy = BACKUP + QStringLiteral("/tev.ini");
        manager.doIniBackup();
        QCOMPARE(readBytes(copy), readBytes(SETTINGS_FILE));
        QVERIFY(readBytes(copy).contains("secret"));
        QVERIFY(ownerOnly(copy));

        // Unchanged (same size, copy not older): left alone.
        const QByteArray marker(readBytes(SETTINGS_FILE).size(), 'x');
        QVERIFY(writeBytes(copy, marker));
        manager.doIniBackup();
        QCOMPARE(readBytes(copy), marker);

        // Changed: replaced.
        mEnv->settings->setValue(QStringLiteral("global/terminalName"), QStringLiteral("T1"));
        manager.doIniBackup();
        QCOMPARE(readBytes(copy), readBytes(SETTINGS_FILE));
        QVERIFY(readBytes(copy).contains("T1"));
        QVERIFY(ownerOnly(copy));
        QCOMPARE(QDir(BACKUP).entryList(QDir::Files), QStringList({"tev.ini"}));
    }

    // Quitting while a pass runs: the manager stops and waits for it; every
    // event is either backed up with its copy on disk or still waiting, every
    // photo is still there, and a later pass finishes the rest.
    void quitDuringPass()
    {
        const uint t = now() - 3600;
        QList<uint> ids;
        for (int i = 0; i < 300; ++i)
            ids << addEvent(t + uint(i), 15, 3, 1, QByteArray("photo-") + QByteArray::number(i));

        auto manager = std::make_unique<BackupManager>(mEnv->settings.get(), mEnv->db.get(), BACKUP, SETTINGS_FILE);
        manager->doBackup();
        QTest::qWait(5);
        manager.reset();

        const auto after = events();
        QCOMPARE(after.size(), ids.size());
        for (uint id : qAsConst(ids)) {
            QVERIFY(QFileInfo::exists(eventPhotoPath(id)));
            if (after.value(id).backup == 1)
                QCOMPARE(readBytes(backupPath(after.value(id))), readBytes(eventPhotoPath(id)));
        }
        {
            QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            check.setDatabaseName(DATA_DB_FILE);
            QVERIFY(check.open());
            QSqlQuery q(check);
            QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));

        BackupManager again(mEnv->settings.get(), mEnv->db.get(), BACKUP, SETTINGS_FILE);
        runPass(again);
        for (const PrerusenieData& e : events()) {
            QCOMPARE(e.backup, 1u);
            QCOMPARE(readBytes(backupPath(e)), readBytes(eventPhotoPath(e.id)));
        }
    }

    // A stop request ends a running pass before its next event. The test
    // holds the write lock, so the pass cannot get past its first mark before
    // the stop is requested.
    void stopRequest()
    {
        const uint t = now() - 3600;
        for (int i = 0; i < 200; ++i)
            addEvent(t + uint(i), 15, 3, 1, "p");
        BackupManager manager(mEnv->settings.get(), mEnv->db.get(), BACKUP, SETTINGS_FILE);
        {
            QSqlDatabase lock = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lock"));
            lock.setDatabaseName(DATA_DB_FILE);
            QVERIFY(lock.open());
            QSqlQuery q(lock);
            QVERIFY(q.exec(QStringLiteral("BEGIN IMMEDIATE")));
            manager.doBackup();
            QTest::qWait(20);
            manager.doTerminate();
            QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("lock"));
        QVERIFY(manager.mPrerusThread->wait(300000));
        int marked = 0;
        for (const PrerusenieData& e : events())
            marked += int(e.backup);
        QVERIFY2(marked <= 1, qPrintable(QString::number(marked)));
    }
};

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
