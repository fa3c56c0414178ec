// The updater's start-up: install folder, settings file, the update
// description (as the terminal writes it) and the version arguments.
#include "Globals.h"
#include "ScriptedServiceControl.h"
#include "UpdateDescription.h"
#include "Window.h"
#include "WindowForm.h"
#include "Verbosity.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The bytes the terminal's own writer produces for typ "tev", vids 12 and 15.
QByteArray terminalDescription()
{
    // Built with the writer class itself and not as literal JSON, so the test notices when writer
    // and reader drift apart.
    UpdateDescription d;
    d.addUpdate(QStringLiteral("TEV"), QStringLiteral("1.6.3"), QStringLiteral("1.7.0"), 12, 15);
    // Only auto and service are set here; delete, gui and check are left out so that the test sees
    // their defaults.
    d.setOption(QStringLiteral("auto"), 1);
    d.setOption(QStringLiteral("service"), 0);
    d.setRunOption(QStringLiteral("enabled"), 1);
    d.setRunOption(QStringLiteral("title"), QStringLiteral("TEV-7"));
    d.setRunOption(QStringLiteral("path"), QStringLiteral("TEV"));
    return d.toJson();
}

// An install folder with the updater's settings and a description file.
struct Install
{
    Install()
    {
        // Has to happen before a Window is initialised, so that its service lookup reaches the
        // scripted one and not the machine's real services.
        ServiceControl::setInstance(&services);
        // Window::init changes this global from the ini file, so the destructor needs the old
        // value.
        savedLevel = debugLevel;
    }
    // The body runs before the members are destroyed, so the working folder is moved out of the
    // temporary folder before that is deleted, and the service pointer is cleared while the object
    // still exists.
    ~Install()
    {
        ServiceControl::setInstance(nullptr);
        Verbosity::apply(savedLevel);
        QDir::setCurrent(previousDir);
    }
    QString path(const QString& name = QString()) const { return name.isEmpty() ? dir.path() : dir.filePath(name); }
    void write(const QString& name, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QFile f(path(name));
        // On failure QVERIFY leaves only this function; the test is marked as failed but its body
        // goes on.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Registers a ZHL service whose executable lies at exe; that path decides whether the service
    // counts as part of the installation.
    void zhl(const QString& exe, bool running = true)
    {
        ScriptedServiceControl::Service s;
        s.path = exe;
        s.running = running;
        services.setService(QStringLiteral("ZHL"), s);
    }
    QTemporaryDir dir;
    ScriptedServiceControl services;
    unsigned savedLevel = 1;
    // Read when the fixture is built, before a test changes the working folder.
    QString previousDir = QDir::currentPath();
};

} // namespace

// A test that opens a Window first builds an Install, writes the files it needs, calls init with
// the argument list and the program's folder, and then looks at steps()->run() and the form. Since
// the Install is declared first it is destroyed last, so the folder and the scripted services
// outlive the window.
class TestUpdaterDescription : public QObject
{
    Q_OBJECT

private slots:
    void terminalDescription()
    {
        Install in;
        in.write("ozr.ini", "[global]\nlanguage=SK\n");
        // The leading :: picks the free function; without it the name would mean this test slot.
        in.write("work/desc.json", ::terminalDescription());
        // The service lies inside the install folder, so service ending up false below comes from
        // the description and not from a foreign path.
        in.zhl(in.path("server/ZHL"));
        Window w;
        w.init({"updater", in.path("work/desc.json")}, in.path());
        QVERIFY(w.steps()->run().options.autoRun);
        QVERIFY(!w.steps()->run().options.service);
        QVERIFY(w.steps()->run().options.runEnabled);
        // delete, gui and check are absent from the description, so these three show that a
        // description read without them leaves them on.
        QVERIFY(w.steps()->run().options.remove);
        QVERIFY(w.steps()->run().options.gui);
        QVERIFY(w.steps()->run().options.check);
        QCOMPARE(w.steps()->run().options.runTitle, QStringLiteral("TEV-7"));
        QCOMPARE(w.steps()->run().options.runPath, QStringLiteral("TEV"));
        QCOMPARE(w.steps()->run().currentUpdate.fromId, 12u);
        QCOMPARE(w.steps()->run().currentUpdate.toId, 15u);
        // The IDs replace the texts 1.6.3 and 1.7.0 as the versions of the run.
        QCOMPARE(w.steps()->run().fromVersion, QStringLiteral("12"));
        QCOMPARE(w.steps()->run().toVersion, QStringLiteral("15"));
        QCOMPARE(w.steps()->run().module, QStringLiteral("TEV"));
        // Stays false although "12" is a number: the flag is for from and to texts that are whole
        // numbers themselves, not for IDs given in their own fields.
        QVERIFY(!w.steps()->run().versionIds);
        QVERIFY(w.form()->labTitle->text().contains(QStringLiteral("TEV")));
        QVERIFY(w.form()->cbRunOZR->isChecked());
        QVERIFY(w.form()->cbRunOZR->text().contains(QStringLiteral("TEV-7")));
        QVERIFY(!w.form()->butSupport->isEnabled()); // automatic mode
    }

    void descriptions_data()
    {
        QTest::addColumn<QByteArray>("json");     // empty: no file
        // Also the expected value of options.remove, which is on only after a description was
        // accepted.
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<QString>("message");     // a critical line expected
        QTest::addColumn<QString>("vCurrent");
        QTest::addColumn<QString>("vDestination");
        QTest::addColumn<bool>("versionIds");
        // Updates left after the first one, which becomes the current update.
        QTest::addColumn<int>("pending");

        QTest::newRow("missing file") << QByteArray() << false << "does NOT exists!" << "" << "" << false << 0;
        // An empty file is not accepted, but no critical line is expected for it.
        QTest::newRow("empty file") << QByteArray("") << false << "" << "" << "" << false << 0;
        QTest::newRow("not JSON") << QByteArray("{updates:") << false << "JSON not contains updates!" << "" << ""
                                  << false << 0;
        // Valid JSON with options still fails when it holds no update, and with a different
        // message from broken JSON.
        QTest::newRow("empty updates") << QByteArray("{\"updates\":[],\"options\":{\"auto\":1}}") << false
                                       << "Parse JSON FAILED!" << "" << "" << false << 0;
        // No IDs are given, but both texts are whole numbers, so the run treats them as version
        // IDs.
        QTest::newRow("texts, ids 0") << QByteArray("{\"updates\":[{\"sw\":\"ozr\",\"from\":\"17\",\"to\":\"18\"}]}")
                                      << true << "" << "17" << "18" << true << 0;
        // An ID is accepted both as a number (5) and as a text ("9").
        QTest::newRow("ids win over texts")
                << QByteArray("{\"updates\":[{\"sw\":\"ozr\",\"from\":\"2.4.7\",\"to\":\"2.4.8\",\"fromId\":5,\"toId\":\"9\"}]}")
                << true << "" << "5" << "9" << false << 0;
        QTest::newRow("two updates")
                << QByteArray("{\"updates\":[{\"sw\":\"ozr\",\"from\":\"1\",\"to\":\"2\"},{\"sw\":\"x.AT\",\"from\":\"3\",\"to\":\"4\"}]}")
                << true << "" << "1" << "2" << true << 1;
        // The only item is dropped, which leaves no update, so the whole description fails.
        QTest::newRow("refused word") << QByteArray("{\"updates\":[{\"sw\":\"../x\",\"from\":\"1\",\"to\":\"2\"}]}")
                                      << false << "Update item refused: module and versions must be plain tokens"
                                      << "" << "" << false << 0;
        // A refused item is dropped and logged, and the next one takes its place: 3 to 4 becomes
        // the current update and nothing stays pending.
        QTest::newRow("refused version, one left")
                << QByteArray("{\"updates\":[{\"sw\":\"ozr\",\"from\":\"1/..\",\"to\":\"2\"},{\"sw\":\"ozr\",\"from\":\"3\",\"to\":\"4\"}]}")
                << true << "Update item refused: module and versions must be plain tokens" << "3" << "4" << true << 0;
        // The token ends where the text ends: not even one newline after it.
        QTest::newRow("refused version with a trailing newline, one left")
                << QByteArray("{\"updates\":[{\"sw\":\"ozr\",\"from\":\"1.0\\n\",\"to\":\"2\"},{\"sw\":\"ozr\",\"from\":\"3\",\"to\":\"4\"}]}")
                << true << "Update item refused: module and versions must be plain tokens" << "3" << "4" << true << 0;
    }

    void descriptions()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, parsed);
        QFETCH(QString, message);
        QFETCH(QString, vCurrent);
        QFETCH(QString, vDestination);
        QFETCH(bool, versionIds);
        QFETCH(int, pending);
        Install in;
        const QString file = in.path("desc.json");
        // The row's name decides, not the bytes, because the row with an empty file has no bytes
        // either.
        if (QTest::currentDataTag() != QLatin1String("missing file"))
            in.write("desc.json", json);
        WizardRun run;
        // Reads the file directly, without a window. The second condition lets the row with empty
        // updates pass whatever this call returns; that row is judged by what init does.
        QVERIFY(UpdaterDescription::read(file, &run.pendingUpdates, &run.options, &run.descriptionProblem) == parsed
                || message == QLatin1String("Parse JSON FAILED!"));
        Window w2;
        // Registered after the direct read, so the critical line has to come from init; the test
        // fails if it does not come.
        if (!message.isEmpty())
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QRegularExpression::escape(message)));
        w2.init({"updater", file}, in.path());
        QCOMPARE(w2.steps()->run().options.remove, parsed);
        QCOMPARE(w2.steps()->run().fromVersion, vCurrent);
        QCOMPARE(w2.steps()->run().toVersion, vDestination);
        QCOMPARE(w2.steps()->run().versionIds, versionIds);
        QCOMPARE(w2.steps()->run().pendingUpdates.size(), pending);
        // The single version label gives way to the list of updates once more than one is queued.
        // isHidden is used because the window is never shown, so isVisible would be false for both
        // labels.
        QCOMPARE(w2.form()->labVersion->isHidden(), pending > 0);
        QCOMPARE(w2.form()->labUpds->isHidden(), pending == 0);
    }

    void optionsAreReadThroughVariants()
    {
        Install in;
        // The switches come as text, number and boolean, and all three must be understood. delete,
        // check and GUI would otherwise be on, so finding them off proves that they were read.
        in.write("desc.json", "{\"updates\":[{\"sw\":\"ozr\",\"from\":\"1\",\"to\":\"2\"}],"
                              "\"options\":{\"auto\":\"1\",\"GUI\":0,\"service\":false,\"delete\":0,\"check\":0,"
                              "\"run\":{\"enabled\":0,\"title\":\"Suite\",\"path\":\"bin/suite\"}}}");
        WizardRun run;
        QVERIFY(UpdaterDescription::read(in.path("desc.json"), &run.pendingUpdates, &run.options, &run.descriptionProblem));
        QVERIFY(run.options.autoRun);
        QVERIFY(!run.options.gui);
        QVERIFY(!run.options.service);
        QVERIFY(!run.options.remove);
        QVERIFY(!run.options.check);
        QVERIFY(!run.options.runEnabled);
        QCOMPARE(run.options.runTitle, QStringLiteral("Suite"));
        QCOMPARE(run.options.runPath, QStringLiteral("bin/suite"));
        // Takes the path and reads the description itself, so it can be asked without a Window;
        // GUI 0 makes the answer true.
        QVERIFY(UpdaterDescription::descriptionRunsHeadless(in.path("desc.json")));
    }

    void versionArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("versionIds");
        QTest::addColumn<QString>("swType");
        QTest::addColumn<QString>("label");
        // Two whole numbers are version IDs and leave the label empty; without a fourth argument
        // the module is ozr.
        QTest::newRow("ids") << QStringList{"updater", "12", "15"} << true << "ozr" << "";
        // Dotted versions are shown as texts, and the module word is turned to lower case.
        QTest::newRow("texts") << QStringList{"updater", "2.4.7", "2.4.8", "OZR"} << false << "ozr"
                               << "<html><head/><body>2.4.7 <strong><big>&rarr;</big></strong> 2.4.8</body></html>";
        // One bad version drops both: the label has nothing on either side of the arrow, while the
        // module stays.
        QTest::newRow("refused") << QStringList{"updater", "2.4.7", "2.4.8;rm", "ozr"} << false << "ozr"
                                 << "<html><head/><body> <strong><big>&rarr;</big></strong> </body></html>";
    }

    void versionArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, versionIds);
        QFETCH(QString, swType);
        QFETCH(QString, label);
        Install in;
        if (QTest::currentDataTag() == QLatin1String("refused"))
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("plain tokens"));
        Window w;
        w.init(args, in.path());
        QCOMPARE(w.steps()->run().versionIds, versionIds);
        QCOMPARE(w.steps()->run().module, swType);
        QCOMPARE(w.form()->labVersion->text(), label);
        // Without a description file remove stays off.
        QVERIFY(!w.steps()->run().options.remove);
        // The ID is filled only when the argument was one: 12 in the first row, 0 for dotted or
        // refused versions.
        QCOMPARE(w.steps()->run().currentUpdate.fromId, versionIds ? 12u : 0u);
    }

    void installFolderAndSettings_data()
    {
        QTest::addColumn<QString>("programDir"); // relative to the install folder
        QTest::addColumn<QStringList>("files");   // ini files written, each with its own level
        QTest::addColumn<unsigned>("level");
        // Both files are present; level 2 shows that ozr.ini was read.
        QTest::newRow("ozr.ini wins") << "" << QStringList{"ozr.ini", "tev.ini"} << 2u;
        QTest::newRow("tev.ini alone") << "" << QStringList{"tev.ini"} << 3u;
        // A program that runs from the Updater subfolder takes the parent as its install folder.
        QTest::newRow("Updater folder") << "Updater" << QStringList{"ozr.ini"} << 2u;
        // With no ini file in the install folder, the one in the working folder is used.
        QTest::newRow("working folder tev.ini") << "" << QStringList{"work/tev.ini"} << 4u;
        QTest::newRow("none: defaults") << "" << QStringList() << 1u;
    }

    void installFolderAndSettings()
    {
        QFETCH(QString, programDir);
        QFETCH(QStringList, files);
        QFETCH(unsigned, level);
        Install in;
        // Each file carries its own level, so the resulting debugLevel tells which one was read; 1
        // means none of them.
        const QMap<QString, QByteArray> levels{{"ozr.ini", "2"}, {"tev.ini", "3"}, {"work/tev.ini", "4"}};
        for (const QString& f : files)
            in.write(f, "[global]\ndebugLevel=" + levels.value(f) + "\nlanguage=SK\n");
        QDir().mkpath(in.path("work"));
        QDir().mkpath(in.path(programDir));
        // Set for every row, so a level other than 4 also shows that the install folder was
        // searched first. The fixture moves back afterwards.
        QDir::setCurrent(in.path("work"));
        Window w;
        // An empty programDir means that the program lies in the install folder itself.
        w.init({"updater", "12", "15"}, programDir.isEmpty() ? in.path() : in.path(programDir));
        QCOMPARE(w.steps()->run().installDir, QDir::cleanPath(in.path()));
        QCOMPARE(debugLevel, level);
    }

    void serviceBelongsToTheInstallation_data()
    {
        QTest::addColumn<QString>("exe"); // relative to the install folder's parent; "" = not installed
        QTest::addColumn<bool>("service");
        QTest::newRow("inside") << "suite/server/ZHL" << true;
        QTest::newRow("other installation") << "other/server/ZHL" << false;
        // The path begins with the same letters as "suite", so comparing bare prefixes would
        // accept it; the match has to end at a folder boundary.
        QTest::newRow("prefix of the name") << "suite-old/server/ZHL" << false;
        QTest::newRow("not installed") << "" << false;
    }

    void serviceBelongsToTheInstallation()
    {
        QFETCH(QString, exe);
        QFETCH(bool, service);
        Install in;
        // A subfolder serves as the installation so that "other" and "suite-old" can lie beside it
        // in the same temporary folder.
        const QString install = in.path("suite");
        QDir().mkpath(install);
        if (!exe.isEmpty())
            in.zhl(in.path(exe));
        // Turning the service off must be reported, also when none is installed; the row with the
        // service inside expects no such line.
        if (!service)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("forcing NO service"));
        Window w;
        w.init({"updater", "12", "15"}, install);
        QCOMPARE(w.steps()->run().options.service, service);
    }

    void englishKeepsTheModuleTitles()
    {
        Install in;
        in.write("ozr.ini", "[global]\nlanguage=EN\n");
        // The module word (tev) and the run title (TEV-7) differ on purpose, so the checks below
        // can tell which of the two each text uses.
        in.write("desc.json", "{\"updates\":[{\"sw\":\"tev\",\"from\":\"1.6.3\",\"to\":\"1.7.0\"}],"
                              "\"options\":{\"run\":{\"title\":\"TEV-7\"}}}");
        Window w;
        w.init({"updater", in.path("desc.json")}, in.path());
        // The language change re-applies the form's texts, then the module's.
        QTRY_COMPARE(w.form()->butUpdNext->text(), QStringLiteral("Continue"));
        QCOMPARE(w.form()->labTitle->text(), QStringLiteral("TEV update wizard"));
        QCOMPARE(w.form()->labListTitle->text(), QStringLiteral("Updating TEV"));
        // The full stop right after TEV matters: "TEV-7." would not match, so this is the module's
        // title, while the sentence about closing uses the run title.
        QVERIFY(w.form()->labUpdate->text().contains(QStringLiteral("ready to update TEV.")));
        QVERIFY(w.form()->labUpdate->text().contains(QStringLiteral("Close TEV-7")));
        QVERIFY(w.form()->cbRunOZR->text().contains(QStringLiteral("TEV-7")));
    }

    void moduleTitles_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("title");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("ozr") << "ozr" << "OZR";
        // The part after the dot is the module code, found here although it is written in lower
        // case.
        QTest::newRow("module") << "ozr.at" << "Attendance";
        // An unknown code serves as its own title, in capitals.
        QTest::newRow("unknown module") << "ozr.zz" << "ZZ";
        // The word before the dot need not be ozr, and a code may contain a digit.
        QTest::newRow("letter and digit") << "x.e2" << "E2Export";
    }

    void moduleTitles()
    {
        QFETCH(QString, word);
        // Called without an Install or a Window, since the title depends on the word alone.
        QTEST(UpdaterDescription::moduleTitle(word), "title");
    }
};

// The tests create widgets, which need a QApplication; this macro makes one when Qt Widgets is in
// use.
QTEST_MAIN(TestUpdaterDescription)
#include "tst_updaterdescription.moc"
