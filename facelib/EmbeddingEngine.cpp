/*
 * Recognises people by comparing a face's embedding with a gallery that is kept on disk between
 * runs. A face in a frame becomes a chip and then an embedding through networks(); enrolment and
 * training put embeddings into the gallery, and recognition looks up the nearest person.
 * Enrolment, removal and training write the gallery back, and training reuses what it finds there.
 * OpenCV exceptions from the networks are caught here, logged and turned into an empty or failed
 * result.
 */
#include "EmbeddingEngine.h"
#include "KVB.h"
#include "LogUnit.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTextStream>

TEV_LOG_UNIT(lcEmbedding, "vultara.embedding")

const char EmbeddingEngine::GALLERY_FILE[] = "embeddings.csv";

EmbeddingEngine::EmbeddingEngine(const QString& base, const QString& models)
    : baseDir(base)
    , modelDir(models)
{
    // What was kept stays until training rebuilds it from the index, so that
    // enrolments and removals before training keep the other people's entries.
    faces.readCache(galleryPath());
    faces.adoptCache();
}

FaceEmbedder& EmbeddingEngine::networks()
{
    // The object stays even when its files could not be loaded, so a failed load is not tried
    // again and later embeddings come back empty.
    if (!embedder)
        embedder = std::make_unique<FaceEmbedder>(modelDir);
    return *embedder;
}

QString EmbeddingEngine::galleryPath() const
{
    return QDir(baseDir).filePath(QString::fromLatin1(GALLERY_FILE));
}

// Only folders with a number for a name count as people. The first picture whose size can be read
// decides for the whole base: 150 x 150 means chips, another size LBPH. A base without a readable
// picture counts as not LBPH.
bool EmbeddingEngine::isLbphBase(const QString& baseDir)
{
    const QDir base(baseDir);
    const QStringList folders = base.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : folders) {
        bool number = false;
        name.toInt(&number, 10);
        if (!number)
            continue;
        const QDir person(base.filePath(name));
        for (const QString& file : person.entryList(QDir::Files, QDir::Name)) {
            const QSize size = QImageReader(person.filePath(file)).size();
            if (size.isValid())
                return size != QSize(FaceEmbedder::CHIP_SIZE, FaceEmbedder::CHIP_SIZE);
        }
    }
    return false;
}

cv::Mat EmbeddingEngine::chip(const cv::Mat& bgr, const cv::Rect& face)
{
    try {
        return networks().chip(bgr, face);
    } catch (const cv::Exception& e) {
        qCWarning(lcEmbedding) << "EmbeddingEngine: cannot align the face:" << e.what();
        return cv::Mat();
    }
}

bool EmbeddingEngine::addStored(const QString& file, int id, const cv::Mat& chip)
{
    cv::Mat embedding;
    try {
        embedding = networks().embed(chip);
    } catch (const cv::Exception& e) {
        qCWarning(lcEmbedding) << "EmbeddingEngine: cannot embed" << file << e.what();
    }
    if (embedding.empty())
        return false;
    // The file must already be on disk, because writeCache() leaves out entries whose file it
    // cannot find. The absolute path is the key by which train() looks the picture up.
    faces.add(QFileInfo(file).absoluteFilePath(), id, embedding);
    faces.writeCache(galleryPath());
    return true;
}

bool EmbeddingEngine::train()
{
    // readCache() fills a lookup table apart from the gallery, so the emptied gallery receives
    // only what the index lists.
    faces.clear();
    faces.readCache(galleryPath());
    QFile csv(QDir(baseDir).filePath(QStringLiteral("imgbase.csv")));
    if (!csv.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCWarning(lcEmbedding) << "EmbeddingEngine::train() cannot open" << csv.fileName();
        return false;
    }
    QTextStream in(&csv);
    int embedded = 0, reused = 0, refused = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const QStringList parts = line.split(QLatin1Char(';'));
        bool number = false;
        // The line "a.jpg;7" gives id 7; with fewer than two fields number stays false and the
        // line is refused.
        const int id = parts.size() >= 2 ? parts[1].trimmed().toInt(&number, 10) : 0;
        if (!number || id <= 0) {
            qCWarning(lcEmbedding) << "EmbeddingEngine::train() refused a line without a valid person number:" << line;
            ++refused;
            continue;
        }
        const QString file = QFileInfo(parts[0]).absoluteFilePath();
        // Empty when the picture is new, or when its size or time differs from the kept entry.
        cv::Mat embedding = faces.cached(file);
        if (!embedding.empty()) {
            ++reused;
        } else {
            const QImage image(file);
            if (image.isNull() || image.size() != QSize(FaceEmbedder::CHIP_SIZE, FaceEmbedder::CHIP_SIZE)) {
                qCWarning(lcEmbedding) << "EmbeddingEngine::train() skipped" << file << "- not a face chip of this engine";
                ++refused;
                continue;
            }
            try {
                embedding = networks().embed(KVB::QImageToCvMat(image.convertToFormat(QImage::Format_RGB888), true));
            } catch (const cv::Exception& e) {
                qCWarning(lcEmbedding) << "EmbeddingEngine::train() cannot embed" << file << e.what();
            }
            // Also reached without an exception, when the networks are not loaded.
            if (embedding.empty()) {
                ++refused;
                continue;
            }
            ++embedded;
        }
        faces.add(file, id, embedding);
    }
    faces.writeCache(galleryPath());
    qCDebug(lcEmbedding) << "EmbeddingEngine::train()" << faces.people() << "people," << faces.size() << "chips:" << embedded
                         << "embedded," << reused << "kept," << refused << "refused";
    return !faces.isEmpty();
}

FaceGallery::Match EmbeddingEngine::recognise(const cv::Mat& bgr, const cv::Rect& face)
{
    if (faces.isEmpty())
        return FaceGallery::Match();
    cv::Mat embedding;
    try {
        FaceEmbedder& nets = networks();
        embedding = nets.embed(nets.chip(bgr, face));
    } catch (const cv::Exception& e) {
        qCWarning(lcEmbedding) << "EmbeddingEngine::recognise()" << e.what();
    }
    // A face without a chip or embedding arrives here empty, and match() then returns its result
    // unfilled.
    return faces.match(embedding, maxDistance, margin);
}

void EmbeddingEngine::removePerson(int id)
{
    faces.removePerson(id);
    faces.writeCache(galleryPath());
}

void EmbeddingEngine::clear()
{
    // This leaves the table of readCache() alone; with the file removed as well, the next train()
    // finds nothing to reuse.
    faces.clear();
    QFile::remove(galleryPath());
}
