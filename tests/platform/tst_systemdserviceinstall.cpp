// Installing a service as a systemd unit, against a stand-in "systemctl" that
// records its arguments (one per line, a blank line after each call), answers
// "show" with the load state the test chose and exits with the code the test
// chose for "daemon-reload".
#include "SystemdServiceControl.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The tests give SystemdServiceControl the path of the script and of a units folder, both inside
// the temporary folder, so the systemd of the machine is neither asked nor changed.
class TestSystemdServiceInstall : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void writesUnitAndReloads_data();
    void writesUnitAndReloads();
    void refusesWithoutWriting_data();
    void refusesWithoutWriting();
    void uninstallRemovesOnlyItsOwnUnit_data();
    void uninstallRemovesOnlyItsOwnUnit();

private:
    QString path(const QString& name) const { return mDir->filePath(name); }
    QByteArray read(const QString& name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Has to run before the control makes a call. It may be called again to change the answers
    // between two steps of a test.
    void writeStandIn(const QByteArray& loadState, int reloadExit);

    std::unique_ptr<QTemporaryDir> mDir;
};

void TestSystemdServiceInstall::init()
{
    mDir = std::make_unique<QTemporaryDir>();
    QVERIFY(mDir->isValid());
    // Created here because QFile makes files but no folders.
    QVERIFY(QDir().mkpath(path(QStringLiteral("units"))));
}

void TestSystemdServiceInstall::cleanup()
{
    mDir.reset();
}

void TestSystemdServiceInstall::writeStandIn(const QByteArray& loadState, int reloadExit)
{
    QFile script(path(QStringLiteral("systemctl")));
    // Opening for writing empties an earlier script, so a second call replaces the answers. The
    // "calls" file is appended to by the script and keeps growing until a test removes it.
    QVERIFY(script.open(QIODevice::WriteOnly));
    // Commands without a branch, such as "disable", are recorded and end with 0. The paths stand
    // in single quotes for the shell, so the temporary path may contain blanks but no single
    // quote.
    script.write("#!/bin/sh\n"
                 "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + path(QStringLiteral("calls")).toUtf8() + "'\n"
                 "echo >> '" + path(QStringLiteral("calls")).toUtf8() + "'\n"
                 "case \"$1\" in\n"
                 "show) echo LoadState=" + loadState + "; echo ActiveState=inactive ;;\n"
                 "daemon-reload) exit " + QByteArray::number(reloadExit) + " ;;\n"
                 "esac\n");
    // Closing writes out what Qt still buffers, so the script is complete before it is run.
    script.close();
    // Without the execute bit the script could not be started as a program.
    QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

void TestSystemdServiceInstall::writesUnitAndReloads_data()
{
    // The last two columns are the exact lines expected in the unit, line end included. An empty
    // workingLine means that the unit has no WorkingDirectory line.
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("workingDirectory");
    QTest::addColumn<QByteArray>("execStart");
    QTest::addColumn<QByteArray>("workingLine");

    QTest::newRow("plain") << QStringLiteral("/opt/suite/server/ZHL") << QStringList() << QStringLiteral("/opt/suite/server")
                           << QByteArray("ExecStart=\"/opt/suite/server/ZHL\"\n")
                           << QByteArray("WorkingDirectory=/opt/suite/server\n");
    // In ExecStart each word has its own quotes, so a blank does not split it. WorkingDirectory
    // takes the rest of its line and is written without quotes.
    QTest::newRow("blanks stay inside their word")
            << QStringLiteral("/opt/my suite/mysql/bin/mariadbd")
            << QStringList{QStringLiteral("--defaults-file=/opt/my suite/mysql/my.ini")} << QStringLiteral("/opt/my suite/mysql")
            << QByteArray("ExecStart=\"/opt/my suite/mysql/bin/mariadbd\" \"--defaults-file=/opt/my suite/mysql/my.ini\"\n")
            << QByteArray("WorkingDirectory=/opt/my suite/mysql\n");
    // In a unit, "%" starts a specifier and "$" a variable, so both are doubled: "100%" becomes
    // "100%%" and "$HOME" becomes "$$HOME". A quote and a backslash get a backslash in front, a
    // line break becomes \x0a, a lone ";" stays an argument through its quotes, and an empty
    // argument remains as "". The expected text looks denser because C++ escapes it once more.
    QTest::newRow("specials cannot add words or expand")
            << QStringLiteral("/opt/100% suite/httpd")
            << QStringList{QStringLiteral("-f"), QStringLiteral("a\" ; /bin/touch /tmp/PWNED \"b"), QStringLiteral("back\\slash\\"),
                           QStringLiteral(";"), QStringLiteral("$HOME ${PATH} %n"), QStringLiteral("line\nbreak"), QString()}
            << QString()
            << QByteArray("ExecStart=\"/opt/100%% suite/httpd\" \"-f\" \"a\\\" ; /bin/touch /tmp/PWNED \\\"b\" \"back\\\\slash\\\\\" "
                          "\";\" \"$$HOME $${PATH} %%n\" \"line\\x0abreak\" \"\"\n")
            << QByteArray();
    // The percent sign is doubled here as well, although the value has no quotes.
    QTest::newRow("percent in the working folder") << QStringLiteral("/srv/zhl") << QStringList() << QStringLiteral("/srv/50%")
                                                  << QByteArray("ExecStart=\"/srv/zhl\"\n")
                                                  << QByteArray("WorkingDirectory=/srv/50%%\n");
}

void TestSystemdServiceInstall::writesUnitAndReloads()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, workingDirectory);
    QFETCH(QByteArray, execStart);
    QFETCH(QByteArray, workingLine);
    // "not-found" tells the control that the name is free, and exit code 0 lets the reload
    // succeed.
    writeStandIn("not-found", 0);
    SystemdServiceControl control(path(QStringLiteral("systemctl")), path(QStringLiteral("units")));
    QVERIFY(control.install(QStringLiteral("ZHL"), program, arguments, workingDirectory));
    // The file is compared byte for byte, so the order of the lines counts too. Without a working
    // folder the blank line before [Install] follows ExecStart directly.
    QCOMPARE(read(QStringLiteral("units/ZHL.service")),
             "[Unit]\nDescription=ZHL\n\n[Service]\nType=simple\n" + execStart + workingLine
                     + "\n[Install]\nWantedBy=multi-user.target\n");
    // The name is looked up before the reload. The "--" ends the options, so what follows is read
    // as a unit name.
    QCOMPARE(read(QStringLiteral("calls")),
             QByteArray("show\n--property=LoadState,ActiveState,ExecStart,Description,UnitFileState\n--\nZHL\n\n"
                        "daemon-reload\n\n"));
}

void TestSystemdServiceInstall::refusesWithoutWriting_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("workingDirectory");
    QTest::addColumn<QByteArray>("loadState");
    QTest::addColumn<int>("reloadExit");
    QTest::addColumn<bool>("unitThere");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QByteArray>("calls");

    const QByteArray show("show\n--property=LoadState,ActiveState,ExecStart,Description,UnitFileState\n--\nZHL\n\n");
    QTest::newRow("unit file of that name") << QStringLiteral("ZHL") << QStringLiteral("/srv/zhl") << QString()
                                            << QByteArray("not-found") << 0 << true
                                            << QStringLiteral("already installed") << QByteArray();
    // The units folder is empty here, so only the answer "loaded" can reveal the other unit.
    QTest::newRow("unit of that name elsewhere") << QStringLiteral("ZHL") << QStringLiteral("/srv/zhl") << QString()
                                                 << QByteArray("loaded") << 0 << false
                                                 << QStringLiteral("already installed") << show;
    // The reload happens after the lookup and fails with exit code 1. The units folder must be
    // empty afterwards, so a failed install leaves no unit file behind.
    QTest::newRow("reload fails") << QStringLiteral("ZHL") << QStringLiteral("/srv/zhl") << QString()
                                  << QByteArray("not-found") << 1 << false
                                  << QStringLiteral("daemon-reload failed") << show + "daemon-reload\n\n";
    // Joined to the units folder, this name would lead to ZHL.service one level up, which is the
    // path the last check of the test looks at.
    QTest::newRow("name leaves the folder") << QStringLiteral("../ZHL") << QStringLiteral("/srv/zhl") << QString()
                                            << QByteArray("not-found") << 0 << false
                                            << QStringLiteral("name refused") << QByteArray();
    QTest::newRow("relative program") << QStringLiteral("ZHL") << QStringLiteral("zhl") << QString()
                                      << QByteArray("not-found") << 0 << false
                                      << QStringLiteral("absolute program") << QByteArray();
    // Written out as it stands, the line break would end WorkingDirectory and make the rest a
    // setting of its own.
    QTest::newRow("line break in the working folder") << QStringLiteral("ZHL") << QStringLiteral("/srv/zhl")
                                                      << QStringLiteral("/srv\nExecStartPre=/bin/false")
                                                      << QByteArray("not-found") << 0 << false
                                                      << QStringLiteral("working folder refused") << QByteArray();
}

void TestSystemdServiceInstall::refusesWithoutWriting()
{
    QFETCH(QString, name);
    QFETCH(QString, program);
    QFETCH(QString, workingDirectory);
    QFETCH(QByteArray, loadState);
    QFETCH(int, reloadExit);
    QFETCH(bool, unitThere);
    QFETCH(QString, warning);
    QFETCH(QByteArray, calls);
    writeStandIn(loadState, reloadExit);
    // Differs from what install() would write, so an overwritten file would be noticed.
    const QByteArray existing("[Service]\nExecStart=/usr/bin/other\n");
    if (unitThere) {
        // The file object ends with the block, which closes it, so the content is on disk before
        // install() looks.
        QFile unit(path(QStringLiteral("units/ZHL.service")));
        QVERIFY(unit.open(QIODevice::WriteOnly));
        unit.write(existing);
    }
    SystemdServiceControl control(path(QStringLiteral("systemctl")), path(QStringLiteral("units")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    QVERIFY(!control.install(name, program, {QStringLiteral("-x")}, workingDirectory));
    QCOMPARE(read(QStringLiteral("calls")), calls);
    // With a unit already there, the folder must hold that one file and nothing else; in the other
    // rows it must be empty.
    QCOMPARE(QDir(path(QStringLiteral("units"))).entryList(QDir::Files),
             unitThere ? QStringList{QStringLiteral("ZHL.service")} : QStringList());
    if (unitThere)
        QCOMPARE(read(QStringLiteral("units/ZHL.service")), existing);
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("ZHL.service"))));
}

void TestSystemdServiceInstall::uninstallRemovesOnlyItsOwnUnit_data()
{
    QTest::addColumn<bool>("installedHere");
    QTest::newRow("unit written by install") << true;
    QTest::newRow("unit of a package") << false;
}

void TestSystemdServiceInstall::uninstallRemovesOnlyItsOwnUnit()
{
    QFETCH(bool, installedHere);
    SystemdServiceControl control(path(QStringLiteral("systemctl")), path(QStringLiteral("units")));
    // The record of the install is deleted, so that the comparison below sees only the calls made
    // by uninstall().
    if (installedHere) {
        writeStandIn("not-found", 0);
        QVERIFY(control.install(QStringLiteral("ZHL"), QStringLiteral("/srv/zhl"), {}, QString()));
        QVERIFY(QFile::remove(path(QStringLiteral("calls"))));
    }
    writeStandIn("loaded", 0);
    QVERIFY(control.uninstall(QStringLiteral("ZHL")));
    const QByteArray show("show\n--property=LoadState,ActiveState,ExecStart,Description,UnitFileState\n--\nZHL\n\n");
    // The service is disabled first and looked up afterwards. A reload follows only in the row
    // where a unit file of the control's own had to go; for the unit of a package the record ends
    // with "show".
    QCOMPARE(read(QStringLiteral("calls")),
             "disable\n--\nZHL\n\n" + show + (installedHere ? QByteArray("daemon-reload\n\n") : QByteArray()));
    QCOMPARE(QDir(path(QStringLiteral("units"))).entryList(QDir::Files), QStringList());
    // The name is free again for the next attempt.
    writeStandIn("not-found", 0);
    QVERIFY(control.install(QStringLiteral("ZHL"), QStringLiteral("/srv/zhl"), {}, QString()));
}

QTEST_GUILESS_MAIN(TestSystemdServiceInstall)
#include "tst_systemdserviceinstall.moc"
