#ifndef EMBEDDINGENGINE_H
#define EMBEDDINGENGINE_H

#include "FaceEmbedder.h"
#include "FaceGallery.h"
#include "VultaraExport.h"

#include <QString>

#include <memory>

#include <opencv2/core.hpp>

// The face-embedding recognition engine of the image base in baseDir.
//
// Enrolment stores the face's aligned 150 x 150 colour chip as the person's
// picture (pic/<number>/NNN.jpg, listed in imgbase.csv like any other) and
// its embedding in the gallery; the gallery is kept in "embeddings.csv"
// beside "imgbase.csv". Training rebuilds the gallery from the pictures the
// index lists, embedding only those the kept gallery does not hold.
//
// The networks (some 25 MB in memory) are loaded at the first face that needs
// them: a terminal whose image base is still empty trains and recognises
// without them (an empty gallery matches nobody whatever the face).
class VULTARA_EXPORT EmbeddingEngine
{
public:
    // Defaults from the measured distributions. One person's chips lie at a
    // median of about 0.2 from each other and rarely beyond 0.45 (0.53 for
    // heavily blurred frames, 0.55 on photos of other people); different
    // people lie at 0.6 and more (0.66 on those photos). 0.5 sits between the
    // two. A genuine face's next person was at least 0.19 farther than its
    // own; for strangers the two nearest people were a median 0.08 apart, so
    // a margin of 0.06 refuses ambiguous faces without refusing genuine ones.
    static constexpr double DEFAULT_MAX_DISTANCE = 0.5;
    static constexpr double DEFAULT_MARGIN = 0.06;
    static const char GALLERY_FILE[];

    explicit EmbeddingEngine(const QString& baseDir, const QString& modelDir = QString());

    // Whether the networks are in memory (they are loaded by the first face
    // that needs them).
    bool networksInMemory() const { return embedder && embedder->isLoaded(); }
    // Whether the image base holds LBPH pictures (grey crops of another size
    // than the chips): the base of a site that keeps LBPH.
    static bool isLbphBase(const QString& baseDir);

    // The aligned chip of the face in the box; empty when it cannot be made.
    cv::Mat chip(const cv::Mat& bgr, const cv::Rect& face);
    // Adds a chip stored as file under the person to the gallery.
    bool addStored(const QString& file, int id, const cv::Mat& chip);
    // Rebuilds the gallery from the index "imgbase.csv"; false when it holds nobody.
    bool train();
    // Who the face in the box is.
    FaceGallery::Match recognise(const cv::Mat& bgr, const cv::Rect& face);
    // Forgets the person (or everyone) and rewrites the kept gallery.
    void removePerson(int id);
    void clear();

    const FaceGallery& gallery() const { return faces; }

    double maxDistance = DEFAULT_MAX_DISTANCE;
    double margin = DEFAULT_MARGIN;

private:
    // The networks, loaded at the first call.
    FaceEmbedder& networks();
    QString galleryPath() const;

    QString baseDir;
    QString modelDir;
    std::unique_ptr<FaceEmbedder> embedder;
    FaceGallery faces;
};

#endif // EMBEDDINGENGINE_H
