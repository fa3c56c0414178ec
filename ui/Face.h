#ifndef FACE_H
#define FACE_H

#include <QImage>
#include <QObject>
#include <QPixmap>

class Vultara;

// The terminal's face front over the face library: the two detection
// parameters every detection passes, training from the event loop after
// start-up, and whether the recogniser is ready. The controller's face flows
// call it on camera frames; its operations are virtual so tests can script it.
class Face : public QObject
{
    Q_OBJECT
public:
    explicit Face(QObject* parent = nullptr);
    ~Face() override;

    uint maxDetectSize() const { return mMaxDetectSize; }
    void setMaxDetectSize(uint side) { mMaxDetectSize = side; }
    uint minFaceSize() const { return mMinFaceSize; }
    void setMinFaceSize(uint size) { mMinFaceSize = size; }
    bool isRecReady() const { return mRecReady; }

    virtual bool trainRecognizer();
    virtual void createCsv();
    virtual bool getNeedTrain();
    virtual double getThreshold();
    virtual void setThreshold(double threshold);
    // The recognition engine ("embedding", "lbph" or "auto": chosen by the
    // image base) and the embedding engine's largest distance and margin.
    void setEngine(const QString& engine, double maxDistance, double margin);
    QString engine() const;
    double maxDistance() const;
    double margin() const;
    // Faces in the frame with the two detection parameters; -1 when the library cannot detect.
    virtual int detectFace(QImage frame);
    int detectFace(QPixmap frame, uint maxSide, uint minFace);
    // Attendance number under which the face was enrolled, or 0.
    virtual int recognizeFace(QImage frame);
    // Number of the stored face image, 0 when none was stored, -1 on a library failure.
    virtual int enrollFace(QImage frame, int personId, bool createCsv);

signals:
    void recReadyStatusChanged(bool status);

public slots:
    void initRecognizer();

private slots:
    void doInitRecognizer();
    void updateRecReadyStatus();

private:
    uint mMaxDetectSize = 320;
    uint mMinFaceSize = 80;
    Vultara* faceApi = nullptr;
    bool mRecReady = false;
};

#endif // FACE_H
