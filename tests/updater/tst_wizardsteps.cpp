// The update wizard's steps built alone, with no dialog and no GUI
// application: a whole run against the loopback double, with the scripted
// service backend, the real 7za and shortened pauses, read through the page
// model's properties and signals (what a dialog would show), and the taps the
// steps answer.
#include "AttendanceServerDouble.h"
#include "ScriptedServiceControl.h"
#include "TestFiles.h"
#include "WizardSteps.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace TestFiles;

namespace {

// A suite folder with the terminal's settings, the update service's double
// serving one package of a single file for 2.4.7 -> 2.4.8 (or, with
// listFails, refusing the list), and the scripted ZHL service running.
struct Run
{
    // A QtTest check cannot end the test from inside a constructor, so failures of the setup are
    // collected in ok, which each test verifies before it calls start().
    explicit Run(bool listFails, const QByteArray& language = "SK")
    {
        // Installed before any WizardSteps exists, so a run finds the scripted backend from its
        // first step.
        ServiceControl::setInstance(&services);
        install = dir.filePath("suite");
        previousDir = QDir::currentPath();
        QDir().mkpath(dir.filePath("work"));
        QDir::setCurrent(dir.filePath("work"));
        ScriptedServiceControl::Service zhl;
        zhl.path = install + "/server/ZHL";
        zhl.running = true;
        services.setService("ZHL", zhl);

        server.setUpdateServiceBase("/v1");
        ok = server.listen();
        const QString stage = dir.filePath("pk");
        writeFile(stage + "/new.txt", "v");
        QProcess zip;
        zip.setWorkingDirectory(stage);
        zip.start("7za", {"a", "-bd", "-y", dir.filePath("a.7z"), "new.txt"});
        ok = ok && zip.waitForFinished(60000) && zip.exitCode() == 0;
        AttendanceServerDouble::Answer file;
        file.body = readFile(dir.filePath("a.7z"));
        server.setFile("/pkg/a.7z", file);
        // Size and SHA-256 are computed from the very bytes the server hands out, so the list
        // entry matches the archive however 7za packed it.
        goodList = AttendanceServerDouble::upsList({AttendanceServerDouble::upsEntry(
                "a.7z", "2.4.8", 9, file.body.size(), QCryptographicHash::hash(file.body, QCryptographicHash::Sha256).toHex())});
        // goodList is not touched by listFails, so a test can begin with the refusal and put the
        // good answer in place later.
        AttendanceServerDouble::Answer list = goodList;
        if (listFails) {
            list.status = 404;
            list.body = "{\"err_msg\":\"unknown version\"}";
        }
        // The key has to match sw, from and to in the description that start() writes.
        server.setUpsAnswer("ozr", "2.4.7:2.4.8", list);
        writeFile(install + "/ozr.ini", "[global]\nlanguage=" + language + "\n[update]\nuser=jana\ntoken=s3cr3t\nserviceUrl="
                                                + server.baseUrl().toUtf8() + "/v1\ndownloadUrl=" + server.baseUrl().toUtf8()
                                                + "/pkg\ntimeout=5\n");
    }
    ~Run()
    {
        // The steps go first, while the scripted backend is still installed. If start() was never
        // called, steps is null and the delete does nothing.
        delete steps;
        ServiceControl::setInstance(nullptr);
        // The members, and with them the temporary folder, are destroyed after this body, so the
        // process has left the folder by the time it is removed.
        QDir::setCurrent(previousDir);
    }
    WizardSteps* start(const QByteArray& options)
    {
        writeFile(dir.filePath("work/desc.json"), "{\"updates\":[{\"sw\":\"ozr\",\"from\":\"2.4.7\",\"to\":\"2.4.8\"}],"
                                                  "\"options\":" + options + "}");
        steps = new WizardSteps;
        // These values and the quit hook are set before init(), because an automatic run waits for
        // no tap and would otherwise begin with the defaults.
        steps->run().timing.setScale(0.01);
        steps->run().rootSettingsPath = dir.filePath("no-update.ini");
        steps->run().rootOwner = uint(::geteuid());
        // Records the code instead of leaving the test process; -1 therefore means that the run
        // has not ended.
        steps->run().quit = [this](int code) { exitCode = code; };
        // Connected before init(), so that pictures changed during init() are recorded too.
        icons = new QSignalSpy(steps->page(), &WizardPage::stepIconChanged);
        steps->init({"updater", dir.filePath("work/desc.json")}, install);
        return steps;
    }
    // The pictures the steps asked for, in order: "row:icon".
    QStringList iconsShown() const
    {
        QStringList out;
        // Icons appear as the numeric values of WizardPage::Icon, so reordering that enum changes
        // the expected lists.
        for (const QList<QVariant>& args : qAsConst(*icons))
            out << QStringLiteral("%1:%2").arg(args.at(0).toInt()).arg(int(args.at(1).value<WizardPage::Icon>()));
        return out;
    }

    QTemporaryDir dir;
    QString install;
    QString previousDir;
    ScriptedServiceControl services;
    AttendanceServerDouble server;
    AttendanceServerDouble::Answer goodList;
    WizardSteps* steps = nullptr;
    QSignalSpy* icons = nullptr;
    int exitCode = -1;
    bool ok = false;
};

} // namespace

class TestWizardSteps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable("7za").isEmpty(), "7za (p7zip-full) is needed");
        // QSignalSpy keeps arguments as QVariant and can hold these enums only once they are
        // registered as metatypes.
        qRegisterMetaType<WizardPage::Icon>();
        qRegisterMetaType<WizardPage::Page>();
    }

    // An automatic run from its description to its end: every step's picture
    // in turn, the captions of the steps it takes, the page and the exit code.
    void automaticRun_data()
    {
        QTest::addColumn<bool>("listFails");
        QTest::addColumn<QStringList>("icons");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("exitCode");
        // Row 3 has no entry: the run takes no such step, and automaticRun() expects its caption
        // to be the one disabled.
        QTest::newRow("applied") << false
                                 << QStringList{"1:1", "1:2", "2:1", "2:2", "4:1", "4:2", "5:1", "5:2", "6:1", "6:2"}
                                 << "ZHL služba spustená" << 0;
        QTest::newRow("list refused") << true << QStringList{"1:1", "1:3"}
                                      << "Zoznam aktualizácií sa nepodarilo vytvoriť!" << int(WizardSteps::ExitIncomplete);
    }

    void automaticRun()
    {
        QFETCH(bool, listFails);
        QFETCH(QStringList, icons);
        QFETCH(QString, status);
        QFETCH(int, exitCode);
        Run r(listFails);
        QVERIFY(r.ok);
        WizardSteps* s = r.start("{\"auto\":1,\"GUI\":0,\"check\":0,\"service\":1,\"run\":{\"enabled\":0}}");
        // This spy starts after init(), so page changes made by init() are not in it. An empty spy
        // is therefore read below as still being on UpdatePage.
        QSignalSpy pages(s->page(), &WizardPage::shownPageChanged);
        QSignalSpy ending(s, &WizardSteps::ending);
        QVERIFY(!s->page()->supportEnabled());
        // exitCode starts at -1, so waiting for 0 cannot succeed before the quit hook has run.
        QTRY_COMPARE_WITH_TIMEOUT(r.exitCode, exitCode, 60000);
        QCOMPARE(r.iconsShown(), icons);
        QVERIFY(s->page()->status().startsWith(status));
        QCOMPARE(ending.count(), 1);
        QVERIFY(s->run().finished);
        for (int row = 1; row <= WizardPage::Rows; ++row)
            QCOMPARE(s->page()->captionEnabled(row), row != 3);
        QCOMPARE(s->page()->shownPage(), listFails ? WizardPage::UpdatePage : WizardPage::DonePage);
        QCOMPARE(pages.isEmpty() ? WizardPage::UpdatePage : pages.last().at(0).value<WizardPage::Page>(), s->page()->shownPage());
        QCOMPARE(s->run().allApplied, !listFails);
        QCOMPARE(readFile(r.install + "/new.txt"), listFails ? QByteArray() : QByteArray("v"));
        // The service has to be stopped and then started exactly once; a refused list must leave
        // it alone.
        QCOMPARE(r.services.log("ZHL"), listFails ? QStringList() : (QStringList{"stop", "start"}));
    }

    // An interactive run: Continue starts it, a refused list offers to try
    // again, the second try reaches the end, and Done ends it.
    void interactiveRunAnswersTheTaps()
    {
        Run r(true);
        QVERIFY(r.ok);
        WizardSteps* s = r.start("{\"check\":0,\"service\":0,\"run\":{\"enabled\":0}}");
        QVERIFY(s->page()->status().contains("Sprievodca je pripravený na aktualizáciu"));
        QVERIFY(!s->page()->stepStarted());
        QCOMPARE(s->page()->nextText(), QStringLiteral("Pokračovať"));
        QVERIFY(s->page()->nextEnabled());
        QVERIFY(!s->page()->doneEnabled());
        QVERIFY(!s->page()->runChecked());

        s->next();
        // next() has to disable the button before it returns, as no event loop runs between the
        // two lines.
        QVERIFY(!s->page()->nextEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(s->page()->nextText(), QStringLiteral("Skúsiť znova"), 30000);
        QVERIFY(s->page()->nextEnabled());
        // retryStep gives the failed step as 0, while the page shows it in row 1.
        QCOMPARE(s->run().retryStep, 0);
        QCOMPARE(s->page()->stepIcon(1), WizardPage::Failed);
        QVERIFY(s->page()->status().startsWith("Zoznam aktualizácií sa nepodarilo vytvoriť!"));

        // The answer is swapped before the tap, so that the retried request gets the good list.
        r.server.setUpsAnswer("ozr", "2.4.7:2.4.8", r.goodList);
        QSignalSpy accepted(s, &WizardSteps::accepted);
        s->next();
        QCOMPARE(s->page()->nextText(), QStringLiteral("Pokračovať"));
        QTRY_COMPARE_WITH_TIMEOUT(s->page()->shownPage(), WizardPage::DonePage, 30000);
        QVERIFY(s->page()->doneEnabled());
        QCOMPARE(s->page()->stepIcon(1), WizardPage::Succeeded);
        QCOMPARE(s->page()->stepIcon(5), WizardPage::Succeeded);
        QVERIFY(s->page()->doneText().contains("Sprievodca dokončil aktualizáciu OZR"));
        // Reaching the last page does not quit by itself: the code is still -1 until done() is
        // called.
        QCOMPARE(r.exitCode, -1);

        // The checks below follow without waiting, so done() has to emit, quit and remove the
        // description before it returns.
        s->done();
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(r.exitCode, 0);
        QVERIFY(!QFile::exists(r.dir.filePath("work/desc.json")));
    }

    // Without a dialog the texts still follow the language of the settings.
    void textsFollowTheLanguage()
    {
        Run r(false, "EN");
        QVERIFY(r.ok);
        WizardSteps* s = r.start("{\"check\":0,\"service\":0,\"run\":{\"title\":\"TEV-7\"}}");
        // The texts are read straight after start(), with no tap and no event loop, so init()
        // alone has to set them.
        QCOMPARE(s->page()->nextText(), QStringLiteral("Continue"));
        QVERIFY2(s->page()->status().contains("ready to update OZR."), qPrintable(s->page()->status()));
        QVERIFY2(s->page()->runText().contains("TEV-7"), qPrintable(s->page()->runText()));
        QVERIFY(!s->page()->runText().contains("Spustiť"));
    }
};

QTEST_GUILESS_MAIN(TestWizardSteps)
#include "tst_wizardsteps.moc"
