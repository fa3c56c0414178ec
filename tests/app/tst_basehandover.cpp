// Hand-over of an update to the updater: the description file, the start of
// the updater, and the controller's downloader.
#include "Base.h"
#include "BaseTestEnv.h"
#include "CardReaderWindow.h"
#include "Downloader.h"
#include "Globals.h"
#include "TEVSettings.h"
#include "StubUpdater.h"
#include "UpdateDescription.h"

#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The bytes the updater gets for typ "tev", vids 12 and 15.
const QByteArray kGolden =
    "{\n"
    "    \"options\": {\n"
    "        \"auto\": 1,\n"
    "        \"run\": {\n"
    "            \"enabled\": 1,\n"
    "            \"path\": \"tst_basehandover\",\n"
    "            \"title\": \"TEV-7\"\n"
    "        },\n"
    "        \"service\": 0\n"
    "    },\n"
    "    \"updates\": [\n"
    "        {\n"
    "            \"from\": \"1.6.3\",\n"
    "            \"fromId\": \"12\",\n"
    "            \"sw\": \"TEV\",\n"
    "            \"to\": \"1.7.0\",\n"
    "            \"toId\": \"15\"\n"
    "        }\n"
    "    ]\n"
    "}\n";

struct Fixture : BaseTestEnv
{
    Fixture()
    {
        // Comes before assembleBase() so that a Base is never put together while temporary files
        // could still land outside the test's own folder.
        keepTempFilesInside();
        assembleBase();
    }
    ~Fixture() override { deleteBase(); } // before the stand-in updater goes
    // Names of the plain files in the test's tmp folder. The tests use it to show how many
    // descriptions a hand-over left there; an empty list means none.
    QStringList tmpFiles() const { return QDir(dir.filePath("tmp")).entryList(QDir::Files); }

    // A stand-in updater that records its arguments and working directory.
    StubUpdater stub{dir.filePath("stub.out")};
};

// Sets only the three fields the hand-over tests need; the rest of the record keeps its defaults.
VersionInfo version(uint vid, const QString& typ, const QString& ver)
{
    VersionInfo v;
    v.vid = vid;
    v.typ = typ;
    v.ver = ver;
    return v;
}

} // namespace

class TestBaseHandover : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CardReaderWindow::registerQmlType(); } // the root window type, as main registers it

    void runUpdateWritesTheDescriptionAndStartsTheUpdater()
    {
        Fixture f;
        QVERIFY(f.stub.install());
        // The model is what kGolden expects as the title of the "run" options.
        f.base->mData.model = QStringLiteral("TEV-7");
        f.base->handOver()->mCurrentVersion = version(12, QStringLiteral("tev"), QStringLiteral("1.6.3"));
        f.base->handOver()->mUpdateVersion = version(15, QStringLiteral("tev"), QStringLiteral("1.7.0"));
        QVERIFY(f.base->handOver()->runUpdate());
        // The updater is a process of its own, so its record appears some time after runUpdate()
        // has returned. It must be waited for before recorded() is read.
        QTRY_VERIFY(f.stub.started());
        const QStringList lines = f.stub.recorded();
        // The first line is the only argument, the path of the description; the second is the
        // working directory.
        QCOMPARE(lines.size(), 2);
        const QString json = lines.at(0);
        // Canonical paths are compared because the temporary folder may be reached through a
        // symbolic link, which would make equal folders differ as text.
        QCOMPARE(QFileInfo(lines.at(1)).canonicalFilePath(), QFileInfo(f.dir.path()).canonicalFilePath());
        QCOMPARE(QFileInfo(json).absolutePath(), QDir(f.dir.filePath("tmp")).absolutePath());
        QVERIFY(json.endsWith(".json"));
        QFile file(json);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), kGolden);
        // No read or write right may remain for the group or others. Mode 0600 gives the empty set
        // expected here, while 0644 would leave ReadGroup and ReadOther.
        QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
    }

    // Each row spoils one value of an otherwise good offer, so a refusal can be traced to that
    // value.
    void runUpdateRefusesAnIncompleteOffer_data()
    {
        QTest::addColumn<uint>("updateVid");
        QTest::addColumn<QString>("currentTyp");
        QTest::addColumn<QString>("updateVer");
        QTest::newRow("update vid 0") << 0u << "tev" << "1.7.0";
        QTest::newRow("no typ") << 15u << "" << "1.7.0";
        QTest::newRow("no version") << 15u << "tev" << "";
    }

    void runUpdateRefusesAnIncompleteOffer()
    {
        QFETCH(uint, updateVid);
        QFETCH(QString, currentTyp);
        QFETCH(QString, updateVer);
        Fixture f;
        QVERIFY(f.stub.install());
        // The empty typ of the second row goes into the current version only; the update's typ
        // stays "tev" in all rows.
        f.base->handOver()->mCurrentVersion = version(12, currentTyp, QStringLiteral("1.6.3"));
        f.base->handOver()->mUpdateVersion = version(updateVid, QStringLiteral("tev"), updateVer);
        // Has to be registered before the call. It also makes the warning compulsory: the test
        // fails if the message never comes.
        QTest::ignoreMessage(QtWarningMsg, "Update info is INVALID - update terminated!");
        QVERIFY(!f.base->handOver()->runUpdate());
        QVERIFY(f.tmpFiles().isEmpty());
    }

    // The calls follow each other directly and the first file is read back last, so a second call
    // that reused or overwrote the first file would show.
    void twoHandOversNeverShareAFile()
    {
        Fixture f;
        const QString a = f.base->handOver()->makeUpdateJson(QByteArray("{\"a\":1}\n"));
        const QString b = f.base->handOver()->makeUpdateJson(QByteArray("{\"b\":2}\n"));
        QVERIFY(!a.isEmpty());
        QVERIFY(!b.isEmpty());
        QVERIFY(a != b);
        QCOMPARE(f.tmpFiles().size(), 2);
        for (const QString& path : {a, b}) {
            // Stricter than a check of single rights: after owner and user read and write are
            // masked out, nothing may be left, so an execute bit fails too. Qt reports the current
            // user's rights separately from the owner's, hence both pairs.
            QCOMPARE(QFileInfo(path).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                     QFile::Permissions());
        }
        QFile fa(a);
        QVERIFY(fa.open(QIODevice::ReadOnly));
        QCOMPARE(fa.readAll(), QByteArray("{\"a\":1}\n"));
    }

    // Empty data gives an empty path and no file, so a caller can tell the failure from the
    // returned string alone.
    void makeUpdateJsonFailures()
    {
        Fixture f;
        QTest::ignoreMessage(QtCriticalMsg, "Empty JSON DATA!");
        QVERIFY(f.base->handOver()->makeUpdateJson(QByteArray()).isEmpty());
        QVERIFY(f.tmpFiles().isEmpty());
    }

    // The overload for an object has to write the indented form: four spaces, an empty array
    // spread over two lines and a newline at the end.
    void makeUpdateJsonFromAnObject()
    {
        Fixture f;
        QJsonObject o;
        o.insert("updates", QJsonArray());
        const QString path = f.base->handOver()->makeUpdateJson(o);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("{\n    \"updates\": [\n    ]\n}\n"));
    }

    void missingUpdaterIsReported()
    {
        Fixture f;
        // Makes sure there is no updater to start, whatever earlier tests installed.
        StubUpdater::remove();
        // The folder in front of /updater depends on where the test runs, and the quote after the
        // name may be absent, so the message is matched by a pattern.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Program .*/updater\"? NOT started!$"));
        QVERIFY(!f.base->handOver()->runUpdater(f.dir.filePath("x.json")));

        // The whole hand-over fails and leaves no description behind.
        f.base->handOver()->mCurrentVersion = version(12, QStringLiteral("tev"), QStringLiteral("1.6.3"));
        f.base->handOver()->mUpdateVersion = version(15, QStringLiteral("tev"), QStringLiteral("1.7.0"));
        // One registration covers one message, so the second failing start needs its own.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Program .*/updater\"? NOT started!$"));
        QVERIFY(!f.base->handOver()->runUpdate());
        QVERIFY(f.tmpFiles().isEmpty());
    }

    void descriptionBuilder()
    {
        UpdateDescription d;
        // A fresh builder writes the empty "updates" array but no "options" object.
        QCOMPARE(d.toJson(), QByteArray("{\n    \"updates\": [\n    ]\n}\n"));
        // A from id of 0 means unknown and is left out of the entry, while the to id 9 is written
        // as the string "9".
        d.addUpdate("OZR", "2.4.7", "2.4.8", 0, 9);
        d.setRunOption("title", "OZR");
        const QJsonObject o = QJsonDocument::fromJson(d.toJson()).object();
        const QJsonObject item = o.value("updates").toArray().at(0).toObject();
        QVERIFY(!item.contains("fromId"));
        QCOMPARE(item.value("toId").toString(), QStringLiteral("9"));
        QCOMPARE(o.value("options").toObject().value("run").toObject().value("title").toString(), QStringLiteral("OZR"));
        // Must drop the entries and the run options alike, so that the output equals that of a
        // fresh builder.
        d.clear();
        QCOMPARE(d.toJson(), QByteArray("{\n    \"updates\": [\n    ]\n}\n"));
    }

    void versionRecord()
    {
        // The vid is given as a number here and as a string in the outer map; both forms must be
        // read.
        QVariantMap dep{{"vid", 3}, {"typ", "vultara"}, {"ver", "1.0"}};
        // Of the three entries in deps, the empty map and the bare 7 are no version records and
        // are skipped, which leaves one.
        QVariantMap m{{"vid", "15"}, {"typ", "tev"}, {"ver", "1.7.0"}, {"rev", "abc"}, {"build", 2007},
                      {"deps", QVariantList{dep, QVariantMap(), 7}}};
        VersionInfo v = VersionInfo::fromVariantMap(m);
        QCOMPARE(v.vid, 15u);
        QCOMPARE(v.toString(), QStringLiteral("1.7.0 (2007)"));
        QCOMPARE(v.deps.size(), 1);
        QCOMPARE(v.deps.at(0).typ, QStringLiteral("vultara"));
        QVERIFY(v.isComplete());
        // Clears the record's own values but not its dependencies: the text becomes empty and the
        // record incomplete, yet deps still holds one entry.
        v.clear();
        QCOMPARE(v.toString(), QString());
        QVERIFY(!v.isComplete());
        QCOMPARE(v.deps.size(), 1);
    }

    // Emits the downloader's signal by hand, so no download takes place; what is tested is the
    // connection to the controller that startBase() has made.
    void initJoinsTheDownloader()
    {
        Fixture f;
        f.startBase();
        auto* downloader = f.base->findChild<Downloader*>();
        QVERIFY(downloader);
        QSignalSpy end(f.base, SIGNAL(workingEnd()));
        emit downloader->downloadFinished(1, 0);
        QCOMPARE(end.count(), 1);
        // A download that ends with an error code is logged, but workingEnd() must still follow,
        // so the count goes from 1 to 2.
        QTest::ignoreMessage(QtCriticalMsg, "CloudOrders::downloadFinished() - download error");
        emit downloader->downloadFinished(2, 203);
        QCOMPARE(end.count(), 2);
    }
};

QTEST_MAIN(TestBaseHandover)
#include "tst_basehandover.moc"
