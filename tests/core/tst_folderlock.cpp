// One terminal per working folder: the lock on the folder's lock file.
#include "FolderLock.h"
#include "TestWorkDir.h"

#include <QProcess>
#include <QtTest>

class TestFolderLock : public QObject
{
    Q_OBJECT
private slots:
    void secondHolderRefused();
    void programsStartedDoNotKeepIt();
    void unwritableFolderHasNoLock();
};

void TestFolderLock::secondHolderRefused()
{
    TestWorkDir dir;
    {
        FolderLock first(QStringLiteral("tev.lock"));
        QCOMPARE(first.tryLock(), FolderLock::Result::Locked);
        QCOMPARE(QFile::permissions(dir.filePath("tev.lock")) & 0x0777, QFile::ReadUser | QFile::WriteUser);
        FolderLock second(QStringLiteral("tev.lock"));
        QString error;
        QCOMPARE(second.tryLock(&error), FolderLock::Result::HeldElsewhere);
        QVERIFY(!error.isEmpty());
        // Another process sees it held as well.
        QCOMPARE(QProcess::execute(QStringLiteral("flock"), {"-n", dir.filePath("tev.lock"), "true"}), 1);
    }
    // Released with its holder.
    FolderLock again(QStringLiteral("tev.lock"));
    QCOMPARE(again.tryLock(), FolderLock::Result::Locked);
}

void TestFolderLock::programsStartedDoNotKeepIt()
{
    TestWorkDir dir;
    QProcess child;
    {
        FolderLock lock(QStringLiteral("tev.lock"));
        QCOMPARE(lock.tryLock(), FolderLock::Result::Locked);
        child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(child.waitForStarted());
    }
    // The child still runs; the lock went with the one who took it.
    FolderLock next(QStringLiteral("tev.lock"));
    QCOMPARE(next.tryLock(), FolderLock::Result::Locked);
    child.kill();
    child.waitForFinished();
}

void TestFolderLock::unwritableFolderHasNoLock()
{
    TestWorkDir dir;
    FolderLock lock(dir.filePath(QStringLiteral("missing/tev.lock")));
    QString error;
    QCOMPARE(lock.tryLock(&error), FolderLock::Result::NoLockFile);
    QVERIFY(!error.isEmpty());
}

QTEST_MAIN(TestFolderLock)
#include "tst_folderlock.moc"
