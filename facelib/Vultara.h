#ifndef VULTARA_H
#define VULTARA_H

#include "VultaraExport.h"

#include <QImage>
#include <QPixmap>
#include <QString>

// Face detection, an image base of enrolled faces and face recognition.
//
// Every method acts on the one detector of the process, which the latest
// construction created; the class itself holds nothing. The host is a Qt GUI
// application.
//
// The detector comes from the face engine, libVultaraEngine in the folder of
// this library, which the first construction loads (and OpenCV with it);
// before that nothing of the engine is in the process. When the engine cannot
// be loaded, a warning names the file and the reason, and every call fails:
// detectFace and enrollFace give -1, recognizeFace 0, the other calls false
// (getNeedTrain true), null images, getConfidence DBL_MAX, 0 for the other
// numbers and an empty engine name; the setters do nothing.
//
// Threads. Any thread may call any method except the two that return a
// QPixmap (getMarkedFrame, getFaceByIndex), which Qt allows on the GUI thread
// only. The calls of all threads, on all instances, run one at a time under
// one process-wide lock: no call sees the detector half-changed, and a
// construction waits for the call in progress before it replaces the detector.
// A long call (training on a large image base) holds the lock throughout, and
// every other call waits for it, so a thread that must not block (the GUI
// thread) makes no calls while another thread works.
// What a call leaves for the getters (the working and marked frames and their
// faces, the last stored photo, the confidence and label of the last
// prediction, the numbering of enrolment) is that of the last call of any
// thread: the calls whose results belong together (enrolments of one person,
// a recognition and its confidence) come from one thread. The terminal makes
// all its calls from the worker thread of its face front.
class VULTARA_EXPORT Vultara
{
public:
    // haarFile: the cascade file (the embedded frontal-face cascade is used when
    // it cannot be read); baseDir: folder of the image base.
    Vultara(QString haarFile, bool manualTrain, QString baseDir);

    // Frames of other formats than RGB32 and RGB888 are converted first, and a
    // frame of 4000 x 3000 pixels or more is scaled to fit 1280 x 1280 before
    // the search (the smallest face counts in the scaled frame's pixels).

    // Number of faces in the frame, scaled first to fit maxSide x maxSide
    // (0 = unscaled), no smaller than minFace; -1 when the cascade (or the
    // engine) cannot be loaded.
    int detectFace(QImage frame, unsigned maxSide, unsigned minFace);
    // The last detection frame with its face marks.
    QPixmap getMarkedFrame();
    // One face of the last detection (the last one when index is past the end).
    QPixmap getFaceByIndex(unsigned index);

    // Stores the one face of the frame for the person (id above 0); the number
    // of the stored image, 0 when nothing was stored (also for an id of 0 or
    // less, with a warning), -1 when the cascade (or the engine) cannot be loaded.
    int enrollFace(QImage frame, int id);
    // Rewrites the index "imgbase.csv" of the image base from its person folders.
    void createCsv();
    bool removeHumanByID(int id);
    bool clearImgdb();
    QImage getLastPhoto();

    // Trains on the images the index "imgbase.csv" lists; a line whose person
    // id is not a number above 0 is left out with a warning.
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
