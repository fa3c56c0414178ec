// The setup screen's Save killed at any moment leaves tev.ini with all of the
// old settings or all of the new ones.
#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include <csignal>

class TestSetupSaveCrash : public QObject
{
    Q_OBJECT
private slots:
    void killDuringSaveLeavesOldOrNewFile();
};

namespace {
// Reads the helper's lines; the working directory and the last save seen.
void readLines(QProcess& child, QString* dir, uint* lastSaved)
{
    while (child.canReadLine()) {
        const QString line = QString::fromUtf8(child.readLine()).trimmed();
        if (line.startsWith(QLatin1String("DIR ")))
            *dir = line.mid(4);
        else if (line.startsWith(QLatin1String("saved ")))
            *lastSaved = line.mid(6).toUInt();
    }
}
} // namespace

void TestSetupSaveCrash::killDuringSaveLeavesOldOrNewFile()
{
    const QStringList numbered = {"global/terminalName", "serverNQD/ip", "serverNQD/port", "proxy/host",
                                  "proxy/port",          "proxy/user",   "proxy/pass"};
    for (int round = 0; round < 12; ++round) {
        QProcess child;
        child.setProgram(QStringLiteral(TEV_SETUPSAVER));
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QIODevice::ReadOnly);
        QVERIFY2(child.waitForStarted(10000), qPrintable(child.errorString()));
        QString dir;
        uint lastSaved = 0;
        // Killed at a different save each round, while the next one runs.
        const uint killAfter = 2 + uint(round) * 3;
        QTRY_VERIFY_WITH_TIMEOUT((readLines(child, &dir, &lastSaved), lastSaved >= killAfter
                                  || child.state() == QProcess::NotRunning),
                                 60000);
        QCOMPARE(child.state(), QProcess::Running);
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));
        readLines(child, &dir, &lastSaved);
        QVERIFY(!dir.isEmpty());

        QVariantMap found;
        {
            QSettings ini(dir + QStringLiteral("/tev.ini"), QSettings::IniFormat);
            for (const QString& key : numbered)
                found.insert(key, ini.value(key));
            found.insert("global/showSaldo", ini.value("global/showSaldo"));
            found.insert("proxy/enabled", ini.value("proxy/enabled"));
        }
        QDir(dir).removeRecursively();

        // Every numbered key from the same save, the last one that returned
        // or the one that was cut short; the truth values from that save too.
        const uint n = found.value("global/terminalName").toUInt();
        QVERIFY2(n == lastSaved || n == lastSaved + 1,
                 qPrintable(QStringLiteral("file from save %1, last save returned %2").arg(n).arg(lastSaved)));
        for (const QString& key : numbered)
            QVERIFY2(found.value(key).toUInt() == n,
                     qPrintable(QStringLiteral("round %1: %2 is %3, terminalName is %4")
                                        .arg(round).arg(key, found.value(key).toString()).arg(n)));
        QCOMPARE(found.value("global/showSaldo").toString(), QString(n % 2 == 1 ? "true" : "false"));
        QCOMPARE(found.value("proxy/enabled").toString(), QString(n % 2 == 0 ? "true" : "false"));
    }
}

QTEST_GUILESS_MAIN(TestSetupSaveCrash)
#include "tst_setupsavecrash.moc"
