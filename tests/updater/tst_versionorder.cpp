// The one order of versions the updater knows, as the update service's lists
// give it: numbers part by part, trailing zero parts ignored.
#include "VersionOrder.h"

#include <QtTest>

// Pins down how VersionOrder compares two version texts and which texts it accepts as versions. Qt
// Test runs each _data slot first, then calls the slot of the same name once per row, so a new
// case needs only a new row. The rows of order() are checked in both directions, and less() and
// same() must agree with compare().
class TestVersionOrder : public QObject
{
    Q_OBJECT

private slots:
    void order_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");  // -1 a before b, 0 one version, 1 a after b
        QTest::newRow("1.9 and 1.9.0") << "1.9" << "1.9.0" << 0;
        QTest::newRow("1.9 and 1.9.0.0") << "1.9" << "1.9.0.0" << 0;
        QTest::newRow("1.9.0 and 1.9.0.0") << "1.9.0" << "1.9.0.0" << 0;
        QTest::newRow("1.0.0 and 1.0.0.0") << "1.0.0" << "1.0.0.0" << 0;
        QTest::newRow("0 and 0.0") << "0" << "0.0" << 0;
        QTest::newRow("a leading zero") << "4.3.11.04" << "4.3.11.4" << 0;
        QTest::newRow("1.9 before 1.9.1") << "1.9" << "1.9.1" << -1;
        QTest::newRow("1.9.0 before 1.9.0.1") << "1.9.0" << "1.9.0.1" << -1;
        // Only trailing zeros drop out: the second parts decide here, 0 against 1. Dropping the
        // inner zero too would make both 1.1.
        QTest::newRow("zeros inside count") << "1.0.1" << "1.1" << -1;
        // Parts compare as numbers, 10 over 9; as text, 2.10 would come first.
        QTest::newRow("2.10 after 2.9") << "2.10" << "2.9" << 1;
        QTest::newRow("1.0.4 after 1.0.3") << "1.0.4" << "1.0.3" << 1;
        QTest::newRow("big parts") << "2024.1.100000" << "2024.1.1000000" << -1;
        QTest::newRow("texts as texts") << "beta" << "alpha" << 1;
        // One text that is no version is enough to compare both as text, where 2 sorts before 3.
        QTest::newRow("one no version: as texts") << "1.2b" << "1.3" << -1;
        QTest::newRow("the same text") << "beta" << "beta" << 0;
    }

    void order()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        // Reduces the result to -1, 0 or 1, so compare() may return any magnitude.
        auto sign = [](int n) { return n < 0 ? -1 : n > 0 ? 1 : 0; };
        QCOMPARE(sign(VersionOrder::compare(a, b)), order);
        QCOMPARE(sign(VersionOrder::compare(b, a)), -order);
        QCOMPARE(VersionOrder::less(a, b), order < 0);
        QCOMPARE(VersionOrder::same(a, b), order == 0);
    }

    void versions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("version");
        QTest::newRow("1.9.0") << "1.9.0" << true;
        QTest::newRow("a leading zero") << "4.3.11.04" << true;
        QTest::newRow("one number") << "7" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("empty part") << "1..2" << false;
        QTest::newRow("a trailing dot") << "1.2." << false;
        QTest::newRow("a sign") << "1.-2" << false;
        QTest::newRow("a letter") << "1.2b" << false;
        // U+0662 is a digit to QChar::isDigit(), so a check built on that would accept this row.
        QTest::newRow("a digit not ASCII") << QStringLiteral("1.\u0662") << false;
    }

    void versions()
    {
        QFETCH(QString, text);
        QTEST(VersionOrder::isVersion(text), "version");
    }
};

QTEST_GUILESS_MAIN(TestVersionOrder)
#include "tst_versionorder.moc"
