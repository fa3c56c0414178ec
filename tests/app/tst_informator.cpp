// Informator built alone: the usage figure of each measurement, told only
// when it changes, and the SD card told present or gone once per change.
#include "Informator.h"

#include <QSignalSpy>
#include <QtTest>

class TestInformator : public QObject
{
    Q_OBJECT
private slots:
    void measurements_data();
    void measurements();
};

// Each step: "key total used" and what it tells: the usage (-1 nothing), the
// total (-1 nothing), the SD card (-1 nothing, 0 gone, 1 present).
void TestInformator::measurements_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("told");
    QTest::newRow("first figure") << QStringList{"RAM 1000 250"} << QList<int>{25, 1000, -1};
    QTest::newRow("same again tells nothing")
            << QStringList{"RAM 1000 250", "RAM 1000 250"} << QList<int>{25, 1000, -1, -1, -1, -1};
    QTest::newRow("nothing to measure is 0 %") << QStringList{"HDD 0 5"} << QList<int>{0, 0, -1};
    QTest::newRow("card in, then out")
            << QStringList{"SDC 2000 500", "SDC 2000 500", "SDC 0 0"}
            << QList<int>{25, 2000, 1, -1, -1, -1, 0, 0, 0};
    QTest::newRow("a key of its own") << QStringList{"GPU 10 1"} << QList<int>{10, 10, -1};
}

void TestInformator::measurements()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, told);
    Informator info(QStringLiteral("TEV"));
    for (int i = 0; i < steps.size(); ++i) {
        QSignalSpy usage(&info, &Informator::usageChanged);
        QSignalSpy totals(&info, &Informator::totalChanged);
        QSignalSpy card(&info, &Informator::sdCardPresentChanged);
        const QStringList w = steps.at(i).split(QLatin1Char(' '));
        QVERIFY(QMetaObject::invokeMethod(&info, "parsedData", Q_ARG(QString, w[0]), Q_ARG(uint, w[1].toUInt()),
                                          Q_ARG(uint, w[2].toUInt())));
        const QByteArray where = steps.at(i).toLatin1();
        const int u = told.at(3 * i), t = told.at(3 * i + 1), c = told.at(3 * i + 2);
        QVERIFY2(usage.count() == (u < 0 ? 0 : 1), where);
        if (u >= 0)
            QVERIFY2(usage.first() == (QVariantList{w[0], uint(u)}), where);
        QVERIFY2(totals.count() == (t < 0 ? 0 : 1), where);
        if (t >= 0)
            QVERIFY2(totals.first() == (QVariantList{w[0], uint(t)}), where);
        QVERIFY2(card.count() == (c < 0 ? 0 : 1), where);
        if (c >= 0)
            QVERIFY2(card.first().at(0).toBool() == (c == 1), where);
    }
}

QTEST_GUILESS_MAIN(TestInformator)
#include "tst_informator.moc"
