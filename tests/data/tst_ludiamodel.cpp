#include "LudiaModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

namespace {
ClovekData person(uint uid, uint dochid, const QString& priez, const QString& meno, int group,
                  const QString& karta = QString())
{
    ClovekData c;
    c.uid = uid;
    c.dochid = dochid;
    c.priez = priez;
    c.meno = meno;
    c.colorGrp = quint8(group);
    c.karta = karta;
    return c;
}

// What a view knows of the row count, learnt only from the model's
// notifications; a model that changes rows without telling leaves it behind.
class ViewMirror : public QObject
{
public:
    explicit ViewMirror(QAbstractItemModel* model)
        : mModel(model), rows(model->rowCount())
    {
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int first, int last) { rows += last - first + 1; });
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex&, int first, int last) { rows -= last - first + 1; });
        connect(model, &QAbstractItemModel::modelReset, this, [this]() { rows = mModel->rowCount(); });
    }
    QAbstractItemModel* mModel;
    int rows;
};

QVector<ClovekData> people(const QList<ClovekData>& list)
{
    return list.toVector();
}

// The uids of the full people list, in order.
QList<uint> uidsOf(const LudiaModel& model)
{
    QList<uint> uids;
    for (int i = 0; model.getUid(i) != -1; ++i)
        uids << uint(model.getUid(i));
    return uids;
}

QList<uint> uidsOf(const QVector<ClovekData>& list)
{
    QList<uint> uids;
    for (const ClovekData& c : list)
        uids << c.uid;
    return uids;
}

QStringList columnOf(const LudiaModel& model, int role)
{
    QStringList values;
    for (int r = 0; r < model.rowCount(); ++r)
        values << model.data(model.index(r), role).toString();
    return values;
}
} // namespace

class TestLudiaModel : public QObject
{
    Q_OBJECT

private slots:
    void emptyModel()
    {
        LudiaModel m;
        QCOMPARE(m.rowCount(), 0);
        QCOMPARE(m.usedColors(), 0u);
        QCOMPARE(m.getUid(0), -1);
        QCOMPARE(m.getMeno(0), QStringLiteral("?"));
        QCOMPARE(m.getKartaKod(0), QString());
        QCOMPARE(m.getAccess(0), true);
        QCOMPARE(m.getColorGroup(0), uchar(0));
        QCOMPARE(m.indexByDochId(7), -1);
        QCOMPARE(m.getUsedGrp(0), -1);
        QVERIFY(!m.getUsedColor(0).isValid());
        QCOMPARE(m.roleNames().size(), 16);
        QCOMPARE(m.roleNames().value(257), QByteArray("uid"));
        QCOMPARE(m.roleNames().value(272), QByteArray("joinedName"));
    }

    void displayName_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<uint>("dochid");
        QTest::addColumn<bool>("showPid");
        QTest::addColumn<QString>("expected");
        QTest::newRow("padded") << 4 << 42u << true << "[0042] B A";
        QTest::newRow("no pid") << 4 << 42u << false << "B A";
        QTest::newRow("longer not cut") << 4 << 123456u << true << "[123456] B A";
        QTest::newRow("width 7") << 7 << 12u << true << "[0000012] B A";
    }

    void displayName()
    {
        QFETCH(int, width);
        QFETCH(uint, dochid);
        QFETCH(bool, showPid);
        QFETCH(QString, expected);
        LudiaModel m;
        m.setPeople({}, width);
        m.setShowPid(showPid);
        m.addClovek(person(1, dochid, QStringLiteral("B"), QStringLiteral("A"), 0));
        QCOMPARE(m.data(m.index(0), LudiaModel::JoinedNameRole).toString(), expected);
    }

    void lookupsAndGetters()
    {
        LudiaModel m;
        m.addClovek(person(10, 5, QStringLiteral("X"), QStringLiteral("Y"), 1, QStringLiteral("Ab")));
        m.addClovek(person(11, 6, QStringLiteral("Z"), QStringLiteral("W"), 0));
        QCOMPARE(m.indexByCard(QStringLiteral("Ab")), 0);
        QCOMPARE(m.indexByCard(QStringLiteral("ab")), -1);   // case-sensitive
        QCOMPARE(m.indexByCard(QStringLiteral("Ab ")), -1);  // untrimmed
        QCOMPARE(m.indexByCard(QString()), 1);               // first without a card
        QCOMPARE(m.indexByDochId(6), 1);
        QCOMPARE(m.getByDochId(6).uid, 11u);
        QCOMPARE(m.getKarta(0), 1);
        QCOMPARE(m.getKarta(1), 0);
        QCOMPARE(m.get(5).uid, 0u);
        // The first of two people with the same card or number is found.
        m.addClovek(person(12, 6, QStringLiteral("V"), QStringLiteral("U"), 0, QStringLiteral("Ab")));
        QCOMPARE(m.indexByCard(QStringLiteral("Ab")), 0);
        QCOMPARE(m.indexByDochId(6), 1);
        // In colour-group mode the getters still address the people list.
        m.setColorGroupsMode(true);
        QCOMPARE(m.getUid(1), 11);
        QCOMPARE(m.getPriez(0), QStringLiteral("X"));
        m.clear();
        QCOMPARE(m.indexByCard(QStringLiteral("Ab")), -1);
        QCOMPARE(m.indexByDochId(5), -1);
    }

    void colourGroups()
    {
        LudiaModel m;
        m.setColorGroupsMode(true);
        m.addClovek(person(1, 1, QStringLiteral("P1"), QStringLiteral("M"), 3));
        m.addClovek(person(2, 2, QStringLiteral("P2"), QStringLiteral("M"), 0));
        m.addClovek(person(3, 3, QStringLiteral("P3"), QStringLiteral("M"), 3));
        m.addClovek(person(4, 4, QStringLiteral("P4"), QStringLiteral("M"), 200));
        m.addClovek(person(5, 5, QStringLiteral("P5"), QStringLiteral("M"), 9));
        QCOMPARE(m.rowCount(), 4);
        QCOMPARE(m.getUsedGrp(0), 0);
        QCOMPARE(m.getUsedGrp(1), 3);
        QCOMPARE(m.getUsedGrp(2), 9);
        QCOMPARE(m.getUsedGrp(3), 200);
        QCOMPARE(m.getUsedCount(1), 2);
        QCOMPARE(m.data(m.index(1), LudiaModel::PeopleInGroupCountRole).toUInt(), 2u);
        QCOMPARE(m.data(m.index(1), LudiaModel::ColorGroupRole).toUInt(), 3u);
        QCOMPARE(m.data(m.index(0), LudiaModel::GrpColorRole).value<QColor>(), QColor(QStringLiteral("#663300")));
        // Group 9 is beyond the eight default colours.
        QVERIFY(!m.data(m.index(2), LudiaModel::GrpColorRole).value<QColor>().isValid());
        QVERIFY(!m.data(m.index(0), LudiaModel::AdminRole).isValid());
        QVERIFY(!m.data(m.index(0), 300).isValid());
        QVERIFY(!m.data(m.index(7), LudiaModel::UidRole).isValid());

        m.setColorGroups(QStringLiteral("#111111,,#222222"));
        QCOMPARE(m.colorGroups().size(), 2);
        QVERIFY(!m.getUsedColor(1).isValid());  // group 3 has no colour now
        QCOMPARE(m.getUsedColor(0), QColor(QStringLiteral("#111111")));
    }

    void membersText()
    {
        LudiaModel m;
        m.setShowPid(false);
        for (uint i = 1; i <= 5; ++i)
            m.addClovek(person(i, i, QStringLiteral("S%1").arg(i), QStringLiteral("F"), 2));
        m.addClovek(person(9, 9, QStringLiteral("Other"), QStringLiteral("F"), 1));
        m.setColorGroupsMode(true);
        const QModelIndex g2 = m.index(1);
        QCOMPARE(m.data(g2, LudiaModel::PeopleInGroupText1Role).toString(),
                 QStringLiteral("S1 F\nS2 F\nS3 F\n"));
        QCOMPARE(m.data(g2, LudiaModel::PeopleInGroupText2Role).toString(), QStringLiteral("S4 F\nS5 F\n"));
        QCOMPARE(m.data(g2, LudiaModel::TextRole).toString().count(QLatin1Char('\n')), 5);
    }

    // What a tile shows of a column, asked for by lines: the same lines as
    // the column's whole text split at its line ends, whatever the range.
    void groupMemberLines_data()
    {
        QTest::addColumn<int>("part");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        QTest::newRow("first column, from the top") << 1 << 0 << 2;
        QTest::newRow("first column, to its end") << 1 << 1 << 5;
        QTest::newRow("second column, the empty end") << 2 << 2 << 4;
        QTest::newRow("second column, past its end") << 2 << 3 << 4;
        QTest::newRow("all members") << 0 << 0 << 100;
        QTest::newRow("no lines") << 1 << 0 << 0;
        QTest::newRow("far past the end") << 0 << 1000 << 10;
    }

    void groupMemberLines()
    {
        QFETCH(int, part);
        QFETCH(int, first);
        QFETCH(int, count);
        LudiaModel m;
        m.setPeople({}, 4);
        for (uint i = 1; i <= 5; ++i)
            m.addClovek(person(i, i, QStringLiteral("S%1").arg(i), QString::fromUtf8("Ľ"), 2));
        m.addClovek(person(9, 9, QStringLiteral("Other"), QStringLiteral("F"), 1));
        m.setColorGroupsMode(true);
        const QString whole = m.peopleInGroupText(1, part);
        QCOMPARE(m.groupMemberLines(1, part, first, count),
                 whole.split(QLatin1Char('\n')).mid(first, count).join(QLatin1Char('\n')));
    }

    // The compact rows give back every field as it was given: texts of any
    // length and script, balances, flags, numbers at their limits.
    void peopleKeepTheirFields()
    {
        ClovekData full = person(4000000000u, 4294967295u, QString(300, QChar(0x17d)), QString::fromUtf8("Ján"), 255,
                                 QStringLiteral("CARD-\u00e9"));
        full.titul = QString(200, QLatin1Char('t'));
        full.admin = -3;
        full.syn = 1;
        full.saldo1 = -120.5;
        full.saldo3 = 1e9;
        full.fingers = 65535;
        full.fpID = 77;
        full.acc = true;
        const ClovekData bare = person(2, 0, QString(), QString(), 0);
        PeopleList list;
        list.append(full);
        list.append(bare);
        QCOMPARE(list.at(0).toString(), full.toString());
        QCOMPARE(list.at(0).priez, full.priez);
        QCOMPARE(list.at(0).karta, full.karta);
        QCOMPARE(list.at(1).toString(), bare.toString());
        QVERIFY(list.samePerson(0, list, 0));
        QVERIFY(!list.samePerson(0, list, 1));
        PeopleList copy;
        copy.appendFrom(list, 1);
        copy.appendFrom(list, 0);
        QCOMPARE(copy.at(1).toString(), full.toString());
        QVERIFY(copy.samePerson(1, list, 0));
    }

    // Every way the rows change must reach the views: the model tester checks
    // each notification against the row counts, the mirror checks that a view
    // ends with the model's real row count.
    void notifications_data()
    {
        QTest::addColumn<bool>("groupMode");
        QTest::addColumn<int>("filter");
        QTest::newRow("person mode, all") << false << -1;
        QTest::newRow("person mode, group 1") << false << 1;
        QTest::newRow("person mode, empty group") << false << 5;
        QTest::newRow("colour-group mode") << true << -1;
        QTest::newRow("colour-group mode with filter") << true << 1;
    }

    void notifications()
    {
        QFETCH(bool, groupMode);
        QFETCH(int, filter);
        LudiaModel m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        ViewMirror view(&m);
        const QList<ClovekData> first{person(1, 1, QStringLiteral("A"), QStringLiteral("a"), 1),
                                      person(2, 2, QStringLiteral("B"), QStringLiteral("b"), 0),
                                      person(3, 3, QStringLiteral("C"), QStringLiteral("c"), 1)};
        for (const ClovekData& c : first)
            m.addClovek(c);
        m.setGroupFilter(filter);
        m.setColorGroupsMode(groupMode);
        QCOMPARE(view.rows, m.rowCount());

        // A reload (as the people store does it) keeps the display state.
        m.clear();
        QCOMPARE(view.rows, m.rowCount());
        QCOMPARE(m.rowCount(), 0);
        const QList<ClovekData> second{person(4, 4, QStringLiteral("D"), QStringLiteral("d"), 2),
                                       person(5, 5, QStringLiteral("E"), QStringLiteral("e"), 1),
                                       person(6, 6, QStringLiteral("F"), QStringLiteral("f"), 2),
                                       person(7, 7, QStringLiteral("G"), QStringLiteral("g"), 0)};
        for (const ClovekData& c : second) {
            m.addClovek(c);
            QCOMPARE(view.rows, m.rowCount());
        }
        if (groupMode) {
            QCOMPARE(m.rowCount(), 3);
            QCOMPARE(columnOf(m, LudiaModel::ColorGroupRole), QStringList({"0", "1", "2"}));
            QCOMPARE(columnOf(m, LudiaModel::PeopleInGroupCountRole), QStringList({"1", "1", "2"}));
        } else if (filter < 0) {
            QCOMPARE(columnOf(m, LudiaModel::PriezviskoRole), QStringList({"D", "E", "F", "G"}));
        } else {
            // Only people of the filtered group, and only people now loaded.
            QStringList expected;
            for (const ClovekData& c : second) {
                if (c.colorGrp == filter)
                    expected << c.priez;
            }
            QCOMPARE(columnOf(m, LudiaModel::PriezviskoRole), expected);
        }

        // The screens' switches: a group tapped, then back to the groups.
        m.setGroupFilter(2);
        m.setColorGroupsMode(false);
        QCOMPARE(view.rows, m.rowCount());
        QCOMPARE(columnOf(m, LudiaModel::PriezviskoRole), QStringList({"D", "F"}));
        m.setGroupFilter(-1);
        QCOMPARE(view.rows, m.rowCount());
        QCOMPARE(m.rowCount(), 4);
        m.setColorGroupsMode(true);
        QCOMPARE(view.rows, m.rowCount());
        QCOMPARE(m.rowCount(), 3);
    }

    // A new list reaches the views as rows removed, inserted and changed,
    // never as a reset, whatever the change: people gone, new, edited,
    // moved to another place or another group. The model tester checks each
    // notification; the mirror ends with the real row count; look-ups follow.
    void updateByRows_data()
    {
        QTest::addColumn<bool>("groupMode");
        QTest::addColumn<bool>("async");
        QTest::newRow("person mode, in the background") << false << true;
        QTest::newRow("person mode, at once") << false << false;
        QTest::newRow("colour-group mode, in the background") << true << true;
        QTest::newRow("colour-group mode, at once") << true << false;
    }

    void updateByRows()
    {
        QFETCH(bool, groupMode);
        QFETCH(bool, async);
        LudiaModel m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        ViewMirror view(&m);
        m.setColorGroupsMode(groupMode);
        QVector<ClovekData> before;
        for (uint i = 1; i <= 12; ++i)
            before << person(i, i, QStringLiteral("P%1").arg(i), QStringLiteral("M"), int(i % 3), QStringLiteral("C%1").arg(i));
        m.setPeople(before);
        QCOMPARE(uidsOf(m), uidsOf(before));

        // 2 and 9 gone, 12 to the top, 5 behind 7, 4 edited, 6 to group 7,
        // 20 and 21 new (one at the top, one in the middle).
        QVector<ClovekData> after;
        const uint order[] = {20, 12, 1, 3, 4, 6, 7, 5, 21, 8, 10, 11};
        for (uint uid : order) {
            ClovekData c = uid > 12 ? person(uid, uid, QStringLiteral("N%1").arg(uid), QStringLiteral("M"), 1,
                                             QStringLiteral("C%1").arg(uid))
                                    : before.at(int(uid) - 1);
            if (uid == 4)
                c.meno = QStringLiteral("Edited");
            if (uid == 6)
                c.colorGrp = 7;
            after << c;
        }
        QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        QSignalSpy done(&m, &LudiaModel::peopleUpdated);
        if (async) {
            m.updatePeople(after, 4);
            QVERIFY(m.updatePending());
            QVERIFY(done.wait(5000));
        } else {
            m.setPeople(after);
            QCOMPARE(done.count(), 1);
        }
        QVERIFY(!m.updatePending());
        QCOMPARE(reset.count(), 0);
        QCOMPARE(view.rows, m.rowCount());
        QCOMPARE(uidsOf(m), uidsOf(after));
        QVERIFY(changed.count() > 0);
        if (groupMode) {
            // Groups 0, 1, 2 and the new group 7.
            QCOMPARE(columnOf(m, LudiaModel::ColorGroupRole), QStringList({"0", "1", "2", "7"}));
            QCOMPARE(columnOf(m, LudiaModel::PeopleInGroupCountRole), QStringList({"2", "6", "3", "1"}));
            QCOMPARE(inserted.count(), 1);  // the tile of group 7
            QCOMPARE(removed.count(), 0);
        } else {
            QVERIFY(removed.count() > 0);
            QVERIFY(inserted.count() > 0);
            QCOMPARE(columnOf(m, LudiaModel::MenoRole).at(4), QStringLiteral("Edited"));
            QCOMPARE(m.rowCount(), 12);
        }
        // Look-ups address the new positions.
        QCOMPARE(m.indexByDochId(5), 7);
        QCOMPARE(m.indexByCard(QStringLiteral("C21")), 8);
        QCOMPARE(m.indexByCard(QStringLiteral("C2")), -1);
        QCOMPARE(m.getMeno(m.indexByDochId(4)), QStringLiteral("Edited"));
        QCOMPARE(int(m.getColorGroup(m.indexByDochId(6))), 7);
    }

    // While the list is held (a finger on it, a transaction open) or one
    // group's people are shown, a new list changes no row; it applies when
    // the hold ends. A second list meanwhile replaces the first.
    void updateWaitsForTheHold_data()
    {
        QTest::addColumn<bool>("byGroupFilter");
        QTest::newRow("held") << false;
        QTest::newRow("one group shown") << true;
    }

    void updateWaitsForTheHold()
    {
        QFETCH(bool, byGroupFilter);
        LudiaModel m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVector<ClovekData> before;
        for (uint i = 1; i <= 6; ++i)
            before << person(i, i, QStringLiteral("P%1").arg(i), QStringLiteral("M"), 1);
        m.setPeople(before);
        if (byGroupFilter)
            m.setGroupFilter(1);
        else
            m.setHeld(true);
        const QStringList shown = columnOf(m, LudiaModel::PriezviskoRole);

        QVector<ClovekData> reversed = before;
        std::reverse(reversed.begin(), reversed.end());
        QSignalSpy done(&m, &LudiaModel::peopleUpdated);
        QSignalSpy rowsChanged(&m, &QAbstractItemModel::rowsRemoved);
        m.updatePeople(reversed, 4);
        QVector<ClovekData> newer = reversed;
        newer.removeLast();
        m.updatePeople(newer, 4);
        // The comparison is done and waits: nothing moved.
        QTRY_VERIFY(m.mHasPlan && !m.mPlanner);
        QCoreApplication::processEvents();
        QCOMPARE(columnOf(m, LudiaModel::PriezviskoRole), shown);
        QCOMPARE(rowsChanged.count(), 0);
        QCOMPARE(done.count(), 0);
        QCOMPARE(uidsOf(m), uidsOf(before));

        if (byGroupFilter)
            m.setGroupFilter(-1);
        else
            m.setHeld(false);
        QVERIFY(done.wait(5000));
        QCOMPARE(uidsOf(m), uidsOf(newer));
        QCOMPARE(done.count(), 1);
    }

    // A big list in slices: the rows between two slices are consistent, and
    // a look-up between them finds the person at the place shown. The end of
    // the update (the look-ups handed over, the screen told) is a slice of
    // its own, after the last rows.
    void bigUpdateInSlices()
    {
        LudiaModel m;
        ViewMirror view(&m);
        QVector<ClovekData> list;
        for (uint i = 1; i <= 30000; ++i)
            list << person(i, i, QStringLiteral("P%1").arg(i), QStringLiteral("M"), int(i % 4), QStringLiteral("K%1").arg(i));
        QSignalSpy done(&m, &LudiaModel::peopleUpdated);
        QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
        // One step a slice, and a finger lands on the list with each slice's
        // rows: the update stops there, whatever the machine's speed, until
        // the test has looked and lifts it.
        m.mSliceSteps = 1;
        connect(&m, &QAbstractItemModel::rowsInserted, &m, [&m]() { m.setHeld(true); });
        m.updatePeople(list, 5);
        int looks = 0;
        while (done.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(m.held() || !done.isEmpty(), 20000);
            if (done.isEmpty()) {
                QVERIFY(m.updatePending());
                const int last = m.rowCount() - 1;
                QVERIFY(last >= 0 && last < 30000);
                QCOMPARE(m.indexByDochId(uint(m.getDochId(last))), last);
                QCOMPARE(m.indexByCard(m.getKartaKod(last)), last);
                ++looks;
            }
            m.setHeld(false);
        }
        QVERIFY(inserted.count() > 1);  // more than one slice
        QCOMPARE(looks, inserted.count());  // between every two of them, and before the end
        QCOMPARE(reset.count(), 0);
        QCOMPARE(view.rows, 30000);
        QCOMPARE(m.idWidth(), 5);
        QCOMPARE(m.indexByCard(QStringLiteral("K29999")), 29998);
    }

    // A newer list while one is half applied: the rows shown stay as they
    // are until the newer list is compared with them, then become it.
    void newerListWhileHalfApplied()
    {
        LudiaModel m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        ViewMirror view(&m);
        QVector<ClovekData> before;
        for (uint i = 1; i <= 3000; ++i)
            before << person(i, i, QStringLiteral("P%1").arg(i), QStringLiteral("M"), int(i % 3), QStringLiteral("K%1").arg(i));
        m.setPeople(before);
        QVector<ClovekData> first;
        for (uint i = 3000; i >= 1; --i)
            first << person(i, i, QStringLiteral("R%1").arg(i), QStringLiteral("M"), int(i % 5), QStringLiteral("K%1").arg(i));
        m.mSliceSteps = 1;
        bool once = false;
        connect(&m, &QAbstractItemModel::rowsInserted, &m, [&m, &once]() {
            if (!once)
                m.setHeld(true);
            once = true;
        });
        m.updatePeople(first, 4);
        QTRY_VERIFY_WITH_TIMEOUT(m.held(), 20000);
        QVERIFY(m.mMixed);
        const QList<uint> halfway = uidsOf(m);
        QVERIFY(halfway != uidsOf(before) && halfway != uidsOf(first));

        QVector<ClovekData> newer = first.mid(100, 2000);
        newer.first().meno = QStringLiteral("Edited");
        QSignalSpy done(&m, &LudiaModel::peopleUpdated);
        m.updatePeople(newer, 4);
        QTRY_VERIFY(!m.mPlanner);
        QCOMPARE(uidsOf(m), halfway);
        m.mSliceSteps = 0;
        m.setHeld(false);
        QVERIFY(done.wait(10000));
        QCOMPARE(done.count(), 1);
        QCOMPARE(uidsOf(m), uidsOf(newer));
        QCOMPARE(view.rows, newer.size());
        QCOMPARE(m.getMeno(0), QStringLiteral("Edited"));
        QCOMPARE(m.indexByCard(QStringLiteral("K2900")), 0);
        QCOMPARE(m.indexByCard(QStringLiteral("K1")), -1);
        QCOMPARE(m.indexByDochId(1000), 1900);
    }

    void groupCountChangeIsAnnounced()
    {
        LudiaModel m;
        m.setColorGroupsMode(true);
        m.addClovek(person(1, 1, QStringLiteral("A"), QStringLiteral("a"), 4));
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        m.addClovek(person(2, 2, QStringLiteral("B"), QStringLiteral("b"), 4));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 0);
        QCOMPARE(m.data(m.index(0), LudiaModel::PeopleInGroupCountRole).toUInt(), 2u);
    }

    void modeSwitchSignals()
    {
        LudiaModel m;
        QSignalSpy mode(&m, &LudiaModel::colorGroupsModeChanged);
        QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
        m.setColorGroupsMode(false);  // unchanged: nothing
        QCOMPARE(mode.count(), 0);
        QCOMPARE(reset.count(), 0);
        m.setColorGroupsMode(true);
        QCOMPARE(mode.count(), 1);
        QCOMPARE(mode.at(0).at(0).toBool(), true);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(m.property("colorGroupsMode").toBool(), true);
    }
};

QTEST_GUILESS_MAIN(TestLudiaModel)
#include "tst_ludiamodel.moc"
