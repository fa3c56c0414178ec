// The face library's embedding engine on the two real faces: the engine
// setting and how an LBPH image base is told apart, enrolment of aligned
// chips and their kept embeddings, recognition with its distance and margin,
// removal, clearing and training from the image base.
#include "FaceFrames.h"
#include "TestWorkDir.h"
#include "Vultara.h"

#include <QImageReader>
#include <QtTest>

using namespace FaceFrames;

namespace {
// A relative path, resolved against the directory current at the time of the call. The libraries
// here get the equally relative base "pic", so both mean the same folder.
const char GALLERY[] = "pic/embeddings.csv";

// The caller owns the returned object; the tests hold it in a QScopedPointer. An empty engine name
// leaves the setting untouched, which defaults() expects to be "auto".
Vultara* library(const QString& engine = QString())
{
    auto* api = new Vultara("haar.xml", true, "pic");
    api->setMinFaceSize(100);
    if (!engine.isEmpty())
        api->setEngine(engine);
    return api;
}

// Stores four chips of one person and then rebuilds the index. The index has to come last, because
// training works from what it lists. Two people enrolled this way give the 4 + 4 = 8 gallery lines
// that several tests count.
void enroll(Vultara& api, Person face, int id)
{
    for (const Variant& v : trainingVariants().mid(0, 4))
        QVERIFY(api.enrollFace(frame(face, v), id) > 0);
    api.createCsv();
}

// A missing gallery and an empty one both come back as an empty list, so a test that means "the
// file is gone" asks QFile::exists instead. Skipping empty parts keeps the final newline from
// counting as an entry.
QStringList galleryLines()
{
    QFile f(GALLERY);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Tells which engine stored a person's pictures by their size: 150 x 150 for the embedding engine,
// 40 x 60 for LBPH. With nothing stored the result is an invalid QSize, which matches neither.
QSize storedSize(int id)
{
    const QDir dir(QStringLiteral("pic/%1").arg(id));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    return files.isEmpty() ? QSize() : QImageReader(dir.filePath(files.first())).size();
}
} // namespace

// Each test declares its TestWorkDir before the library, so the library is destroyed while its
// folder still exists. The usual path is enrolment, which writes chips and gallery lines, then the
// index, then training, then recognition, whose distance and nearest person are read back through
// getConfidence() and getMeantLabel(). Inner blocks end one library's life so that the next one
// starts from the files alone.
class TestFaceEmbedding : public QObject
{
    Q_OBJECT
private slots:
    // Turns off debug output but leaves warnings on, since several tests wait for a particular
    // warning.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false")); }
    void defaults();
    void engineByImageBase_data();
    void engineByImageBase();
    void recognisesEnrolledPeople();
    void strangerIsNobodyNotTheNearest();
    void marginRefusesTwoClosePeople();
    void maxDistanceBoundary();
    void removedPersonIsNoLongerRecognised();
    void clearForgetsEveryone();
    void trainingRebuildsTheGallery();
    void damagedGalleryLinesAreEmbeddedAgain();
    void untrainedLibraryKeepsTheOthersEntries();
};

void TestFaceEmbedding::defaults()
{
    TestWorkDir dir;
    QScopedPointer<Vultara> api(library());
    QCOMPARE(api->getEngine(), QStringLiteral("auto"));
    QCOMPARE(api->getMaxDistance(), 0.5);
    QCOMPARE(api->getMargin(), 0.06);
    api->setMaxDistance(0.4);
    api->setMargin(0.1);
    QCOMPARE(api->getMaxDistance(), 0.4);
    QCOMPARE(api->getMargin(), 0.1);
    // The expected warning is announced before the call that causes it; if it did not come, the
    // test would fail. The refused name must leave "auto" in place.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unknown face engine"));
    api->setEngine("deep");
    QCOMPARE(api->getEngine(), QStringLiteral("auto"));
    // Spaces around the name and capital letters are accepted: " LBPH " reads back as "lbph".
    api->setEngine(" LBPH ");
    QCOMPARE(api->getEngine(), QStringLiteral("lbph"));
}

void TestFaceEmbedding::engineByImageBase_data()
{
    QTest::addColumn<QString>("first");   // engine of the first enrolment ("" none)
    QTest::addColumn<QString>("setting"); // engine setting of the library after it
    QTest::addColumn<QSize>("stored");    // what the setting's library then stores
    QTest::newRow("new base, auto") << "" << "auto" << QSize(150, 150);
    QTest::newRow("LBPH base, auto") << "lbph" << "auto" << QSize(40, 60);
    QTest::newRow("embedding base, auto") << "embedding" << "auto" << QSize(150, 150);
    // A named engine wins over what the image base already holds; under "auto" the same LBPH base
    // would go on with 40 x 60 crops.
    QTest::newRow("LBPH base, embedding") << "lbph" << "embedding" << QSize(150, 150);
    QTest::newRow("new base, lbph") << "" << "lbph" << QSize(40, 60);
}

void TestFaceEmbedding::engineByImageBase()
{
    QFETCH(QString, first);
    QFETCH(QString, setting);
    QFETCH(QSize, stored);
    TestWorkDir dir;
    // The first library lives in this block alone, so the second can learn about the earlier
    // engine from the disk and not from the first object. Person 3 is used here and person 4
    // below, which keeps storedSize(4) on the second library's picture.
    if (!first.isEmpty()) {
        QScopedPointer<Vultara> api(library(first));
        QVERIFY(api->enrollFace(frame(A), 3) > 0);
    }
    QScopedPointer<Vultara> api(library(setting));
    QVERIFY(api->enrollFace(frame(B), 4) > 0);
    QCOMPARE(storedSize(4), stored);
    // Only the embedding engine keeps embeddings.
    const bool embedding = stored == QSize(150, 150);
    QCOMPARE(galleryLines().filter(QRegularExpression("/pic/4/001\\.jpg;4;")).size(), embedding ? 1 : 0);
}

void TestFaceEmbedding::recognisesEnrolledPeople()
{
    TestWorkDir dir;
    QScopedPointer<Vultara> api(library());
    enroll(*api, A, 12);
    enroll(*api, B, 7);
    // Counted before training: enrolment itself has to write the 2 x 4 entries.
    QCOMPARE(galleryLines().size(), 8);
    QVERIFY(api->trainRecognizer());
    for (Person face : {A, B}) {
        for (const Variant& v : testVariants()) {
            QCOMPARE(api->recognizeFace(frame(face, v)), face == A ? 12 : 7);
            // Stricter than the default limit of 0.5, so a match that just scrapes through still
            // fails the test.
            QVERIFY2(api->getConfidence() < 0.3, qPrintable(QString::number(api->getConfidence())));
        }
    }
    // Faces the cascade finds in other formats and sizes are the same people.
    QCOMPARE(api->recognizeFace(frame(B).convertToFormat(QImage::Format_RGB888)), 7);
    QCOMPARE(api->recognizeFace(blank()), 0);
}

// With one person enrolled the nearest entry is 12 whoever stands there, so B has to be refused by
// distance. Training succeeds with a single person here, unlike with the LBPH engine. The refused
// result still reports 12 as the person meant.
void TestFaceEmbedding::strangerIsNobodyNotTheNearest()
{
    TestWorkDir dir;
    QScopedPointer<Vultara> api(library());
    enroll(*api, A, 12);
    QVERIFY(api->trainRecognizer());
    QCOMPARE(api->recognizeFace(frame(A, testVariants()[0])), 12);
    for (const Variant& v : testVariants()) {
        QCOMPARE(api->recognizeFace(frame(B, v)), 0);
        QCOMPARE(api->getMeantLabel(), 12);
        QVERIFY(api->getConfidence() > api->getMaxDistance());
    }
}

void TestFaceEmbedding::marginRefusesTwoClosePeople()
{
    TestWorkDir dir;
    QScopedPointer<Vultara> api(library());
    // One face under two numbers: both people are equally near.
    enroll(*api, A, 12);
    enroll(*api, A, 13);
    QVERIFY(api->trainRecognizer());
    const QImage probe = frame(A, testVariants()[1]);
    QCOMPARE(api->recognizeFace(probe), 0);
    // The distance alone would have been accepted, so the refusal must come from the margin: both
    // numbers hold the same pictures, their distances differ by about 0, and the default margin
    // asks for 0.06.
    QVERIFY(api->getConfidence() < api->getMaxDistance());
    api->setMargin(0);
    const int id = api->recognizeFace(probe);
    // With margin 0 the tie is let through, and either number is a right answer.
    QVERIFY2(id == 12 || id == 13, qPrintable(QString::number(id)));
}

void TestFaceEmbedding::maxDistanceBoundary()
{
    TestWorkDir dir;
    QScopedPointer<Vultara> api(library());
    enroll(*api, A, 12);
    enroll(*api, B, 7);
    QVERIFY(api->trainRecognizer());
    const QImage probe = frame(B, testVariants()[2]);
    QCOMPARE(api->recognizeFace(probe), 7);
    const double distance = api->getConfidence();
    QVERIFY(distance > 0);
    api->setMaxDistance(distance);
    QCOMPARE(api->recognizeFace(probe), 7);
    api->setMaxDistance(distance * 0.999);
    QCOMPARE(api->recognizeFace(probe), 0);
    QCOMPARE(api->getMeantLabel(), 7);
}

void TestFaceEmbedding::removedPersonIsNoLongerRecognised()
{
    TestWorkDir dir;
    QScopedPointer<Vultara> api(library());
    enroll(*api, A, 12);
    enroll(*api, B, 7);
    QVERIFY(api->trainRecognizer());
    QCOMPARE(api->recognizeFace(frame(A)), 12);
    // No index rebuild or training follows, so the removal itself must take the four entries out
    // of both the gallery file and the running engine.
    QVERIFY(api->removeHumanByID(12));
    QCOMPARE(api->recognizeFace(frame(A)), 0);
    QCOMPARE(api->recognizeFace(frame(B)), 7);
    QCOMPARE(galleryLines().size(), 4);
    QCOMPARE(galleryLines().filter(";12;").size(), 0);
    // Still gone after training from the image base.
    QVERIFY(api->trainRecognizer());
    QCOMPARE(api->recognizeFace(frame(A)), 0);
}

void TestFaceEmbedding::clearForgetsEveryone()
{
    TestWorkDir dir;
    {
        QScopedPointer<Vultara> api(library());
        enroll(*api, A, 12);
        QVERIFY(api->trainRecognizer());
        QVERIFY(api->clearImgdb());
        QVERIFY(!QFile::exists(GALLERY));
        QCOMPARE(api->recognizeFace(frame(A)), 0);
    }
    // Without the library having made its engine: the kept gallery goes too.
    {
        QScopedPointer<Vultara> api(library());
        enroll(*api, A, 12);
    }
    QScopedPointer<Vultara> api(library());
    // Makes sure the gallery outlived the previous library; without this the last check could pass
    // with nothing to clear.
    QVERIFY(QFile::exists(GALLERY));
    QVERIFY(api->clearImgdb());
    QVERIFY(!QFile::exists(GALLERY));
}

void TestFaceEmbedding::trainingRebuildsTheGallery()
{
    TestWorkDir dir;
    {
        QScopedPointer<Vultara> api(library());
        enroll(*api, A, 12);
        enroll(*api, B, 7);
    }
    const QStringList kept = galleryLines();
    // Leaves the stored chips and the index but no embeddings, so the fresh library has to compute
    // the eight entries again.
    QVERIFY(QFile::remove(GALLERY));
    QScopedPointer<Vultara> api(library());
    QVERIFY(api->getNeedTrain());
    QCOMPARE(api->recognizeFace(frame(A, testVariants()[0])), 12);  // trains first
    QCOMPARE(api->recognizeFace(frame(B, testVariants()[0])), 7);
    // The stored chips give the embeddings enrolment kept (up to JPEG's loss).
    QStringList rebuilt = galleryLines();
    QCOMPARE(rebuilt.size(), kept.size());
    // A chip that is not in the index any more leaves the gallery.
    QVERIFY(QFile::remove("pic/7/001.jpg"));
    // Training follows the index, so the index has to be rebuilt after the chip is deleted. The
    // gallery then goes from 8 entries to 7.
    api->createCsv();
    QVERIFY(api->trainRecognizer());
    QCOMPARE(galleryLines().size(), kept.size() - 1);
}

void TestFaceEmbedding::damagedGalleryLinesAreEmbeddedAgain()
{
    TestWorkDir dir;
    {
        QScopedPointer<Vultara> api(library());
        enroll(*api, A, 12);
        enroll(*api, B, 7);
    }
    QStringList lines = galleryLines();
    QFile f(GALLERY);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A cut line, numbers that are not numbers, and the rest as they were.
    f.write(lines[0].left(lines[0].size() / 2).toUtf8() + "\n");
    // The pattern takes the text from the last semicolon to the end of the line, so the path and
    // the id stay readable and just the numbers are spoiled.
    f.write(QString(lines[1]).replace(QRegularExpression(";[^;]*$"), ";nan x y\n").toUtf8());
    for (int i = 2; i < lines.size(); ++i)
        f.write(lines[i].toUtf8() + "\n");
    // Closed before the library starts, so that the buffered lines are on disk when it reads them.
    f.close();
    QScopedPointer<Vultara> api(library());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("skipped 2 damaged lines"));
    QVERIFY(api->trainRecognizer());
    // Back to eight entries: the two damaged ones were computed again from their stored chips.
    QCOMPARE(galleryLines().size(), lines.size());
    QCOMPARE(api->recognizeFace(frame(A, testVariants()[0])), 12);
    QCOMPARE(api->recognizeFace(frame(B, testVariants()[0])), 7);
}

void TestFaceEmbedding::untrainedLibraryKeepsTheOthersEntries()
{
    TestWorkDir dir;
    {
        QScopedPointer<Vultara> api(library());
        enroll(*api, A, 12);
    }
    {
        // A new process enrols before it ever trains.
        QScopedPointer<Vultara> api(library());
        enroll(*api, B, 7);
        // Four entries kept from the earlier library plus four new ones. Writing the gallery from
        // memory alone would leave just the new four.
        QCOMPARE(galleryLines().size(), 8);
    }
    QScopedPointer<Vultara> api(library());
    // This library has not trained either, so removal has to work on the gallery as the file holds
    // it.
    QVERIFY(api->removeHumanByID(12));
    QCOMPARE(galleryLines().size(), 4);
    QCOMPARE(galleryLines().filter(";12;").size(), 0);
    QCOMPARE(api->recognizeFace(frame(A)), 0);
    QCOMPARE(api->recognizeFace(frame(B)), 7);
}

QTEST_MAIN(TestFaceEmbedding)
#include "tst_faceembedding.moc"
