/*
 * Checks how ManagerLudi carries changes of people into the database and from there into
 * LudiaModel. Adding, editing and deleting go to the database; the model follows when it is
 * reloaded, at once with obnovModelData or in the background with obnovModelNaPozadi. The tests
 * therefore read results back from the database, and look at the model after a reload. Refused
 * calls must return false and leave the stored people as they were.
 */
#include "DataDBManager.h"
#include "Globals.h"
#include "LudiaModel.h"
#include "ManagerLudi.h"
#include "TEVSettings.h"
#include "DataTestEnv.h"
#include "TestWorkDir.h"
#include "Verbosity.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

class TestManagerLudi : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DataTestEnv> mEnv;
    std::unique_ptr<LudiaModel> mModel;
    std::unique_ptr<ManagerLudi> mManager;

    int peopleCount()
    {
        QList<ClovekData> list;
        mEnv->db->nacitajLudi(list);
        return list.size();
    }

private slots:
    void init()
    {
        Verbosity::apply(0);
        mEnv.reset(new DataTestEnv);
        QVERIFY(mEnv->db->isOpen());
        mModel.reset(new LudiaModel);
        mManager.reset(new ManagerLudi(mModel.get(), mEnv->db.get()));
    }

    void cleanup()
    {
        // Taken down in reverse order of creation, since the manager was given plain pointers to
        // the model and the database.
        mManager.reset();
        mModel.reset();
        mEnv.reset();
    }

    void addAndReload()
    {
        // The spy is attached before the add, which must announce itself for synchronising exactly
        // once.
        QSignalSpy sync(mEnv->db.get(), SIGNAL(sigSync()));
        QVERIFY(!mManager->existujeAdmin());
        QVERIFY(mManager->pridajCloveka(42, QStringLiteral("Ing."), QStringLiteral("Eva"),
                                        QStringLiteral("Malá"), 1));
        QCOMPARE(sync.count(), 1);
        QVERIFY(mManager->existujeAdmin());
        // The model shows the new person only after a reload.
        QCOMPARE(mModel->rowCount(), 0);
        mManager->obnovModelData();
        QCOMPARE(mModel->rowCount(), 1);
        // The model's getters take a row, so the attendance number is first turned into one.
        const int i = mModel->indexByDochId(42);
        QCOMPARE(mModel->getPriez(i), QStringLiteral("Malá"));
        QCOMPARE(mModel->getTitul(i), QStringLiteral("Ing."));
        QCOMPARE(mModel->getAdmin(i), 1);
    }

    void addRejected_data()
    {
        QTest::addColumn<uint>("dochid");
        QTest::newRow("attendance number 0") << 0u;
        QTest::newRow("attendance number taken") << 7u;
    }

    // One person with number 7 is stored first. The refused call brings another name and the admin
    // flag, so an overwrite would show in meno or admin, and a delete followed by an insert in the
    // uid.
    void addRejected()
    {
        QFETCH(uint, dochid);
        QVERIFY(mManager->pridajCloveka(7, QString(), QStringLiteral("A"), QStringLiteral("B"), 0));
        // With true the person is looked up by attendance number, with false by uid.
        const ClovekData before = mEnv->db->nacitajCloveka(7, true);
        QVERIFY(!mManager->pridajCloveka(dochid, QString(), QStringLiteral("X"), QStringLiteral("Y"), 1));
        QCOMPARE(peopleCount(), 1);
        const ClovekData after = mEnv->db->nacitajCloveka(7, true);
        QCOMPARE(after.uid, before.uid);
        QCOMPARE(after.meno, QStringLiteral("A"));
        QCOMPARE(after.admin, 0);
    }

    // Editing keeps the fields the screen does not edit.
    void editKeepsTheRest()
    {
        // Stored directly through the database, because the manager's own add takes no card,
        // balance, access or colour group, and these are the fields that must survive.
        ClovekData c;
        c.dochid = 5;
        c.karta = QStringLiteral("CARD5");
        c.meno = QStringLiteral("Ján");
        c.priez = QStringLiteral("Dlhý");
        c.saldo1 = 90.5;
        c.acc = true;
        c.colorGrp = 2;
        QVERIFY(mEnv->db->pridajCloveka(c));
        const uint uid = mEnv->db->nacitajCloveka(5, true).uid;
        QVERIFY(uid != 0);

        QVERIFY(mManager->upravCloveka(uid, 6, QStringLiteral("Dr."), QStringLiteral("Jano"),
                                       QStringLiteral("Dlhy"), 1));
        // Read by uid because the edit has just changed the attendance number from 5 to 6.
        const ClovekData e = mEnv->db->nacitajCloveka(uid, false);
        QCOMPARE(e.dochid, 6u);
        QCOMPARE(e.meno, QStringLiteral("Jano"));
        QCOMPARE(e.titul, QStringLiteral("Dr."));
        QCOMPARE(e.admin, 1);
        QCOMPARE(e.karta, QStringLiteral("CARD5"));
        QCOMPARE(e.saldo1, 90.5);
        QCOMPARE(e.acc, true);
        QCOMPARE(int(e.colorGrp), 2);
        QCOMPARE(e.syn, 0);

        // The card is kept exactly as given, spaces included, and assigning it must not undo the
        // earlier edit.
        QVERIFY(mManager->priradKartu(uid, QStringLiteral(" New ")));
        QCOMPARE(mEnv->db->nacitajCloveka(uid, false).karta, QStringLiteral(" New "));
        QCOMPARE(mEnv->db->nacitajCloveka(uid, false).dochid, 6u);
    }

    void editRejected_data()
    {
        QTest::addColumn<uint>("uid");
        QTest::addColumn<uint>("dochid");
        QTest::newRow("uid 0") << 0u << 5u;
        QTest::newRow("attendance number 0") << 1u << 0u;
        QTest::newRow("no such person") << 99u << 5u;
    }

    void editRejected()
    {
        QFETCH(uint, uid);
        QFETCH(uint, dochid);
        QVERIFY(!mManager->upravCloveka(uid, dochid, QString(), QStringLiteral("A"), QStringLiteral("B"), 0));
        QVERIFY(!mManager->priradKartu(99, QStringLiteral("C")));
        // A refused edit must not create the person either.
        QCOMPARE(peopleCount(), 0);
    }

    // The list read in the background changes the shown rows by rows (no
    // reset) and ends equal to the database after people were added,
    // changed and deleted.
    void backgroundReloadMatchesTheDatabase()
    {
        for (uint dochid = 1; dochid <= 6; ++dochid)
            QVERIFY(mManager->pridajCloveka(dochid, QString(), QStringLiteral("M%1").arg(dochid),
                                            QStringLiteral("P%1").arg(dochid), 0));
        // The first load comes before the spies are attached, so a reset during it would not be
        // counted.
        mManager->obnovModelData();
        QCOMPARE(mModel->rowCount(), 6);
        // Watches the model's signals from here on and reports a row change that breaks the model
        // rules as a test failure.
        QAbstractItemModelTester tester(mModel.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy reset(mModel.get(), &QAbstractItemModel::modelReset);
        QSignalSpy done(mModel.get(), &LudiaModel::peopleUpdated);

        // One person added, one changed and one deleted, so all three kinds of row change meet in
        // a single reload: 6 + 1 - 1 = 6 rows.
        QVERIFY(mManager->pridajCloveka(7, QString(), QStringLiteral("New"), QStringLiteral("Person"), 0));
        const uint uid3 = mEnv->db->nacitajCloveka(3, true).uid;
        // Number and surname are passed again unchanged; title and first name are what differ.
        QVERIFY(mManager->upravCloveka(uid3, 3, QStringLiteral("Dr."), QStringLiteral("Changed"),
                                       QStringLiteral("P3"), 0));
        QVERIFY(mManager->zmazCloveka(mEnv->db->nacitajCloveka(5, true).uid));
        mManager->obnovModelNaPozadi();
        // The wait runs the event loop, for 5 seconds at most, until the model reports the update.
        QVERIFY(done.wait(5000));
        QCOMPARE(reset.count(), 0);

        QVector<ClovekData> stored;
        // The call needs somewhere to put a width; the test does not use it.
        int width = 0;
        QVERIFY(mEnv->db->nacitajZoznamLudi(stored, width));
        QCOMPARE(mModel->rowCount(), stored.size());
        QCOMPARE(stored.size(), 6);
        for (int i = 0; i < stored.size(); ++i) {
            // Compared row by row, so the order must match the database too, not just the set of
            // people.
            QCOMPARE(uint(mModel->getUid(i)), stored.at(i).uid);
            QCOMPARE(mModel->getMeno(i), stored.at(i).meno);
            QCOMPARE(mModel->getTitul(i), stored.at(i).titul);
        }
        QCOMPARE(mModel->indexByDochId(5), -1);
        QCOMPARE(mModel->getMeno(mModel->indexByDochId(3)), QStringLiteral("Changed"));
        QCOMPARE(mModel->getPriez(mModel->indexByDochId(7)), QStringLiteral("Person"));

        // The same at once, for the screens that edit people.
        QVERIFY(mManager->zmazCloveka(mEnv->db->nacitajCloveka(1, true).uid));
        mManager->obnovModelData();
        // The spy has been counting since before the background reload, so neither way of
        // reloading may reset the model.
        QCOMPARE(reset.count(), 0);
        QCOMPARE(mModel->rowCount(), 5);
        QCOMPARE(mModel->indexByDochId(1), -1);
    }

    void deletePerson()
    {
        QVERIFY(mManager->pridajCloveka(8, QString(), QStringLiteral("A"), QStringLiteral("B"), 0));
        const uint uid = mEnv->db->nacitajCloveka(8, true).uid;
        // Attached after the add, so the add's own sigSync is not counted and one signal is left
        // for the delete.
        QSignalSpy gone(mEnv->db.get(), SIGNAL(sigZmazCloveka(uint)));
        QSignalSpy sync(mEnv->db.get(), SIGNAL(sigSync()));
        QVERIFY(mManager->zmazCloveka(uid));
        QCOMPARE(gone.count(), 1);
        QCOMPARE(gone.at(0).at(0).toUInt(), uid);
        QCOMPARE(sync.count(), 1);
        QCOMPARE(peopleCount(), 0);
        // Deleting the same uid again finds nobody and must report failure.
        QVERIFY(!mManager->zmazCloveka(uid));
    }
};

QTEST_GUILESS_MAIN(TestManagerLudi)
#include "tst_managerludi.moc"
