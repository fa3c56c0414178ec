#include "CardReaderWindow.h"
#include "Base.h"
#include "BaseTestEnv.h"
#include "CiselnikyDBManager.h"
#include "DataDBManager.h"
#include "Globals.h"
#include "PrerusenieModel.h"
#include "TEVSettings.h"

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QtTest>

// The controller's wiring of the two databases and the event-kind model.
class TestBase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CardReaderWindow::registerQmlType(); } // the root window type, as main registers it
    void wiresDatabases();
};

void TestBase::wiresDatabases()
{
    BaseTestEnv env;
    QVERIFY(env.isValid());
    {
        // A stored event kind and terminal record from an earlier run.
        CiselnikyDBManager cis(CISDB_FILE, true);
        QCOMPARE(cis.syncPrerus(Prerusenie(4, "Obed", "O")), 1);
        QVERIFY(cis.setPrerusPoradie(4, 10));
        TermData t;
        t.tid = 21;
        QVERIFY(cis.ulozTerminal(t));
    }
    QQmlApplicationEngine& engine = env.engine();
    {
        Base& base = *env.startBase();

        QCOMPARE(base.mData.tid, 21);
        QCOMPARE(engine.rootContext()->contextProperty("cisDBMan").value<QObject*>(), base.mCisDBMan);
        QCOMPARE(engine.rootContext()->contextProperty("prerusModel").value<QObject*>(), base.mPrerusModel);
        QCOMPARE(base.mPrerusModel->rowCount(), 1);
        QCOMPARE(base.mPrerusHash.size(), 32);
        QVERIFY(QFile::exists("data.db"));

        // Recording an event moves its kind forward (global/autosort on by default).
        QVERIFY(base.mDataDBMan->zapisPrerusenie(4, 1, "", 0, 0, 0) > 0);
        base.mCisDBMan->nacitajPrerusenia(base.mPrerusModel);
        QCOMPARE(base.mPrerusModel->getVaha(0), 9);

        env.settings->setValue("global/terminalName", "Vratnica");
        env.settings->setValue("network/ip", "10.0.0.7");
        env.settings->setValue("network/ip", "10.0.0.7"); // unchanged: no second item
        const QList<SyncItem> items = base.mDataDBMan->loadSyncItems();
        QStringList texts;
        for (const SyncItem& item : items)
            texts << item.field + "=" + item.data.toString();
        QVERIFY(texts.contains("nazov=Vratnica"));
        QVERIFY(texts.contains("ip=10.0.0.7"));
        QCOMPARE(texts.filter("ip=").size(), 1);
    }
}

QTEST_MAIN(TestBase)
#include "tst_basedatawiring.moc"
