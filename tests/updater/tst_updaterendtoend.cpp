// End to end: the terminal's description, a copy of the built updater in a
// temporary install folder, the update web service double on loopback, the
// file-backed scripted service and the real 7za.
#include "AttendanceServerDouble.h"
#include "ScriptedServiceControl.h"
#include "TestFiles.h"
#include "UpdateDescription.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace TestFiles;

namespace {
QByteArray pack(const QString& stage, const QString& archive)
{
    QProcess p;
    p.setWorkingDirectory(stage);
    p.start("7za", {"a", "-bd", "-y", archive, "."});
    p.waitForFinished(60000);
    return readFile(archive);
}
} // namespace

class TestUpdaterEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void terminalHandsOverAndTheUpdaterRunsTheUpdate()
    {
        QTemporaryDir root;
        const QString install = root.filePath("suite");
        const QString work = root.filePath("work");
        const QString tmp = root.filePath("tmp");
        for (const QString& d : {install, work, tmp})
            QDir().mkpath(d);
        const QString updater = install + "/updater";
        QVERIFY(QFile::copy(QStringLiteral(UPDATER_BINARY), updater));
        writeFile(install + "/shared.txt", "installed");

        // Two packages made here: a .7z and a .zip; the second carries a new
        // terminal program that records its start and working directory.
        writeFile(root.filePath("s1/app/a.txt"), "one");
        writeFile(root.filePath("s1/shared.txt"), "first");
        const QByteArray p1 = pack(root.filePath("s1"), root.filePath("p1.7z"));
        writeFile(root.filePath("s2/shared.txt"), "second");
        writeFile(root.filePath("s2/TEV"), "#!/bin/sh\npwd >> tev-started.txt\n", EXECUTABLE);
        const QByteArray p2 = pack(root.filePath("s2"), root.filePath("p2.zip"));
        QVERIFY(!p1.isEmpty() && !p2.isEmpty());

        AttendanceServerDouble server;
        server.setUpdateServiceBase("/v1");
        QVERIFY(server.listen());
        AttendanceServerDouble::Answer f1;
        f1.body = p1;
        server.setFile("/pkg/ozr/p1.7z", f1);
        AttendanceServerDouble::Answer f2;
        f2.body = p2;
        server.setFile("/pkg/tev/p2.zip", f2);
        auto sha = [](const QByteArray& b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex(); };
        server.setUpsAnswer("TEV", "12:15",
                            AttendanceServerDouble::upsList(
                                    {AttendanceServerDouble::upsEntry("ozr/p1.7z", "1.6.9", 14, p1.size(), sha(p1)),
                                     AttendanceServerDouble::upsEntry("tev/p2.zip", "1.7.0", 15, p2.size(), sha(p2))}));

        const QString state = install + "/services.json";
        ScriptedServiceControl::Service zhl;
        zhl.path = install + "/server/ZHL";
        zhl.running = true;
        QVERIFY(ScriptedServiceControl::writeStateFile(state, "ZHL", zhl));
        writeFile(install + "/ozr.ini",
                  "[global]\ndebugLevel=3\nlanguage=EN\n"
                  "[proxy]\nenabled=true\ntype=2\nuser=proxyuser\npass=pr0xyPa55\n"
                  "[update]\nuser=terminal-7\ntoken=T0ken-s3cret\nserviceUrl=" + server.baseUrl().toUtf8() + "/v1\n"
                  "downloadUrl=" + server.baseUrl().toUtf8() + "/pkg\nserviceBackend=fake\nserviceState=" + state.toUtf8() + "\n");

        // The description as UpdateHandOver::runUpdate writes it, with the service steps on.
        UpdateDescription d;
        d.addUpdate("TEV", "1.6.3", "1.7.0", 12, 15);
        d.setOption("auto", 1);
        d.setOption("service", 1);
        d.setRunOption("enabled", 1);
        d.setRunOption("title", "TEV-7");
        d.setRunOption("path", "TEV");
        const QString json = tmp + "/1700000000000-abc123.json";
        writeFile(json, d.toJson());

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TMPDIR", tmp);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(work);
        QSignalSpy finished(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
        QElapsedTimer timer;
        timer.start();
        process.start(updater, {json});
        QVERIFY(process.waitForStarted());
        QVERIFY(finished.wait(120000) || !finished.isEmpty());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(timer.elapsed() < 120000);

        // One list request, exact path and credentials; two package requests.
        const auto requests = server.requests();
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests.at(0).target, QByteArray("/v1/ups/TEV/12:15"));
        QCOMPARE(requests.at(0).headers.value("authorization"),
                 "KUDRUX " + QByteArray("terminal-7").toBase64() + ":T0ken-s3cret");
        QStringList packages{requests.at(1).path, requests.at(2).path};
        packages.sort();
        QCOMPARE(packages, (QStringList{"/pkg/ozr/p1.7z", "/pkg/tev/p2.zip"}));
        QVERIFY(!requests.at(1).headers.contains("authorization"));

        // The service was stopped and started again.
        ScriptedServiceControl services(state);
        QCOMPARE(services.log("ZHL"), (QStringList{"stop", "start"}));
        QVERIFY(services.isRunning("ZHL"));

        // Both packages in place, the second winning; the package folder gone.
        QCOMPARE(readFile(install + "/app/a.txt"), QByteArray("one"));
        QCOMPARE(readFile(install + "/shared.txt"), QByteArray("second"));
        // (Qt keeps its runtime folder there when no XDG_RUNTIME_DIR is set.)
        QStringList left = QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        left.removeAll(QStringLiteral("runtime-") + qEnvironmentVariable("USER", QStringLiteral("root")));
        left = left.filter(QRegularExpression("^(?!runtime-)"));
        QVERIFY2(left.isEmpty(), qPrintable(left.join(',')));

        // The description is deleted at Done.
        QVERIFY(!QFile::exists(json));

        // The new terminal program started once, in the updater's working directory.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(work + "/tev-started.txt"), 10000);
        const QStringList starts = QString::fromUtf8(readFile(work + "/tev-started.txt")).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(starts.size(), 1);
        QCOMPARE(QFileInfo(starts.first()).canonicalFilePath(), QFileInfo(work).canonicalFilePath());

        // The log has the run and no secret.
        const QByteArray log = readFile(work + "/updater.log");
        QVERIFY(log.contains("***** START *****"));
        QVERIFY(log.contains("RUXAPI: statusCode: 200"));
        for (const QByteArray& secret : {QByteArray("T0ken-s3cret"), QByteArray("terminal-7").toBase64(),
                                          QByteArray("pr0xyPa55"), QByteArray("KUDRUX")})
            QVERIFY2(!log.contains(secret), secret.constData());
    }
};

QTEST_GUILESS_MAIN(TestUpdaterEndToEnd)
#include "tst_updaterendtoend.moc"
