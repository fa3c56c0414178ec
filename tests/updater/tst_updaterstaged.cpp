// The system's update step "updater --apply-staged" as a real process, in
// temporary folders, against the loopback double as the update service: it
// takes the list from the service itself and installs only staged packages
// that match it; everything else is refused and the program folder stays
// byte for byte as it was. And "updater --rollback --if-switched-within",
// which rolls back only a recent switch.
#include "AttendanceServerDouble.h"
#include "FolderSwitch.h"
#include "TreeHash.h"
#include "Window.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
    f.close();
    f.setPermissions(mode);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A package made with the real 7za from the given files.
QByteArray makePackage(const QString& dir, const QString& name, const QMap<QString, QByteArray>& files)
{
    const QString stage = dir + "/stage-" + name;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        writeFile(stage + "/" + it.key(), it.value());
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
        writeFile(app + "/TEV", "#!/bin/sh\nexit 0\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(app + "/keep.txt", "old");
        // Group-writable in the old tree: the new tree has it no more.
        writeFile(app + "/lib/a.so", "a", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
        server.setUpdateServiceBase("/v1");
        if (!server.listen())
            qFatal("the double does not listen");
        const QString pk = dir.filePath("pk");
        packages["a.7z"] = makePackage(pk, "a.7z", {{"keep.txt", "new"}, {"app/one.txt", "one"}});
        packages["b.7z"] = makePackage(pk, "b.7z", {{"lib/b.so", "b"}});
        packages["c.7z"] = makePackage(pk, "c.7z", {{"evil.txt", "not listed"}});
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
        writeFile(expected + "/keep.txt", "new");
        writeFile(expected + "/app/one.txt", "one");
        writeFile(expected + "/lib/b.so", "b");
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
    // The service's list for 2.4.7:2.4.8 (or the range given).
    void list(bool withSha = true, const QString& range = "2.4.7:2.4.8")
    {
        QList<QJsonObject> entries;
        int vid = 100;
        for (const QString name : {"a.7z", "b.7z"}) {
            const QByteArray bytes = packages.value(name);
            entries << AttendanceServerDouble::upsEntry(name, "2.4.8", ++vid, bytes.size(), withSha ? sha256(bytes) : QByteArray());
        }
        server.setUpsAnswer("ozr", range, AttendanceServerDouble::upsList(entries));
    }
    // Stages a package as the wizard names it (place from 1).
    QString stage(int place, const QString& name, const QByteArray& bytes)
    {
        const QString staged = Window::packageFileName(place, QUrl(server.baseUrl() + "/pkg/" + name));
        writeFile(staging + "/" + staged, bytes);
        return staged;
    }
    void request(const QStringList& names, const QByteArray& from = "2.4.7", const QByteArray& to = "2.4.8")
    {
        QByteArray list;
        for (const QString& n : names)
            list += (list.isEmpty() ? "\"" : ",\"") + n.toUtf8() + "\"";
        writeFile(staging + "/request.json", "{\"id\":\"r1\",\"updates\":[{\"sw\":\"ozr\",\"from\":\"" + from + "\",\"to\":\"" + to
                                                     + "\"}],\"packages\":[" + list + "]}");
    }
    int run(const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        // Its private copies go here, where the test can see that they are gone.
        QDir().mkpath(dir.filePath("tmp"));
        env.insert("TMPDIR", dir.filePath("tmp"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(work);
        // The double answers from this process's event loop while the step runs.
        QEventLoop loop;
        QObject::connect(&p, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop, &QEventLoop::quit);
        QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        p.start(QStringLiteral(UPDATER_BINARY), args);
        if (p.state() != QProcess::NotRunning)
            loop.exec();
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        stderrText = p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }
    int applyStaged() { return run({"--apply-staged", app, "--settings", settings}); }
    QJsonObject result() const { return QJsonDocument::fromJson(readFile(work + "/result.json")).object(); }
    QString log() const { return QString::fromUtf8(readFile(work + "/updater.log")); }
    QStringList beside() const
    {
        return QDir(dir.filePath("opt")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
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
        QTest::newRow("a package not in the list") << "unlisted" << 5 << "unlisted" << "the staged 3-c.7z is not in the update service's list";
        QTest::newRow("a list without SHA-256") << "nosha" << 5 << "unchecked" << "gives no size or no SHA-256 for a.7z";
        QTest::newRow("a name with a slash") << "slash" << 5 << "request" << "no plain file name: \"sub/1-a.7z\"";
        QTest::newRow("a name that is ..") << "dotdot" << 5 << "request" << "no plain file name: \"..\"";
        QTest::newRow("a staged symlink") << "symlink" << 5 << "staged" << "the staged 1-a.7z is a symbolic link";
        QTest::newRow("settings writable by group") << "groupwritable" << 5 << "settings" << "is writable by group or others";
        QTest::newRow("a downgrade") << "downgrade" << 5 << "downgrade" << "ozr 2.4.8 (0) -> 2.4.7 (0) is no update to a newer version";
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
        QStringList names;
        if (kind == "symlink") {
            writeFile(u.dir.filePath("elsewhere/a.7z"), a);
            names << Window::packageFileName(1, QUrl(u.server.baseUrl() + "/pkg/a.7z"));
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
            QCOMPARE(result.value("from").toString(), QStringLiteral("OZR 2.4.7"));
            QCOMPARE(result.value("to").toString(), QStringLiteral("OZR 2.4.8"));
            QCOMPARE(result.value("request").toString(), QStringLiteral("r1"));
            QCOMPARE(treeHash(u.app), treeHash(u.expected));
            QCOMPARE(treeHash(u.dir.filePath("opt/.app.previous")), oldHash);
            QCOMPARE(u.beside(), (QStringList{".app.previous", ".app.switch", "app"}));
            // The step asked the service itself.
            QCOMPARE(u.server.count("/v1/ups/ozr/2.4.7:2.4.8"), 1);
            // Everything the step's own, no write bits for group and others, no set-id bits.
            QDirIterator it(u.app, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                struct stat st;
                QVERIFY(::lstat(QFile::encodeName(it.next()).constData(), &st) == 0);
                QVERIFY2(st.st_uid == ::geteuid() && st.st_gid == ::getegid(), qPrintable(it.filePath()));
                QVERIFY2((st.st_mode & (S_IWGRP | S_IWOTH | S_ISUID | S_ISGID | S_ISVTX)) == 0, qPrintable(it.filePath()));
            }
            QVERIFY2(u.log().contains("Staged update switched " + u.app + " from OZR 2.4.7 to OZR 2.4.8"), qPrintable(u.log()));
        } else {
            QCOMPARE(result.value("result").toString(), QStringLiteral("refused"));
            QCOMPARE(result.value("code").toString(), code);
            if (kind == "downgrade")
                QCOMPARE(result.value("to").toString(), QStringLiteral("OZR 2.4.7"));
            QVERIFY2(result.value("reason").toString().contains(reason), qPrintable(result.value("reason").toString()));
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
        QVERIFY(u.result().value("reason").toString().contains("the program folder holds OZR 2.4.8 (its last switch), the request leads to 2.4.8"));
        QCOMPARE(treeHash(u.app), newHash);
        QCOMPARE(u.beside(), beside);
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
            writeFile(recordPath, text);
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
