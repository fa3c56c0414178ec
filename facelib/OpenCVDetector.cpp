/*
 * Finds faces in Qt images with a cascade classifier, stores enrolled faces as numbered JPEG files
 * in one folder per person, and names faces with either LBPH or embeddings. A frame becomes a
 * colour matrix, then an equalised grey copy for the cascade, whose rectangles land in the shared
 * faces list used for marking, cropping and recognition. With embeddings an enrolled face joins
 * the gallery at once, while LBPH learns from the index written by createCsv when it is trained.
 * Later detections, enrolments and recognitions overwrite the shared frames and rectangles, so
 * pictures must be fetched before the next such call.
 */
#include "OpenCVDetector.h"
#include "EmbeddingEngine.h"
#include "FaceGeometry.h"
#include "KVB.h"
#include "VultaraExport.h"
#include "LogUnit.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cfloat>
#include <type_traits>

#include <opencv2/imgproc.hpp>

TEV_LOG_UNIT(lcDetector, "vultara.detector")

namespace {
const char AUTOGEN_FILE[] = "frontalface-autogen.xml";
const cv::Scalar GREEN(0, 255, 0, 0);
const cv::Scalar RED(0, 0, 255, 0);
// A frame of this many pixels or more (4000 x 3000) is scaled to fit a square
// of LARGE_FRAME_SIDE before anything else; searching it whole takes half a second.
const qint64 LARGE_FRAME_PIXELS = 4000 * 3000;
const int LARGE_FRAME_SIDE = 1280;

// A folder name that names a person: a decimal integer above 0.
bool isPersonFolder(const QString& name)
{
    // Text that is not a number gives 0 and ok false, so "p" is refused; "-3" parses but fails the
    // comparison.
    bool ok = false;
    return name.toInt(&ok, 10) > 0 && ok;
}

// The frame as a matrix, in one of the two colour formats the library works
// on, and scaled down when it is very large.
cv::Mat colourMatrix(const QImage& frame)
{
    QImage image = frame;
    // The product is taken in 64 bits so that huge sides cannot overflow int. A 4000 x 3000 frame
    // has exactly 12,000,000 pixels, so it is already scaled, to 1280 x 960.
    if (qint64(image.width()) * image.height() >= LARGE_FRAME_PIXELS)
        image = image.scaled(LARGE_FRAME_SIDE, LARGE_FRAME_SIDE, Qt::KeepAspectRatio, Qt::FastTransformation);
    // The result therefore has three or four channels, which callers must tell apart. A null image
    // skips the conversion and ends as an empty matrix.
    if (!image.isNull() && image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_RGB888)
        image = image.convertToFormat(QImage::Format_RGB32);
    // Cloning is required because the local image goes away on return.
    return KVB::QImageToCvMat(image, true);
}
} // namespace

OpenCVDetector::OpenCVDetector(const QString& haarFile, bool manualTrain, const QString& baseDirectory)
    : QObject(nullptr)
    , confidence(DBL_MAX)
    , maxDistance(EmbeddingEngine::DEFAULT_MAX_DISTANCE)
    , margin(EmbeddingEngine::DEFAULT_MARGIN)
{
    // The name is relative, so the file is created, or emptied, in the working directory even when
    // haarFile turns out to be readable. In that case a failure here costs only a warning.
    QFile autogen(QString::fromLatin1(AUTOGEN_FILE));
    const bool autogenOpen = autogen.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    QFile haar(haarFile);
    if (haar.open(QIODevice::ReadOnly | QIODevice::Text)) {
        cascadeFile = haarFile.toUtf8();
        if (!autogenOpen)
            qCWarning(lcDetector) << "OpenCVDetector::OpenCVDetector() cannot create" << AUTOGEN_FILE << "- using" << haarFile;
    } else {
        // Without a readable cascade file the embedded one must be written out.
        if (!autogenOpen)
            qFatal("OpenCVDetector::OpenCVDetector() FATAL::: Nie je mozne vytvorit frontalface-autogen.xml !");
        QFile resource(QStringLiteral(":/frontalface.xml"));
        if (!resource.open(QIODevice::ReadOnly | QIODevice::Text))
            qFatal("OpenCVDetector::OpenCVDetector() FATAL::: Nie je mozne otvorit resource :/frontalface.xml !");
        while (!resource.atEnd()) {
            QByteArray line = resource.readLine();
            // The line break is removed and written again so that a last line without one also
            // ends in a break.
            if (line.endsWith('\n'))
                line.chop(1);
            autogen.write(line);
            autogen.write("\n");
        }
        // Nothing is parsed yet. The local file object flushes and closes when the constructor
        // returns, and loadCascade reads the file on first use.
        cascadeFile = AUTOGEN_FILE;
    }
    qCDebug(lcDetector) << "OpenCVDetector::OpenCVDetector() haarFile: " << haarFile;

    baseDir = baseDirectory;
    needTrain = true;
    rescanFolder = true;
    threshold = 20.0;
    imageCounter = 0;
    lastEnrolId = 0;
    trainFailed = false;
    minFaceSize = 150;
    // Radius 1, 2 neighbours and an 8 x 8 grid give 4 patterns per cell, so each face is described
    // by 8 * 8 * 4 = 256 numbers. With DBL_MAX as its limit the recogniser itself does not turn
    // away a distant face; recognizeFace applies threshold instead.
    recognizer = cv::face::LBPHFaceRecognizer::create(1, 2, 8, 8, DBL_MAX);
    if (manualTrain)
        qCDebug(lcDetector) << "constructor ::: Manual train";
}

OpenCVDetector::~OpenCVDetector() = default;

void OpenCVDetector::setEngine(const QString& name)
{
    const QString value = name.trimmed().toLower();
    if (value != QLatin1String("embedding") && value != QLatin1String("lbph") && value != QLatin1String("auto")) {
        qCWarning(lcDetector) << "OpenCVDetector: unknown face engine" << name << "- choosing by the image base";
        engineSetting = QStringLiteral("auto");
    } else {
        engineSetting = value;
    }
    // Only the setting is stored here. The next usesEmbedding call resolves it against the image
    // base, and needTrain makes the next recognition train the engine chosen.
    engineResolved = -1;
    needTrain = true;
}

// Resolves the setting on the first call and remembers the answer. With "auto" the choice
// therefore stays put while pictures are added to the base, until setEngine or clearImgdb resets
// it to -1.
bool OpenCVDetector::usesEmbedding()
{
    if (engineResolved < 0) {
        if (engineSetting == QLatin1String("auto"))
            engineResolved = EmbeddingEngine::isLbphBase(baseDir) ? 0 : 1;
        else
            engineResolved = engineSetting == QLatin1String("embedding") ? 1 : 0;
        qCDebug(lcDetector) << "OpenCVDetector: face engine" << (engineResolved ? "embedding" : "LBPH") << "(setting"
                            << engineSetting << ")";
    }
    return engineResolved == 1;
}

// Creation is put off until an embedding is really needed. Limits set before that wait in
// maxDistance and margin and are handed over here; afterwards the setters pass changes straight
// on, so both places must be kept equal.
EmbeddingEngine* OpenCVDetector::embedding()
{
    if (!embeddingEngine) {
        embeddingEngine = std::make_unique<EmbeddingEngine>(baseDir);
        embeddingEngine->maxDistance = maxDistance;
        embeddingEngine->margin = margin;
    }
    return embeddingEngine.get();
}

void OpenCVDetector::setMaxDistance(double value)
{
    maxDistance = value;
    if (embeddingEngine)
        embeddingEngine->maxDistance = value;
}

void OpenCVDetector::setMargin(double value)
{
    margin = value;
    if (embeddingEngine)
        embeddingEngine->margin = value;
}

bool OpenCVDetector::loadCascade()
{
    const QFileInfo info(QString::fromUtf8(cascadeFile));
    // Parsing is skipped while path, size and modification time are all unchanged, so a cascade
    // file replaced on disk is picked up by the next call.
    if (!cascade.empty() && info.exists() && info.absoluteFilePath() == parsedPath && info.size() == parsedSize
        && info.lastModified() == parsedTime)
        return true;
    parsedPath.clear();
    bool loaded = false;
    try {
        loaded = cascade.load(std::string(cascadeFile.constData()));
    } catch (const cv::Exception& e) {
        qCWarning(lcDetector) << "OpenCVDetector: cannot parse the cascade" << cascadeFile << e.what();
        loaded = false;
    }
    if (!loaded) {
        // An emptied classifier fails the test at the top, so the next call tries the file again
        // instead of using a half-loaded cascade.
        cascade = cv::CascadeClassifier();
        return false;
    }
    parsedPath = info.absoluteFilePath();
    parsedSize = info.size();
    parsedTime = info.lastModified();
    return true;
}

// Fills faces with rectangles in the pixel coordinates of the given frame. An empty frame makes
// cvtColor throw before faces is cleared, so callers must catch cv::Exception and must not rely on
// the list afterwards.
void OpenCVDetector::cascadePass(const cv::Mat& frame, unsigned minSize, cv::Mat* greyOut)
{
    cv::Mat grey, equalised;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    cv::equalizeHist(grey, equalised);
    faces.clear();
    // The search window grows by a tenth per step and a hit needs 2 neighbouring hits. The zero
    // maximum size means no upper limit.
    cascade.detectMultiScale(equalised, faces, 1.1, 2, cv::CASCADE_SCALE_IMAGE,
                             cv::Size(int(minSize), int(minSize)), cv::Size(0, 0));
    if (greyOut)
        *greyOut = grey;
}

// Returns the number of faces, 0 also when OpenCV throws, and -1 when the cascade cannot be
// loaded.
int OpenCVDetector::detectFace(const QImage& frame, unsigned maxSide, unsigned minFace)
{
    // The value outlives this call: later enrolments and recognitions search with the same minimum
    // until it is changed.
    minFaceSize = minFace;
    QImage image = frame;
    // The frame is fitted into a square of maxSide, which can also enlarge it: 640 x 480 with 1280
    // becomes 1280 x 960. Both minFace and the rectangles found count pixels of the scaled frame.
    if (maxSide != 0 && !image.isNull())
        image = image.scaled(int(maxSide), int(maxSide), Qt::KeepAspectRatio, Qt::FastTransformation);
    recoFrame = colourMatrix(image);
    if (!loadCascade()) {
        qCWarning(lcDetector) << "OpenCVDetector::detectFace()  Error loading HAAR Cascade XML\n";
        return -1;
    }
    try {
        cascadePass(recoFrame, minFace);
    } catch (const cv::Exception& e) {
        qCWarning(lcDetector) << "OpenCVDetector::detectFace() ERROR:" << e.what();
        // The pass may have thrown before clearing the list, and rectangles of an earlier frame
        // must not remain.
        faces.clear();
        return 0;
    }
    // Taken before the marks are drawn, so that getFaceByIndex cuts faces without green lines in
    // them.
    detectFrame = recoFrame.clone();
    for (const cv::Rect& face : faces)
        FaceGeometry::drawMark(recoFrame, FaceGeometry::narrowBox(face), GREEN);
    markedFrame = recoFrame.clone();
    return int(faces.size());
}

QPixmap OpenCVDetector::getMarkedFrame() const
{
    return QPixmap::fromImage(KVB::cvMatToQImage(markedFrame));
}

QPixmap OpenCVDetector::getFaceByIndex(unsigned index) const
{
    const size_t n = faces.size();
    if (n == 0) {
        qCWarning(lcDetector) << "OpenCVDetector::getFaceByIndex() ERROR: no face detected";
        return QPixmap();
    }
    if (index >= n) {
        qCWarning(lcDetector) << "OpenCVDetector::getFaceByIndex() ERROR: Prekročený index";
        // An index past the end gives the last face: with 3 faces, 7 becomes 2.
        index = unsigned(n - 1);
    }
    // faces may come from an enrolment or recognition on another frame size.
    const cv::Rect cut = faces[index] & cv::Rect(0, 0, detectFrame.cols, detectFrame.rows);
    if (cut.area() <= 0)
        return QPixmap();
    return QPixmap::fromImage(KVB::cvMatToQImage(detectFrame(cut).clone()));
}

// Returns the number of the stored file, 0 when nothing was stored and -1 when the cascade cannot
// be loaded. The red marks stay in recoFrame even when the face count is wrong, so the caller can
// show what was found.
int OpenCVDetector::enrollFace(const QImage& frame, int id)
{
    faces.clear();
    if (id <= 0) {
        qCWarning(lcDetector) << "OpenCVDetector::enrollFace() refused: a person id must be above 0, not" << id;
        return 0;
    }
    idText = QString::number(id);
    recoFrame = colourMatrix(frame);
    if (!loadCascade()) {
        qCWarning(lcDetector) << "--(!)Error loading HAAR Cascade XML\n";
        return -1;
    }
    cv::Mat photo;
    try {
        // The stored picture is cut from this copy, because the marks drawn on recoFrame below
        // would otherwise end up in it.
        cleanFrame = recoFrame.clone();
        cascadePass(recoFrame, minFaceSize);
        for (const cv::Rect& face : faces)
            FaceGeometry::drawMark(recoFrame, FaceGeometry::narrowBox(face), RED);
        // With no face there is nothing to store, and with several it is unclear which one belongs
        // to the id.
        if (faces.size() != 1)
            return 0;
        if (usesEmbedding()) {
            // This shares pixels with cleanFrame at first. Going from four channels to three makes
            // cvtColor allocate a new buffer, so cleanFrame keeps its own.
            cv::Mat colour = cleanFrame;
            if (colour.channels() == 4)
                cv::cvtColor(cleanFrame, colour, cv::COLOR_BGRA2BGR);
            photo = embedding()->chip(colour, faces[0]);
            if (photo.empty()) {
                qCWarning(lcDetector) << "OpenCVDetector::enrollFace() no aligned face (are the face networks installed?)";
                return 0;
            }
        } else {
            cv::Mat crop = FaceGeometry::faceCrop(cleanFrame, faces[0]);
            cv::cvtColor(crop, photo, cv::COLOR_BGR2GRAY);
            photo.convertTo(photo, CV_8U, 1, 0);
        }
    } catch (const cv::Exception& e) {
        qCWarning(lcDetector) << "OpenCVDetector::enrollFace() ERROR: " << e.what();
        return 0;
    }
    return storeEnrolled(photo, id);
}

// Expects idText to hold the same id already, since the folder and file names are built from it.
// The engine in use decides how the picture is written and whether the gallery is updated.
int OpenCVDetector::storeEnrolled(const cv::Mat& photo, int id)
{
    // The numbering changes only once a file is stored.
    unsigned counter = imageCounter;
    bool rescan = rescanFolder;
    // Another person's numbering has nothing to do with the last one's, so the folder is counted
    // anew.
    if (id != lastEnrolId) {
        counter = 0;
        rescan = true;
    }
    const QString personDir = QStringLiteral("%1/%2").arg(baseDir, idText);
    // QDir::mkdir makes a single level, so the parent of baseDir must exist already.
    if (!QFileInfo(baseDir).isDir() && !QDir().mkdir(baseDir)) {
        qCWarning(lcDetector) << "OpenCVDetector::enrollFace() ERROR: cannot create the folder" << baseDir;
        return 0;
    }
    if (!QFileInfo(personDir).isDir() && !QDir().mkdir(personDir)) {
        qCWarning(lcDetector) << "OpenCVDetector::enrollFace() ERROR: cannot create the folder" << personDir;
        return 0;
    }
    // The count is only a starting guess. With 001, 003, 004 and 005 stored it gives 4 + 1 = 5,
    // which is taken, so the loop below moves on to 006.
    if (rescan)
        counter = unsigned(QDir(personDir).entryList(QDir::Files | QDir::Hidden | QDir::System).size()) + 1;
    // Numbers are padded to three digits but not cut: 7 becomes 007.jpg and 1000 becomes 1000.jpg.
    auto fileName = [&](unsigned n) {
        return QStringLiteral("%1/%2/%3.jpg").arg(baseDir, idText, QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')));
    };
    // Never over a stored face: the next free number.
    while (QFileInfo::exists(fileName(counter)))
        ++counter;
    const QString path = fileName(counter);
    const bool chip = usesEmbedding();
    // Chips are saved at quality 95 and LBPH pictures at Qt's default, which -1 selects.
    if (!KVB::cvMatToQImage(photo).save(path, "JPG", chip ? 95 : -1)) {
        qCWarning(lcDetector) << "OpenCVDetector::enrollFace() ERROR: cannot write" << path;
        return 0;
    }
    // The stored picture is what training embeds; the gallery takes it at once.
    if (chip && !embedding()->addStored(path, id, photo)) {
        // A file without its embedding would leave folder and gallery at odds. The counters are
        // set only below, so the number is free for the next attempt.
        QFile::remove(path);
        qCWarning(lcDetector) << "OpenCVDetector::enrollFace() ERROR: cannot embed the face";
        return 0;
    }
    // From here on the enrolment counts as done. needTrain is left alone: LBPH learns the new face
    // only once createCsv and a training have run.
    lastPhoto = photo;
    lastEnrolId = id;
    rescanFolder = false;
    imageCounter = counter + 1;
    return int(counter);
}

QString OpenCVDetector::csvPath() const
{
    return QStringLiteral("%1/imgbase.csv").arg(baseDir);
}

void OpenCVDetector::createCsv()
{
    QDir base(baseDir);
    const QStringList folders = base.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    QFile csv(csvPath());
    if (!csv.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        qCWarning(lcDetector) << "OpenCVDetector::createCsv()  ERROR: Open CSV file FAILED!";
        return;
    }
    QTextStream out(&csv);
    // Writing folder by folder keeps the lines of one person together, which the people count in
    // trainRecognizer relies on. A line is the absolute picture path, a semicolon and the folder
    // name.
    for (const QString& name : folders) {
        const QString folder = QStringLiteral("%1/%2").arg(baseDir, name);
        if (!isPersonFolder(name)) {
            qCDebug(lcDetector) << "\"imgbase\" DIR contains a garbage! ... skipped DIR :" << name;
            continue;
        }
        const QDir dir(folder);
        const QStringList files = dir.entryList(QDir::Files, QDir::Unsorted);
        for (const QString& file : files)
            out << QFileInfo(dir, file).absoluteFilePath() << ';' << name << '\n';
    }
    // The stream has a buffer of its own, which must reach the file before the file is closed.
    out.flush();
    csv.close();
    qCDebug(lcDetector) << "Create CSV SUCCESS.";
}

bool OpenCVDetector::removeHumanByID(int id)
{
    const QDir base(baseDir);
    QDir dir(QStringLiteral("%1/%2").arg(baseDir).arg(id));
    if (!dir.exists())
        return false;
    const bool removed = dir.removeRecursively();
    // Rebuilt even after a partial removal, so the index lists just the files that are still
    // there.
    createCsv();
    // The gallery file can exist before the engine object does, so the engine is made if need be
    // to drop the person there too. With neither present there is nothing to update.
    if (embeddingEngine || base.exists(QString::fromLatin1(EmbeddingEngine::GALLERY_FILE)))
        embedding()->removePerson(id);
    return removed;
}

bool OpenCVDetector::clearImgdb()
{
    QDir base(baseDir);
    if (!base.exists())
        return false;
    // The person folders and the index; the event photos in "p" and anything else stay.
    bool all = true;
    // The removal stands left of the && here and in the loop, so it runs even after an earlier
    // failure and one locked file does not stop the rest.
    if (base.exists(QStringLiteral("imgbase.csv")))
        all = base.remove(QStringLiteral("imgbase.csv")) && all;
    const QStringList folders = base.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : folders) {
        if (isPersonFolder(name))
            all = QDir(base.filePath(name)).removeRecursively() && all;
    }
    if (embeddingEngine)
        embeddingEngine->clear();
    else
        base.remove(QString::fromLatin1(EmbeddingEngine::GALLERY_FILE));
    // An emptied base is a new one: it takes the engine the setting chooses.
    engineResolved = -1;
    return all;
}

QImage OpenCVDetector::getLastPhoto() const
{
    // The copy gives the caller an image with its own pixels instead of one sharing the matrix's.
    return KVB::cvMatToQImage(lastPhoto).copy();
}

void OpenCVDetector::readCsv()
{
    images.clear();
    labels.clear();
    qCDebug(lcDetector) << "\n\n\nOpenCVDetector::readCsv() baseDir ::" << baseDir;
    QFile csv(csvPath());
    if (!csv.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCWarning(lcDetector) << "OpenCVDetector::readCsv() ERROR: Open CSV file FAILED!";
        return;
    }
    qCDebug(lcDetector) << "OpenCVDetector::readCsv() READING START ...... ";
    QTextStream in(&csv);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const QStringList parts = line.split(QLatin1Char(';'), Qt::KeepEmptyParts, Qt::CaseSensitive);
        if (parts.size() < 2) {
            qCWarning(lcDetector) << "OpenCVDetector::readCsv() skipped a line without a person id:" << line;
            continue;
        }
        bool numeric = false;
        const int label = parts[1].toInt(&numeric, 10);
        // Ids of 0 and below are kept out because 0 means nobody in the results and serves as the
        // starting value of the people count in trainRecognizer.
        if (!numeric || label <= 0) {
            qCWarning(lcDetector) << "OpenCVDetector::readCsv() skipped a line whose person id is not a number above 0:" << line;
            continue;
        }
        // One damaged file must not hide the people listed after it.
        const QImage image(parts[0], "JPG");
        if (image.isNull()) {
            qCWarning(lcDetector) << "OpenCVDetector::readCsv() ERROR : cannot read" << parts[0] << "- skipped";
            continue;
        }
        try {
            const cv::Mat colour = KVB::QImageToCvMat(image.convertToFormat(QImage::Format_RGB32), true);
            cv::Mat grey;
            cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
            grey.convertTo(grey, CV_8U, 1, 0);
            cv::equalizeHist(grey, grey);
            // Both lists grow only after the conversions that may throw, so a picture and its
            // label keep the same index.
            images.push_back(grey);
            labels.push_back(label);
        } catch (const cv::Exception& e) {
            qCWarning(lcDetector) << "OpenCVDetector::readCsv() ERROR : while{}" << e.what();
        }
    }
    qCDebug(lcDetector) << "OpenCVDetector::readCsv() READING END.";
}

bool OpenCVDetector::trainRecognizer()
{
    // Cleared before the outcome is known, so a failed training is not repeated for every frame.
    // trainFailed remembers the failure, and LBPH recognition then answers 0 until a later
    // training succeeds.
    needTrain = false;
    if (usesEmbedding()) {
        qCDebug(lcDetector) << "\nOpenCVDetector::trainRecognizer():: Train started ........... ";
        trainFailed = !embedding()->train();
        qCDebug(lcDetector) << "Total images: " << embedding()->gallery().size();
        return !trainFailed;
    }
    readCsv();
    qCDebug(lcDetector) << "\nOpenCVDetector::trainRecognizer():: Train started ........... ";
    qCDebug(lcDetector) << "Total images: " << images.size();

    // Counts changes of label, not distinct labels: 3, 3, 5, 5 gives 2, while 3, 5, 3 would give
    // 3. It is right as long as each person's lines stand together in the index.
    int people = 0;
    int previous = 0;
    for (int label : labels) {
        if (label != previous) {
            ++people;
            previous = label;
        }
    }
    // An unreadable or empty index ends here as well, with 0 people.
    if (people < 2) {
        trainFailed = true;
        qCDebug(lcDetector) << "OpenCVDetector::trainRecognizer():: Train FAIL (At least two classes (people) are needed to perform a LDA.)\n";
        return false;
    }
    if (images.empty()) {
        trainFailed = true;
        qCDebug(lcDetector) << "OpenCVDetector::trainRecognizer():: Train FAIL (empty vectors)\n";
        return false;
    }
    if (labels.size() != images.size()) {
        qCDebug(lcDetector) << "OpenCVDetector::trainRecognizer():: Train FAIL (vectors must be the same size)\n";
        trainFailed = true;
        return false;
    }
    try {
        recognizer->train(images, labels);
    } catch (const cv::Exception& e) {
        qCWarning(lcDetector) << "OpenCVDetector::trainRecognizer() ::: " << e.what();
        trainFailed = true;
        return false;
    }
    qCDebug(lcDetector) << "OpenCVDetector::trainRecognizer():: Train done\n";
    trainFailed = false;
    return true;
}

// Returns the accepted person's id, or 0 for nobody and for failures. With several faces, the
// result, confidence and meantLabel are those of the last rectangle, while each face handled gets
// its mark.
int OpenCVDetector::recognizeFace(const QImage& frame)
{
    faces.clear();
    if (!loadCascade()) {
        qCWarning(lcDetector) << "--(!)Error loading HAAR Cascade XML\n";
        return 0;
    }
    recoFrame = colourMatrix(frame);
    if (needTrain && !trainRecognizer())
        trainFailed = true;
    // An empty gallery answers nobody; enrolment fills it without training.
    if (trainFailed && !usesEmbedding()) {
        qCWarning(lcDetector) << "*** Train FAILURE - Unexpected return from recognizeFace() ***";
        return 0;
    }
    // Every crop comes from one grey copy (not equalised) made before any mark is drawn.
    cv::Mat grey;
    try {
        cascadePass(recoFrame, minFaceSize, &grey);
        if (faces.empty())
            return 0;
    } catch (const cv::Exception& e) {
        qCWarning(lcDetector) << "OpenCVDetector::recognizeFace() ERROR:" << e.what();
        return 0;
    }
    int result = 0;
    if (usesEmbedding()) {
        // The engine needs three channels and a picture free of marks, while the loop draws on
        // recoFrame. The four-channel conversion allocates a new matrix anyway; the other branch
        // has to clone.
        cv::Mat colour = recoFrame;
        if (colour.channels() == 4)
            cv::cvtColor(recoFrame, colour, cv::COLOR_BGRA2BGR);
        else
            colour = recoFrame.clone();
        for (const cv::Rect& face : faces) {
            const FaceGallery::Match match = embedding()->recognise(colour, face);
            // The nearest person and distance are kept even when the match is refused, so a caller
            // can see how close it was.
            confidence = match.distance;
            meantLabel = match.nearest;
            result = match.id;
            FaceGeometry::drawMark(recoFrame, FaceGeometry::fullBox(face), GREEN);
        }
        return result;
    }
    for (const cv::Rect& face : faces) {
        // These starting values count as nobody if predict leaves them untouched.
        int label = -1;
        double distance = DBL_MAX;
        try {
            recognizer->predict(FaceGeometry::faceCrop(grey, face), label, distance);
        } catch (const cv::Exception& e) {
            qCWarning(lcDetector) << "Recognizer model ERROR! :" << e.what();
            // One failed prediction ends the call with 0, even if an earlier face was recognised.
            return 0;
        }
        // Distance and label are stored whether or not the face is accepted. With threshold 20,
        // label 7 at 19.5 is accepted, while at exactly 20 the result is 0 and meantLabel still
        // says 7.
        confidence = distance;
        meantLabel = label;
        // A distance that is not a number fails the comparison.
        result = (threshold > distance && label > 0) ? label : 0;
        FaceGeometry::drawMark(recoFrame, FaceGeometry::fullBox(face), GREEN);
    }
    return result;
}

QImage OpenCVDetector::getRecoFrame() const
{
    return KVB::cvMatToQImage(recoFrame).copy();
}

// The engine library's entry point (FACE_DETECTOR_FACTORY).
extern "C" VULTARA_EXPORT FaceDetector* vultaraCreateDetector(const QString& haarFile, bool manualTrain,
                                                               const QString& baseDir)
{
    // An extern "C" name carries no parameter types, so a loader looking it up could not notice a
    // changed signature. The check turns such a mismatch into a build error.
    static_assert(std::is_same<decltype(&vultaraCreateDetector), FaceDetectorFactory>::value,
                  "the factory's type is FaceDetectorFactory");
    // The object has no QObject parent, so the caller owns it and must delete it.
    return new OpenCVDetector(haarFile, manualTrain, baseDir);
}
