// The hand-over unit built alone: the offer taken from the cloud's answer
// (and withdrawn by an incomplete one), the description it writes and the
// updater it starts, on a real folder with a stand-in updater.
#include "Kyvor.h"
#include "StubUpdater.h"
#include "TermData.h"
#include "TerminalFolder.h"
#include "UpdateHandOver.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Takes UpdateHandOver through its two steps. takeUpdateInfo gets a map with a "current" and an
// "update" version and signals an offer when both are complete; runUpdate then writes a JSON
// description and starts the updater with it. The row-driven test replaces a good offer by the
// row's answer and has no updater to start, while the other installs a stub, lets it record how it
// was started and reads the description it was given. Both work without a cloud client.
QVariantMap versionMap(uint vid, const QString& typ, const QString& ver)
{
    return QVariantMap{{QStringLiteral("vid"), vid}, {QStringLiteral("typ"), typ}, {QStringLiteral("ver"), ver}};
}
} // namespace

class TestUpdateHandOver : public QObject
{
    Q_OBJECT
private slots:
    void offer_data();
    void offer();
    void handsTheOfferOverToTheUpdater();
};

void TestUpdateHandOver::offer_data()
{
    QTest::addColumn<QVariantMap>("current");
    QTest::addColumn<QVariantMap>("update");
    QTest::addColumn<bool>("offered");
    const QVariantMap installed = versionMap(12, QStringLiteral("tev"), QStringLiteral("1.6.3"));
    const QVariantMap next = versionMap(15, QStringLiteral("tev"), QStringLiteral("1.7.0"));
    QTest::newRow("both complete") << installed << next << true;
    QTest::newRow("no update") << installed << QVariantMap() << false;
    // A vid of 0 counts as missing even though kind and version are filled in.
    QTest::newRow("update without vid") << installed << versionMap(0, QStringLiteral("tev"), QStringLiteral("1.7.0"))
                                        << false;
    QTest::newRow("installed without kind") << versionMap(12, QString(), QStringLiteral("1.6.3")) << next << false;
}

void TestUpdateHandOver::offer()
{
    QFETCH(QVariantMap, current);
    QFETCH(QVariantMap, update);
    QFETCH(bool, offered);
    TerminalFolder folder;
    // Temporary files must land in this folder's tmp, or the listing at the end could not show a
    // description left behind.
    folder.keepTempFilesInside();
    // A stub left by an aborted run would let runUpdate succeed below, where it has to fail.
    StubUpdater::remove();
    TermData data;
    Kyvor* noCloud = nullptr;
    UpdateHandOver handOver(data, noCloud);
    QSignalSpy offers(&handOver, &UpdateHandOver::newVersionAvailable);

    // An earlier complete offer, then the answer of the row.
    handOver.takeUpdateInfo({{QStringLiteral("current"), versionMap(1, QStringLiteral("tev"), QStringLiteral("1.0"))},
                             {QStringLiteral("update"), versionMap(2, QStringLiteral("tev"), QStringLiteral("1.1"))}});
    QCOMPARE(offers.count(), 1);
    handOver.takeUpdateInfo({{QStringLiteral("current"), current}, {QStringLiteral("update"), update}});
    // A complete row brings the count from 1 to 2. An incomplete one leaves it at 1, so
    // withdrawing an offer sends no newVersionAvailable.
    QCOMPARE(offers.count(), offered ? 2 : 1);
    if (offered)
        QCOMPARE(offers.last().at(0).toString(), QStringLiteral("1.7.0"));

    // No updater beside the program: nothing is handed over, and no
    // description is left behind; without an offer none is even written.
    QVERIFY(!handOver.runUpdate());
    QCOMPARE(QDir(folder.dir.filePath("tmp")).entryList(QDir::Files), QStringList());
    handOver.checkForNewVersion(); // without a cloud client: nothing asked
}

void TestUpdateHandOver::handsTheOfferOverToTheUpdater()
{
    TerminalFolder folder;
    folder.keepTempFilesInside();
    StubUpdater stub(folder.dir.filePath("stub.out"));
    // The stub has to be in place before runUpdate looks for an updater.
    QVERIFY(stub.install());
    TermData data;
    data.model = QStringLiteral("TEV-7");
    Kyvor* noCloud = nullptr;
    UpdateHandOver handOver(data, noCloud);
    handOver.takeUpdateInfo({{QStringLiteral("current"), versionMap(12, QStringLiteral("tev"), QStringLiteral("1.6.3"))},
                             {QStringLiteral("update"), versionMap(15, QStringLiteral("tev"), QStringLiteral("1.7.0"))}});
    QVERIFY(handOver.runUpdate());
    // The updater is a process of its own, so its start is waited for rather than checked once.
    QTRY_VERIFY(stub.started());
    const QStringList recorded = stub.recorded();
    // Two entries are recorded: the path of the description, opened below, and a folder that must
    // equal this program's working folder.
    QCOMPARE(recorded.size(), 2);
    QCOMPARE(recorded.at(1), QDir::currentPath());

    QFile description(recorded.at(0));
    QVERIFY(description.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(description.readAll()).object();
    const QJsonObject run = json.value("options").toObject().value("run").toObject();
    QCOMPARE(run.value("title").toString(), QStringLiteral("TEV-7"));
    // The title comes from data.model, and the path is the name of the running program, here the
    // test executable.
    QCOMPARE(run.value("path").toString(), QStringLiteral("tst_updatehandover"));
    const QJsonObject first = json.value("updates").toArray().first().toObject();
    // The description says TEV in capitals although the version maps carry "tev".
    QCOMPARE(first.value("sw").toString(), QStringLiteral("TEV"));
    QCOMPARE(first.value("from").toString(), QStringLiteral("1.6.3"));
    QCOMPARE(first.value("to").toString(), QStringLiteral("1.7.0"));
    // Only owner, group and other bits are compared; the user bits would repeat the owner's rights
    // for whoever runs the test.
    QCOMPARE(description.permissions() & QFile::Permissions(0x7000 | 0x0077), QFile::ReadOwner | QFile::WriteOwner);
    // Taken away again so that a later test finds no updater beside the program.
    StubUpdater::remove();
}

QTEST_GUILESS_MAIN(TestUpdateHandOver)
#include "tst_updatehandover.moc"
