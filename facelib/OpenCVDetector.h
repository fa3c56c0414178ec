#ifndef OPENCVDETECTOR_H
#define OPENCVDETECTOR_H

#include "FaceDetector.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QString>

#include <memory>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/face.hpp>
#include <opencv2/objdetect.hpp>

class EmbeddingEngine;

// The one detector of the process behind the exported class Vultara: the
// cascade, the frames of the last calls, the image base's numbering state and
// the recognition engine: the LBPH recogniser or the face-embedding engine.
// It has no lock of its own: Vultara makes every call under its process-wide
// lock, one at a time.
class OpenCVDetector : public QObject, public FaceDetector
{
public:
    OpenCVDetector(const QString& haarFile, bool manualTrain, const QString& baseDir);
    ~OpenCVDetector() override;

    int detectFace(const QImage& frame, unsigned maxSide, unsigned minFace) override;
    QPixmap getMarkedFrame() const override;
    QPixmap getFaceByIndex(unsigned index) const override;

    int enrollFace(const QImage& frame, int id) override;
    void createCsv() override;
    bool removeHumanByID(int id) override;
    bool clearImgdb() override;
    QImage getLastPhoto() const override;

    bool trainRecognizer() override;
    int recognizeFace(const QImage& frame) override;
    QImage getRecoFrame() const override;
    double getConfidence() const override { return confidence; }
    int getMeantLabel() const override { return meantLabel; }

    bool getNeedTrain() const override { return needTrain; }
    void setNeedTrain(bool value) override { needTrain = value; }
    unsigned getMinFaceSize() const override { return minFaceSize; }
    void setMinFaceSize(unsigned value) override { minFaceSize = value; }
    double getThreshold() const override { return threshold; }
    void setThreshold(double value) override { threshold = value; }

    // "embedding", "lbph" or "auto" (LBPH for an image base of LBPH pictures,
    // the embedding engine otherwise).
    QString getEngine() const override { return engineSetting; }
    void setEngine(const QString& name) override;
    // The engine in use: true for the embedding engine.
    bool usesEmbedding();
    double getMaxDistance() const override { return maxDistance; }
    void setMaxDistance(double value) override;
    double getMargin() const override { return margin; }
    void setMargin(double value) override;

private:
    // Writes an enrolment picture as the person's next numbered file (never
    // over a stored one) and, with the embedding engine, adds it to the
    // gallery. Its number; 0 when it was not stored.
    int storeEnrolled(const cv::Mat& photo, int id);
    // Parses cascadeFile unless the parsed cascade is still that file's.
    bool loadCascade();
    // Faces found in the equalised grey copy of a colour frame; greyOut gets
    // the grey copy before equalising.
    void cascadePass(const cv::Mat& frame, unsigned minSize, cv::Mat* grey = nullptr);
    void readCsv();
    QString csvPath() const;

    QByteArray cascadeFile;
    cv::CascadeClassifier cascade;
    cv::Mat markedFrame;
    cv::Mat detectFrame;
    cv::Mat recoFrame;
    cv::Mat cleanFrame;
    cv::Mat lastPhoto;
    std::vector<cv::Rect> faces;
    std::vector<cv::Mat> images;
    std::vector<int> labels;
    cv::Ptr<cv::face::LBPHFaceRecognizer> recognizer;
    int lastEnrolId = 0;
    unsigned imageCounter = 0;
    QString idText;
    unsigned minFaceSize = 150;
    double confidence;
    int meantLabel = 0;
    double threshold = 20.0;
    QString baseDir;
    bool needTrain = true;
    bool rescanFolder = true;
    bool trainFailed = false;

    // The embedding engine, made when first needed.
    EmbeddingEngine* embedding();

    QString engineSetting = QStringLiteral("auto");
    int engineResolved = -1;  // -1 not yet, 0 LBPH, 1 embedding
    std::unique_ptr<EmbeddingEngine> embeddingEngine;
    double maxDistance;
    double margin;

    // What the parsed cascade was read from.
    QString parsedPath;
    qint64 parsedSize = -1;
    QDateTime parsedTime;
};

#endif // OPENCVDETECTOR_H
