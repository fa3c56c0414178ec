/*
 * Turns camera frames into identification signals. Starting a face flow connects the camera's
 * imageReady to that flow's do-slot and stopping it disconnects it; the do-slot passes a frame to
 * mFace, and the matching done-slot gets the result later and decides whether to emit a signal.
 * Detection and recognition emit only after enough agreeing results, counted in members that each
 * start resets. A non-zero mEnrollPid holds recognition back while enrolment runs. QR texts take a
 * separate path through mQrReader to qrTextRead, which either reports a person or refuses the
 * text. setFace has to come before startFaceRecognize, which does nothing without a face front.
 */
#include "FaceFlows.h"
#include "CamControl.h"
#include "ClovekData.h"
#include "DataDBManager.h"
#include "Face.h"
#include "Globals.h"
#include "LogUnit.h"
#include "QrDecoder.h"
#include "QrReader.h"
#include "TEVSettings.h"

#include <QDebug>

#include <climits>

TEV_LOG_UNIT(lcFaceFlow, "tev.faceflow")

FaceFlows::FaceFlows(TEVSettings* settings, CamControl* camera, DataDBManager* store, QObject* parent)
    : QObject(parent)
    , mSettings(settings)
    , mCamera(camera)
    , mStore(store)
{
    // Both settings are read once here, so a change to them needs a new object, unlike the
    // recognition threshold, which is read at each start.
    mBioFace = mSettings->value(QStringLiteral("face/bioFace"), false).toBool();
    mFaceRepeat = quint8(mSettings->value(QStringLiteral("face/repeat"), 2u).toUInt());
}

void FaceFlows::setQrDecoder(QrDecoder* decoder)
{
    // Deleting the previous reader also drops its connection to qrTextRead, so only the new reader
    // delivers texts.
    delete mQrReader;
    mQrReader = new QrReader(decoder, this);
    connect(mQrReader, &QrReader::decoded, this, &FaceFlows::qrTextRead);
    if (mCamera)
        connect(mCamera, &CamControl::imageReady, this, &FaceFlows::checkQRcode);
}

void FaceFlows::setFace(Face* face)
{
    mFace = face;
    connect(face, &Face::detected, this, &FaceFlows::faceDetectDone);
    connect(face, &Face::recognized, this, &FaceFlows::faceRecognizeDone);
    connect(face, &Face::enrolled, this, &FaceFlows::faceEnrollDone);
    connect(face, &Face::trainingFinished, this, &FaceFlows::faceTrainingDone);
    connect(face, &Face::personRemoved, this, [](int pid, bool removed) {
        if (!removed)
            qCWarning(lcFaceFlow) << "FaceFlows::removeFacePerson() - no faces stored for" << pid;
    });
}

void FaceFlows::startFaceEnroll(uint pid)
{
    // The mFaceEnrolling test keeps a second start from connecting the slot again, which would
    // hand each frame over twice, and from changing the person in the middle of an enrolment.
    if (!mBioFace || mFaceEnrolling || !mCamera)
        return;
    qCDebug(lcFaceFlowSteps) << "FaceFlows::startFaceEnroll(" << pid << ")";
    mFaceEnrolling = true;
    mEnrollPid = pid;
    connect(mCamera, &CamControl::imageReady, this, &FaceFlows::doFaceEnroll);
}

void FaceFlows::stopFaceEnroll()
{
    qCDebug(lcFaceFlowSteps) << "FaceFlows::stopFaceEnroll()";
    mFaceEnrolling = false;
    // Clearing the id lets doFaceRecognize and faceRecognizeDone work again if recognition is
    // still running.
    mEnrollPid = 0;
    if (mCamera)
        disconnect(mCamera, &CamControl::imageReady, this, &FaceFlows::doFaceEnroll);
}

void FaceFlows::applyFaceEnroll()
{
    qCDebug(lcFaceFlowSteps) << "FaceFlows::applyFaceEnroll()";
    if (!mFace)
        return;
    // On the face front's worker, after the faces still being stored.
    mFace->train(true);
}

void FaceFlows::removeFacePerson(uint pid)
{
    qCDebug(lcFaceFlowSteps) << "FaceFlows::removeFacePerson(" << pid << ")";
    if (!mFace)
        return;
    // The face front takes a signed int, so an id above INT_MAX would turn negative in the cast
    // below; 0 stands for no person here, as in mEnrollPid.
    if (pid == 0 || pid > uint(INT_MAX)) {
        qCWarning(lcFaceFlow) << "FaceFlows::removeFacePerson() - not a person id:" << pid;
        return;
    }
    mFace->removePerson(int(pid));
}

void FaceFlows::faceTrainingDone(bool trained)
{
    if (!trained)
        qCWarning(lcFaceFlow) << "trainRecognizer FAILED!";
}

void FaceFlows::startFaceDetect()
{
    // Detection, unlike recognition, may start before setFace: doFaceDetect skips the frames until
    // there is a face front.
    if (mFaceDetecting || !mCamera)
        return;
    qCDebug(lcFaceFlowSteps) << "FaceFlows::startFaceDetect()";
    mFaceDetecting = true;
    mDetectCounter = 0;
    mPrevFaces = 0;
    connect(mCamera, &CamControl::imageReady, this, &FaceFlows::doFaceDetect);
}

void FaceFlows::stopFaceDetect()
{
    qCDebug(lcFaceFlowSteps) << "FaceFlows::stopFaceDetect()";
    // A frame already handed over can still produce a result after the disconnect; faceDetectDone
    // drops it by this flag.
    mFaceDetecting = false;
    if (mCamera)
        disconnect(mCamera, &CamControl::imageReady, this, &FaceFlows::doFaceDetect);
}

void FaceFlows::startFaceRecognize()
{
    if (!mBioFace || mFaceRecognizing || !mCamera || !mFace) {
        qCDebug(lcFaceFlowSteps) << "FaceFlows::startFaceRecognize() - skipping";
        return;
    }
    qCDebug(lcFaceFlowSteps) << "FaceFlows::startFaceRecognize()";
    mFaceRecognizing = true;
    // A fresh start forgets the earlier label and any stranger's run, so results from before a
    // stop never count towards a new report.
    mRecoCounter = 0;
    mPrevLabel = 0;
    mUnknownFrames = 0;
    mUnknownReported = false;
    mFace->setThreshold(mSettings->value(QStringLiteral("face/treshold"), 25.0).toDouble());
    connect(mCamera, &CamControl::imageReady, this, &FaceFlows::doFaceRecognize);
}

void FaceFlows::stopFaceRecognize()
{
    qCDebug(lcFaceFlowSteps) << "FaceFlows::stopFaceRecognize()";
    mFaceRecognizing = false;
    if (mCamera)
        disconnect(mCamera, &CamControl::imageReady, this, &FaceFlows::doFaceRecognize);
}

// The camera-driven slots hand the frame to the face front's worker; a frame
// that comes while the flow's previous one is still being worked on is
// dropped. The results come back in the *Done slots.

void FaceFlows::doFaceDetect()
{
    const QImage frame = mCamera ? mCamera->currentImage() : QImage();
    if (frame.isNull() || !mFace)
        return;
    qCDebug(lcFaceFlowData) << "FaceFlows::doFaceDetect()";
    mFace->detect(frame.convertToFormat(QImage::Format_RGB32));
}

void FaceFlows::faceDetectDone(int result)
{
    // The flow was stopped while the frame was worked on.
    if (!mFaceDetecting)
        return;
    const qint8 faces = qint8(result);
    qCDebug(lcFaceFlowDetail) << "FaceFlows::doFaceDetect() - faces:" << faces;
    // With mFaceRepeat 2 and one face in each frame, the first frame only sets mPrevFaces, the
    // second counts 1, and the third counts 2 and emits. The counter then restarts, so the signal
    // repeats on every second frame while the number of faces stays the same. With 0 each frame
    // with a face emits.
    if (faces > 0) {
        if (mFaceRepeat == 0) {
            mDetectCounter = 0;
            emit faceDetected(faces);
        } else if (faces != mPrevFaces) {
            mDetectCounter = 0;
        } else if (++mDetectCounter >= mFaceRepeat) {
            mDetectCounter = 0;
            emit faceDetected(faces);
        }
    }
    // A frame without faces (or a failed detection) breaks the run.
    mPrevFaces = faces;
}

void FaceFlows::doFaceRecognize()
{
    if (mEnrollPid != 0)
        return;
    const QImage frame = mCamera ? mCamera->currentImage() : QImage();
    if (frame.isNull() || !mFace)
        return;
    qCDebug(lcFaceFlowData) << "FaceFlows::doFaceRecognize()";
    mFace->recognize(frame.convertToFormat(QImage::Format_RGB32));
}

void FaceFlows::faceRecognizeDone(int faces, int id)
{
    // The id is tested again because enrolment may have begun after the frame was handed over.
    if (!mFaceRecognizing || mEnrollPid != 0)
        return;
    if (faces != 1) {
        if (faces != 0)
            qCDebug(lcFaceFlowDetail) << "FaceFlows::doFaceRecognize() - faces detected:" << faces;
        // Nobody in view (or no detection) ends a stranger's run; more faces
        // than one neither count nor end it.
        if (faces <= 0) {
            mUnknownFrames = 0;
            mUnknownReported = false;
        }
        // Leaving here keeps mPrevLabel and mRecoCounter, so frames without exactly one face do
        // not break a known person's run.
        return;
    }
    if (id <= 0) {
        // The clock starts with the first unknown frame, before elapsed() is read below. Both
        // limits must be met: with unknown frames at 0, 400, 900 and 1100 ms, the third has the
        // count but not the time, so the fourth reports. The flag then silences the rest of the
        // run.
        if (mUnknownFrames++ == 0)
            mUnknownSince.start();
        if (!mUnknownReported && mUnknownFrames >= unknownFaceFrames && mUnknownSince.elapsed() >= unknownFaceMs) {
            mUnknownReported = true;
            qCDebug(lcFaceFlowSteps) << "FaceFlows::doFaceRecognize() - face not recognised for" << mUnknownSince.elapsed() << "ms";
            emit faceNotRecognized();
        }
    } else {
        mUnknownFrames = 0;
        mUnknownReported = false;
    }
    if (id > 0) {
        qCDebug(lcFaceFlowDetail) << "FaceFlows::doFaceRecognize() - faceID:" << id;
        if (mFaceRepeat == 0) {
            mRecoCounter = 0;
            emit faceRecognized(id);
        } else if (id == mPrevLabel) {
            if (++mRecoCounter >= mFaceRepeat) {
                mRecoCounter = 0;
                emit faceRecognized(id);
            }
        } else {
            mRecoCounter = 0;
        }
    }
    // An unknown face is stored too and so breaks a known run: after 7, 0, 7 the last 7 differs
    // from the previous label and counting starts over.
    mPrevLabel = id;
}

void FaceFlows::doFaceEnroll()
{
    qCDebug(lcFaceFlowSteps) << "FaceFlows::doFaceEnroll()";
    if (mEnrollPid == 0)
        return;
    const QImage frame = mCamera ? mCamera->currentImage() : QImage();
    if (frame.isNull() || !mFace)
        return;
    qCDebug(lcFaceFlowDetail) << "Image format =" << frame.format();
    mFace->enrol(frame.convertToFormat(QImage::Format_RGB32), int(mEnrollPid), false);
}

void FaceFlows::faceEnrollDone(int result)
{
    // Reported also after the enrolment was stopped: the face is stored.
    if (result < 0) {
        qCCritical(lcFaceFlow) << "ERROR has occured in enrollFace!";
        return;
    }
    qCDebug(lcFaceFlowDetail) << "Enrolled =" << result;
    // Successive frames that give the same value cause one signal; only a changed value is passed
    // on.
    if (result != mLastEnrolled) {
        mLastEnrolled = result;
        emit faceEnrolled(uint(result));
    }
}

void FaceFlows::checkQRcode()
{
    if (mCamera && mQrReader)
        mQrReader->read(mCamera->currentImage());
}

void FaceFlows::qrTextRead(const QString& text)
{
    if (text.isEmpty())
        return;
    // The text may be a card code: never written in full.
    qCDebug(lcFaceFlowSteps) << "FaceFlows::checkQRcode():" << maskedCardCode(text);

    // A text without a tilde is looked up whole in the data database; one with tildes carries the
    // number and both names itself.
    if (!text.contains(QLatin1Char('~'))) {
        if (!mStore)
            return;
        const ClovekData person = mStore->nacitajCloveka(text);
        if (person.mayRecord())
            emit qrCodeReaded(person.dochid, person.meno, person.priez);
        else
            refuseQrText(text);
        return;
    }
    // Empty parts are dropped before counting, so "12~Jan~" yields two parts and is refused, while
    // "12~Jan~Novak" yields three and goes on.
    const QStringList parts = text.split(QLatin1Char('~'), Qt::SkipEmptyParts);
    if (parts.size() != 3) {
        refuseQrText(text);
        return;
    }
    bool ok = false;
    const uint number = parts[0].toUInt(&ok, 10);
    if (!ok || number == 0) {
        refuseQrText(text);
        return;
    }
    qCDebug(lcFaceFlowDetail) << "Personal ID:" << number;
    emit qrCodeReaded(number, parts[1], parts[2]);
}

void FaceFlows::refuseQrText(const QString& text)
{
    // Expired entries must go before the lookup below, or a code that was away long enough would
    // still count as told. This also keeps the table from growing with old codes.
    for (auto it = mQrRefused.begin(); it != mQrRefused.end();) {
        if (it.value().elapsed() >= qrForgetMs)
            it = mQrRefused.erase(it);
        else
            ++it;
    }
    const bool told = mQrRefused.contains(text);
    // Each sighting restarts the time, so a code held before the camera is refused once, however
    // long it stays; it must be unseen for qrForgetMs to be refused again.
    mQrRefused[text].start();
    if (told)
        return;
    qCDebug(lcFaceFlowSteps) << "FaceFlows::checkQRcode(): identifies nobody:" << maskedCardCode(text);
    emit qrCodeRefused();
}
