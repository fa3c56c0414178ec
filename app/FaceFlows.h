#ifndef FACEFLOWS_H
#define FACEFLOWS_H

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>

class CamControl;
class DataDBManager;
class Face;
class QrDecoder;
class QrReader;
class TEVSettings;

// The face and QR identification flows: each face flow (detection,
// recognition, enrolment) takes the camera's frames while it runs and hands
// them to the face front (Face), whose results come back from its worker
// thread; in QR mode every frame goes to the QR reader (QrReader), which
// decodes on its own worker thread, and a code read is looked up in the data
// database here. What they find goes to the screens as signals (the screens
// reach the unit as base.faceFlows).
// Thread: the GUI thread (the face front and the QR reader work in their
// own). Owner: Base, which makes it once the camera and the data database
// are, then creates the face front and the QR decoder and hands them over.
class FaceFlows : public QObject
{
    Q_OBJECT
public:
    FaceFlows(TEVSettings* settings, CamControl* camera, DataDBManager* store,
              QObject* parent = nullptr);

    // A face nobody's is refused once it stayed this long, over this many frames.
    static constexpr int unknownFaceMs = 1000;
    static constexpr int unknownFaceFrames = 3;
    // A refused QR code is refused again only after it was out of sight this long.
    static constexpr int qrForgetMs = 3000;

    // Takes the face front and connects its results to the flows.
    void setFace(Face* face);
    // Takes the QR decoder over (for a QR reader of its own) and reads the
    // camera's frames with it.
    void setQrDecoder(QrDecoder* decoder);
    QrReader* qrReader() const { return mQrReader; }
    Face* face() const { return mFace; }

    Q_INVOKABLE void startFaceEnroll(uint pid);
    Q_INVOKABLE void stopFaceEnroll();
    Q_INVOKABLE void applyFaceEnroll();
    Q_INVOKABLE void startFaceDetect();
    Q_INVOKABLE void stopFaceDetect();
    Q_INVOKABLE void startFaceRecognize();
    Q_INVOKABLE void stopFaceRecognize();
    // Removes the person's faces from the image base and trains again: their
    // faces are no longer recognised.
    void removeFacePerson(uint pid);

signals:
    void qrCodeReaded(uint personalId, QString firstName, QString lastName);
    void faceDetected(short faces);
    void faceRecognized(int faceID);
    // One face has stayed in view for a while (unknownFaceMs, and
    // unknownFaceFrames frames at least) without being anybody's: once for
    // the run of such frames.
    void faceNotRecognized();
    // A QR code that identifies nobody who may record: once per distinct code.
    void qrCodeRefused();
    void faceEnrolled(uint enrolled);

public slots:
    // Hands the camera's current frame to the QR reader.
    void checkQRcode();

private slots:
    void doFaceDetect();
    void doFaceRecognize();
    void doFaceEnroll();
    // The face front's results, from its worker thread.
    void faceDetectDone(int faces);
    void faceRecognizeDone(int faces, int id);
    void faceEnrollDone(int result);
    void faceTrainingDone(bool trained);

private:
    // Tells a QR text that identifies nobody, unless it was refused already
    // and has been seen since within qrForgetMs.
    void refuseQrText(const QString& text);
    // The text the QR reader found in a frame (empty: none).
    void qrTextRead(const QString& text);

    TEVSettings* mSettings;
    CamControl* mCamera;
    DataDBManager* mStore;
    bool mBioFace = false;
    quint8 mFaceRepeat = 2;
    QrReader* mQrReader = nullptr;  // QR mode only
    Face* mFace = nullptr;
    bool mFaceDetecting = false;
    bool mFaceRecognizing = false;
    bool mFaceEnrolling = false;
    uint mEnrollPid = 0;              // 0 = no enrolment
    uint mDetectCounter = 0;
    uint mRecoCounter = 0;
    int mPrevFaces = 0;
    int mPrevLabel = 0;
    // The run of one-face frames that are nobody's: frames, since when, and
    // whether it was reported.
    int mUnknownFrames = 0;
    QElapsedTimer mUnknownSince;
    bool mUnknownReported = false;
    // The QR texts refused lately, each with the time since it was last seen.
    QHash<QString, QElapsedTimer> mQrRefused;
    int mLastEnrolled = 0;
};

#endif // FACEFLOWS_H
