#include "AttendanceServerDouble.h"
#include "BearerPlugins.h"
#include "HttpManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QSignalSpy>
#include <QtTest>

namespace {
// The bearer plugins this process has loaded (its mapped files in a "bearer" folder).
QStringList loadedBearers()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    QStringList found;
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no /proc/self/maps)")};
    for (const QByteArray& line : maps.readAll().split('\n')) {
        if (line.contains("/bearer/")) {
            const QString file = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
            if (!found.contains(file))
                found << file;
        }
    }
    return found;
}
} // namespace

// The terminal's process without Qt's bearer plugins: none is loaded by its
// network access managers, every other plugin folder is still searched, and
// requests still go out and come back.
class TestBearerPlugins : public QObject
{
    Q_OBJECT

private slots:
    void requestsWithoutBearerPlugins()
    {
        const QStringList folders = QCoreApplication::libraryPaths();
        BearerPlugins::leaveUnloaded();
        QCOMPARE(QCoreApplication::libraryPaths(), folders);

        AttendanceServerDouble server;
        QVERIFY(server.listen());
        AttendanceServerDouble::Answer answer;
        answer.body = "pong";
        server.setAnswer("*", "*", answer);
        HttpManager http;
        QSignalSpy dataSpy(&http, &HttpManager::dataReaded);
        QSignalSpy errorSpy(&http, &HttpManager::requestError);
        http.getData(QUrl(QStringLiteral("http://127.0.0.1:%1/tev.php?q=x").arg(server.port())));
        QTRY_COMPARE(dataSpy.count() + errorSpy.count(), 1);
        QCOMPARE(errorSpy.count(), 0);
        QCOMPARE(dataSpy.at(0).at(0).toString(), QStringLiteral("pong"));
        QCOMPARE(loadedBearers(), QStringList());
        if (QDir(QLibraryInfo::location(QLibraryInfo::PluginsPath) + QStringLiteral("/bearer")).isEmpty())
            qInfo("no bearer plugin installed here: that none was loaded proves less");
    }
};

QTEST_GUILESS_MAIN(TestBearerPlugins)
#include "tst_bearerplugins.moc"
