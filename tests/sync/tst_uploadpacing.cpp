#include "UploadPacing.h"

#include <QtTest>

// The pause of the upload pass: the floor, stretched by slow answers with
// jitter up to a bound, and back to the floor after quick ones.
class TestUploadPacing : public QObject
{
    Q_OBJECT
private slots:
    void pauseFollowsAnswers_data();
    void pauseFollowsAnswers();
};

void TestUploadPacing::pauseFollowsAnswers_data()
{
    QTest::addColumn<uint>("floor");
    QTest::addColumn<QList<int>>("answers"); // answer times in ms, oldest first
    QTest::addColumn<uint>("least");         // the pause lies within [least, most]
    QTest::addColumn<uint>("most");
    QTest::newRow("no answer yet: the floor") << 500u << QList<int>{} << 500u << 500u;
    QTest::newRow("quick answers: the floor") << 500u << QList<int>{20, 35, 12} << 500u << 500u;
    QTest::newRow("answers within twice the floor: the floor") << 500u << QList<int>{900, 1000} << 500u << 500u;
    QTest::newRow("3 s answers: 1.5 s and up to a quarter more") << 500u << QList<int>{3000, 3000} << 1500u << 1875u;
    QTest::newRow("5 s answers: stretched up to 8 times the floor") << 100u << QList<int>{5000, 4000, 6000}
                                                                    << 800u << 1000u;
    QTest::newRow("30 s time-outs: never past the bound") << 500u << QList<int>{30000, 30000} << 4000u << 5000u;
    QTest::newRow("slow, then quick answers bring it back") << 500u << QList<int>{5000, 5000, 20, 20, 20, 20}
                                                             << 500u << 500u;
    QTest::newRow("no floor: stretched from nothing") << 0u << QList<int>{5000} << 0u << 0u;
}

void TestUploadPacing::pauseFollowsAnswers()
{
    QFETCH(uint, floor);
    QFETCH(QList<int>, answers);
    QFETCH(uint, least);
    QFETCH(uint, most);
    UploadPacing pacing;
    pacing.setFloor(floor);
    for (int ms : answers)
        pacing.noteAnswer(ms);
    // The jitter is random: many draws, each within the bounds, and never
    // past the longest pause there can be.
    for (int i = 0; i < 200; ++i) {
        const uint pause = pacing.nextPause();
        QVERIFY2(pause >= least && pause <= most, qPrintable(QString::number(pause)));
        QVERIFY(pause <= qMax(floor, UploadPacing::longestPause(floor)));
    }
}

QTEST_APPLESS_MAIN(TestUploadPacing)
#include "tst_uploadpacing.moc"
