/*
 * Checks how Clovek turns stored values into text and when it announces a change. Balances in
 * minutes go in through set_saldo or setData and come out as signed hours and minutes; the full
 * name is joined from title, first name and surname. setData must emit dataChanged once, while
 * clear resets the fields without a signal. Every test or row starts with a new object.
 */
#include "Clovek.h"

#include <QSignalSpy>
#include <QtTest>

class TestClovek : public QObject
{
    Q_OBJECT
private slots:
    void saldoText_data()
    {
        QTest::addColumn<uint>("idx");
        QTest::addColumn<double>("minutes");
        QTest::addColumn<QString>("text");
        QTest::newRow("hours and minutes") << 1u << 90.5 << "1:30";
        QTest::newRow("below a minute") << 1u << 0.99 << "0:00";
        // The text truncates to 0:00, so the sign has to come from the stored minutes, not from
        // the truncated hours and minutes.
        QTest::newRow("negative below a minute keeps the sign") << 2u << -0.5 << "-0:00";
        QTest::newRow("negative") << 3u << -61.0 << "-1:01";
        QTest::newRow("hours not wrapped into days") << 1u << 1500.0 << "25:00";
        QTest::newRow("seconds dropped") << 2u << 59.9999 << "0:59";
        QTest::newRow("half an hour negative") << 2u << -30.0 << "-0:30";
        QTest::newRow("index 0") << 0u << 100.0 << "0:00";
        QTest::newRow("index 4") << 4u << 100.0 << "0:00";
    }

    void saldoText()
    {
        QFETCH(uint, idx);
        QFETCH(double, minutes);
        QFETCH(QString, text);
        Clovek person;
        // All three balances are filled, so the 0:00 expected for index 0 and 4 shows that those
        // indexes read none of them.
        for (uint i = 1; i <= 3; ++i)
            person.set_saldo(i, minutes);
        QCOMPARE(person.get_saldoStr(idx), text);
        QCOMPARE(person.get_saldo(idx), (idx >= 1 && idx <= 3) ? minutes : 0.0);
    }

    void fullName_data()
    {
        QTest::addColumn<QString>("titul");
        QTest::addColumn<QString>("meno");
        QTest::addColumn<QString>("priez");
        QTest::addColumn<QString>("name");
        QTest::newRow("all parts") << "Ing." << QString::fromUtf8("Jana") << QString::fromUtf8("Nová")
                                   << QString::fromUtf8("Ing. Jana Nová");
        QTest::newRow("no title") << "" << "Jana" << "Nova" << "Jana Nova";
        // The blank follows each non-empty title or first name rather than standing between two
        // parts, so it stays when the surname is empty.
        QTest::newRow("title and first name end in a blank") << "Ing." << "Jana" << "" << "Ing. Jana ";
        QTest::newRow("nothing") << "" << "" << "" << "";
    }

    void fullName()
    {
        QFETCH(QString, titul);
        QFETCH(QString, meno);
        QFETCH(QString, priez);
        QFETCH(QString, name);
        Clovek person;
        person.set_titul(titul);
        person.set_meno(meno);
        person.set_priez(priez);
        QCOMPARE(person.getMeno(), name);
    }

    void setDataAnnouncesAndClearDoesNot()
    {
        Clovek person;
        QSignalSpy changed(&person, &Clovek::dataChanged);
        ClovekData data;
        data.uid = 7;
        data.dochid = 42;
        data.karta = "DF0D864870";
        data.meno = "Jana";
        data.saldo1 = 90;
        person.setData(data);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(person.get_uid(), 7u);
        QCOMPARE(person.get_karta(), QString("DF0D864870"));
        QCOMPARE(person.get_saldoStr(1), QString("1:30"));

        person.set_uid(9);
        person.clear();
        // Still the one signal from setData: neither set_uid nor clear may add another.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(person.get_uid(), 0u);
        QCOMPARE(person.get_dochid(), 0u);
        QCOMPARE(person.getMeno(), QString());
        QCOMPARE(person.get_saldoStr(1), QString("0:00"));
    }
};

// No window is needed, so an application object without GUI is enough.
QTEST_GUILESS_MAIN(TestClovek)
#include "tst_clovek.moc"
