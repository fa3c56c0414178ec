/*
 * Holds the embeddings of known pictures and finds the person nearest to a probe. The gallery is
 * three parallel sequences, files, ids and rows, where one index means one picture; every change
 * has to keep them in step. Beside it stands the cache, a table by file name that readCache()
 * fills from disk and that matching does not look at. Entries get from the cache into the gallery
 * through adoptCache(), or through a caller that asks cached() and then calls add(). writeCache()
 * saves the gallery, not the cache.
 */
#include "FaceGallery.h"
#include "LogUnit.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QTextStream>

#include <cmath>
#include <map>

TEV_LOG_UNIT(lcGallery, "vultara.gallery")

namespace {
const int DIMENSIONS = 128;

// Size and modification time in milliseconds stand for the content: a kept embedding counts as
// current while both are unchanged.
bool fileStamp(const QString& file, qint64* size, qint64* time)
{
    const QFileInfo info(file);
    if (!info.exists())
        return false;
    *size = info.size();
    *time = info.lastModified().toMSecsSinceEpoch();
    return true;
}
} // namespace

void FaceGallery::clear()
{
    // The cache is kept, so cached() still answers after this.
    files.clear();
    ids.clear();
    rows.release();
}

void FaceGallery::add(const QString& file, int id, const cv::Mat& embedding)
{
    // Such input is dropped without a report; the rest of the class relies on rows of 128 values
    // and positive ids.
    if (embedding.total() != size_t(DIMENSIONS) || id <= 0)
        return;
    cv::Mat row;
    embedding.reshape(1, 1).convertTo(row, CV_32F);
    for (size_t i = 0; i < files.size(); ++i) {
        // A file has one row at most: adding it again replaces person and embedding in place.
        if (files[i] == file) {
            ids[i] = id;
            row.copyTo(rows.row(int(i)));
            return;
        }
    }
    files.push_back(file);
    ids.push_back(id);
    rows.push_back(row);
}

int FaceGallery::removePerson(int id)
{
    std::vector<QString> keptFiles;
    std::vector<int> keptIds;
    cv::Mat keptRows;
    for (size_t i = 0; i < files.size(); ++i) {
        if (ids[i] == id)
            continue;
        keptFiles.push_back(files[i]);
        keptIds.push_back(ids[i]);
        // Copied in the same pass as file and id, so the indexes still agree afterwards.
        keptRows.push_back(rows.row(int(i)));
    }
    const int removed = int(files.size() - keptFiles.size());
    files.swap(keptFiles);
    ids.swap(keptIds);
    rows = keptRows;
    return removed;
}

int FaceGallery::people() const
{
    return QSet<int>(ids.begin(), ids.end()).size();
}

// Compares people, not pictures: with distances 0.30 for person 3 and 0.34 for person 5, a margin
// of 0.06 refuses the face (id 0) although nearest is 3; with person 5 at 0.42 the id is 3.
FaceGallery::Match FaceGallery::match(const cv::Mat& embedding, double maxDistance, double margin) const
{
    Match result;
    if (files.empty() || embedding.total() != size_t(DIMENSIONS))
        return result;
    cv::Mat probe;
    embedding.reshape(1, 1).convertTo(probe, CV_32F);
    // The smallest distance of each person.
    std::map<int, double> best;
    for (int i = 0; i < rows.rows; ++i) {
        const double d = cv::norm(rows.row(i), probe, cv::NORM_L2);
        auto it = best.find(ids[size_t(i)]);
        if (it == best.end())
            best.emplace(ids[size_t(i)], d);
        else if (d < it->second)
            it->second = d;
    }
    for (const auto& [id, d] : best) {
        // A negative distance means none found yet. The former nearest moves down to second before
        // it is replaced.
        if (result.distance < 0 || d < result.distance) {
            result.second = result.distance;
            result.distance = d;
            result.nearest = id;
        } else if (result.second < 0 || d < result.second) {
            result.second = d;
        }
    }
    // A distance that is not a number fails both comparisons.
    const bool close = result.distance <= maxDistance;
    // With a single person in the gallery second stays negative, and only maxDistance decides.
    const bool apart = result.second < 0 || result.second - result.distance >= margin;
    result.id = (close && apart) ? result.nearest : 0;
    return result;
}

cv::Mat FaceGallery::cached(const QString& file) const
{
    const auto it = cache.constFind(file);
    if (it == cache.constEnd())
        return cv::Mat();
    qint64 size = 0, time = 0;
    // A picture that is gone or was changed counts as not kept, so the caller embeds it again.
    if (!fileStamp(file, &size, &time) || size != it->size || time != it->time)
        return cv::Mat();
    return it->embedding;
}

void FaceGallery::readCache(const QString& path)
{
    // Emptied before the file is opened, so a missing file leaves an empty cache rather than the
    // old one.
    cache.clear();
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream stream(&in);
    int bad = 0;
    while (!stream.atEnd()) {
        const QString line = stream.readLine();
        const QStringList parts = line.split(QLatin1Char(';'));
        // The fields are file, id, size, time and the numbers; a file name containing a semicolon
        // makes more than five, and the line is skipped.
        if (parts.size() != 5) {
            ++bad;
            continue;
        }
        const QStringList numbers = parts[4].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool ok = numbers.size() == DIMENSIONS;
        // toLongLong() overwrites ok, which is why the count of numbers is tested once more below.
        CacheEntry entry{0, parts[2].toLongLong(&ok), 0, cv::Mat(1, DIMENSIONS, CV_32F)};
        bool timeOk = false, idOk = false;
        entry.time = parts[3].toLongLong(&timeOk);
        entry.id = parts[1].toInt(&idOk, 10);
        ok = ok && timeOk && idOk && entry.id > 0 && numbers.size() == DIMENSIONS;
        // Stops at the first value that is no finite number; the whole line is then dropped.
        for (int i = 0; ok && i < DIMENSIONS; ++i) {
            const float v = numbers[i].toFloat(&ok);
            ok = ok && std::isfinite(v);
            entry.embedding.at<float>(0, i) = v;
        }
        if (!ok) {
            ++bad;
            continue;
        }
        cache.insert(parts[0], entry);
    }
    if (bad > 0)
        qCWarning(lcGallery) << "FaceGallery: skipped" << bad << "damaged lines of" << path << "- their chips are embedded again";
}

void FaceGallery::adoptCache()
{
    for (auto it = cache.constBegin(); it != cache.constEnd(); ++it) {
        // cached() compares the stamp, so entries of changed or vanished pictures stay out of the
        // gallery.
        if (!cached(it.key()).empty())
            add(it.key(), it->id, it->embedding);
    }
}

bool FaceGallery::writeCache(const QString& path) const
{
    // QSaveFile leaves the previous file in place until commit() succeeds.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qCWarning(lcGallery) << "FaceGallery: cannot write" << path;
        return false;
    }
    QTextStream stream(&out);
    for (size_t i = 0; i < files.size(); ++i) {
        qint64 size = 0, time = 0;
        if (!fileStamp(files[i], &size, &time))
            continue;
        stream << files[i] << ';' << ids[i] << ';' << size << ';' << time << ';';
        const float* v = rows.ptr<float>(int(i));
        // Nine significant digits bring a 32-bit float back exactly, so reading the file again
        // changes no distance.
        for (int k = 0; k < DIMENSIONS; ++k)
            stream << (k ? " " : "") << QString::number(double(v[k]), 'g', 9);
        stream << '\n';
    }
    // The stream holds text back in its own buffer; it must reach the file before commit().
    stream.flush();
    return out.commit();
}
