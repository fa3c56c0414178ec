#ifndef VULTARA_H
#define VULTARA_H

#include "VultaraExport.h"

#include <QImage>
#include <QPixmap>
#include <QString>

// Face detection, an image base of enrolled faces and face recognition.
//
// Every method acts on the one detector of the process, which the latest
// construction created; the class itself holds nothing. Calls come from one
// thread (the host's GUI thread), and the host is a Qt GUI application.
class VULTARA_EXPORT Vultara
{
public:
    // haarFile: the cascade file (the embedded frontal-face cascade is used when
    // it cannot be read); baseDir: folder of the image base.
    Vultara(QString haarFile, bool manualTrain, QString baseDir);

    // Number of faces in the frame, scaled first to fit maxSide x maxSide
    // (0 = unscaled), no smaller than minFace; -1 when the cascade cannot be loaded.
    int detectFace(QImage frame, unsigned maxSide, unsigned minFace);
    // The last detection frame with its face marks.
    QPixmap getMarkedFrame();
    // One face of the last detection (the last one when index is past the end).
    QPixmap getFaceByIndex(unsigned index);

    // Stores the one face of the frame for the person; the number of the stored
    // image, 0 when nothing was stored, -1 when the cascade cannot be loaded.
    int enrollFace(QImage frame, int id);
    // Rewrites the index "imgbase.csv" of the image base from its person folders.
    void createCsv();
    bool removeHumanByID(int id);
    bool clearImgdb();
    QImage getLastPhoto();

    bool trainRecognizer();
    // Person id of the recognised face, 0 otherwise.
    int recognizeFace(QImage frame);
    QImage getRecoFrame();
    // The last recognition's distance to the nearest person (LBPH's distance,
    // or the embedding engine's Euclidean distance) and that person, whether
    // accepted or not.
    double getConfidence();
    int getMeantLabel();

    bool getNeedTrain();
    void setNeedTrain(bool needTrain);
    unsigned getMinFaceSize() const;
    void setMinFaceSize(const unsigned& minFaceSize);
    // The LBPH engine's threshold: the largest distance still accepted.
    double getThreshold() const;
    void setThreshold(double threshold);

    // The recognition engine: "embedding" (faces mapped by a deep network to
    // embeddings and compared by distance), "lbph" (OpenCV's LBPH recogniser)
    // or "auto", the default: LBPH when the image base holds LBPH pictures,
    // the embedding engine otherwise (so a new image base). Setting it asks
    // for training again.
    QString getEngine() const;
    void setEngine(const QString& engine);
    // The embedding engine's limits: the face is the nearest person's only when
    // its distance to them is at most maxDistance and the next person is at
    // least margin farther away.
    double getMaxDistance() const;
    void setMaxDistance(double maxDistance);
    double getMargin() const;
    void setMargin(double margin);
};

#endif // VULTARA_H
