#ifndef OPENCVDETECTOR_H
#define OPENCVDETECTOR_H

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QString>

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/face.hpp>
#include <opencv2/objdetect.hpp>

// The one detector of the process behind the exported class Vultara: the
// cascade, the frames of the last calls, the image base's numbering state and
// the LBPH recogniser. It has no lock of its own: Vultara makes every call
// under its process-wide lock, one at a time.
class OpenCVDetector : public QObject
{
public:
    OpenCVDetector(const QString& haarFile, bool manualTrain, const QString& baseDir);
    ~OpenCVDetector() override;

    int detectFace(const QImage& frame, unsigned maxSide, unsigned minFace);
    QPixmap getMarkedFrame() const;
    QPixmap getFaceByIndex(unsigned index) const;

    int enrollFace(const QImage& frame, int id);
    void createCsv();
    bool removeHumanByID(int id);
    bool clearImgdb();
    QImage getLastPhoto() const;

    bool trainRecognizer();
    int recognizeFace(const QImage& frame);
    QImage getRecoFrame() const;
    double getConfidence() const { return confidence; }
    int getMeantLabel() const { return meantLabel; }

    bool getNeedTrain() const { return needTrain; }
    void setNeedTrain(bool value) { needTrain = value; }
    unsigned getMinFaceSize() const { return minFaceSize; }
    void setMinFaceSize(unsigned value) { minFaceSize = value; }
    double getThreshold() const { return threshold; }
    void setThreshold(double value) { threshold = value; }

private:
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

    // What the parsed cascade was read from.
    QString parsedPath;
    qint64 parsedSize = -1;
    QDateTime parsedTime;
};

#endif // OPENCVDETECTOR_H
