// The face library on the two real faces: construction and the embedded
// cascade, detection, the image base and its numbering, training and
// recognition, and calls from several threads at once.
#include "FaceFrames.h"
#include "TestWorkDir.h"
#include "Vultara.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QtTest>

#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <thread>
#include <vector>

using namespace FaceFrames;

namespace {
// Environment variables that turn this same executable into a child process; main() looks for them
// before it would run the tests.
const char FATAL_CHILD[] = "VULTARA_TEST_CHILD";
const char ENGINE_CHILD[] = "VULTARA_TEST_ENGINE_CHILD";

// The cascade the face engine carries; the engine, and with it its resources,
// comes with the first construction.
QByteArray embeddedCascade()
{
    // The resource is absent until a first Vultara has loaded the engine. That construction
    // happens in a throwaway working directory, because it also writes frontalface-autogen.xml.
    if (!QFile::exists(":/frontalface.xml")) {
        TestWorkDir dir;
        Vultara load("haar.xml", true, "pic");
    }
    QFile f(":/frontalface.xml");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList csvLines(const TestWorkDir& dir)
{
    return QString::fromUtf8(dir.readFile("pic/imgbase.csv")).split('\n', Qt::SkipEmptyParts);
}

// Creates files of zero bytes, which is enough wherever just the names or the number of files
// count, as in numbering and clearing. The folder is made first, with its parents.
void touchFiles(const QString& folder, const QStringList& names)
{
    QDir().mkpath(folder);
    for (const QString& n : names) {
        QFile f(folder + "/" + n);
        f.open(QIODevice::WriteOnly);
    }
}

// A library on a fresh working directory: the embedded cascade, base "pic",
// the terminal's detection sizes, the LBPH engine (tst_faceembedding tests the
// embedding engine).
struct Library
{
    Library()
        : api("haar.xml", true, "pic")
    {
        // The start value is 150; the tests pass 100 to detectFace as well, so enrolment,
        // recognition and detection look for faces of the same size.
        api.setMinFaceSize(100);
        api.setEngine("lbph");
    }
    // Must stay declared before api. Members are built in the order of declaration and destroyed
    // in reverse, so the working directory is in place before the library resolves its relative
    // paths, and goes after it.
    TestWorkDir dir;
    Vultara api;

    // Enrols each frame and gives the results.
    QList<int> enroll(Person face, int id, const QList<Variant>& variants)
    {
        QList<int> results;
        // Failures are returned as 0 or a negative number rather than checked here, so a caller
        // that ignores the list goes on with fewer pictures.
        for (const Variant& v : variants)
            results << api.enrollFace(frame(face, v), id);
        return results;
    }
};
} // namespace

// Most tests build a Library and go through the same path: enrolment stores crops and numbers
// them, createCsv() lists them, training reads the list, and recognition uses the trained model.
// The library's settings and state are shared within the process, so each new construction is what
// gives a test fresh start values. Two tests run this executable again as a child process, because
// they watch the loader or the end of the process.
class TestVultara : public QObject
{
    Q_OBJECT
private slots:
    void construction_data();
    void construction();
    void neitherCascadeNorAutogenEndsTheProcess();
    void engineComesFromTheLibraryFolder_data();
    void engineComesFromTheLibraryFolder();
    void changedCascadeFileIsParsedAgain();
    void startValues();
    void detectionScales_data();
    void detectionScales();
    void detectsTheRealFaces();
    void faceByIndexNeverCrashes();
    void returnedImagesStayValid();
    void numbering_data();
    void numbering();
    void twoFacesStoreNothing();
    void unwritableBaseStoresNothing_data();
    void unwritableBaseStoresNothing();
    void lastPhotoIsTheStoredCrop();
    void indexListsPersonFoldersOnly();
    void removeHuman();
    void clearKeepsTheEventPhotos();
    void recognisesBothFaces();
    void thresholdBoundary();
    void onePersonCannotTrain();
    void damagedFileDoesNotHideLaterPeople();
    void faceByIndexAfterUnscaledRecognition();
    void labelsOfTheIndex();
    void enrolmentNeedsAPositiveId_data();
    void enrolmentNeedsAPositiveId();
    void otherFormatsAreConverted_data();
    void otherFormatsAreConverted();
    void largeFramesAreSearchedScaled();
    void concurrentCallsFromThreads();
};

void TestVultara::construction_data()
{
    QTest::addColumn<QByteArray>("haar");   // "-" = no haar.xml
    QTest::addColumn<bool>("autogenBlocked"); // a folder where the autogen file goes
    QTest::addColumn<bool>("autogenHoldsCascade");
    QTest::addColumn<int>("blankResult");
    QTest::addColumn<int>("faceResult");
    QTest::newRow("haar.xml readable") << embeddedCascade() << false << false << 0 << 1;
    QTest::newRow("haar.xml missing") << QByteArray("-") << false << true << 0 << 1;
    // An existing file that cannot be parsed is not replaced by the embedded cascade. Construction
    // succeeds and each detection returns -1, which sets it apart from 0 for a frame without a
    // face.
    QTest::newRow("haar.xml unparsable") << QByteArray("<not a cascade") << false << false << -1 << -1;
    QTest::newRow("autogen not writable, haar.xml readable") << embeddedCascade() << true << false << 0 << 1;
}

void TestVultara::construction()
{
    QFETCH(QByteArray, haar);
    QFETCH(bool, autogenBlocked);
    QFETCH(bool, autogenHoldsCascade);
    QFETCH(int, blankResult);
    QFETCH(int, faceResult);
    TestWorkDir dir;
    if (haar != "-")
        QVERIFY(dir.writeFile("haar.xml", haar));
    // A folder of that name keeps the library from opening the file for writing, whatever user
    // runs the test.
    if (autogenBlocked)
        QVERIFY(QDir(dir.path()).mkdir("frontalface-autogen.xml"));

    Vultara api("haar.xml", true, "pic");
    if (!autogenBlocked) {
        const QByteArray autogen = dir.readFile("frontalface-autogen.xml");
        QVERIFY(QFile::exists(dir.filePath("frontalface-autogen.xml")));
        // The embedded cascade is written out just when haar.xml is missing; otherwise the file is
        // created but left empty.
        if (autogenHoldsCascade) {
            QCOMPARE(autogen, embeddedCascade());
            QVERIFY(autogen.contains("<cascade"));  // OpenCV's current cascade format
        } else {
            QVERIFY(autogen.isEmpty());
        }
    }
    if (blankResult < 0)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Error loading HAAR Cascade XML"));
    QCOMPARE(api.detectFace(blank(), 320, 100), blankResult);
    // Announced a second time because one announcement covers one message, and each failing
    // detection warns again.
    if (faceResult < 0)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Error loading HAAR Cascade XML"));
    QCOMPARE(api.detectFace(frame(A), 320, 100), faceResult);
    // Nothing called setMinFaceSize() here: the value comes from the third argument of detectFace,
    // which replaces the start value of 150, even when the cascade failed to load.
    QCOMPARE(api.getMinFaceSize(), 100u);
}

void TestVultara::neitherCascadeNorAutogenEndsTheProcess()
{
    TestWorkDir dir;
    // Blocks the file the embedded cascade would go to. With no haar.xml in the folder either, the
    // library has no cascade left to use.
    QVERIFY(QDir(dir.path()).mkdir("frontalface-autogen.xml"));
    // The constructor is expected to end the process, so it has to run in a child and not in the
    // test itself.
    QProcess child;
    child.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(FATAL_CHILD, "1");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(30000));
    // Accepts both an abort, which counts as a crash, and an ordinary exit with an error code.
    QVERIFY(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0);
    const QByteArray err = child.readAllStandardError();
    QVERIFY2(err.contains("FATAL::: Nie je mozne vytvorit frontalface-autogen.xml !"), err.constData());
    // The child prints this word after the constructor returns, so its absence shows that
    // construction did not finish.
    QVERIFY(!child.readAllStandardOutput().contains("constructed"));
}

void TestVultara::engineComesFromTheLibraryFolder_data()
{
    QTest::addColumn<bool>("engineBeside");
    QTest::addColumn<QByteArray>("results");
    // The blank frame holds no face; without the engine every call fails.
    QTest::newRow("engine beside the library") << true << QByteArray("detect=0 enrol=0 recognise=0 train=0 needTrain=0");
    // The calls fail in their own ways: -1 from detection and enrolment, 0 from recognition and
    // training. needTrain stays 1 here, while with the engine even an unsuccessful training clears
    // it.
    QTest::newRow("no engine beside the library")
            << false << QByteArray("detect=-1 enrol=-1 recognise=0 train=0 needTrain=1");
}

// A copy of the library loads the engine from its own folder, only when a
// Vultara is made; without one there, a warning and the failure results.
void TestVultara::engineComesFromTheLibraryFolder()
{
    QFETCH(bool, engineBeside);
    QFETCH(QByteArray, results);
    TestWorkDir dir;
    QTemporaryDir libDir;
    QStringList libraries{QStringLiteral(TEV_FACE_LIBRARY)};
    if (engineBeside)
        libraries << QStringLiteral(TEV_FACE_ENGINE);
    for (const QString& library : libraries)
        QVERIFY(QFile::copy(library, libDir.filePath(QFileInfo(library).fileName())));
    // Worked out even when the engine was not copied, because the warning has to name the path
    // where it was looked for.
    const QString engineCopy = libDir.filePath(QFileInfo(QStringLiteral(TEV_FACE_ENGINE)).fileName());

    QProcess child;
    child.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(ENGINE_CHILD, "1");
    // Points the child's loader at the copy. The first output line proves that it was taken and
    // not the library in the build folder.
    env.insert("LD_LIBRARY_PATH", libDir.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(30000));
    const QByteArray err = child.readAllStandardError();
    QCOMPARE(child.exitCode(), 0);
    const QList<QByteArray> out = child.readAllStandardOutput().split('\n');
    // Checked before the lines are read by position, since QList::at asserts on an index out of
    // range. The child's error output is shown when lines are missing.
    QVERIFY2(out.size() >= 3, err.constData());
    QCOMPARE(out.at(0), QByteArray("before: " + QFile::encodeName(libDir.filePath("libVultara.so.1"))));
    QCOMPARE(out.at(1), QByteArray("after: ") + (engineBeside ? QFile::encodeName(engineCopy) : QByteArray("-")));
    QCOMPARE(out.at(2), results);
    const QByteArray warning = "the face engine " + QFile::encodeName(engineCopy) + " cannot be loaded";
    // The two sides must differ: the warning is there exactly when the engine is not.
    QVERIFY2(err.contains(warning) != engineBeside, err.constData());
    // One warning for the construction and the calls after it together, not one per failing call.
    QCOMPARE(err.count("cannot be loaded"), engineBeside ? 0 : 1);
}

void TestVultara::changedCascadeFileIsParsedAgain()
{
    TestWorkDir dir;
    QVERIFY(dir.writeFile("haar.xml", embeddedCascade()));
    Vultara api("haar.xml", true, "pic");
    QCOMPARE(api.detectFace(frame(A), 320, 100), 1);
    // Replaced by something that is no cascade (other size and time): the call fails.
    QVERIFY(dir.writeFile("haar.xml", "<broken/>"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Error loading HAAR Cascade XML"));
    QCOMPARE(api.detectFace(frame(A), 320, 100), -1);
    QVERIFY(dir.writeFile("haar.xml", embeddedCascade()));
    // The same object recovers once the file is good again; no new construction is needed.
    QCOMPARE(api.detectFace(frame(A), 320, 100), 1);
}

void TestVultara::startValues()
{
    TestWorkDir dir;
    Vultara api("haar.xml", true, "pic");
    QCOMPARE(api.getMinFaceSize(), 150u);
    QCOMPARE(api.getThreshold(), 20.0);
    QVERIFY(api.getNeedTrain());
    // Before a first detection or enrolment the pictures are null, which is why callers, like the
    // threads further down, test for null.
    QVERIFY(api.getMarkedFrame().isNull());
    QVERIFY(api.getRecoFrame().isNull());
    QVERIFY(api.getLastPhoto().isNull());
    api.setMinFaceSize(60);
    api.setThreshold(25);
    api.setNeedTrain(false);
    QCOMPARE(api.getMinFaceSize(), 60u);
    QCOMPARE(api.getThreshold(), 25.0);
    QVERIFY(!api.getNeedTrain());
    // A second construction starts afresh.
    Vultara again("haar.xml", true, "other");
    // Read through the first object, although the second was constructed: settings and the
    // training flag belong to the process and not to the object. Constructing a Vultara therefore
    // resets those already in use.
    QCOMPARE(api.getThreshold(), 20.0);
    QVERIFY(api.getNeedTrain());
}

void TestVultara::detectionScales_data()
{
    QTest::addColumn<QSize>("in");
    QTest::addColumn<uint>("maxSide");
    QTest::addColumn<QSize>("searched");
    // The longer side becomes maxSide and the other keeps the proportion. Here the factor is 320 /
    // 640 = 0.5. The next row enlarges by 320 / 200 = 1.6, 0 switches scaling off, and in the
    // portrait the height is the longer side.
    QTest::newRow("640x480 to 320") << QSize(640, 480) << 320u << QSize(320, 240);
    QTest::newRow("200x100 enlarged") << QSize(200, 100) << 320u << QSize(320, 160);
    QTest::newRow("unscaled") << QSize(640, 480) << 0u << QSize(640, 480);
    QTest::newRow("portrait") << QSize(240, 320) << 160u << QSize(120, 160);
}

void TestVultara::detectionScales()
{
    QFETCH(QSize, in);
    QFETCH(uint, maxSide);
    QFETCH(QSize, searched);
    Library lib;
    // Just that the search ran; how many faces it finds at these sizes does not matter here.
    QVERIFY(lib.api.detectFace(sized(in), maxSide, 100) >= 0);
    QCOMPARE(lib.api.getMarkedFrame().size(), searched);
    QCOMPARE(lib.api.getRecoFrame().size(), searched);
}

void TestVultara::detectsTheRealFaces()
{
    Library lib;
    for (Person face : {A, B}) {
        for (const Variant& v : trainingVariants() + testVariants())
            QCOMPARE(lib.api.detectFace(frame(face, v), 320, 100), 1);
    }
    QCOMPARE(lib.api.detectFace(bothFaces(), 320, 100), 2);
    // Another format than the camera's is converted first.
    QCOMPARE(lib.api.detectFace(frame(A).convertToFormat(QImage::Format_ARGB32), 320, 100), 1);
    // No face: nothing marked.
    QCOMPARE(lib.api.detectFace(blank(), 320, 100), 0);
    // With nothing found the marked frame must equal the working frame pixel for pixel; both are
    // brought to one format for the comparison.
    QCOMPARE(lib.api.getMarkedFrame().toImage(), lib.api.getRecoFrame().convertToFormat(QImage::Format_RGB32));
    // A null image counts as a frame without a face, not as a failure of the cascade.
    QCOMPARE(lib.api.detectFace(QImage(), 320, 100), 0);
}

void TestVultara::faceByIndexNeverCrashes()
{
    Library lib;
    // No detection has run yet, so there is nothing to cut from: a warning and a null pixmap.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("getFaceByIndex"));
    QVERIFY(lib.api.getFaceByIndex(0).isNull());
    QCOMPARE(lib.api.detectFace(bothFaces(), 320, 100), 2);
    const QImage second = lib.api.getFaceByIndex(1).toImage();
    QVERIFY(!second.isNull());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("getFaceByIndex.*index"));
    // An index past the end gives the last face with a warning; with two faces, index 7 gives the
    // same picture as index 1.
    QCOMPARE(lib.api.getFaceByIndex(7).toImage(), second);
}

void TestVultara::returnedImagesStayValid()
{
    Library lib;
    QCOMPARE(lib.api.detectFace(frame(A), 320, 100), 1);
    const QImage reco = lib.api.getRecoFrame();
    // copy() forces separate pixels. A plain assignment would share them, and the comparison at
    // the end would then hold an image against itself.
    const QImage recoCopy = reco.copy();
    const QPixmap marked = lib.api.getMarkedFrame();
    const QImage markedCopy = marked.toImage();
    QVERIFY(lib.api.enrollFace(frame(A), 3) > 0);
    const QImage photo = lib.api.getLastPhoto();
    const QImage photoCopy = photo.copy();
    QCOMPARE(lib.api.detectFace(frame(B), 320, 100), 1);
    QVERIFY(lib.api.enrollFace(frame(B), 4) > 0);
    // Unscaled this time, so the library's working pictures may change their size as well as their
    // content before the earlier results are compared.
    QCOMPARE(lib.api.detectFace(blank(), 0, 100), 0);
    QCOMPARE(reco, recoCopy);
    QCOMPARE(marked.toImage(), markedCopy);
    QCOMPARE(photo, photoCopy);
}

void TestVultara::numbering_data()
{
    QTest::addColumn<QStringList>("existing");     // files already in pic/12
    QTest::addColumn<QList<int>>("ids");           // enrolled in turn
    QTest::addColumn<QList<int>>("results");
    QTest::addColumn<QStringList>("files");        // stored files, in turn
    QTest::newRow("new id") << QStringList() << QList<int>{12, 12} << QList<int>{1, 2}
                            << QStringList{"12/001.jpg", "12/002.jpg"};
    QTest::newRow("5 files") << QStringList{"001.jpg", "002.jpg", "003.jpg", "004.jpg", "005.jpg"}
                             << QList<int>{12} << QList<int>{6} << QStringList{"12/006.jpg"};
    // The counter goes on for the same person; another person in between makes
    // the folder count again (here 3 files + a stray one).
    QTest::newRow("12/7/12") << QStringList() << QList<int>{12, 12, 7, 12} << QList<int>{1, 2, 1, 4}
                             << QStringList{"12/001.jpg", "12/002.jpg", "7/001.jpg", "12/004.jpg"};
    // Three files would make 4 the next number, but 004.jpg is taken, so 5 is expected and the
    // existing picture is not overwritten.
    QTest::newRow("gap folder") << QStringList{"001.jpg", "002.jpg", "004.jpg"} << QList<int>{12, 12}
                                << QList<int>{5, 6} << QStringList{"12/005.jpg", "12/006.jpg"};
    // Fills the folder with 001.jpg to 999.jpg. The padding to three digits is a minimum, so the
    // next file is named 1000.jpg.
    QStringList many;
    for (int i = 1; i <= 999; ++i)
        many << QStringLiteral("%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
    QTest::newRow("1000") << many << QList<int>{12} << QList<int>{1000} << QStringList{"12/1000.jpg"};
}

void TestVultara::numbering()
{
    QFETCH(QStringList, existing);
    QFETCH(QList<int>, ids);
    QFETCH(QList<int>, results);
    QFETCH(QStringList, files);
    Library lib;
    // Placed before the first enrolment, because that is when the person's folder is counted.
    if (!existing.isEmpty())
        touchFiles(lib.dir.filePath("pic/12"), existing);
    for (int i = 0; i < ids.size(); ++i) {
        // Added after person 7 was enrolled, so the folder holds 001.jpg, 002.jpg and the stray
        // file when it is counted again: 3 files, hence number 4. Going on from the old counter
        // would have given 3.
        if (QTest::currentDataTag() == QByteArray("12/7/12") && i == 3)
            touchFiles(lib.dir.filePath("pic/12"), {"stray.txt"});
        QCOMPARE(lib.api.enrollFace(frame(ids[i] == 7 ? B : A, trainingVariants().value(i)), ids[i]), results[i]);
        const QImage stored(lib.dir.filePath("pic/" + files[i]));
        // The size shows that a grey LBPH crop was written, not the zero-byte files put there
        // beforehand.
        QCOMPARE(stored.size(), QSize(40, 60));
        QVERIFY(stored.isGrayscale());
    }
}

void TestVultara::twoFacesStoreNothing()
{
    Library lib;
    QCOMPARE(lib.api.enrollFace(frame(A), 12), 1);
    QCOMPARE(lib.api.enrollFace(bothFaces(), 12), 0);
    QCOMPARE(lib.api.enrollFace(bothFaces(), 9), 0);
    // The refusal comes before the person's folder is made, so a rejected frame leaves no empty
    // folder behind.
    QVERIFY(!QFile::exists(lib.dir.filePath("pic/9")));
    // The refused frame in between used up no number: 1 is followed by 2.
    QCOMPARE(lib.api.enrollFace(frame(A, trainingVariants()[1]), 12), 2);
    QCOMPARE(lib.api.enrollFace(blank(), 12), 0);
}

void TestVultara::unwritableBaseStoresNothing_data()
{
    QTest::addColumn<QString>("plainFile");
    QTest::newRow("base folder is a file") << "pic";
    QTest::newRow("person folder is a file") << "pic/12";
}

void TestVultara::unwritableBaseStoresNothing()
{
    QFETCH(QString, plainFile);
    Library lib;
    // Enrols 12 and then 7, so the library has counted both before their folders vanish.
    QCOMPARE(lib.api.enrollFace(frame(A), 12), 1);
    QCOMPARE(lib.api.enrollFace(frame(B), 7), 1);
    QVERIFY(QDir(lib.dir.filePath("pic")).removeRecursively());
    // Makes the parent of the blocking file. For "pic/12" this creates pic again; for "pic" it is
    // the working directory, which is there already.
    QDir(lib.dir.path()).mkpath(QFileInfo(lib.dir.filePath(plainFile)).path());
    QVERIFY(lib.dir.writeFile(plainFile, "in the way"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot create the folder"));
    QCOMPARE(lib.api.enrollFace(frame(A), 12), 0);
    // Nothing counted: once the folder can be made, 12 is counted again from its files.
    QVERIFY(QFile::remove(lib.dir.filePath(plainFile)));
    // Numbering starts at 1 because the folder is now empty. A counter that had gone up on the
    // failed call would show here as a 2.
    QCOMPARE(lib.api.enrollFace(frame(A), 12), 1);
    QCOMPARE(lib.api.enrollFace(frame(B), 7), 1);
}

void TestVultara::lastPhotoIsTheStoredCrop()
{
    Library lib;
    QCOMPARE(lib.api.enrollFace(frame(A), 12), 1);
    const QImage photo = lib.api.getLastPhoto();
    QCOMPARE(photo.size(), QSize(40, 60));
    QVERIFY(photo.isGrayscale());
    // Both pictures are brought to the same grey format, so the difference measured is that of the
    // values and not of the storage.
    const QImage stored = QImage(lib.dir.filePath("pic/12/001.jpg")).convertToFormat(QImage::Format_Grayscale8);
    const QImage mine = photo.convertToFormat(QImage::Format_Grayscale8);
    double diff = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 40; ++x)
            diff += std::abs(qGray(stored.pixel(x, y)) - qGray(mine.pixel(x, y)));
    // JPEG at the default quality: small differences only.
    QVERIFY2(diff / (40 * 60) < 8.0, qPrintable(QString::number(diff / (40 * 60))));
    // The enrolment frame is outlined in red on the working frame.
    const QImage reco = lib.api.getRecoFrame();
    // Counts pixels of pure red. A grey or camera-coloured frame has few of them by chance, so
    // more than 100 stand for a drawn outline.
    int red = 0;
    for (int y = 0; y < reco.height(); ++y)
        for (int x = 0; x < reco.width(); ++x)
            red += reco.pixel(x, y) == qRgb(255, 0, 0) ? 1 : 0;
    QVERIFY(red > 100);
}

void TestVultara::indexListsPersonFoldersOnly()
{
    Library lib;
    lib.enroll(A, 12, trainingVariants().mid(0, 3));
    lib.enroll(B, 7, trainingVariants().mid(0, 2));
    // A folder whose name is not a number. Its photos must stay out of the index, and createCsv()
    // reports the skipped folder.
    touchFiles(lib.dir.filePath("pic/p"), {"1.jpg", "2.jpg"});
    QTest::ignoreMessage(QtDebugMsg, "\"imgbase\" DIR contains a garbage! ... skipped DIR : \"p\"");
    lib.api.createCsv();
    const QStringList lines = csvLines(lib.dir);
    QCOMPARE(lines.size(), 5);
    // The $ ties the id to the end of the line, so a path that happens to contain the digits is
    // not counted. Three pictures of 12 and two of 7 make the five lines.
    QCOMPARE(lines.filter(QRegularExpression(";12$")).size(), 3);
    QCOMPARE(lines.filter(QRegularExpression(";7$")).size(), 2);
    for (const QString& line : lines) {
        const QString path = line.section(';', 0, 0);
        QVERIFY(QFileInfo(path).isAbsolute());
        QVERIFY(QFile::exists(path));
        QVERIFY(!path.contains("/p/"));
    }
}

void TestVultara::removeHuman()
{
    Library lib;
    lib.enroll(A, 12, trainingVariants().mid(0, 2));
    lib.enroll(B, 7, trainingVariants().mid(0, 2));
    lib.api.createCsv();
    QVERIFY(lib.api.removeHumanByID(12));
    QVERIFY(!QFile::exists(lib.dir.filePath("pic/12")));
    QCOMPARE(csvLines(lib.dir).filter(";12").size(), 0);
    // Removal rewrites the index by itself; the two lines left belong to person 7.
    QCOMPARE(csvLines(lib.dir).size(), 2);

    // A marker that is not a valid index. If removing an unknown person rebuilt the index, the
    // text would be gone.
    QVERIFY(lib.dir.writeFile("pic/imgbase.csv", "untouched\n"));
    QVERIFY(!lib.api.removeHumanByID(99));
    QCOMPARE(lib.dir.readFile("pic/imgbase.csv"), QByteArray("untouched\n"));
    // The numbering of the person enrolled last goes on.
    QCOMPARE(lib.api.enrollFace(frame(B, trainingVariants()[2]), 7), 3);
}

void TestVultara::clearKeepsTheEventPhotos()
{
    Library lib;
    // Clearing an image base that has nothing in it reports false.
    QVERIFY(!lib.api.clearImgdb());
    lib.enroll(A, 12, trainingVariants().mid(0, 2));
    lib.enroll(B, 7, trainingVariants().mid(0, 1));
    lib.api.createCsv();
    touchFiles(lib.dir.filePath("pic/p"), {"1.jpg", "2.jpg"});
    QVERIFY(lib.api.clearImgdb());
    QVERIFY(!QFile::exists(lib.dir.filePath("pic/12")));
    QVERIFY(!QFile::exists(lib.dir.filePath("pic/7")));
    QVERIFY(!QFile::exists(lib.dir.filePath("pic/imgbase.csv")));
    QVERIFY(QFile::exists(lib.dir.filePath("pic/p/1.jpg")));
    QVERIFY(QFile::exists(lib.dir.filePath("pic/p/2.jpg")));
}

void TestVultara::recognisesBothFaces()
{
    Library lib;
    lib.enroll(A, 12, trainingVariants());
    lib.enroll(B, 7, trainingVariants());
    lib.api.createCsv();
    // Somewhat wider than the start value of 20. The distances checked below still have to stay
    // under 20, so the wider limit does not hide a weak match.
    lib.api.setThreshold(25);
    QVERIFY(lib.api.getNeedTrain());
    // The first recognition trains.
    for (Person face : {A, B}) {
        for (const Variant& v : testVariants()) {
            // Detection at 320 runs between the recognitions to show that the two do not disturb
            // each other's results.
            QCOMPARE(lib.api.detectFace(frame(face, v), 320, 100), 1);
            QCOMPARE(lib.api.recognizeFace(frame(face, v)), face == A ? 12 : 7);
            QVERIFY2(lib.api.getConfidence() < 20, qPrintable(QString::number(lib.api.getConfidence())));
        }
    }
    // The first recognition trained and cleared the flag, so the later ones used the same model.
    QVERIFY(!lib.api.getNeedTrain());
    // Each face is far from the other person's images: enrolled as 12 only, B is nobody.
    TestWorkDir other;
    Vultara api("haar.xml", true, "pic");
    // The new construction has reset the shared settings, so size and engine are set again.
    api.setMinFaceSize(100);
    api.setEngine("lbph");
    for (const Variant& v : trainingVariants())
        api.enrollFace(frame(A, v), 12);
    // The second person: synthetic crops.
    QDir().mkpath("pic/2");
    // Five pictures of a made-up person, needed because the LBPH engine refuses to train with one.
    // The stripes run straight down for i = 0 and lean more with each further i, so the pictures
    // differ but resemble no face.
    for (int i = 0; i < 5; ++i) {
        QImage synthetic(40, 60, QImage::Format_Grayscale8);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 40; ++x)
                synthetic.setPixel(x, y, qRgb((x * 6 + y * i) % 256, 0, 0));
        QVERIFY(synthetic.save(QStringLiteral("pic/2/%1.jpg").arg(i + 1, 3, 10, QLatin1Char('0'))));
    }
    api.createCsv();
    api.setThreshold(25);
    QVERIFY(api.trainRecognizer());
    QCOMPARE(api.recognizeFace(frame(A, testVariants()[0])), 12);
    QCOMPARE(api.recognizeFace(frame(B, testVariants()[0])), 0);
    // Well above the limit of 25, so B is refused by a wide gap and not by a close call.
    QVERIFY2(api.getConfidence() > 35, qPrintable(QString::number(api.getConfidence())));
}

void TestVultara::thresholdBoundary()
{
    Library lib;
    lib.enroll(A, 12, trainingVariants());
    lib.enroll(B, 7, trainingVariants());
    lib.api.createCsv();
    QVERIFY(lib.api.trainRecognizer());
    const QImage probe = frame(B, testVariants()[1]);
    // Accepts whatever is nearest, so that the probe's real distance can be read and then used as
    // the threshold.
    lib.api.setThreshold(DBL_MAX);
    QCOMPARE(lib.api.recognizeFace(probe), 7);
    const double distance = lib.api.getConfidence();
    QVERIFY(distance > 0);

    lib.api.setThreshold(distance);
    // The LBPH threshold is exclusive: a distance equal to it is refused. The person meant and the
    // distance are still reported.
    QCOMPARE(lib.api.recognizeFace(probe), 0);
    QCOMPARE(lib.api.getMeantLabel(), 7);
    QCOMPARE(lib.api.getConfidence(), distance);

    // The next larger double is the smallest threshold that can accept this distance, so the two
    // checks pin the boundary exactly.
    lib.api.setThreshold(std::nextafter(distance, DBL_MAX));
    QCOMPARE(lib.api.recognizeFace(probe), 7);

    // No face: the last prediction is kept.
    QCOMPARE(lib.api.recognizeFace(blank()), 0);
    QCOMPARE(lib.api.getConfidence(), distance);
    QCOMPARE(lib.api.getMeantLabel(), 7);
}

void TestVultara::onePersonCannotTrain()
{
    Library lib;
    lib.enroll(A, 12, trainingVariants().mid(0, 3));
    lib.api.createCsv();
    QVERIFY(!lib.api.trainRecognizer());
    // The flag is cleared although training failed. That keeps the library from training again on
    // each frame while there is still just one person.
    QVERIFY(!lib.api.getNeedTrain());
    QTest::ignoreMessage(QtWarningMsg, "*** Train FAILURE - Unexpected return from recognizeFace() ***");
    QCOMPARE(lib.api.recognizeFace(frame(A)), 0);
    // It keeps refusing until asked to train again.
    QTest::ignoreMessage(QtWarningMsg, "*** Train FAILURE - Unexpected return from recognizeFace() ***");
    QCOMPARE(lib.api.recognizeFace(frame(A)), 0);
    lib.enroll(B, 7, trainingVariants().mid(0, 3));
    lib.api.createCsv();
    // Needed because the failed attempt cleared the flag; new pictures and a new index alone do
    // not bring on another training. The recognition below then trains.
    lib.api.setNeedTrain(true);
    lib.api.setThreshold(25);
    QCOMPARE(lib.api.recognizeFace(frame(A, testVariants()[0])), 12);
}

void TestVultara::damagedFileDoesNotHideLaterPeople()
{
    Library lib;
    lib.enroll(A, 12, trainingVariants());
    lib.enroll(B, 7, trainingVariants());
    // The index in a known order: 12, a file gone, 7, a line without a person id.
    QStringList lines;
    // The index is written by hand, since createCsv() would list existing files and so could not
    // produce the broken lines.
    for (const QString& f : QDir(lib.dir.filePath("pic/12")).entryList(QDir::Files))
        lines << lib.dir.filePath("pic/12/" + f) + ";12";
    // Placed between the two people on purpose: if reading stopped at the missing file, person 7
    // would be lost.
    lines << lib.dir.filePath("pic/12/gone.jpg") + ";12";
    for (const QString& f : QDir(lib.dir.filePath("pic/7")).entryList(QDir::Files))
        lines << lib.dir.filePath("pic/7/" + f) + ";7";
    lines << lib.dir.filePath("pic/7/001.jpg");
    QVERIFY(lib.dir.writeFile("pic/imgbase.csv", lines.join('\n').toUtf8() + "\n"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("readCsv.*gone\\.jpg"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("readCsv.*without a person id"));
    // Both broken lines are skipped with a warning each, and training goes on with the rest.
    QVERIFY(lib.api.trainRecognizer());
    lib.api.setThreshold(25);
    QCOMPARE(lib.api.recognizeFace(frame(B, testVariants()[0])), 7);
    QCOMPARE(lib.api.recognizeFace(frame(A, testVariants()[0])), 12);
}

void TestVultara::faceByIndexAfterUnscaledRecognition()
{
    Library lib;
    lib.enroll(A, 12, trainingVariants().mid(0, 3));
    lib.enroll(B, 7, trainingVariants().mid(0, 3));
    lib.api.createCsv();
    QVERIFY(lib.api.trainRecognizer());
    const QImage big = frame(A).scaled(640, 480);
    QCOMPARE(lib.api.detectFace(big, 160, 50), 1);  // searched at 160 x 120
    // The detection above set the smallest face to 50 as a side effect, so the value for
    // recognition is put back.
    lib.api.setMinFaceSize(100);
    lib.api.recognizeFace(big);                       // faces now in 640 x 480 terms
    // The face positions now belong to a larger frame than the 160 x 120 one they may be cut from.
    // A valid index and two that may be past the end must each give null or a piece that fits
    // inside.
    for (unsigned i : {0u, 1u, 5u}) {
        const QPixmap face = lib.api.getFaceByIndex(i);
        QVERIFY(face.isNull() || (face.width() <= 160 && face.height() <= 120));
    }
}

// People counted by label changes in index order (5, 7, 5 is three), and
// lines whose person id is not a number above 0, which are refused.
void TestVultara::labelsOfTheIndex()
{
    Library lib;
    lib.enroll(A, 5, trainingVariants());
    lib.enroll(B, 7, trainingVariants());
    const QStringList a = QDir(lib.dir.filePath("pic/5")).entryList(QDir::Files);
    const QStringList b = QDir(lib.dir.filePath("pic/7")).entryList(QDir::Files);
    QStringList lines;
    // Four pictures of 5, then those of 7, then the rest of 5, so that the same label comes up
    // again after another one.
    for (int i = 0; i < 4; ++i)
        lines << lib.dir.filePath("pic/5/" + a[i]) + ";5";
    for (const QString& f : b)
        lines << lib.dir.filePath("pic/7/" + f) + ";7";
    for (int i = 4; i < a.size(); ++i)
        lines << lib.dir.filePath("pic/5/" + a[i]) + ";5";
    // B's pictures under ids that name nobody: were they taken, B would not be 7.
    const QStringList refused{"0", "-7", "x7", "7x", "", " ", "99999999999"};
    // These cover zero, a negative number, letters before and after the digits, nothing, a blank,
    // and a number too large for an int. Each must be refused by itself and not end the reading.
    for (const QString& label : refused) {
        lines << lib.dir.filePath("pic/7/" + b[0]) + ";" + label;
        // The label is escaped before it goes into the pattern. The quotation mark before the $ is
        // the one Qt's debug stream puts around a string.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("readCsv.*person id is not a number above 0.*;" + QRegularExpression::escape(label) + "\"$"));
    }
    QVERIFY(lib.dir.writeFile("pic/imgbase.csv", lines.join('\n').toUtf8() + "\n"));
    QVERIFY(lib.api.trainRecognizer());
    lib.api.setThreshold(25);
    QCOMPARE(lib.api.recognizeFace(frame(A, testVariants()[0])), 5);
    QCOMPARE(lib.api.recognizeFace(frame(B, testVariants()[0])), 7);
    QCOMPARE(lib.api.getMeantLabel(), 7);
    // Folders that name nobody stay out of a rebuilt index.
    for (const QString& folder : {"0", "-7"})
        touchFiles(lib.dir.filePath("pic/" + folder), {"001.jpg"});
    // This drops the hand-written index; the new one comes from the folder names, where "0" and
    // "-7" have to be passed over.
    lib.api.createCsv();
    for (const QString& line : csvLines(lib.dir))
        QVERIFY2(line.endsWith(";5") || line.endsWith(";7"), qPrintable(line));
}

void TestVultara::enrolmentNeedsAPositiveId_data()
{
    QTest::addColumn<int>("id");
    QTest::newRow("0") << 0;
    QTest::newRow("-1") << -1;
    // The lowest int has no positive counterpart, so taking its absolute value would not make it a
    // usable id.
    QTest::newRow("lowest int") << INT_MIN;
}

void TestVultara::enrolmentNeedsAPositiveId()
{
    QFETCH(int, id);
    Library lib;
    QCOMPARE(lib.api.enrollFace(frame(A), 12), 1);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("enrollFace.*refused.*above 0"));
    QCOMPARE(lib.api.enrollFace(frame(A), id), 0);
    // The refused id has left no folder of its own; person 12's is the one there.
    QCOMPARE(QDir(lib.dir.filePath("pic")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"12"});
    // The numbering of the person before goes on.
    QCOMPARE(lib.api.enrollFace(frame(A, trainingVariants()[1]), 12), 2);
}

// Frames in other formats than the camera's are converted first, by enrolment
// and recognition as by detection.
void TestVultara::otherFormatsAreConverted_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("ARGB32") << int(QImage::Format_ARGB32);
    QTest::newRow("ARGB32 premultiplied") << int(QImage::Format_ARGB32_Premultiplied);
    QTest::newRow("RGBA8888") << int(QImage::Format_RGBA8888);
    QTest::newRow("RGB16") << int(QImage::Format_RGB16);
    QTest::newRow("Grayscale8") << int(QImage::Format_Grayscale8);
    QTest::newRow("Indexed8") << int(QImage::Format_Indexed8);
}

void TestVultara::otherFormatsAreConverted()
{
    QFETCH(int, format);
    // Changes a frame into the row's format just before each call, so enrolment and recognition
    // both get frames the library has to convert.
    const auto as = [&](const QImage& image) { return image.convertToFormat(QImage::Format(format)); };
    Library lib;
    for (const Variant& v : trainingVariants()) {
        QVERIFY(lib.api.enrollFace(as(frame(A, v)), 12) > 0);
        QVERIFY(lib.api.enrollFace(as(frame(B, v)), 7) > 0);
    }
    lib.api.createCsv();
    QVERIFY(lib.api.trainRecognizer());
    lib.api.setThreshold(25);
    QCOMPARE(lib.api.recognizeFace(as(frame(A, testVariants()[0]))), 12);
    QCOMPARE(lib.api.recognizeFace(as(frame(B, testVariants()[0]))), 7);
    QCOMPARE(lib.api.getRecoFrame().size(), QSize(320, 240));
}

// A frame of 4000 x 3000 or more is scaled to fit 1280 x 1280 first, by
// detection, recognition and enrolment; smaller frames are not.
void TestVultara::largeFramesAreSearchedScaled()
{
    Library lib;
    lib.enroll(A, 12, trainingVariants());
    lib.enroll(B, 7, trainingVariants());
    lib.api.createCsv();
    QVERIFY(lib.api.trainRecognizer());
    lib.api.setThreshold(25);
    const QImage large = sized(QSize(4000, 3000));
    const QImage below = sized(QSize(1280, 960));

    QCOMPARE(lib.api.detectFace(large, 0, 100), 1);
    // The factor is 1280 / 4000 = 0.32, and 3000 * 0.32 = 960. The portrait frame below gives the
    // same sides exchanged.
    QCOMPARE(lib.api.getMarkedFrame().size(), QSize(1280, 960));
    QCOMPARE(lib.api.detectFace(sized(QSize(3000, 4000)), 0, 100), 1);
    QCOMPARE(lib.api.getMarkedFrame().size(), QSize(960, 1280));
    QCOMPARE(lib.api.detectFace(sized(QSize(3999, 3000)), 0, 100), 1);
    // One column short of the limit, so the frame is searched at its full size.
    QCOMPARE(lib.api.getMarkedFrame().size(), QSize(3999, 3000));
    QCOMPARE(lib.api.recognizeFace(large), 12);
    QCOMPARE(lib.api.getRecoFrame().size(), QSize(1280, 960));
    QVERIFY(lib.api.getConfidence() < 25);
    // The eight training pictures are stored already, so this one is the ninth.
    QCOMPARE(lib.api.enrollFace(large, 12), 9);
    QCOMPARE(lib.api.getLastPhoto().size(), QSize(40, 60));
    QCOMPARE(lib.api.getRecoFrame().size(), QSize(1280, 960));

    // It costs about what a frame of the scaled size costs: timed in turn, best of five.
    QElapsedTimer timer;
    // Start at the largest value so that the first measurement replaces them.
    qint64 largeNs = LLONG_MAX, belowNs = LLONG_MAX;
    // The two sizes take turns, so a busy spell of the machine hits both, and the shortest of five
    // runs is the one least disturbed.
    for (int i = 0; i < 5; ++i) {
        timer.start();
        QCOMPARE(lib.api.detectFace(large, 0, 100), 1);
        largeNs = std::min(largeNs, timer.nsecsElapsed());
        timer.start();
        QCOMPARE(lib.api.detectFace(below, 0, 100), 1);
        belowNs = std::min(belowNs, timer.nsecsElapsed());
    }
    qInfo("4000 x 3000: %.1f ms, 1280 x 960: %.1f ms", largeNs / 1e6, belowNs / 1e6);
    // The large frame has 12,000,000 pixels against 1,228,800, almost ten times as many. Staying
    // below three times the cost is thus a sign that the search ran on the scaled frame.
    QVERIFY2(largeNs < 3 * belowNs, qPrintable(QString::number(double(largeNs) / belowNs)));
}

// Threads calling the library at once, as the terminal's worker does next to
// other callers: every result is what the call would give alone, and nothing
// crashes. One thread detects and recognises, one enrols more faces of the
// same person, one rebuilds the index and trains, one reads the getters, and
// the GUI thread takes the marked frame.
void TestVultara::concurrentCallsFromThreads()
{
    Library lib;
    lib.enroll(A, 12, trainingVariants());
    lib.enroll(B, 7, trainingVariants());
    lib.api.createCsv();
    // Trained before the threads start, so that recognition has a model from its first call on.
    QVERIFY(lib.api.trainRecognizer());
    lib.api.setThreshold(25);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));

    // A failed QCOMPARE returns from the function it stands in, which inside a thread would end
    // just that lambda. The threads therefore count wrong results, and the test compares the count
    // after they have ended.
    std::atomic<int> wrong{0};
    // Has to match the number of threads started below. Each lowers it as its last step, and the
    // GUI loop runs until it reaches 0.
    std::atomic<int> running{4};
    const auto check = [&](bool good) {
        if (!good)
            ++wrong;
    };
    const QList<Variant> probes = testVariants();
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < 30; ++i) {
            const Variant v = probes[i % probes.size()];
            check(lib.api.detectFace(frame(A, v), 320, 100) == 1);
            // The answer must stay 12 while other threads add pictures of 12, rebuild the index
            // and train again.
            check(lib.api.recognizeFace(frame(A, v)) == 12);
            check(lib.api.detectFace(frame(B, v), 320, 100) == 1);
            check(lib.api.recognizeFace(frame(B, v)) == 7);
        }
        --running;
    });
    threads.emplace_back([&] {
        // Goes through the eight training variants three times, always for the same person, so the
        // numbering must hold while other calls interleave.
        for (int i = 0; i < 24; ++i)
            check(lib.api.enrollFace(frame(A, trainingVariants()[i % 8]), 12) > 0);
        --running;
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 10; ++i) {
            lib.api.createCsv();
            check(lib.api.trainRecognizer());
        }
        --running;
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 300; ++i) {
            const QImage reco = lib.api.getRecoFrame();
            // Null is allowed because the library may not have made the picture yet; a picture of
            // another size would mean that a half-changed state was read.
            check(reco.isNull() || reco.size() == QSize(320, 240));
            const QImage photo = lib.api.getLastPhoto();
            check(photo.isNull() || photo.size() == QSize(40, 60));
            check(lib.api.getMinFaceSize() == 100);
            // Writes the value that is already set, so the setter runs against the other calls
            // without changing what recognition accepts.
            lib.api.setThreshold(25);
            check(lib.api.getThreshold() == 25);
            lib.api.getConfidence();
            lib.api.getMeantLabel();
        }
        --running;
    });
    while (running > 0) {
        // QPixmap belongs to the GUI thread in Qt, so this getter is called here and not in one of
        // the started threads.
        const QPixmap marked = lib.api.getMarkedFrame();
        check(marked.isNull() || marked.size() == QSize(320, 240));
        QThread::msleep(1);
    }
    // The lambdas hold references to lib, wrong and the other locals, so the threads must end
    // before these are read for the last time or destroyed.
    for (std::thread& t : threads)
        t.join();
    QLoggingCategory::setFilterRules(QString());
    QCOMPARE(wrong.load(), 0);
    // The 8 pictures from the start and the 24 from the thread. Fewer files would mean that two
    // enrolments got the same number and one overwrote the other.
    QCOMPARE(QDir(lib.dir.filePath("pic/12")).entryList(QDir::Files).size(), 8 + 24);
}

namespace {
// The first mapped file of /proc/self/maps whose name contains part, "-" for none.
QByteArray mappedFile(const QByteArray& part)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return "unreadable";
    // The file is read whole and then split, because files under /proc report a size of 0 and
    // cannot be measured beforehand.
    for (const QByteArray& line : maps.readAll().split('\n')) {
        // The path begins at the first slash of a line. Mappings without a file, such as the
        // stack, have none and are passed over.
        const int slash = line.indexOf('/');
        if (slash >= 0 && line.mid(slash).contains(part))
            return line.mid(slash);
    }
    return "-";
}
} // namespace

// Written out instead of QTEST_MAIN because the executable has three roles: engine child, fatal
// child and the tests. The children are recognised by their environment variable and return before
// a test object is made.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(ENGINE_CHILD)) {
        // Child of engineComesFromTheLibraryFolder: which library is mapped,
        // which engine after a construction, and the first calls' results.
        QGuiApplication app(argc, argv);
        // Taken before the construction, when the engine is not loaded yet. Later the same search
        // text would also match the engine's file name.
        printf("before: %s\n", mappedFile("libVultara").constData());
        // Flushed at once, so the line reaches the parent even if the construction below ends the
        // process.
        fflush(stdout);
        Vultara api("haar.xml", true, "pic");
        printf("after: %s\n", mappedFile("libVultaraEngine").constData());
        QImage blank(320, 240, QImage::Format_RGB32);
        blank.fill(Qt::gray);
        const int detect = api.detectFace(blank, 320, 100);
        const int enrol = api.enrollFace(blank, 5);
        const int recognise = api.recognizeFace(blank);
        // Training runs before needTrain is read in the line printed below, so that value shows
        // whether the attempt cleared the flag.
        const bool train = api.trainRecognizer();
        printf("detect=%d enrol=%d recognise=%d train=%d needTrain=%d\n", detect, enrol, recognise, int(train),
               int(api.getNeedTrain()));
        return 0;
    }
    if (qEnvironmentVariableIsSet(FATAL_CHILD)) {
        // Child of neitherCascadeNorAutogenEndsTheProcess: run in a folder where
        // neither cascade can be had.
        QGuiApplication app(argc, argv);
        Vultara api("haar.xml", true, "pic");
        // Reached if the constructor returns; the parent takes this word as the sign that the
        // process was not ended.
        printf("constructed\n");
        return 0;
    }
    QGuiApplication app(argc, argv);
    TestVultara test;
    // Does what QTEST_MAIN would do here: it tells Qt Test where the source is, which it uses to
    // find test data.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_vultara.moc"
