// The Linux power control against a stand-in "systemctl" on PATH that only
// records its arguments.
#include "Globals.h"
#include "LinuxPowerControl.h"
#include "TEVSettings.h"
#include "TestWorkDir.h"

#include <QFile>
#include <QtTest>

#include <memory>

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
    std::unique_ptr<TestWorkDir> mDir;
    std::unique_ptr<TEVSettings> mSettings;
    QByteArray mPath;
};

void TestLinuxPowerControl::init()
{
    mDir = std::make_unique<TestWorkDir>();
    const QString bin = mDir->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const QString fake = bin + QStringLiteral("/systemctl");
    QFile script(fake);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"" + mDir->filePath(QStringLiteral("calls")).toUtf8() + "\"\n");
    script.close();
    QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    mPath = qgetenv("PATH");
    qputenv("PATH", bin.toLocal8Bit() + ':' + mPath);
    mSettings = std::make_unique<TEVSettings>(mDir->filePath(QStringLiteral("tev.ini")), QSettings::IniFormat);
    gSettings = mSettings.get();
}

void TestLinuxPowerControl::cleanup()
{
    qputenv("PATH", mPath);
    gSettings = nullptr;
    mSettings.reset();
    mDir.reset();
}

void TestLinuxPowerControl::orderlyRequestEvenWhenForced_data()
{
    QTest::addColumn<bool>("reboot");
    QTest::addColumn<bool>("force");
    QTest::addColumn<QByteArray>("call");
    QTest::newRow("reboot") << true << false << QByteArray("reboot\n");
    QTest::newRow("forced reboot") << true << true << QByteArray("reboot\n");
    QTest::newRow("power off") << false << false << QByteArray("poweroff\n");
    QTest::newRow("forced power off") << false << true << QByteArray("poweroff\n");
}

void TestLinuxPowerControl::orderlyRequestEvenWhenForced()
{
    QFETCH(bool, reboot);
    QFETCH(bool, force);
    QFETCH(QByteArray, call);
    mSettings->setValue(QStringLiteral("global/powerControl"), true);
    LinuxPowerControl control;
    QVERIFY(control.shutdown(reboot, force));
    QCOMPARE(mDir->readFile(QStringLiteral("calls")), call);
    QVERIFY(!LinuxPowerControl::command(reboot, force).contains(QStringLiteral("--force")));
}

void TestLinuxPowerControl::disabledRunsNothing()
{
    LinuxPowerControl control;
    QVERIFY(!control.shutdown(true, true));
    QVERIFY(!QFile::exists(mDir->filePath(QStringLiteral("calls"))));
}

QTEST_GUILESS_MAIN(TestLinuxPowerControl)
#include "tst_linuxpowercontrol.moc"
