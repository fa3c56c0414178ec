#include "Face.h"

#include "Vultara.h"

#include <QDebug>
#include <QTimer>

#include <exception>

Face::Face(QObject* parent)
    : QObject(parent)
    , faceApi(new Vultara(QStringLiteral("haar.xml"), true, QStringLiteral("pic")))
{
}

Face::~Face()
{
    delete faceApi;
}

void Face::initRecognizer()
{
    updateRecReadyStatus();
    if (!mRecReady)
        QTimer::singleShot(0, this, &Face::doInitRecognizer);
}

void Face::doInitRecognizer()
{
    if (trainRecognizer())
        updateRecReadyStatus();
    else
        qWarning() << "Face: recognizer not properly trained!";
}

void Face::updateRecReadyStatus()
{
    const bool ready = !getNeedTrain();
    if (ready != mRecReady) {
        mRecReady = ready;
        emit recReadyStatusChanged(ready);
    }
}

bool Face::trainRecognizer()
{
    try {
        return faceApi->trainRecognizer();
    } catch (...) {
        qCritical() << "faceApi->trainRecognizer() FAILED!";
        return false;
    }
}

void Face::createCsv()
{
    faceApi->createCsv();
}

bool Face::getNeedTrain()
{
    return faceApi->getNeedTrain();
}

double Face::getThreshold()
{
    return faceApi->getThreshold();
}

void Face::setThreshold(double threshold)
{
    faceApi->setThreshold(threshold);
}

void Face::setEngine(const QString& engine, double maxDistance, double margin)
{
    faceApi->setEngine(engine);
    faceApi->setMaxDistance(maxDistance);
    faceApi->setMargin(margin);
}

QString Face::engine() const
{
    return faceApi->getEngine();
}

double Face::maxDistance() const
{
    return faceApi->getMaxDistance();
}

double Face::margin() const
{
    return faceApi->getMargin();
}

int Face::detectFace(QImage frame)
{
    return faceApi->detectFace(frame, mMaxDetectSize, mMinFaceSize);
}

int Face::detectFace(QPixmap frame, uint maxSide, uint minFace)
{
    return faceApi->detectFace(frame.toImage(), maxSide, minFace);
}

int Face::recognizeFace(QImage frame)
{
    return faceApi->recognizeFace(frame);
}

int Face::enrollFace(QImage frame, int personId, bool createCsv)
{
    const int result = faceApi->enrollFace(frame, personId);
    if (result > 0 && createCsv)
        faceApi->createCsv();
    return result;
}
