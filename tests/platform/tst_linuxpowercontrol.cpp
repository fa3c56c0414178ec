// The Linux power control against a stand-in "systemctl" on PATH that only
// records its arguments.
#include "Globals.h"
#include "LinuxPowerControl.h"
#include "TEVSettings.h"
#include "TerminalFolder.h"

#include <QFile>
#include <QtTest>

#include <memory>

// Checks which systemctl call a shutdown request leads to, and that none is made unless the
// setting allows it. QtTest runs init and cleanup around each test function and each data row, so
// every case has its own folder, its own "calls" file and a restored PATH. The tests call the
// control, then judge it by its return value and by what the script wrote to that file.
class TestLinuxPowerControl : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void orderlyRequestEvenWhenForced_data();
    void orderlyRequestEvenWhenForced();
    void disabledRunsNothing();

private:
    std::unique_ptr<TerminalFolder> mFolder;
    QByteArray mPath;
};

void TestLinuxPowerControl::init()
{
    mFolder = std::make_unique<TerminalFolder>();
    const QString bin = mFolder->dir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const QString fake = bin + QStringLiteral("/systemctl");
    QFile script(fake);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // "$*" joins the arguments into one line and ">>" appends, so a second call would show up as
    // an extra line in the exact comparison.
    script.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"" + mFolder->dir.filePath(QStringLiteral("calls")).toUtf8() + "\"\n");
    script.close();
    QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    mPath = qgetenv("PATH");
    // The folder goes in front so that its systemctl is found before one installed on the system.
    qputenv("PATH", bin.toLocal8Bit() + ':' + mPath);
}

void TestLinuxPowerControl::cleanup()
{
    qputenv("PATH", mPath);
    mFolder.reset();
}

void TestLinuxPowerControl::orderlyRequestEvenWhenForced_data()
{
    QTest::addColumn<bool>("reboot");
    QTest::addColumn<bool>("force");
    QTest::addColumn<QByteArray>("call");
    QTest::newRow("reboot") << true << false << QByteArray("reboot\n");
    // The forced rows expect the same text as the unforced ones: force must not change the call.
    QTest::newRow("forced reboot") << true << true << QByteArray("reboot\n");
    QTest::newRow("power off") << false << false << QByteArray("poweroff\n");
    QTest::newRow("forced power off") << false << true << QByteArray("poweroff\n");
}

void TestLinuxPowerControl::orderlyRequestEvenWhenForced()
{
    QFETCH(bool, reboot);
    QFETCH(bool, force);
    QFETCH(QByteArray, call);
    mFolder->settings->setValue(QStringLiteral("global/powerControl"), true);
    LinuxPowerControl control;
    QVERIFY(control.shutdown(reboot, force));
    QCOMPARE(mFolder->dir.readFile(QStringLiteral("calls")), call);
    QVERIFY(!LinuxPowerControl::command(reboot, force).contains(QStringLiteral("--force")));
}

void TestLinuxPowerControl::disabledRunsNothing()
{
    LinuxPowerControl control;
    QVERIFY(!control.shutdown(true, true));
    // The script creates the file on its first run, so its absence shows that nothing was called.
    QVERIFY(!QFile::exists(mFolder->dir.filePath(QStringLiteral("calls"))));
}

QTEST_GUILESS_MAIN(TestLinuxPowerControl)
#include "tst_linuxpowercontrol.moc"
