// The updater program as a child process: version query, usage, log lines
// and an automatic run without a display.
#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A copy of the built program in its own install folder.
struct ProgramCopy
{
    ProgramCopy()
    {
        program = dir.filePath("updater");
        QFile::copy(QStringLiteral(UPDATER_BINARY), program);
        QDir().mkpath(dir.filePath("work"));
    }
    QProcess* run(const QStringList& args, bool display = true)
    {
        auto* p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        if (!display)
            env.remove("QT_QPA_PLATFORM");
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(dir.filePath("work"));
        p->start(program, args);
        return p;
    }
    QByteArray log() const
    {
        QFile f(dir.filePath("work/updater.log"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir dir;
    QString program;
};

} // namespace

class TestUpdaterProgram : public QObject
{
    Q_OBJECT

private slots:
    void versionQuery_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("-v") << QStringList{"-v"};
        QTest::newRow("--version") << QStringList{"--version"};
        QTest::newRow("description then -v") << QStringList{"x.json", "-v"};
    }

    void versionQuery()
    {
        QFETCH(QStringList, args);
        ProgramCopy copy;
        QScopedPointer<QProcess> p(copy.run(args, false));
        QVERIFY(p->waitForFinished(30000));
        QCOMPARE(p->exitCode(), 0);
        const QList<QByteArray> lines = p->readAllStandardOutput().split('\n');
        QCOMPARE(lines.size(), 3); // two lines and the end after the last
        QCOMPARE(lines.at(0), QByteArray("2.4.8.1"));
        QVERIFY(QRegularExpression("^\\d{10}$").match(QString::fromLatin1(lines.at(1))).hasMatch());
        QVERIFY(lines.at(2).isEmpty());
        QVERIFY(copy.log().isEmpty());
        QVERIFY(!QFile::exists(copy.dir.filePath("work/updater.log")));
    }

    void noArgumentsGivesTheUsageInTheLog()
    {
        ProgramCopy copy;
        QScopedPointer<QProcess> p(copy.run({}, false));
        QVERIFY(p->waitForFinished(30000));
        QCOMPARE(p->exitCode(), 1);
        QVERIFY(p->readAllStandardOutput().isEmpty());
        // and on standard error, for whoever started it from a shell
        const QByteArray err = p->readAllStandardError();
        QVERIFY2(err.contains("USAGE:\n updater vCurrent vDestination [swType]\n updater path/to/update.json\n"), err.constData());
        const QString log = QString::fromUtf8(copy.log());
        // Owner-only, like every log of the terminal.
        QCOMPARE(QFile::permissions(copy.dir.filePath("work/updater.log")) & 0x0777,
                 QFile::ReadUser | QFile::WriteUser);
        QVERIFY(QRegularExpression("^\\d{6}-\\d{6} D: 2\\.4\\.8\\.1\n").match(log).hasMatch());
        QVERIFY(log.contains("D: \nUSAGE:\n updater vCurrent vDestination [swType]\n updater path/to/update.json\n updater -v\t\t- print version and exit\n"));
    }

    // Automatic run without window and without a display: it ends by itself
    // (an empty version range gives 5), and the log lines have their forms.
    void automaticRunWithoutDisplay()
    {
        ProgramCopy copy;
        copy.write("ozr.ini", "[global]\nlanguage=SK\n[update]\nserviceBackend=fake\n");
        copy.write("work/desc.json", "{\"updates\":[{\"sw\":\"ozr\",\"from\":\"\",\"to\":\"\"}],"
                                     "\"options\":{\"auto\":1,\"GUI\":0}}");
        QScopedPointer<QProcess> p(copy.run({"desc.json"}, false));
        QVERIFY(p->waitForFinished(30000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 5);
        const QStringList lines = QString::fromUtf8(copy.log()).split('\n', Qt::SkipEmptyParts);
        QVERIFY(lines.size() > 4);
        QVERIFY(QRegularExpression("^\\d{6}-\\d{6} D:  $").match(lines.at(0)).hasMatch());
        QVERIFY(lines.at(1).endsWith(" D: ***** START *****"));
        QVERIFY(lines.at(2).endsWith(" D: 2.4.8.1"));
        bool warning = false;
        for (const QString& l : lines) {
            if (l.mid(14, 3) == QLatin1String("D: "))
                QVERIFY2(!l.contains('\t'), qPrintable(l));
            if (l.mid(14, 3) == QLatin1String("W: ")) {
                warning = true;
                // The source place is empty in a build without message
                // context ("{:0}") and named in a debug build.
                QVERIFY2(QRegularExpression("\t\\{[^\t{}]*:\\d+\\}$").match(l).hasMatch(), qPrintable(l));
            }
        }
        QVERIFY(warning); // the service is not installed
        QVERIFY(QFile::exists(copy.dir.filePath("work/desc.json"))); // Done was not pressed
    }
};

QTEST_GUILESS_MAIN(TestUpdaterProgram)
#include "tst_updaterprogram.moc"
