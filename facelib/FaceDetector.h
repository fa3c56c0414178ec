#ifndef FACEDETECTOR_H
#define FACEDETECTOR_H

#include <QImage>
#include <QPixmap>
#include <QString>

// The detector behind the exported class Vultara, as the face engine library
// (libVultaraEngine) makes it: the methods are Vultara's own, with the same
// results. It has no lock of its own: Vultara makes every call under its
// process-wide lock, one at a time.
class FaceDetector
{
public:
    virtual ~FaceDetector() = default;

    virtual int detectFace(const QImage& frame, unsigned maxSide, unsigned minFace) = 0;
    virtual QPixmap getMarkedFrame() const = 0;
    virtual QPixmap getFaceByIndex(unsigned index) const = 0;

    virtual int enrollFace(const QImage& frame, int id) = 0;
    virtual void createCsv() = 0;
    virtual bool removeHumanByID(int id) = 0;
    virtual bool clearImgdb() = 0;
    virtual QImage getLastPhoto() const = 0;

    virtual bool trainRecognizer() = 0;
    virtual int recognizeFace(const QImage& frame) = 0;
    virtual QImage getRecoFrame() const = 0;
    virtual double getConfidence() const = 0;
    virtual int getMeantLabel() const = 0;

    virtual bool getNeedTrain() const = 0;
    virtual void setNeedTrain(bool value) = 0;
    virtual unsigned getMinFaceSize() const = 0;
    virtual void setMinFaceSize(unsigned value) = 0;
    virtual double getThreshold() const = 0;
    virtual void setThreshold(double value) = 0;

    virtual QString getEngine() const = 0;
    virtual void setEngine(const QString& name) = 0;
    virtual double getMaxDistance() const = 0;
    virtual void setMaxDistance(double value) = 0;
    virtual double getMargin() const = 0;
    virtual void setMargin(double value) = 0;
};

// The engine library's one entry point, looked up by name
// (FACE_DETECTOR_FACTORY): a new detector with Vultara's construction arguments.
using FaceDetectorFactory = FaceDetector* (*)(const QString& haarFile, bool manualTrain, const QString& baseDir);
constexpr char FACE_DETECTOR_FACTORY[] = "vultaraCreateDetector";

#endif // FACEDETECTOR_H
