#include "DataDBManager.h"
#include "Globals.h"
#include "LudiaModel.h"
#include "ManagerLudi.h"
#include "TEVSettings.h"
#include "DataTestEnv.h"
#include "TestWorkDir.h"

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
        debugLevel = 0;
        mEnv.reset(new DataTestEnv);
        QVERIFY(mEnv->db->isOpen());
        mModel.reset(new LudiaModel);
        mManager.reset(new ManagerLudi(mModel.get(), mEnv->db.get()));
    }

    void cleanup()
    {
        mManager.reset();
        mModel.reset();
        mEnv.reset();
    }

    void addAndReload()
    {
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

    void addRejected()
    {
        QFETCH(uint, dochid);
        QVERIFY(mManager->pridajCloveka(7, QString(), QStringLiteral("A"), QStringLiteral("B"), 0));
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
        QCOMPARE(peopleCount(), 0);
    }

    void deletePerson()
    {
        QVERIFY(mManager->pridajCloveka(8, QString(), QStringLiteral("A"), QStringLiteral("B"), 0));
        const uint uid = mEnv->db->nacitajCloveka(8, true).uid;
        QSignalSpy gone(mEnv->db.get(), SIGNAL(sigZmazCloveka(uint)));
        QSignalSpy sync(mEnv->db.get(), SIGNAL(sigSync()));
        QVERIFY(mManager->zmazCloveka(uid));
        QCOMPARE(gone.count(), 1);
        QCOMPARE(gone.at(0).at(0).toUInt(), uid);
        QCOMPARE(sync.count(), 1);
        QCOMPARE(peopleCount(), 0);
        QVERIFY(!mManager->zmazCloveka(uid));
    }
};

QTEST_GUILESS_MAIN(TestManagerLudi)
#include "tst_managerludi.moc"
