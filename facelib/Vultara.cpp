#include "Vultara.h"
#include "OpenCVDetector.h"

namespace {
// The detector of the process; the latest construction replaces it.
OpenCVDetector* detector = nullptr;
} // namespace

Vultara::Vultara(QString haarFile, bool manualTrain, QString baseDir)
{
    OpenCVDetector* previous = detector;
    detector = new OpenCVDetector(haarFile, manualTrain, baseDir);
    delete previous;
}

int Vultara::detectFace(QImage frame, unsigned maxSide, unsigned minFace) { return detector->detectFace(frame, maxSide, minFace); }
QPixmap Vultara::getMarkedFrame() { return detector->getMarkedFrame(); }
QPixmap Vultara::getFaceByIndex(unsigned index) { return detector->getFaceByIndex(index); }
int Vultara::enrollFace(QImage frame, int id) { return detector->enrollFace(frame, id); }
void Vultara::createCsv() { detector->createCsv(); }
bool Vultara::removeHumanByID(int id) { return detector->removeHumanByID(id); }
bool Vultara::clearImgdb() { return detector->clearImgdb(); }
QImage Vultara::getLastPhoto() { return detector->getLastPhoto(); }
bool Vultara::trainRecognizer() { return detector->trainRecognizer(); }
int Vultara::recognizeFace(QImage frame) { return detector->recognizeFace(frame); }
QImage Vultara::getRecoFrame() { return detector->getRecoFrame(); }
double Vultara::getConfidence() { return detector->getConfidence(); }
int Vultara::getMeantLabel() { return detector->getMeantLabel(); }
bool Vultara::getNeedTrain() { return detector->getNeedTrain(); }
void Vultara::setNeedTrain(bool needTrain) { detector->setNeedTrain(needTrain); }
unsigned Vultara::getMinFaceSize() const { return detector->getMinFaceSize(); }
void Vultara::setMinFaceSize(const unsigned& minFaceSize) { detector->setMinFaceSize(minFaceSize); }
double Vultara::getThreshold() const { return detector->getThreshold(); }
void Vultara::setThreshold(double threshold) { detector->setThreshold(threshold); }
QString Vultara::getEngine() const { return detector->getEngine(); }
void Vultara::setEngine(const QString& engine) { detector->setEngine(engine); }
double Vultara::getMaxDistance() const { return detector->getMaxDistance(); }
void Vultara::setMaxDistance(double maxDistance) { detector->setMaxDistance(maxDistance); }
double Vultara::getMargin() const { return detector->getMargin(); }
void Vultara::setMargin(double margin) { detector->setMargin(margin); }
