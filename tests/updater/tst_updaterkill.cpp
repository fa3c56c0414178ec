// The update is all or nothing: the wizard (tev_killableupdater, the same
// library with shortened pauses) updates a program folder of 600 files with
// three packages of 2,100 files (some replacing the folder's files, some an
// earlier package's), served
// by the loopback double, unpacked by the real 7za. It is killed with
// SIGKILL at each step of the apply and at random moments of it; after each
// kill, and after the next (whole) run, the program folder is exactly the
// old tree or exactly the new one, compared by a hash of the whole tree.
// strace shows every file and folder of the new tree flushed before the switch.
#include "AttendanceServerDouble.h"
#include "TestFiles.h"
#include "TreeHash.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

using namespace TestFiles;

namespace {

bool copyTree(const QString& from, const QString& to)
{
    QProcess p;
    p.start("cp", {"-a", "--", from, to});
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

// The names an update may leave beside the program folder "suite".
QStringList leftovers(const QString& parent)
{
    QStringList out = QDir(parent).entryList({".suite.*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
    out.removeAll(".suite.previous");
    out.removeAll(".suite.switch");
    // The root steps' lock file stays (a lock, not a leftover).
    out.removeAll(".suite.lock");
    return out;
}

} // namespace

class TestUpdaterKill : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mRoot;
    AttendanceServerDouble mServer;
    QString mInstall;
    QString mPristine;
    QByteArray mOldHash;
    QByteArray mNewHash;
    int mApplyBegin = -1; // when a clean run's apply began and ended (ms from its start)
    int mApplyEnd = -1;
    QList<QPair<QString, int>> mStepTimes; // the apply's steps in a clean run, and when each began

    QString path(const QString& rel) const { return mRoot.filePath(rel); }

    // Puts the old tree in place: by the updater's rollback when the folder
    // holds the new tree (the previous version is then the old one, unless
    // the killed run had switched already), else by a copy.
    void resetToOld(bool isNew = false)
    {
        if (!isNew) {
            const QByteArray now = treeHash(mInstall);
            if (now == mOldHash)
                return;
            isNew = now == mNewHash;
        }
        if (isNew && QFileInfo(path(".suite.previous")).isDir()) {
            QProcess p;
            p.setWorkingDirectory(path("work"));
            p.start(QStringLiteral(UPDATER_BINARY), {"--rollback", mInstall});
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitCode(), 0);
            QVERIFY(!QFileInfo::exists(path(".suite.previous")));
            if (treeHash(mInstall) == mOldHash)
                return;
        }
        QVERIFY(QDir(mInstall).removeRecursively());
        QVERIFY(copyTree(mPristine, mInstall));
    }

    // One run of the wizard; killAt: a step at which it kills itself, or
    // empty; killAfterMs >= 0: kill -9 that long after it told the step
    // anchor began. Returns the exit code (-1 killed) and the step lines it wrote.
    int run(const QString& killAt, int killAfterMs, bool byRename, QStringList* steps = nullptr,
            const QString& anchor = QStringLiteral("copying"))
    {
        writeFile(path("work/desc.json"),
                  "{\"updates\":[{\"sw\":\"ozr\",\"from\":\"1.0\",\"to\":\"1.3\"}],"
                  "\"options\":{\"auto\":1,\"GUI\":0,\"check\":0,\"service\":0,"
                  "\"run\":{\"enabled\":1,\"title\":\"TEV\",\"path\":\"TEV\"}}}");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TEV_INSTALL_DIR", mInstall);
        env.insert("TMPDIR", path("tmp"));
        if (!killAt.isEmpty())
            env.insert("TEV_KILL_AT_STEP", killAt);
        if (byRename)
            env.insert("TEV_SWITCH_BY_RENAME", "1");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(path("work"));
        QSignalSpy finished(&p, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
        p.start(QStringLiteral(TEV_KILLABLEUPDATER), {path("work/desc.json")});
        if (!p.waitForStarted())
            return -2;
        QByteArray err;
        if (killAfterMs >= 0) {
            const QByteArray line = "step " + anchor.toUtf8() + " ";
            connect(&p, &QProcess::readyReadStandardError, &p, [&p, &err, killAfterMs, line]() {
                const bool began = err.contains(line);
                err += p.readAllStandardError();
                if (!began && err.contains(line))
                    QTimer::singleShot(killAfterMs, &p, [&p]() { ::kill(pid_t(p.processId()), SIGKILL); });
            });
        }
        if (!finished.wait(120000) && finished.isEmpty()) {
            p.kill();
            p.waitForFinished();
            return -3;
        }
        if (steps)
            *steps = QString::fromUtf8(err + p.readAllStandardError()).split('\n').filter(QRegularExpression("^step "));
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // After a kill: the old or the new tree. Then the next run completes the
    // update, leaves nothing beside the folder and in the temporary folder,
    // and the new program runs. Returns 0 for old, 1 for new, 2 for mixed.
    int checkKillAndNextRun(const QString& what)
    {
        const QByteArray killed = treeHash(mInstall);
        const int verdict = killed == mOldHash ? 0 : killed == mNewHash ? 1 : 2;
        const int starts = readFile(path("work/started.txt")).count('\n');
        const int code = run(QString(), -1, false);
        [&]() {
            QVERIFY2(verdict != 2, qPrintable(what + ": a mixed tree"));
            QCOMPARE(code, 0);
            QCOMPARE(treeHash(mInstall), mNewHash);
            QVERIFY2(leftovers(mRoot.path()).isEmpty(), qPrintable(what + ": " + leftovers(mRoot.path()).join(',')));
            QVERIFY(QFileInfo(path(".suite.previous")).isDir());
            QStringList temp = QDir(path("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            temp = temp.filter(QRegularExpression("^(?!runtime-)"));
            QStringList inside;
            for (const QString& t : temp)
                inside << t + ": " + QDir(path("tmp/" + t)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(' ');
            QVERIFY2(temp.isEmpty(), qPrintable(what + ": " + inside.join("; ")));
            QVERIFY(!QFile::exists(path("work/desc.json")));
            // No copy of the updater is left behind (a killed run's fork, say).
            QStringList copies;
            const QString helper = QFileInfo(QStringLiteral(TEV_KILLABLEUPDATER)).canonicalFilePath();
            for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                if (QFileInfo("/proc/" + pid + "/exe").canonicalFilePath() == helper)
                    copies << pid;
            QVERIFY2(copies.isEmpty(), qPrintable(what + ": updater copies left: " + copies.join(' ')));
            // The new program started once more.
            QTRY_COMPARE_WITH_TIMEOUT(readFile(path("work/started.txt")).count('\n'), starts + 1, 10000);
            QVERIFY(readFile(path("work/started.txt")).endsWith("new\n"));
        }();
        return QTest::currentTestFailed() ? 2 : verdict;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable("7za").isEmpty(), "7za (p7zip-full) is needed");
        QVERIFY(mRoot.isValid());
        qRegisterMetaType<QProcess::ExitStatus>();
        for (const char* d : {"work", "tmp", "pk"})
            QDir().mkpath(path(d));
        mInstall = path("suite");
        mPristine = path("pristine");
        // The old tree: about a thousand files, a program that says which it is.
        for (int i = 0; i < 600; ++i)
            writeFile(QStringLiteral("%1/app/m%2/f%3.txt").arg(mPristine).arg(i / 100).arg(i), "old " + QByteArray::number(i));
        writeFile(mPristine + "/TEV", "#!/bin/sh\necho old >> started.txt\n", EXECUTABLE);
        // Three packages of 700 files each: new files, files of the old tree,
        // and files of an earlier package (the later package wins).
        QList<QMap<QString, QByteArray>> packages;
        for (int k = 1; k <= 3; ++k) {
            QMap<QString, QByteArray> files;
            for (int i = 0; i < 550; ++i)
                files.insert(QStringLiteral("p%1/d%2/g%3.bin").arg(k).arg(i / 100).arg(i),
                             QByteArray("package ") + QByteArray::number(k) + " file " + QByteArray::number(i));
            for (int i = 0; i < 150; ++i)
                files.insert(k == 1 ? QStringLiteral("app/m%1/f%2.txt").arg((i * 4) / 100).arg(i * 4)
                                    : QStringLiteral("p%1/d%2/g%3.bin").arg(k - 1).arg((i * 4) / 100).arg(i * 4),
                             "replaced by " + QByteArray::number(k));
            packages << files;
        }
        packages[2].insert("TEV", "#!/bin/sh\necho new >> started.txt\n");
        mServer.setUpdateServiceBase("/v1");
        QVERIFY(mServer.listen());
        // (the address is known only now)
        writeFile(mPristine + "/ozr.ini", "[update]\nuser=u\ntoken=t\nserviceUrl=" + mServer.baseUrl().toUtf8()
                                                  + "/v1\ndownloadUrl=" + mServer.baseUrl().toUtf8() + "/pkg\n"
                                                  "serviceBackend=fake\n");
        QList<QJsonObject> entries;
        QVERIFY(copyTree(mPristine, path("model")));
        for (int k = 1; k <= 3; ++k) {
            const QString stage = path(QStringLiteral("stage%1").arg(k));
            const auto& files = packages.at(k - 1);
            for (auto it = files.cbegin(); it != files.cend(); ++it) {
                writeFile(stage + "/" + it.key(), it.value(), it.key() == "TEV" ? EXECUTABLE : QFile::Permissions());
                writeFile(path("model/" + it.key()), it.value(), it.key() == "TEV" ? EXECUTABLE : QFile::Permissions());
            }
            const QString archive = path(QStringLiteral("pk/p%1.7z").arg(k));
            QProcess p;
            p.setWorkingDirectory(stage);
            p.start("7za", {"a", "-bd", "-y", "-mx=1", archive, "."});
            QVERIFY(p.waitForFinished(120000) && p.exitCode() == 0);
            const QByteArray bytes = readFile(archive);
            AttendanceServerDouble::Answer file;
            file.body = bytes;
            mServer.setFile(QStringLiteral("/pkg/p%1.7z").arg(k), file);
            entries << AttendanceServerDouble::upsEntry(QStringLiteral("p%1.7z").arg(k), QStringLiteral("1.%1").arg(k), k,
                                                        bytes.size(),
                                                        QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        }
        mServer.setUpsAnswer("ozr", "1.0:1.3", AttendanceServerDouble::upsList(entries));
        mOldHash = treeHash(mPristine);
        mNewHash = treeHash(path("model"));
        QVERIFY(mOldHash != mNewHash);
        QVERIFY(copyTree(mPristine, mInstall));
    }

    // The whole run once, undisturbed: the new tree, the old one kept as
    // the previous version, and every step told.
    void cleanRunGivesTheNewTree()
    {
        resetToOld();
        QStringList steps;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(run(QString(), -1, false, &steps), 0);
        qInfo("clean run: %lld ms, steps: %s", timer.elapsed(), qPrintable(steps.join(", ")));
        QCOMPARE(treeHash(mInstall), mNewHash);
        QCOMPARE(treeHash(path(".suite.previous")), mOldHash);
        QVERIFY(leftovers(mRoot.path()).isEmpty());
        QVERIFY(steps.size() >= 12);
        auto stepTime = [&steps](const QString& name) {
            for (const QString& l : steps)
                if (l.startsWith("step " + name + " "))
                    return l.section(' ', -1).toInt();
            return -1;
        };
        mApplyBegin = stepTime("copying");
        mApplyEnd = stepTime("done");
        QVERIFY(mApplyBegin > 0 && mApplyEnd > mApplyBegin);
        for (const QString& name : {"copying", "copied", "unpacked 1", "unpacked 2", "unpacked 3", "moved 1", "moved 2",
                                    "moved 3", "flushed", "recorded", "switched", "kept", "done"})
            mStepTimes << qMakePair(QString(name), stepTime(name));
    }

    // A kill at each step of the apply, with the exchange and with two renames.
    void killAtEachStep_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("byRename");
        QTest::addColumn<bool>("switched"); // the kill comes after the switch
        const QStringList steps{"copying", "copied", "unpacked 1", "unpacked 2", "unpacked 3", "moved 1", "moved 2",
                                "moved 3", "flushed", "recorded", "switched", "kept", "done"};
        bool after = false;
        for (const QString& s : steps) {
            after = after || s == "switched";
            QTest::newRow(qPrintable(s)) << s << false << after;
        }
        QTest::newRow("two renames: recorded") << "recorded" << true << false;
        QTest::newRow("two renames: aside") << "aside" << true << false;
        QTest::newRow("two renames: switched") << "switched" << true << true;
        QTest::newRow("two renames: kept") << "kept" << true << true;
    }

    void killAtEachStep()
    {
        QFETCH(QString, step);
        QFETCH(bool, byRename);
        QFETCH(bool, switched);
        resetToOld();
        QCOMPARE(run(step, -1, byRename), -1);
        const QByteArray killed = treeHash(mInstall);
        if (byRename && step == "aside") {
            // Between the two renames there is no folder; the next run puts the new tree there.
            QVERIFY(killed.isEmpty());
            QVERIFY(QFileInfo(path(".suite.new")).isDir());
            QVERIFY(QFileInfo(path(".suite.old")).isDir());
        } else {
            QCOMPARE(killed, switched ? mNewHash : mOldHash);
        }
        if (byRename && step == "aside") {
            // Only recovery: the switch completed, the old tree kept.
            QProcess p;
            p.setWorkingDirectory(path("work"));
            p.start(QStringLiteral(UPDATER_BINARY), {"--recover", mInstall});
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitCode(), 0);
            QCOMPARE(treeHash(mInstall), mNewHash);
            QCOMPARE(treeHash(path(".suite.previous")), mOldHash);
            QVERIFY(leftovers(mRoot.path()).isEmpty());
            resetToOld();
            return;
        }
        QVERIFY(checkKillAndNextRun(step) != 2);
    }

    // Kills at random moments of the apply: a random time after a random
    // step, within the time to the next step in a clean run. The seed is
    // fixed; which tree a kill leaves depends on the machine's speed, that
    // it is one of the two does not.
    void killAtRandomMoments()
    {
        const int begin = mApplyBegin;
        const int end = mApplyEnd;
        QVERIFY(begin > 0 && end > begin && mStepTimes.size() == 13);
        QRandomGenerator random(27);
        const int kills = 20;
        int old = 0;
        int fresh = 0;
        int mixed = 0;
        for (int k = 0; k < kills; ++k) {
            resetToOld(k > 0); // the run before left the new tree
            // A moment within the apply: after a step, before the next one
            // would begin in a clean run, however fast this machine runs now.
            const int from = int(random.bounded(mStepTimes.size() - 1));
            const int gap = qMax(1, mStepTimes.at(from + 1).second - mStepTimes.at(from).second);
            const int at = int(random.bounded(gap + gap / 5 + 1));
            const int code = run(QString(), at, false, nullptr, mStepTimes.at(from).first);
            const int verdict = checkKillAndNextRun(
                    QStringLiteral("kill %1, %2 ms after \"%3\" (exit %4)").arg(k).arg(at).arg(mStepTimes.at(from).first).arg(code));
            (verdict == 0 ? old : verdict == 1 ? fresh : mixed)++;
            if (QTest::currentTestFailed())
                break;
        }
        qInfo("random kills: %d, old: %d, new: %d, mixed: %d (apply %d..%d ms); blocked copies ended by the next run: %d",
              kills, old, fresh, mixed, begin, end,
              int(QString::fromUtf8(readFile(path("work/updater.log"))).count("Ended a copy of the updater")));
        QCOMPARE(mixed, 0);
    }

    // strace of a whole run: every file and folder of the new tree, and the
    // folder that holds it, flushed before the exchange that switches.
    void everythingFlushedBeforeTheSwitch()
    {
        const QString strace = QStandardPaths::findExecutable("strace");
        if (strace.isEmpty())
            QSKIP("strace is not installed");
        resetToOld();
        writeFile(path("work/desc.json"),
                  "{\"updates\":[{\"sw\":\"ozr\",\"from\":\"1.0\",\"to\":\"1.3\"}],"
                  "\"options\":{\"auto\":1,\"GUI\":0,\"check\":0,\"service\":0,\"run\":{\"enabled\":0}}}");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TEV_INSTALL_DIR", mInstall);
        env.insert("TMPDIR", path("tmp"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(path("work"));
        QSignalSpy finished(&p, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
        p.start(strace, {"-f", "-qq", "-y", "-e", "trace=fsync,fdatasync,renameat2,rename", "-o", path("strace.txt"),
                         QStringLiteral(TEV_KILLABLEUPDATER), path("work/desc.json")});
        QVERIFY(finished.wait(180000) || !finished.isEmpty());
        if (p.exitCode() != 0 && readFile(path("strace.txt")).isEmpty())
            QSKIP("strace cannot trace here");
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(treeHash(mInstall), mNewHash);
        const QStringList lines = QString::fromUtf8(readFile(path("strace.txt"))).split('\n');
        QSet<QString> flushed;
        int exchange = -1;
        static const QRegularExpression sync("f(?:data)?sync\\(\\d+<([^>]*)>");
        for (int i = 0; i < lines.size() && exchange < 0; ++i) {
            if (lines.at(i).contains("renameat2(") && lines.at(i).contains("RENAME_EXCHANGE")
                && lines.at(i).contains("/.suite.new")) {
                exchange = i;
                break;
            }
            const auto m = sync.match(lines.at(i));
            if (m.hasMatch())
                flushed.insert(m.captured(1));
        }
        QVERIFY2(exchange > 0, "no exchange of the folders");
        // Paths as they were when flushed: in the new tree beside the folder.
        const QString staged = QFileInfo(mRoot.path()).canonicalFilePath() + "/.suite.new";
        QStringList missing;
        QDirIterator it(mInstall, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        int checked = 0;
        while (it.hasNext()) {
            const QString rel = QDir(mInstall).relativeFilePath(it.next());
            ++checked;
            if (!flushed.contains(staged + "/" + rel))
                missing << rel;
        }
        for (const QString& folder : {staged, QFileInfo(mRoot.path()).canonicalFilePath()})
            if (!flushed.contains(folder))
                missing << folder;
        QVERIFY(checked > 2000);
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("%1 not flushed, e.g. %2")
                                                       .arg(missing.size())
                                                       .arg(missing.mid(0, 5).join(", "))));
    }
};

QTEST_GUILESS_MAIN(TestUpdaterKill)
#include "tst_updaterkill.moc"
