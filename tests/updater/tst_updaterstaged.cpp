// The system's update step "updater --apply-staged" as a real process, in
// temporary folders, against the loopback double as the update service: it
// takes the list from the service itself and installs only staged packages
// that match it, for the terminal's folder alone and only beyond the version
// the folder's own version file gives; everything else is refused and the
// program folder stays byte for byte as it was. "updater --rollback
// --if-switched-within" rolls back only a recent switch. Two root steps at
// once (two switches, a switch and a rollback, a switch and a recovery)
// take their turns on the folder's lock and leave a whole tree.
#include "AttendanceServerDouble.h"
#include "FolderSwitch.h"
#include "TestFiles.h"
#include "TreeHash.h"
#include "Window.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace TestFiles;

namespace {

// A package made with the real 7za from the given files.
QByteArray makePackage(const QString& dir, const QString& name, const QMap<QString, QByteArray>& files)
{
    const QString stage = dir + "/stage-" + name;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        writeFile(stage + "/" + it.key(), it.value(), OWNER_ONLY);
    QProcess p;
    p.setWorkingDirectory(stage);
    p.start("7za", QStringList{"a", "-bd", "-y", dir + "/" + name} + files.keys());
    p.waitForFinished(60000);
    return readFile(dir + "/" + name);
}

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// "device:inode" of a folder, as the switch's record names a tree.
QString identity(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    return QStringLiteral("%1:%2").arg(qulonglong(st.st_dev)).arg(qulonglong(st.st_ino));
}

int runProgram(const QString& program)
{
    QProcess p;
    p.start(program, QStringList());
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A program folder "opt/app", its staging folder, the system step's working
// folder and the administrator's settings, all in one temporary folder; two
// packages served by the double.
struct StagedUpdate
{
    StagedUpdate()
    {
        app = dir.filePath("opt/app");
        staging = dir.filePath("staging");
        work = dir.filePath("work");
        settings = dir.filePath("etc/update.ini");
        QDir().mkpath(staging);
        QDir().mkpath(work);
        QDir().mkpath(dir.filePath("etc"));
        QFile::setPermissions(dir.filePath("etc"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(app + "/TEV", "#!/bin/sh\nexit 0\n", EXECUTABLE);
        writeFile(app + "/keep.txt", "old", OWNER_ONLY);
        // As the package installs it.
        writeFile(app + "/VERSION", "2.4.7\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        // Group-writable in the old tree: the new tree has it no more.
        writeFile(app + "/lib/a.so", "a", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
        server.setUpdateServiceBase("/v1");
        if (!server.listen())
            qFatal("the double does not listen");
        // Made once: the same bytes for every fixture.
        static QMap<QString, QByteArray> made;
        if (made.isEmpty()) {
            const QString pk = dir.filePath("pk");
            made["a.7z"] = makePackage(pk, "a.7z", {{"keep.txt", "new"}, {"app/one.txt", "one"}});
            made["b.7z"] = makePackage(pk, "b.7z", {{"lib/b.so", "b"}});
            made["c.7z"] = makePackage(pk, "c.7z", {{"evil.txt", "not listed"}});
        }
        packages = made;
        for (auto it = packages.cbegin(); it != packages.cend(); ++it) {
            AttendanceServerDouble::Answer file;
            file.body = it.value();
            server.setFile("/pkg/" + it.key(), file);
        }
        // The new tree as it must be: the old one with the packages over it.
        expected = dir.filePath("expected");
        QProcess cp;
        cp.start("cp", {"-a", "--", app, expected});
        cp.waitForFinished(30000);
        writeFile(expected + "/keep.txt", "new", OWNER_ONLY);
        writeFile(expected + "/app/one.txt", "one", OWNER_ONLY);
        writeFile(expected + "/lib/b.so", "b", OWNER_ONLY);
        writeFile(expected + "/VERSION", "2.4.8\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    void writeSettings(QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther,
                       const QByteArray& extra = QByteArray())
    {
        writeFile(settings,
                  "[update]\nuser=jana\ntoken=s3cr3t\nserviceUrl=" + server.baseUrl().toUtf8() + "/v1\ndownloadUrl="
                          + server.baseUrl().toUtf8() + "/pkg\nstagingDir=" + staging.toUtf8() + "\nresultFile=" + work.toUtf8()
                          + "/result.json\nunpackTimeout=60\ntimeout=10\n" + extra,
                  mode);
    }
    // The service's list for 2.4.7:2.4.8 (or the range given), leading to ver.
    void list(bool withSha = true, const QString& range = "2.4.7:2.4.8", const QString& ver = "2.4.8",
              const QStringList& names = {"a.7z", "b.7z"})
    {
        QList<QJsonObject> entries;
        int vid = 100;
        for (const QString& name : names) {
            const QByteArray bytes = packages.value(name);
            entries << AttendanceServerDouble::upsEntry(name, ver, ++vid, bytes.size(), withSha ? sha256(bytes) : QByteArray());
        }
        // The module word as the request spells it.
        for (const QString type : {"tev", "TEV"})
            server.setUpsAnswer(type, range, AttendanceServerDouble::upsList(entries));
    }
    // Stages a package as the wizard names it (place from 1).
    QString stage(int place, const QString& name, const QByteArray& bytes)
    {
        const QString staged = UpdaterDescription::packageFileName(place, QUrl(server.baseUrl() + "/pkg/" + name));
        writeFile(staging + "/" + staged, bytes, OWNER_ONLY);
        return staged;
    }
    void request(const QStringList& names, const QByteArray& from = "2.4.7", const QByteArray& to = "2.4.8")
    {
        QByteArray list;
        for (const QString& n : names)
            list += (list.isEmpty() ? "\"" : ",\"") + n.toUtf8() + "\"";
        requestUpdates("{\"sw\":\"tev\",\"from\":\"" + from + "\",\"to\":\"" + to + "\"}", names);
    }
    // A request with the update(s) given as JSON.
    void requestUpdates(const QByteArray& updates, const QStringList& names)
    {
        QByteArray list;
        for (const QString& n : names)
            list += (list.isEmpty() ? "\"" : ",\"") + n.toUtf8() + "\"";
        writeFile(staging + "/request.json",
                  "{\"id\":\"r1\",\"updates\":[" + updates + "],\"packages\":[" + list + "]}", OWNER_ONLY);
    }
    int run(const QStringList& args) { return runTogether({args}).value(0, -3); }
    // Starts the steps at once and waits for all of them; their exit codes.
    QList<int> runTogether(const QList<QStringList>& steps)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        // Its private copies go here, where the test can see that they are gone.
        QDir().mkpath(dir.filePath("tmp"));
        env.insert("TMPDIR", dir.filePath("tmp"));
        std::vector<std::unique_ptr<QProcess>> processes;
        // The double answers from this process's event loop while the steps run.
        QEventLoop loop;
        int running = 0;
        for (const QStringList& args : steps) {
            processes.emplace_back(new QProcess);
            QProcess* p = processes.back().get();
            p->setProcessEnvironment(env);
            p->setWorkingDirectory(work);
            QObject::connect(p, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop, [&]() {
                if (--running == 0)
                    loop.quit();
            });
            p->start(QStringLiteral(UPDATER_BINARY), args);
            if (p->waitForStarted())
                ++running;
        }
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        if (running > 0)
            loop.exec();
        QList<int> codes;
        stderrText.clear();
        for (const auto& p : processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
                codes << -1;
                continue;
            }
            stderrText += p->readAllStandardError();
            codes << (p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -2);
        }
        return codes;
    }
    int applyStaged() { return run({"--apply-staged", app, "--settings", settings}); }
    QJsonObject result() const { return QJsonDocument::fromJson(readFile(work + "/result.json")).object(); }
    QString log() const { return QString::fromUtf8(readFile(work + "/updater.log")); }
    // What lies beside the program folder, but for the root steps' lock (which stays).
    QStringList beside() const
    {
        QStringList names = QDir(dir.filePath("opt")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        names.removeAll(".app.lock");
        return names;
    }

    QTemporaryDir dir;
    AttendanceServerDouble server;
    QMap<QString, QByteArray> packages;
    QString app;
    QString staging;
    QString work;
    QString settings;
    QString expected;
    QByteArray stderrText;
};

} // namespace

class TestUpdaterStaged : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(!QStandardPaths::findExecutable("7za").isEmpty(), "7za (p7zip-full) is needed"); }

    void applyStaged_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("code");    // the result file's word for the wizard
        QTest::addColumn<QString>("reason");  // in the result file and the log
        QTest::newRow("good update") << "good" << 0 << "" << "";
        QTest::newRow("staged package changed after it was listed")
                << "changed" << 5 << "sha256" << "the staged 1-a.7z has the SHA-256 ";
        // No number: the result file is the terminal's user's to read.
        QTest::newRow("a staged package of another size")
                << "size" << 5 << "size" << "the staged 1-a.7z is not the size the list gives";
        QTest::newRow("a package not in the list") << "unlisted" << 5 << "unlisted" << "the staged 3-c.7z is not in the update service's list";
        QTest::newRow("a list without SHA-256") << "nosha" << 5 << "unchecked" << "gives no size or no SHA-256 for a.7z";
        QTest::newRow("a name with a slash") << "slash" << 5 << "request" << "no plain file name: \"sub/1-a.7z\"";
        QTest::newRow("a name that is ..") << "dotdot" << 5 << "request" << "no plain file name: \"..\"";
        QTest::newRow("a staged symlink") << "symlink" << 5 << "staged" << "the staged 1-a.7z is a symbolic link";
        QTest::newRow("settings writable by group") << "groupwritable" << 5 << "settings" << "is writable by group or others";
        QTest::newRow("a downgrade") << "downgrade" << 5 << "downgrade" << "tev 2.4.8 (0) -> 2.4.7 (0) is no update to a newer version";
    }

    // Only what the service lists, byte for byte, is installed; the program
    // folder changes whole or not at all.
    void applyStaged()
    {
        QFETCH(QString, kind);
        QFETCH(int, exitCode);
        QFETCH(QString, code);
        QFETCH(QString, reason);
        StagedUpdate u;
        const QByteArray oldHash = treeHash(u.app);
        if (kind == "groupwritable")
            u.writeSettings(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther);
        else
            u.writeSettings();
        u.list(kind != "nosha", kind == "downgrade" ? "2.4.8:2.4.7" : "2.4.7:2.4.8");
        QByteArray a = u.packages.value("a.7z");
        if (kind == "changed")
            a[a.size() / 2] = char(a.at(a.size() / 2) ^ 0x5a);  // same size, other bytes
        if (kind == "size")
            a.append("more");
        QStringList names;
        if (kind == "symlink") {
            writeFile(u.dir.filePath("elsewhere/a.7z"), a, OWNER_ONLY);
            names << UpdaterDescription::packageFileName(1, QUrl(u.server.baseUrl() + "/pkg/a.7z"));
            QVERIFY(QFile::link(u.dir.filePath("elsewhere/a.7z"), u.staging + "/" + names.last()));
        } else {
            names << u.stage(1, "a.7z", a);
        }
        names << u.stage(2, "b.7z", u.packages.value("b.7z"));
        if (kind == "unlisted")
            names << u.stage(3, "c.7z", u.packages.value("c.7z"));
        if (kind == "slash")
            names.replace(0, "sub/" + names.at(0));
        if (kind == "dotdot")
            names.replace(0, "..");
        if (kind == "downgrade")
            u.request(names, "2.4.8", "2.4.7");
        else
            u.request(names);

        QCOMPARE(u.applyStaged(), exitCode);
        const QJsonObject result = u.result();
        if (exitCode == 0) {
            QCOMPARE(result.value("result").toString(), QStringLiteral("switched"));
            QCOMPARE(result.value("from").toString(), QStringLiteral("TEV 2.4.7"));
            QCOMPARE(result.value("to").toString(), QStringLiteral("TEV 2.4.8"));
            QCOMPARE(result.value("request").toString(), QStringLiteral("r1"));
            QCOMPARE(treeHash(u.app), treeHash(u.expected));
            QCOMPARE(treeHash(u.dir.filePath("opt/.app.previous")), oldHash);
            QCOMPARE(u.beside(), (QStringList{".app.previous", ".app.switch", "app"}));
            // The step asked the service itself.
            QCOMPARE(u.server.count("/v1/ups/tev/2.4.7:2.4.8"), 1);
            // Everything the step's own, no write bits for group and others, no set-id bits.
            QDirIterator it(u.app, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                struct stat st;
                QVERIFY(::lstat(QFile::encodeName(it.next()).constData(), &st) == 0);
                QVERIFY2(st.st_uid == ::geteuid() && st.st_gid == ::getegid(), qPrintable(it.filePath()));
                QVERIFY2((st.st_mode & (S_IWGRP | S_IWOTH | S_ISUID | S_ISGID | S_ISVTX)) == 0, qPrintable(it.filePath()));
            }
            QVERIFY2(u.log().contains("Staged update switched " + u.app + " from TEV 2.4.7 to TEV 2.4.8"), qPrintable(u.log()));
            // The record and the version file as the list gives them.
            const auto record = FolderSwitch::readRecord(u.dir.filePath("opt/.app.switch"));
            QCOMPARE(record.value("from"), QStringLiteral("TEV 2.4.7"));
            QCOMPARE(record.value("to"), QStringLiteral("TEV 2.4.8"));
            QCOMPARE(readFile(u.app + "/VERSION"), QByteArray("2.4.8\n"));
        } else {
            QCOMPARE(result.value("result").toString(), QStringLiteral("refused"));
            QCOMPARE(result.value("code").toString(), code);
            if (kind == "downgrade")
                QCOMPARE(result.value("to").toString(), QStringLiteral("TEV 2.4.7"));
            QVERIFY2(result.value("reason").toString().contains(reason), qPrintable(result.value("reason").toString()));
            // The size is never named (a SHA-256 in hex may hold its digits).
            QVERIFY(!result.value("reason").toString().contains(
                    QRegularExpression(QStringLiteral("\\b%1\\b").arg(a.size()))));
            QCOMPARE(treeHash(u.app), oldHash);
            QCOMPARE(u.beside(), QStringList{"app"});
            QVERIFY2(u.log().contains(" W: Staged update refused: ") && u.log().contains(reason), qPrintable(u.log()));
            // A name that is no plain file name is refused before the service is asked.
            if (kind == "slash" || kind == "dotdot" || kind == "groupwritable" || kind == "downgrade")
                QCOMPARE(u.server.requests().size(), 0);
        }
        // The step's private copies are gone.
        QCOMPARE(QDir(u.dir.filePath("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // The same staged update once more (a request played back) leads to the
    // version the folder already holds: refused, nothing changes.
    void aRequestNotBeyondTheInstalledVersionIsRefused()
    {
        StagedUpdate u;
        u.writeSettings();
        u.list();
        const QStringList names{u.stage(1, "a.7z", u.packages.value("a.7z")), u.stage(2, "b.7z", u.packages.value("b.7z"))};
        u.request(names);
        QCOMPARE(u.applyStaged(), 0);
        const QByteArray newHash = treeHash(u.app);
        const QStringList beside = u.beside();
        u.stage(1, "a.7z", u.packages.value("a.7z"));
        u.stage(2, "b.7z", u.packages.value("b.7z"));
        u.request(names);
        QCOMPARE(u.applyStaged(), 5);
        QCOMPARE(u.result().value("code").toString(), QStringLiteral("downgrade"));
        QVERIFY2(u.result().value("reason").toString().contains("leads to TEV 2.4.8 (a.7z), not beyond the installed TEV 2.4.8"),
                 qPrintable(u.result().value("reason").toString()));
        QCOMPARE(treeHash(u.app), newHash);
        QCOMPARE(u.beside(), beside);
    }

    // What the terminal's user could ask for after a takeover: the folder
    // holds 2.4.7 (its version file), and every request whose list does not
    // lead beyond it, or that is for another module, is refused with its
    // reason while the folder stays byte for byte as it was. The good
    // requests show that the table can fail.
    void attackTable_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QByteArray>("updates");  // the request's updates
        QTest::addColumn<QString>("range");       // what the service lists ...
        QTest::addColumn<QString>("ver");         // ... as leading to
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("reason");
        const QString below = "leads to TEV %1 (a.7z), not beyond the installed TEV %2";
        QTest::newRow("ids only") << "" << QByteArray(R"({"sw":"TEV","fromId":100,"toId":101})") << "100:101" << "2.4.6" << 5
                                  << "downgrade" << below.arg("2.4.6", "2.4.7");
        QTest::newRow("lying names") << "" << QByteArray(R"({"sw":"TEV","from":"2.4.7","to":"2.4.8","fromId":100,"toId":101})")
                                     << "100:101" << "2.4.6" << 5 << "downgrade" << below.arg("2.4.6", "2.4.7");
        QTest::newRow("the blocker") << "" << QByteArray(R"({"sw":"TEV","from":"2.4.7","to":"99.0","fromId":100,"toId":101})")
                                     << "100:101" << "2.4.7" << 5 << "downgrade" << below.arg("2.4.7", "2.4.7");
        QTest::newRow("no record, fresh install") << "" << QByteArray(R"({"sw":"TEV","from":"2.4.5","to":"2.4.6"})") << "2.4.5:2.4.6"
                                                  << "2.4.6" << 5 << "downgrade" << below.arg("2.4.6", "2.4.7");
        QTest::newRow("no record, after a reinstall")
                << "reinstalled" << QByteArray(R"({"sw":"TEV","fromId":100,"toId":101})") << "100:101" << "2.4.7" << 5 << "downgrade"
                << below.arg("2.4.7", "2.4.8");
        QTest::newRow("an interrupted switch, then an older request")
                << "interrupted" << QByteArray(R"({"sw":"TEV","from":"2.4.7","to":"2.4.8","fromId":100,"toId":101})") << "100:101"
                << "2.4.7" << 5 << "downgrade" << below.arg("2.4.7", "2.4.8");
        QTest::newRow("another module") << "" << QByteArray(R"({"sw":"OZR","from":"4.0","to":"5.0"})") << "4.0:5.0" << "5.0" << 5
                                        << "module" << "the request is for the module OZR; the program folder ";
        QTest::newRow("a list at the installed version") << "" << QByteArray(R"({"sw":"TEV","from":"2.4.7","to":"2.4.8"})")
                                                         << "2.4.7:2.4.8" << "2.4.7" << 5 << "downgrade" << below.arg("2.4.7", "2.4.7");
        QTest::newRow("a list below the installed version") << "" << QByteArray(R"({"sw":"TEV","from":"2.4.7","to":"2.4.8"})")
                                                            << "2.4.7:2.4.8" << "2.4.3" << 5 << "downgrade" << below.arg("2.4.3", "2.4.7");
        QTest::newRow("no version file") << "noversion" << QByteArray(R"({"sw":"TEV","from":"2.4.7","to":"2.4.8"})") << "2.4.7:2.4.8"
                                         << "2.4.8" << 5 << "installed" << "has no version file";
        QTest::newRow("good: by versions") << "" << QByteArray(R"({"sw":"TEV","from":"2.4.7","to":"2.4.8"})") << "2.4.7:2.4.8"
                                           << "2.4.8" << 0 << "" << "";
        QTest::newRow("ids, with a made-up target")
                << "" << QByteArray(R"({"sw":"tev","from":"2.4.7","to":"99.0","fromId":100,"toId":102})") << "100:102" << "2.4.8" << 5
                << "base" << "the request leads to TEV 99.0, the update service's list for TEV 100:102 to TEV 2.4.8";
        QTest::newRow("good: by ids") << "" << QByteArray(R"({"sw":"tev","from":"2.4.7","to":"2.4.8","fromId":100,"toId":102})")
                                      << "100:102" << "2.4.8" << 0 << "" << "";
    }

    void attackTable()
    {
        QFETCH(QString, setup);
        QFETCH(QByteArray, updates);
        QFETCH(QString, range);
        QFETCH(QString, ver);
        QFETCH(int, exitCode);
        QFETCH(QString, code);
        QFETCH(QString, reason);
        StagedUpdate u;
        u.writeSettings();
        const QStringList names{u.stage(1, "a.7z", u.packages.value("a.7z")), u.stage(2, "b.7z", u.packages.value("b.7z"))};
        if (setup == "reinstalled" || setup == "interrupted") {
            // 2.4.8 in place, switched in the ordinary way.
            u.list();
            u.request(names);
            QCOMPARE(u.applyStaged(), 0);
        }
        if (setup == "reinstalled") {
            // What the package's reinstall leaves: the folder and nothing beside it.
            QVERIFY(QFile::remove(u.dir.filePath("opt/.app.switch")));
            QVERIFY(QDir(u.dir.filePath("opt/.app.previous")).removeRecursively());
        } else if (setup == "interrupted") {
            // Cut off right after the exchange: the old tree under the new
            // tree's name, no previous version, the record says switching.
            QVERIFY(QDir().rename(u.dir.filePath("opt/.app.previous"), u.dir.filePath("opt/.app.new")));
            writeFile(u.dir.filePath("opt/.app.switch"), "from=TEV 2.4.7\nstate=switching\ntime=" +
                      QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8() + "\nto=TEV 2.4.8\ntree=" +
                      identity(u.app).toUtf8() + "\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        } else if (setup == "noversion") {
            QVERIFY(QFile::remove(u.app + "/VERSION"));
        }
        u.server.clearRequests();
        u.list(true, range, ver);
        // Asked by ids, the list is held against the one by versions from the installed version.
        if (!range.contains('.'))
            u.list(true, "2.4.7:" + ver, ver);
        u.stage(1, "a.7z", u.packages.value("a.7z"));
        u.stage(2, "b.7z", u.packages.value("b.7z"));
        u.requestUpdates(updates, names);
        const QByteArray before = treeHash(u.app);
        const int exited = u.applyStaged();
        const QJsonObject result = u.result();
        QVERIFY2(exited == exitCode, qPrintable(QStringLiteral("exit code %1: %2").arg(exited).arg(result.value("reason").toString())));
        if (exitCode == 0) {
            QCOMPARE(treeHash(u.app), treeHash(u.expected));
            // What the list says, not what the request says.
            QCOMPARE(result.value("to").toString(), QStringLiteral("TEV 2.4.8"));
            QCOMPARE(FolderSwitch::readRecord(u.dir.filePath("opt/.app.switch")).value("to"), QStringLiteral("TEV 2.4.8"));
            QCOMPARE(readFile(u.app + "/VERSION"), QByteArray("2.4.8\n"));
            return;
        }
        QCOMPARE(result.value("result").toString(), QStringLiteral("refused"));
        QCOMPARE(result.value("code").toString(), code);
        QVERIFY2(result.value("reason").toString().contains(reason), qPrintable(result.value("reason").toString()));
        QCOMPARE(treeHash(u.app), before);
        QVERIFY2(u.log().contains(" W: Staged update refused: ") && u.log().contains(reason), qPrintable(u.log()));
        if (setup == "interrupted") {
            // Completed first, and the floor read after that.
            QCOMPARE(u.beside(), (QStringList{".app.previous", ".app.switch", "app"}));
            QCOMPARE(FolderSwitch::readRecord(u.dir.filePath("opt/.app.switch")).value("state"), QStringLiteral("switched"));
        } else if (setup.isEmpty() || setup == "noversion") {
            QCOMPARE(u.beside(), QStringList{"app"});
        }
        if (code == "module" || code == "installed")
            QCOMPARE(u.server.requests().size(), 0);
    }

    // An update starts where the folder stands: the service lists 1.0.3
    // (id 103) and 1.0.4 (id 104) after 1.0.2 (id 102), and 1.0.3 brings a
    // file that 1.0.4 does not ship again. Whatever the request says, the
    // list it asks for must be the service's list by versions from the
    // version in place to the one it reaches; refused, the folder stays byte
    // for byte as it was.
    void updateChain_data()
    {
        QTest::addColumn<QByteArray>("installed");  // the folder's version file
        QTest::addColumn<QByteArray>("updates");
        QTest::addColumn<QStringList>("staged");    // the packages, in the list's order
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("reason");
        const QString skips = "the update service's list for TEV 103:104 (1.0.4) does not start right after TEV 1.0.2, where the "
                              "program folder stands: from TEV 1.0.2 to TEV 1.0.4 it lists 1.0.3, 1.0.4; 1.0.3 would be left out";
        QTest::newRow("ids 103 to 104 on 1.0.2") << QByteArray("1.0.2") << QByteArray(R"({"sw":"TEV","fromId":103,"toId":104})")
                                                 << QStringList{"p104.7z"} << 5 << skips;
        QTest::newRow("from 1.0.2 with ids 103 to 104")
                << QByteArray("1.0.2") << QByteArray(R"({"sw":"TEV","from":"1.0.2","fromId":103,"toId":104})")
                << QStringList{"p104.7z"} << 5 << skips;
        QTest::newRow("names 1.0.3 to 1.0.4 on 1.0.2")
                << QByteArray("1.0.2") << QByteArray(R"({"sw":"TEV","from":"1.0.3","to":"1.0.4"})") << QStringList{"p104.7z"} << 5
                << "the request starts from TEV 1.0.3, the program folder holds TEV 1.0.2";
        QTest::newRow("names right, fromId of 1.0.3")
                << QByteArray("1.0.2") << QByteArray(R"({"sw":"TEV","from":"1.0.2","to":"1.0.4","fromId":103})")
                << QStringList{"p103.7z", "p104.7z"} << 5
                << "the update service's list for TEV 103:104 (1.0.4) does not start right after TEV 1.0.2";
        QTest::newRow("names right, toId of 1.0.3")
                << QByteArray("1.0.2") << QByteArray(R"({"sw":"TEV","from":"1.0.2","to":"1.0.4","toId":103})")
                << QStringList{"p103.7z", "p104.7z"} << 5
                << "the request leads to the id 103, the update service's list for TEV 1.0.2:1.0.4 to TEV 1.0.4 (id 104)";
        QTest::newRow("ids right, to 1.0.3") << QByteArray("1.0.2")
                                             << QByteArray(R"({"sw":"TEV","from":"1.0.2","to":"1.0.3","fromId":102,"toId":104})")
                                             << QStringList{"p103.7z", "p104.7z"} << 5
                                             << "the request leads to TEV 1.0.3, the update service's list for TEV 102:104 to TEV 1.0.4";
        QTest::newRow("honest 1.0.2 to 1.0.4 by ids")
                << QByteArray("1.0.2") << QByteArray(R"({"sw":"TEV","from":"1.0.2","to":"1.0.4","fromId":102,"toId":104})")
                << QStringList{"p103.7z", "p104.7z"} << 0 << "";
        QTest::newRow("honest 1.0.2 to 1.0.4 by versions") << QByteArray("1.0.2") << QByteArray(R"({"sw":"TEV","from":"1.0.2","to":"1.0.4"})")
                                                           << QStringList{"p103.7z", "p104.7z"} << 0 << "";
        QTest::newRow("honest in two updates") << QByteArray("1.0.2")
                                               << QByteArray(R"({"sw":"TEV","from":"1.0.2","to":"1.0.3","fromId":102,"toId":103},)"
                                                             R"({"sw":"TEV","from":"1.0.3","to":"1.0.4","fromId":103,"toId":104})")
                                               << QStringList{"p103.7z", "p104.7z"} << 0 << "";
        QTest::newRow("from 1.0.2 on 1.0.2.0") << QByteArray("1.0.2.0")
                                               << QByteArray(R"({"sw":"TEV","from":"1.0.2","to":"1.0.4","fromId":102,"toId":104})")
                                               << QStringList{"p103.7z", "p104.7z"} << 0 << "";
    }

    void updateChain()
    {
        QFETCH(QByteArray, installed);
        QFETCH(QByteArray, updates);
        QFETCH(QStringList, staged);
        QFETCH(int, exitCode);
        QFETCH(QString, reason);
        StagedUpdate u;
        u.writeSettings();
        static QMap<QString, QByteArray> made;
        if (made.isEmpty()) {
            const QString pk = u.dir.filePath("pk");
            made["p103.7z"] = makePackage(pk, "p103.7z", {{"keep.txt", "1.0.3"}, {"lib/fix.so", "fixed in 1.0.3"}});
            made["p104.7z"] = makePackage(pk, "p104.7z", {{"keep.txt", "1.0.4"}, {"app/new.txt", "new in 1.0.4"}});
        }
        const QMap<QString, QByteArray> packages = made;
        QList<QJsonObject> versions{AttendanceServerDouble::upsEntry("p102.7z", "1.0.2", 102, 1, QByteArray(64, 'a'))};
        for (const QString& name : packages.keys()) {
            AttendanceServerDouble::Answer file;
            file.body = packages.value(name);
            u.server.setFile("/pkg/" + name, file);
            versions << AttendanceServerDouble::upsEntry(name, name == "p103.7z" ? "1.0.3" : "1.0.4", name.mid(1, 3).toUInt(),
                                                         file.body.size(), sha256(file.body));
        }
        u.server.setUpsVersions("TEV", versions);
        const QFile::Permissions readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        writeFile(u.app + "/VERSION", installed + "\n", readable);
        QStringList names;
        for (int i = 0; i < staged.size(); ++i)
            names << u.stage(i + 1, staged.at(i), packages.value(staged.at(i)));
        u.requestUpdates(updates, names);
        const QByteArray before = treeHash(u.app);

        const int exited = u.applyStaged();
        const QJsonObject result = u.result();
        QVERIFY2(exited == exitCode, qPrintable(QStringLiteral("exit code %1: %2").arg(exited).arg(result.value("reason").toString())));
        if (exitCode == 0) {
            // 1.0.3's file is there, and 1.0.4's over it.
            const QString expected = u.dir.filePath("expected104");
            QProcess cp;
            cp.start("cp", {"-a", "--", u.dir.filePath("opt/.app.previous"), expected});
            QVERIFY(cp.waitForFinished(30000));
            writeFile(expected + "/keep.txt", "1.0.4", OWNER_ONLY);
            writeFile(expected + "/lib/fix.so", "fixed in 1.0.3", OWNER_ONLY);
            writeFile(expected + "/app/new.txt", "new in 1.0.4", OWNER_ONLY);
            writeFile(expected + "/VERSION", "1.0.4\n", readable);
            QCOMPARE(treeHash(u.app), treeHash(expected));
            QCOMPARE(treeHash(u.dir.filePath("opt/.app.previous")), before);
            QCOMPARE(result.value("to").toString(), QStringLiteral("TEV 1.0.4"));
            return;
        }
        QCOMPARE(result.value("result").toString(), QStringLiteral("refused"));
        QCOMPARE(result.value("code").toString(), QStringLiteral("base"));
        QVERIFY2(result.value("reason").toString().contains(reason), qPrintable(result.value("reason").toString()));
        QCOMPARE(treeHash(u.app), before);
        QCOMPARE(readFile(u.app + "/VERSION"), installed + "\n");
        QCOMPARE(u.beside(), QStringList{"app"});
        QVERIFY2(u.log().contains(" W: Staged update refused: " + reason), qPrintable(u.log()));
    }

    // Whoever can open the folder's lock can hold it and keep every root
    // step out: the steps make it 0600 and use no lock in another mode.
    void lockMode_data()
    {
        QTest::addColumn<int>("mode");  // -1: no lock yet
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("no lock yet") << -1 << "--apply-staged" << 0;
        QTest::newRow("0600") << 0600 << "--apply-staged" << 0;
        QTest::newRow("0644, readable by all") << 0644 << "--apply-staged" << 2;
        QTest::newRow("0604, readable by others") << 0604 << "--apply-staged" << 2;
        QTest::newRow("0640, readable by the group") << 0640 << "--apply-staged" << 2;
        QTest::newRow("0400") << 0400 << "--apply-staged" << 2;
        QTest::newRow("0644, recovery") << 0644 << "--recover" << 2;
        QTest::newRow("0644, rollback") << 0644 << "--rollback" << 2;
    }

    void lockMode()
    {
        QFETCH(int, mode);
        QFETCH(QString, step);
        QFETCH(int, exitCode);
        StagedUpdate u;
        u.writeSettings();
        u.list();
        u.request({u.stage(1, "a.7z", u.packages.value("a.7z")), u.stage(2, "b.7z", u.packages.value("b.7z"))});
        const QString lock = u.dir.filePath("opt/.app.lock");
        if (mode >= 0) {
            writeFile(lock, QByteArray(), OWNER_ONLY);
            QCOMPARE(::chmod(QFile::encodeName(lock).constData(), mode_t(mode)), 0);
        }
        const QByteArray before = treeHash(u.app);
        const int exited = step == "--apply-staged" ? u.applyStaged() : u.run({step, u.app});
        QCOMPARE(exited, exitCode);
        struct stat st;
        QCOMPARE(::lstat(QFile::encodeName(lock).constData(), &st), 0);
        if (exitCode == 0) {
            QCOMPARE(st.st_mode & 07777, mode_t(0600));
            QCOMPARE(st.st_uid, ::geteuid());
            QCOMPARE(treeHash(u.app), treeHash(u.expected));
            return;
        }
        // Left as it was, for whoever looks after the machine; nothing done.
        QCOMPARE(int(st.st_mode & 07777), mode);
        QCOMPARE(treeHash(u.app), before);
        QCOMPARE(u.beside(), QStringList{"app"});
        const QString why = QStringLiteral("the lock file %1 has the mode %2, not 0600").arg(lock, QString::number(mode, 8).rightJustified(4, '0'));
        QVERIFY2(u.log().contains(why), qPrintable(u.log()));
        if (step == "--apply-staged") {
            QCOMPARE(u.result().value("code").toString(), QStringLiteral("busy"));
            QVERIFY2(u.result().value("reason").toString().contains(why), qPrintable(u.result().value("reason").toString()));
            QCOMPARE(u.server.requests().size(), 0);
        }
    }

    void twoRootStepsAtOnce_data()
    {
        QTest::addColumn<QString>("other");
        QTest::newRow("apply with apply") << "--apply-staged";
        QTest::newRow("apply with rollback") << "--rollback";
        QTest::newRow("apply with recover") << "--recover";
    }

    // Twenty tries each: the folder is always one whole tree that runs, its
    // version file true to it, and nothing is left half-done beside it.
    void twoRootStepsAtOnce()
    {
        QFETCH(QString, other);
        for (int attempt = 0; attempt < 20; ++attempt) {
            StagedUpdate u;
            u.writeSettings();
            u.list();
            const QByteArray t7 = treeHash(u.app);
            const QByteArray t8 = treeHash(u.expected);
            const QString expected9 = u.dir.filePath("expected9");
            QProcess cp;
            cp.start("cp", {"-a", "--", u.expected, expected9});
            QVERIFY(cp.waitForFinished(30000));
            writeFile(expected9 + "/evil.txt", "not listed", OWNER_ONLY);
            writeFile(expected9 + "/VERSION", "2.4.9\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
            const QByteArray t9 = treeHash(expected9);
            u.request({u.stage(1, "a.7z", u.packages.value("a.7z")), u.stage(2, "b.7z", u.packages.value("b.7z"))});
            const QStringList apply{"--apply-staged", u.app, "--settings", u.settings};
            QList<int> codes;
            if (other == "--rollback") {
                // 2.4.8 in place with 2.4.7 before it; then 2.4.9 and a rollback at once.
                QCOMPARE(u.applyStaged(), 0);
                u.list(true, "2.4.8:2.4.9", "2.4.9", {"c.7z"});
                u.request({u.stage(1, "c.7z", u.packages.value("c.7z"))}, "2.4.8", "2.4.9");
                codes = u.runTogether({apply, {"--rollback", u.app}});
            } else {
                codes = u.runTogether({apply, other == "--recover" ? QStringList{"--recover", u.app} : apply});
            }
            const QByteArray after = treeHash(u.app);
            const QString tries = QStringLiteral("try %1: exit codes %2 %3\n%4").arg(attempt).arg(codes.value(0)).arg(codes.value(1)).arg(u.log());
            QVERIFY2(after == t7 || after == t8 || after == t9, qPrintable(tries));
            QVERIFY2(runProgram(u.app + "/TEV") == 0, qPrintable(tries));
            const QString state = FolderSwitch::readRecord(u.dir.filePath("opt/.app.switch")).value("state");
            QVERIFY2(state == "switched" || state == "rolled back" || state == "not switched", qPrintable(state + " " + tries));
            const QStringList beside = u.beside();
            for (const QString& name : beside)
                QVERIFY2(name == "app" || name == ".app.previous" || name == ".app.switch", qPrintable(name + " " + tries));
            if (other == "--apply-staged") {
                // One switches, the other finds 2.4.8 in place.
                QVERIFY2(codes.contains(0) && (codes.contains(5) || codes.contains(2)), qPrintable(tries));
                QVERIFY2(after == t8, qPrintable(tries));
            } else if (other == "--recover") {
                QVERIFY2(codes == (QList<int>{0, 0}) && after == t8, qPrintable(tries));
            } else {
                // The switch came first (the rollback then leaves it: not the
                // version that failed), or the rollback did (the switch then
                // finds 2.4.7, not the 2.4.8 it starts from).
                QVERIFY2((codes.at(0) == 0 && after == t9) || (codes.at(0) == 5 && after == t7) || (codes.at(0) == 0 && after == t8),
                         qPrintable(tries));
            }
        }
    }

    // A switch that cannot get the folder's lock in time says so, blames no
    // package and changes nothing.
    void aSwitchThatCannotGetTheLockSaysSo()
    {
        StagedUpdate u;
        u.writeSettings(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther, "lockTimeout=1\n");
        u.list();
        u.request({u.stage(1, "a.7z", u.packages.value("a.7z")), u.stage(2, "b.7z", u.packages.value("b.7z"))});
        const QByteArray before = treeHash(u.app);
        const int held = ::open(QFile::encodeName(u.dir.filePath("opt/.app.lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0);
        QCOMPARE(u.applyStaged(), 2);
        ::close(held);
        QCOMPARE(u.result().value("result").toString(), QStringLiteral("failed"));
        QCOMPARE(u.result().value("code").toString(), QStringLiteral("busy"));
        QVERIFY2(u.result().value("reason").toString().contains("another update step (switch, rollback or recovery) held the lock "
                                                                  + u.dir.filePath("opt/.app.lock")),
                 qPrintable(u.result().value("reason").toString()));
        QVERIFY(!u.log().contains("package"));
        QCOMPARE(treeHash(u.app), before);
        QCOMPARE(u.beside(), QStringList{"app"});
        QCOMPARE(u.server.requests().size(), 0);
    }

    // A rollback asked for while a switch holds the lock waits for it, and
    // then leaves the switched version: the one that failed is gone, and the
    // previous version is that very one. (The test holds the lock and
    // switches itself, as a switch would, while the rollback waits.)
    void aRollbackThatWaitedForASwitchLeavesTheSwitchedVersion()
    {
        StagedUpdate u;
        u.writeSettings();
        u.list();
        u.request({u.stage(1, "a.7z", u.packages.value("a.7z")), u.stage(2, "b.7z", u.packages.value("b.7z"))});
        QCOMPARE(u.applyStaged(), 0);
        const int held = ::open(QFile::encodeName(u.dir.filePath("opt/.app.lock")).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0);
        QProcess rollback;
        rollback.setWorkingDirectory(u.work);
        rollback.start(QStringLiteral(UPDATER_BINARY), {"--rollback", u.app, "--if-switched-within", "600"});
        QVERIFY(rollback.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(u.log().contains("Another update step holds the lock " + u.dir.filePath("opt/.app.lock")), 30000);
        FolderSwitch next(u.app);
        QCOMPARE(next.prepare(), QString());
        writeFile(next.stagingPath() + "/evil.txt", "2.4.9", OWNER_ONLY);
        writeFile(next.stagingPath() + "/VERSION", "2.4.9\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        QCOMPARE(next.flush(), QString());
        QCOMPARE(next.commit("TEV 2.4.8", "TEV 2.4.9"), QString());
        const QByteArray switched = treeHash(u.app);
        ::close(held);
        QVERIFY(rollback.waitForFinished(60000));
        QCOMPARE(rollback.exitCode(), 4);
        QCOMPARE(treeHash(u.app), switched);
        QCOMPARE(readFile(u.app + "/VERSION"), QByteArray("2.4.9\n"));
        QVERIFY2(u.log().contains("not done: the program folder was switched while the rollback waited for the lock"), qPrintable(u.log()));
    }

    void rollbackOnlyAfterARecentSwitch_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("switched a moment ago") << "recent" << 0;
        QTest::newRow("switched two hours ago") << "old" << 4;
        QTest::newRow("no switch record") << "missing" << 4;
    }

    void rollbackOnlyAfterARecentSwitch()
    {
        QFETCH(QString, record);
        QFETCH(int, exitCode);
        StagedUpdate u;
        const QByteArray oldHash = treeHash(u.app);
        u.writeSettings();
        u.list();
        u.request({u.stage(1, "a.7z", u.packages.value("a.7z")), u.stage(2, "b.7z", u.packages.value("b.7z"))});
        QCOMPARE(u.applyStaged(), 0);
        const QByteArray newHash = treeHash(u.app);
        const QString recordPath = u.dir.filePath("opt/.app.switch");
        if (record == "old") {
            QByteArray text = readFile(recordPath);
            const auto values = FolderSwitch::readRecord(recordPath);
            text.replace(values.value("time").toUtf8(),
                         QDateTime::currentDateTimeUtc().addSecs(-7200).toString(Qt::ISODate).toUtf8());
            writeFile(recordPath, text, OWNER_ONLY);
        } else if (record == "missing") {
            QVERIFY(QFile::remove(recordPath));
        }
        const auto before = u.beside();
        QCOMPARE(u.run({"--rollback", u.app, "--if-switched-within", "600"}), exitCode);
        if (exitCode == 0) {
            QCOMPARE(treeHash(u.app), oldHash);
            QCOMPARE(QJsonDocument::fromJson(readFile(u.work + "/update-report.json")).object().value("result").toString(),
                     QStringLiteral("rolled back"));
        } else {
            QCOMPARE(treeHash(u.app), newHash);
            QCOMPARE(u.beside(), before);
            QVERIFY(!QFile::exists(u.work + "/update-report.json"));
            QVERIFY2(u.log().contains("Rollback of " + u.app + " not done: "), qPrintable(u.log()));
        }
    }
};

QTEST_GUILESS_MAIN(TestUpdaterStaged)
#include "tst_updaterstaged.moc"
