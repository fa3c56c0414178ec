// The SQLite files of the terminal: who may read them.
#include "CiselnikyDBManager.h"
#include "DataDBManager.h"
#include "Globals.h"
#include "TEVSettings.h"
#include "TerminalFolder.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <sys/stat.h>

#include <memory>

namespace {
// Every permission bit of group and others. A file passes when none of them is set; the owner's
// bits are not looked at.
const QFile::Permissions OTHERS = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;

// Opens the real manager behind the row's store name: "data" gives the data database, any other
// name the second one. The caller owns it, and the connection stays open as long as it lives.
std::unique_ptr<SQLiteManager> openStore(const QString& which)
{
    if (which == QLatin1String("data"))
        return std::make_unique<DataDBManager>(DATA_DB_FILE, true);
    return std::make_unique<CiselnikyDBManager>(CISDB_FILE, true);
}
} // namespace

class TestSQLiteManager : public QObject
{
    Q_OBJECT
private slots:
    // Under 022 a file created with the usual mode 0666 ends up 0644, readable by everybody. A
    // strict mask inherited from the shell would hide a manager that does not restrict its files
    // itself. The old mask is put back at the end.
    void initTestCase() { mUmask = ::umask(022); }
    void cleanupTestCase() { ::umask(mUmask); }
    void filesAreOwnerOnly_data();
    void filesAreOwnerOnly();

private:
    mode_t mUmask = 022;
};

void TestSQLiteManager::filesAreOwnerOnly_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("existing");
    QTest::newRow("new data.db") << "data" << "data.db" << false;
    QTest::newRow("new tev.db") << "cis" << "tev.db" << false;
    QTest::newRow("world-readable data.db") << "data" << "data.db" << true;
    QTest::newRow("world-readable tev.db") << "cis" << "tev.db" << true;
}

void TestSQLiteManager::filesAreOwnerOnly()
{
    QFETCH(QString, store);
    QFETCH(QString, file);
    QFETCH(bool, existing);
    TerminalFolder folder;
    const TestWorkDir& dir = folder.dir;
    // The log and index repeat the database's content, so they are checked along with the main
    // file.
    const QStringList names{file, file + "-wal", file + "-shm"};
    if (existing) {
        // Left behind by an earlier version, readable by everybody.
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "earlier");
            db.setDatabaseName(dir.filePath(file));
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("PRAGMA journal_mode=WAL"));
            // In WAL mode this write brings the -wal and -shm files into being, so the permissions
            // of all three can be set.
            QVERIFY(q.exec("CREATE TABLE earlier (x INT)"));
            for (const QString& name : names)
                QVERIFY(QFile::setPermissions(dir.filePath(name), QFile::ReadOwner | QFile::WriteOwner
                                                                      | QFile::ReadGroup | QFile::ReadOther));
            db.close();
        }
        QSqlDatabase::removeDatabase("earlier");
        // The companion files go with the last connection: make them again.
        QVERIFY(dir.writeFile(file + "-wal", QByteArray()));
        QVERIFY(QFile::setPermissions(dir.filePath(file + "-wal"), QFile::ReadOwner | QFile::WriteOwner
                                                                      | QFile::ReadGroup | QFile::ReadOther));
    }
    auto manager = openStore(store);
    QVERIFY(manager->isOpen());
    {
        // A write keeps the write-ahead log and its index open beside the file.
        QSqlQuery q(QSqlDatabase::database(manager->connectionName()));
        QVERIFY(q.exec("CREATE TABLE probe (x INT)"));
        QVERIFY(q.exec("INSERT INTO probe VALUES (1)"));
    }
    // Checked while the manager is still open, because closing the last connection would take the
    // companion files away.
    for (const QString& name : names) {
        const QFileInfo info(dir.filePath(name));
        QVERIFY2(info.exists(), qPrintable(name));
        QVERIFY2((info.permissions() & OTHERS) == 0, qPrintable(name));
    }
    manager.reset();
}

QTEST_GUILESS_MAIN(TestSQLiteManager)
#include "tst_sqlitemanager.moc"
