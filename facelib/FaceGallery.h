#ifndef FACEGALLERY_H
#define FACEGALLERY_H

#include "VultaraExport.h"

#include <QHash>
#include <QString>

#include <vector>

#include <opencv2/core.hpp>

// The embeddings of the enrolled faces, one per stored chip of the image
// base, and the decision who a new embedding belongs to.
//
// A person's distance is the smallest Euclidean distance between the probe
// and one of their embeddings. The nearest person is the answer only when
// that distance is at most maxDistance and the next person is at least
// margin farther away; otherwise the face is nobody's.
//
// The gallery is kept in a text file beside the image base's index, one line
// per chip: "<chip file>;<person>;<file size>;<file time, ms>;<128 numbers>",
// so that training reuses what is still valid and embeds only new chips.
class VULTARA_EXPORT FaceGallery
{
public:
    struct Match
    {
        int id = 0;            // the accepted person, 0 for nobody
        int nearest = 0;       // the nearest person, accepted or not
        double distance = -1;  // to the nearest person; -1 for an empty gallery
        double second = -1;    // to the next person; -1 when there is none
    };

    void clear();
    // Adds (or replaces) the embedding of one chip file.
    void add(const QString& file, int id, const cv::Mat& embedding);
    // Drops every embedding of the person; the number dropped.
    int removePerson(int id);
    int size() const { return int(files.size()); }
    int people() const;
    bool isEmpty() const { return files.empty(); }

    Match match(const cv::Mat& embedding, double maxDistance, double margin) const;

    // The file's embedding as stored in the cache, when the cache entry still
    // matches the file's size and time; empty otherwise.
    cv::Mat cached(const QString& file) const;
    // Reads the cache file (replacing nothing in the gallery itself).
    void readCache(const QString& path);
    // Adds every cache entry that still matches its file to the gallery.
    void adoptCache();
    // Writes the gallery as the cache file (through a temporary file).
    bool writeCache(const QString& path) const;

private:
    struct CacheEntry
    {
        int id;
        qint64 size;
        qint64 time;
        cv::Mat embedding;
    };

    std::vector<QString> files;
    std::vector<int> ids;
    cv::Mat rows;  // one CV_32F row per file
    QHash<QString, CacheEntry> cache;
};

#endif // FACEGALLERY_H
