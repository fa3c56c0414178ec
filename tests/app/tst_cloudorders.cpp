// The cloud orders built alone with a real cloud client over loopback against
// the cloud service's stand-in: the terminal's schema asked first, then items
// pushed by the service taken into the terminal record, stored in tev.db and
// confirmed once; an item nobody knows is left unconfirmed. A pushed setting
// is confirmed only once tev.ini on the disk holds it.
#include "AttendanceServerDouble.h"
#include "CiselnikyDBManager.h"
#include "CloudHost.h"
#include "CloudOrders.h"
#include "CloudProtocolHandler.h"
#include "DataDBManager.h"
#include "Globals.h"
#include "Kyvor.h"
#include "MysqlManager.h"
#include "PinnedFile.h"
#include "TEVSettings.h"
#include "TermData.h"
#include "TermRecord.h"
#include "TerminalFolder.h"

#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
const QString KEY = QStringLiteral("k-9-secret");
const QString SN = QStringLiteral("SN-0009");

// The terminal as the cloud client sees it: its record and the orders' items.
struct Terminal : TerminalFolder, CloudHost
{
    explicit Terminal(quint16 port)
        : TerminalFolder(QStringLiteral("[global]\nterminalName=T9\n[kyvor]\nsstev=127.0.0.1\nsstevPort=%1\n"
                                        "pingEnabled=false\n")
                                 .arg(port)
                                 .toLatin1())
    {
        {
            CiselnikyDBManager db(CISDB_FILE, true);
            TermData t;
            t.tid = 9;
            t.sn = SN;
            t.terminalKey = KEY;
            t.model = QStringLiteral("TEV-X");
            t.nazov = QStringLiteral("T9");
            db.ulozTerminal(t);
        }
        codeLists = new CiselnikyDBManager(CISDB_FILE, true);
        store = new DataDBManager(DATA_DB_FILE, true);
        record = std::make_unique<TermRecord>(data, settings.get(), codeLists, store);
        record->load();
        data.ini = record->loadIni(false);
        cloud = new Kyvor(settings.get(), this);
        orders = std::make_unique<CloudOrders>(settings.get(), data, *record, store, server, cloud,
                                               QStringLiteral("backup"));
        orders->connectClient();
    }
    ~Terminal() override
    {
        orders->waitForArchivers();
        delete cloud;
        orders.reset();
        record.reset();
        delete store;
        delete codeLists;
    }
    const TermData& cloudTermData() const override { return data; }
    void cloudFlushUsages() override {}
    QString cloudSyncItems() override { return orders->syncItems(); }

    TermData data;
    CiselnikyDBManager* codeLists = nullptr;
    DataDBManager* store = nullptr;
    MysqlManager* server = nullptr;
    Kyvor* cloud = nullptr;
    std::unique_ptr<TermRecord> record;
    std::unique_ptr<CloudOrders> orders;
};
} // namespace

class TestCloudOrders : public QObject
{
    Q_OBJECT
private slots:
    void pushedItemsTakenAndConfirmed();
    void pushConfirmedOnlyOnceInForce_data();
    void pushConfirmedOnlyOnceInForce();
};

void TestCloudOrders::pushedItemsTakenAndConfirmed()
{
    AttendanceServerDouble double_;
    QVERIFY(double_.listen());
    double_.cloud()->addTerminal(9, KEY, SN);
    Terminal t(double_.port());
    double_.cloud()->pushItem(11, QStringLiteral("model"), QStringLiteral("TEV-Y"));
    double_.cloud()->pushItem(12, QStringLiteral("pn"), QStringLiteral("PN-1"));
    double_.cloud()->pushItem(13, QStringLiteral("color"), QStringLiteral("red"));

    QSignalSpy handled(t.orders.get(), &CloudOrders::replyHandled);
    t.cloud->doUpdate();
    QTRY_COMPARE_WITH_TIMEOUT(double_.cloud()->confirmedItems(), (QStringList{"11", "12"}), 15000);
    QVERIFY(handled.count() >= 2); // the schema, then the sync
    QCOMPARE(t.data.model, QStringLiteral("TEV-Y"));
    QCOMPARE(t.data.pn, QStringLiteral("PN-1"));
    CiselnikyDBManager db(CISDB_FILE, true);
    const TermData stored = db.nacitajTerminal();
    QCOMPARE(stored.model, QStringLiteral("TEV-Y"));
    QCOMPARE(stored.pn, QStringLiteral("PN-1"));
    QCOMPARE(stored.terminalKey, KEY);
}

void TestCloudOrders::pushConfirmedOnlyOnceInForce_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");     // for "ini": what the text the file holds gets added
    QTest::addColumn<QByteArray>("inForce"); // in tev.ini once the push is in force
    QTest::newRow("name") << "nazov" << "Hala 5" << QByteArray("terminalName=Hala 5\n");
    QTest::newRow("settings text") << "ini" << "\n[audio]\nvolume=77\n" << QByteArray("\nvolume=77\n");
}

// tev.ini cannot be replaced while the push comes: nothing of it is confirmed
// or noted as taken, so it comes again with the next sync and is applied
// then, and confirmed once.
void TestCloudOrders::pushConfirmedOnlyOnceInForce()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QByteArray, inForce);
    AttendanceServerDouble double_;
    QVERIFY(double_.listen());
    double_.cloud()->addTerminal(9, KEY, SN);
    double_.cloud()->setRepeatOpenItems(true);
    Terminal t(double_.port());
    const QString pushed = field == QLatin1String("ini") ? QString::fromLatin1(t.dir.readFile("tev.ini")) + value : value;
    PinnedFile pin(t.dir.filePath("tev.ini"));
    if (!pin.isPinned())
        QSKIP(qPrintable(QStringLiteral("tev.ini cannot be pinned here: ") + pin.error()));
    double_.cloud()->pushItem(21, field, pushed);

    QSignalSpy handled(t.orders.get(), &CloudOrders::replyHandled);
    t.cloud->doUpdate();
    // The schema, then the sync that brings the item; then whatever that set off.
    QTRY_COMPARE_WITH_TIMEOUT(handled.count(), 2, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(t.cloud->findChildren<QNetworkReply*>().isEmpty(), 10000);
    QVERIFY(!t.dir.readFile("tev.ini").contains(inForce));
    QCOMPARE(double_.cloud()->confirmedItems(), QStringList());
    QVERIFY(!t.store->isCloudOrderTaken(QStringLiteral("item"), 21));

    pin.release();
    t.cloud->doUpdate();
    QTRY_COMPARE_WITH_TIMEOUT(double_.cloud()->confirmedItems(), QStringList{"21"}, 15000);
    QVERIFY(t.dir.readFile("tev.ini").contains(inForce));
    QVERIFY(t.store->isCloudOrderTaken(QStringLiteral("item"), 21));
    QVERIFY(double_.cloud()->openItems().isEmpty());
}

QTEST_GUILESS_MAIN(TestCloudOrders)
#include "tst_cloudorders.moc"
