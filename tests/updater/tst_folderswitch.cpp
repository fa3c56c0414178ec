// The program folder's switch on its own, in a temporary folder: the copy
// it prepares, the flush before the switch (seen through its observer), the
// states a killed run leaves and what the next run makes of them, and the
// rollback.
#include "FolderSwitch.h"
#include "TestFiles.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace TestFiles;

namespace {

// Relative path -> content ("<dir>" for folders, "-> target" for links).
QMap<QString, QByteArray> tree(const QString& root)
{
    // A root that is missing or no folder gives an empty map, the same as an empty folder.
    QMap<QString, QByteArray> out;
    if (!QFileInfo(root).isDir())
        return out;
    // Hidden brings in dot files and System brings in links whose target is missing; without them
    // such a difference between two trees would go unseen.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QFileInfo info = it.fileInfo();
        QByteArray value;
        // Asked before isDir(), which follows links and would report a link to a folder as a
        // folder.
        if (info.isSymLink()) {
            char target[4096];
            const ssize_t n = ::readlink(QFile::encodeName(p).constData(), target, sizeof target);
            // readlink() ends its result with no zero byte, so the length comes from n; a failure
            // (-1) becomes an empty target.
            value = "-> " + QByteArray(target, int(qMax<ssize_t>(0, n)));
        } else if (info.isDir()) {
            value = "<dir>";
        } else {
            QFile f(p);
            f.open(QIODevice::ReadOnly);
            // The mark makes a lost execute bit count as a difference: TEV gives its text followed
            // by " (x)".
            value = f.readAll() + (info.isExecutable() ? " (x)" : "");
        }
        // Keys relative to the root let trees at different places compare equal, such as the
        // staging copy and the folder.
        out.insert(QDir(root).relativeFilePath(p), value);
    }
    return out;
}

// Device and inode of the entry itself, as "device:inode", or empty if there is none. A rename
// within the file system keeps both, so a tree can be recognised under whatever name it stands
// now.
QString identity(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    return QStringLiteral("%1:%2").arg(qulonglong(st.st_dev)).arg(qulonglong(st.st_ino));
}

} // namespace

// Each test works in its own temporary folder, where the program folder "tev" stands among the
// ".tev.*" entries that FolderSwitch makes beside it. A switch runs prepare(), changes to the
// staging tree, flush(), then commit(); these calls, like recover() and rollback(), return an
// empty string on success and the reason otherwise. Whole trees are compared as maps from tree(),
// taken before the renames move them.
class TestFolderSwitch : public QObject
{
    Q_OBJECT

private:
    // A program folder "tev" with a few files, a link and a program.
    QString makeFolder(const QTemporaryDir& dir, const QByteArray& tag = "old")
    {
        const QString folder = dir.filePath("tev");
        writeFile(folder + "/a.txt", "a " + tag);
        writeFile(folder + "/sub/deep/b.txt", "b " + tag);
        writeFile(folder + "/TEV", "#!/bin/sh\n");
        QFile::setPermissions(folder + "/TEV", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The target is relative, so a copy that keeps the link's text points to the a.txt of its
        // own tree.
        QFile::link("a.txt", folder + "/link");
        // A copy that made folders only for the files in them would lose this one.
        QDir().mkpath(folder + "/empty");
        return folder;
    }

    QStringList beside(const QTemporaryDir& dir)
    {
        // The pattern leaves out "tev" itself, and the leading dot makes Hidden necessary.
        return QDir(dir.path()).entryList({".tev.*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
    }

private slots:
    // The copy is exact: contents, modes, links (not followed) and folders.
    void prepareCopiesTheTreeExactly()
    {
        QTemporaryDir dir;
        const QString folder = makeFolder(dir);
        FolderSwitch s(folder);
        QCOMPARE(s.prepare(), QString());
        QCOMPARE(tree(s.stagingPath()), tree(folder));
        QVERIFY(QFileInfo(s.stagingPath() + "/link").isSymLink());
        // tree() does not hold times, so the modification time is compared separately.
        QCOMPARE(QFileInfo(s.stagingPath() + "/a.txt").lastModified(), QFileInfo(folder + "/a.txt").lastModified());
        QVERIFY(QFileInfo(s.unpackPath()).isDir());
        s.discard();
        QCOMPARE(beside(dir), QStringList());
    }

    // Every file and folder of the new tree, and the folder that holds it,
    // is flushed before the switch; after it the old tree is the previous version.
    void everythingIsFlushedBeforeTheSwitch()
    {
        QTemporaryDir dir;
        const QString folder = makeFolder(dir);
        const auto old = tree(folder);
        FolderSwitch s(folder);
        QStringList events;
        s.setObserver([&events](const QString& kind, const QString& what) { events << kind + " " + what; });
        QCOMPARE(s.prepare(), QString());
        // Changed after prepare() and before flush(), so the flush has to cover files that the
        // copy did not have.
        writeFile(s.stagingPath() + "/new/c.txt", "c");
        writeFile(s.stagingPath() + "/a.txt", "a new");
        QCOMPARE(s.flush(), QString());
        QCOMPARE(s.commit("TEV 1.0", "TEV 1.1"), QString());
        QVERIFY(s.exchanged());
        const int switched = events.indexOf("step switched");
        // indexOf() gives -1 if the step was not reported; above 0 means that something was
        // reported before it.
        QVERIFY(switched > 0);
        const QStringList before = events.mid(0, switched);
        QStringList missing;
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // The new tree now stands at the folder's name, but it was flushed under its staging
            // name: new/c.txt is looked for as "sync", then the staging path, then /new/c.txt.
            const QString rel = QDir(folder).relativeFilePath(it.next());
            if (!it.fileInfo().isSymLink() && !before.contains("sync " + s.stagingPath() + "/" + rel))
                missing << rel;
        }
        // The iterator leaves out the root of the tree, and the folder holding it lies outside;
        // the names that the switch changes are entries of that outer folder.
        for (const QString& f : {s.stagingPath(), dir.path()})
            if (!before.contains("sync " + QFileInfo(f).absoluteFilePath()))
                missing << f;
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
        QCOMPARE(tree(folder).value("new/c.txt"), QByteArray("c"));
        QCOMPARE(tree(s.previousPath()), old);
        // The staging and unpack folders are gone: only the old tree and the record stay.
        QCOMPARE(beside(dir), (QStringList{".tev.previous", ".tev.switch"}));
        QCOMPARE(FolderSwitch::readRecord(s.recordPath()).value("state"), QStringLiteral("switched"));
    }

    // The states a kill leaves beside the folder, and what the next run makes
    // of them: the folder is the old or the new tree, nothing else stays.
    void recoverFromEachState_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("folder");   // what the folder holds after recovery: old or new
        QTest::addColumn<QString>("previous"); // what the previous version is: old, new or none
        // Before the exchange the old tree stays, whether the new one is half made, complete or
        // even recorded.
        QTest::newRow("half-made new tree") << "partial" << "old" << "none";
        QTest::newRow("new tree made, not recorded") << "flushed" << "old" << "none";
        QTest::newRow("recorded, not exchanged") << "recorded" << "old" << "none";
        QTest::newRow("exchanged, old tree not yet kept") << "exchanged" << "new" << "old";
        // The folder's name is empty here, but the record vouches for the new tree, so recovery
        // finishes the switch.
        QTest::newRow("two renames: folder set aside") << "aside" << "new" << "old";
        QTest::newRow("two renames: new tree in place") << "renamed" << "new" << "old";
        // The same gap with no record: the old tree goes back, though a complete new one stands
        // beside it.
        QTest::newRow("set aside without a record") << "asideUnrecorded" << "old" << "none";
        QTest::newRow("half-deleted tree and unpack folders") << "discard" << "old" << "none";
        // A rollback cut short is finished too: the old tree ends in the folder and the failed
        // version is not kept as a previous one.
        QTest::newRow("rollback exchanged, failed version not yet removed") << "rollbackExchanged" << "old" << "none";
        QTest::newRow("rollback set aside") << "rollbackAside" << "old" << "none";
    }

    void recoverFromEachState()
    {
        QFETCH(QString, state);
        QFETCH(QString, folder);
        QFETCH(QString, previous);
        QTemporaryDir dir;
        const QString f = makeFolder(dir);
        const auto oldTree = tree(f);
        FolderSwitch s(f);
        // Writes by hand the record that a killed run leaves. The identity is read at the moment
        // of the call, so record() must come before the renames that move the tree away from that
        // path.
        auto record = [&](const QString& st, const QString& path) {
            writeFile(s.recordPath(), "state=" + st.toUtf8() + "\ntree=" + identity(path).toUtf8() + "\nfrom=1\nto=2\n");
        };
        auto rename = [](const QString& a, const QString& b) { QVERIFY(QFile::rename(a, b)); };
        QMap<QString, QByteArray> newTree;
        // The rollback states prepare their own switch further down; newTree stays empty for them
        // and is not used, as they expect the old tree.
        if (state != "rollbackExchanged" && state != "rollbackAside") {
            QCOMPARE(s.prepare(), QString());
            writeFile(s.stagingPath() + "/a.txt", "a new");
            newTree = tree(s.stagingPath());
        }
        if (state == "partial") {
            QFile::remove(s.stagingPath() + "/sub/deep/b.txt");
        } else if (state == "recorded") {
            record("switching", s.stagingPath());
        } else if (state == "exchanged") {
            record("switching", s.stagingPath());
            // Three renames through "x" leave what one exchange would: the new tree in the folder,
            // the old one under the staging name. The recorded identity now belongs to the folder.
            rename(f, dir.filePath("x"));
            rename(s.stagingPath(), f);
            rename(dir.filePath("x"), s.stagingPath());
        } else if (state == "aside" || state == "renamed") {
            record("switching", s.stagingPath());
            // The first of the two renames; "renamed" adds the second, while "aside" stops with
            // nothing at the folder's name.
            rename(f, s.oldPath());
            if (state == "renamed")
                rename(s.stagingPath(), f);
        } else if (state == "asideUnrecorded") {
            rename(f, s.oldPath());
        } else if (state == "discard") {
            // Comes on top of the staging and unpack folders that prepare() left, so recovery has
            // all three to remove.
            writeFile(s.discardPath() + "/x/y.txt", "y");
        } else if (state == "rollbackExchanged" || state == "rollbackAside") {
            // A switch to a new version, then a rollback cut short.
            QCOMPARE(s.prepare(), QString());
            writeFile(s.stagingPath() + "/a.txt", "a new");
            QCOMPARE(s.flush(), QString());
            QCOMPARE(s.commit("1", "2"), QString());
            // In a rollback the tree on its way into the folder is the previous version, so the
            // record names that one.
            record("rolling back", s.previousPath());
            if (state == "rollbackExchanged") {
                rename(f, dir.filePath("x"));
                rename(s.previousPath(), f);
                rename(dir.filePath("x"), s.previousPath());
            } else {
                // The failed version is set aside and the previous one has not moved yet, so the
                // folder's name is empty.
                rename(f, s.oldPath());
            }
        }
        // A fresh object stands for the next run: it knows only what is on the disk.
        FolderSwitch next(f);
        QCOMPARE(next.recover(), QString());
        QCOMPARE(tree(f), folder == "old" ? oldTree : newTree);
        if (previous == "none")
            QVERIFY(!QFileInfo::exists(s.previousPath()));
        else
            QCOMPARE(tree(s.previousPath()), oldTree);
        QStringList left = beside(dir);
        // The previous version has been checked above and the record may stay; anything else
        // beside the folder is a leftover.
        left.removeAll(".tev.previous");
        left.removeAll(".tev.switch");
        QCOMPARE(left, QStringList());
        // And once more: nothing left to do.
        QCOMPARE(FolderSwitch(f).recover(), QString());
        QCOMPARE(tree(f), folder == "old" ? oldTree : newTree);
    }

    // Rollback: the previous version back, the version it replaced gone, and
    // no second step back.
    void rollbackPutsThePreviousVersionBack_data()
    {
        QTest::addColumn<bool>("exchange");
        QTest::newRow("one exchange") << true;
        QTest::newRow("two renames") << false;
    }

    void rollbackPutsThePreviousVersionBack()
    {
        QFETCH(bool, exchange);
        QTemporaryDir dir;
        const QString f = makeFolder(dir);
        const auto oldTree = tree(f);
        FolderSwitch s(f);
        s.setExchange(exchange);
        QCOMPARE(s.prepare(), QString());
        writeFile(s.stagingPath() + "/a.txt", "a new");
        QCOMPARE(s.flush(), QString());
        // The expectation has to be set before the call that warns, and the test fails if the
        // message does not come.
        if (!exchange)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refuses RENAME_EXCHANGE .*two renames"));
        QCOMPARE(s.commit("TEV 1.0", "TEV 1.1"), QString());
        QCOMPARE(s.exchanged(), exchange);
        // Without this, a commit that changed nothing would let the comparison after the rollback
        // pass.
        QVERIFY(tree(f) != oldTree);
        QString report;
        // The rollback makes its own switch, so the refusal is reported a second time.
        if (!exchange)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refuses RENAME_EXCHANGE"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("rolled back to its previous version: TEV 1.1 -> TEV 1.0"));
        QCOMPARE(s.rollback(&report), QString());
        QCOMPARE(report, QStringLiteral("TEV 1.1 -> TEV 1.0"));
        QCOMPARE(tree(f), oldTree);
        // The previous version has moved back into the folder and the one it replaced is deleted,
        // so only the record is left.
        QCOMPARE(beside(dir), QStringList{".tev.switch"});
        QCOMPARE(FolderSwitch::readRecord(s.recordPath()).value("state"), QStringLiteral("rolled back"));
        // With no previous version left, a second rollback gives the reason and leaves the folder
        // as it is.
        QVERIFY(s.rollback().contains("no previous version"));
        QCOMPARE(tree(f), oldTree);
    }

    // Where the folder beside cannot be made, nothing changes and the reason is given.
    void unwritableParentChangesNothing()
    {
        // Permission bits do not hold root back, so prepare() would not meet the refusal tested
        // here.
        if (::geteuid() == 0)
            QSKIP("root writes any folder");
        QTemporaryDir dir;
        const QString f = makeFolder(dir);
        const auto oldTree = tree(f);
        // Without the write bit no entry can be made beside the folder, while the folder itself
        // can still be read.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        FolderSwitch s(f);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("New program folder not prepared: .*Permission denied"));
        QVERIFY(s.prepare().contains("Permission denied"));
        // The write bit comes back so that QTemporaryDir can delete its contents at the end.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(tree(f), oldTree);
        QCOMPARE(beside(dir), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestFolderSwitch)
#include "tst_folderswitch.moc"
