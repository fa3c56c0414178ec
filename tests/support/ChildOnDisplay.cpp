/*
 * Runs the test program again as a child on a virtual display and blocks until it ends. The child
 * gets the display's environment plus the caller's; its output is read in one piece afterwards and
 * filtered, and its exit decides the result.
 */
#include "ChildOnDisplay.h"
#include "VirtualDisplay.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

const char ON_DISPLAY[] = "TEV_TEST_ON_DISPLAY";

void runOnDisplay(const char* function, const QSize& size, const QProcessEnvironment& extra)
{
    // Declared before the child, so that it is destroyed after it and the child does not lose its
    // display first.
    VirtualDisplay display(size);
    QVERIFY2(display.start(), qPrintable(display.errorText()));
    QProcessEnvironment env = display.environment();
    env.insert(QString::fromLatin1(ON_DISPLAY), QStringLiteral("1"));
    // Inserted last, so the caller's values win over those set above.
    for (const QString& key : extra.keys())
        env.insert(key, extra.value(key));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(function)});
    QVERIFY2(child.waitForStarted(10000), qPrintable(child.errorString()));
    const bool finished = child.waitForFinished(180000);
    if (!finished)
        child.kill();
    const QStringList lines = QString::fromLocal8Bit(child.readAll()).split(QLatin1Char('\n'));
    bool failing = false;
    for (const QString& line : lines) {
        const int at = line.indexOf(QLatin1String("MEASURED:"));
        if (at >= 0)
            qInfo("%s", qPrintable(line.mid(at)));
        // A failure and the lines after it up to its location.
        if (line.startsWith(QLatin1String("FAIL!")))
            failing = true;
        if (failing)
            qWarning("child: %s", qPrintable(line));
        // Cleared after the line was printed, so the location itself is still passed on.
        if (line.trimmed().startsWith(QLatin1String("Loc:")))
            failing = false;
    }
    QVERIFY2(finished, "the child on the display ended in time");
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             "the tests on the display pass (their failures are above)");
}
