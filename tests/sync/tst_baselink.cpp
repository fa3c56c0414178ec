#include "CardReaderWindow.h"
#include "AttendanceServerDouble.h"
#include "Base.h"
#include "BaseTestEnv.h"
#include "CiselnikyDBManager.h"
#include "LudiaModel.h"
#include "Globals.h"
#include "MysqlManager.h"
#include "OpenReplies.h"
#include "TEVSettings.h"

#include <QQmlApplicationEngine>
#include <QSignalSpy>
#include <QtTest>

// The controller's wiring of the attendance-server client.
class TestBase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CardReaderWindow::registerQmlType(); } // the root window type, as main registers it
    void pollsAttendanceServer();
};

void TestBase::pollsAttendanceServer()
{
    AttendanceServerDouble server; // outlives the controller
    BaseTestEnv env;
    QVERIFY(env.isValid());
    QVERIFY(server.listen());
    server.setKinds({{1, QStringLiteral("Práca"), QStringLiteral("P")}});
    server.setColorGroups(QStringLiteral("red,green"));
    {
        CiselnikyDBManager cis(CISDB_FILE, true);
        TermData t;
        t.tid = 21;
        QVERIFY(cis.ulozTerminal(t));
        QVERIFY(cis.setColorGroups(QStringLiteral("red")));
    }
    env.settings->setValue("serverNQD/ip", "127.0.0.1");
    env.settings->setValue("serverNQD/port", server.port());
    {
        Base& base = *env.createBase();
        QSignalSpy finished(&base, &Base::ozrSyncFinished);
        base.init();
        QVERIFY(base.mMysqlManager);
        QCOMPARE(base.mMysqlManager->getColorGroups(), QStringLiteral("red"));
        QCOMPARE(base.mMysqlManager->mPrerusLocalHash, base.mPrerusHash);
        // The people hash follows in a worker once the window has drawn.
        QVERIFY(base.mMysqlManager->mLudiaLocalHashPending);
        QTRY_VERIFY(!base.mMysqlManager->mLudiaLocalHashPending);
        QCOMPARE(base.mMysqlManager->mLudiaLocalHash, server.peopleDigest()); // both empty

        // Start-up: the ping at once, then the poll with the terminal record.
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(server.count("/ping.html"), 1);
        const auto poll = server.requests("get", "sync").first().params;
        QCOMPARE(poll.value("kyvorID"), QStringLiteral("21"));
        QCOMPARE(poll.value("name"), QStringLiteral("TEV.21"));
        // The kinds differ: the list is asked for; new colour groups are stored.
        QTRY_COMPARE(server.requests("get", "prerus").size(), 1);
        QCOMPARE(base.mCisDBMan->getColorGroups(), QStringLiteral("red,green"));
        QCOMPARE(base.mLudiaModel->colorGroups(), (QStringList{"red", "green"}));

        base.doSyncOZR();
        QTRY_COMPARE(finished.count(), 2);
        // A poll begins with a ping sent by the tick itself: a tick that
        // leaves no request open has started none.
        QTRY_COMPARE(openReplies(base.mMysqlManager), 0);
        base.onCronSec(60);
        QCOMPARE(openReplies(base.mMysqlManager), 0);
        base.onCronSec(61);
        QCOMPARE(openReplies(base.mMysqlManager), 1);
        QTRY_COMPARE(finished.count(), 3);
        QCOMPARE(server.requests("get", "sync").size(), 3);

        env.settings->setValue("global/networking", false);
        QTRY_COMPARE(openReplies(base.mMysqlManager), 0);
        base.onCronSec(122);
        QCOMPARE(openReplies(base.mMysqlManager), 0);
        QCOMPARE(server.requests("get", "sync").size(), 3);
    }
}

QTEST_MAIN(TestBase)
#include "tst_baselink.moc"
