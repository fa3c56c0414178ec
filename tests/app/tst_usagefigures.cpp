// The usage figures built alone, fed by a real Informator as the controller
// wires them: the figures in the terminal record, the CPU average over the
// samples since the last poll, and the texts the setup screen shows.
#include "Informator.h"
#include "TermData.h"
#include "UsageFigures.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
// Feeds usage samples into an Informator and checks what UsageFigures makes of them. A sample is a
// key with a total and a used amount; the Informator's signals carry it on, and UsageFigures keeps
// percentages in TermData and returns them as texts. The signals have to be connected before the
// first sample. The row-driven test leaves the Informator out and sets the TermData fields
// directly.
void parsed(Informator& info, const char* key, uint total, uint used)
{
    // The call goes by name, so a wrong name or argument type shows only at run time; QVERIFY
    // turns that into a failure.
    QVERIFY(QMetaObject::invokeMethod(&info, "parsedData", Q_ARG(QString, QLatin1String(key)), Q_ARG(uint, total),
                                      Q_ARG(uint, used)));
}
} // namespace

class TestUsageFigures : public QObject
{
    Q_OBJECT
private slots:
    void figuresFromTheParser();
    void texts_data();
    void texts();
};

void TestUsageFigures::figuresFromTheParser()
{
    TermData data;
    // -1 means not measured yet, which text() shows as "?".
    data.memu = data.cpuu = data.hddu = data.sdu = -1;
    Informator info(QStringLiteral("TEV"));
    UsageFigures usage(data);
    connect(&info, &Informator::usageChanged, &usage, &UsageFigures::usageChanged);
    connect(&info, &Informator::sdCardPresentChanged, &usage, &UsageFigures::sdCardChanged);
    connect(&info, &Informator::totalChanged, &usage, &UsageFigures::totalChanged);
    QSignalSpy changed(&usage, &UsageFigures::changed);

    QCOMPARE(usage.text("ram"), QStringLiteral("?"));
    parsed(info, "RAM", 0, 5); // nothing measurable: 0 %
    QCOMPARE(data.memu, 0);
    // 50 used of 200 gives 25 %.
    parsed(info, "HDD", 200, 50);
    QCOMPARE(usage.text("hdd"), QStringLiteral("25"));

    for (uint used : {10u, 20u, 25u})
        parsed(info, "CPU", 100, used);
    // Until the flush the record holds the latest sample, 25. flushCpu then puts the average in
    // its place: (10 + 20 + 25) / 3 = 18.33, kept as 18.
    QCOMPARE(data.cpuu, 25);
    usage.flushCpu();
    QCOMPARE(data.cpuu, 18);
    usage.flushCpu(); // no new samples: the value stays
    QCOMPARE(data.cpuu, 18);

    QVERIFY(!data.sdCard);
    // A total above 0 marks the card as present, and 500 of 1000 gives 50 %.
    parsed(info, "SDC", 1000, 500);
    QVERIFY(data.sdCard);
    QCOMPARE(data.sdTotal, 1000);
    QCOMPARE(usage.text("sdc"), QStringLiteral("50"));
    parsed(info, "SDC", 0, 0); // the card is gone
    QVERIFY(!data.sdCard);
    QCOMPARE(usage.text("sdc"), QStringLiteral("N/A"));
    // Seven samples went in: one RAM, one HDD, three CPU and two SDC. More signals than that are
    // allowed.
    QVERIFY(changed.count() >= 7);
}

void TestUsageFigures::texts_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("tid");
    QTest::addColumn<bool>("sdCard");
    QTest::addColumn<int>("sdu");
    QTest::addColumn<QString>("expected");
    QTest::newRow("tid padded") << "tid" << 7 << false << -1 << "007";
    // Without a card the measured value decides: -1 gives "?", while 0 gives "N/A".
    QTest::newRow("sd not measured") << "sdc" << 0 << false << -1 << "?";
    QTest::newRow("sd absent") << "sdc" << 0 << false << 0 << "N/A";
    QTest::newRow("sd present") << "sdc" << 0 << true << 42 << "42";
    QTest::newRow("unknown key") << "gpu" << 0 << true << 42 << "";
}

void TestUsageFigures::texts()
{
    QFETCH(QString, key);
    TermData data;
    QFETCH(int, tid);
    QFETCH(bool, sdCard);
    QFETCH(int, sdu);
    data.tid = tid;
    data.sdCard = sdCard;
    data.sdu = sdu;
    UsageFigures usage(data);
    // QTEST fetches the "expected" column itself, so it needs no QFETCH.
    QTEST(usage.text(key), "expected");
}

QTEST_GUILESS_MAIN(TestUsageFigures)
#include "tst_usagefigures.moc"
