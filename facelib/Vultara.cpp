#include "Vultara.h"
#include "OpenCVDetector.h"

#include <mutex>

namespace {
// The detector of the process; the latest construction replaces it.
OpenCVDetector* detector = nullptr;
// Held for every call and every construction: one call at a time.
std::mutex detectorLock;

template<typename Call>
auto locked(Call call)
{
    std::lock_guard<std::mutex> hold(detectorLock);
    return call(*detector);
}
} // namespace

Vultara::Vultara(QString haarFile, bool manualTrain, QString baseDir)
{
    std::lock_guard<std::mutex> hold(detectorLock);
    OpenCVDetector* previous = detector;
    detector = new OpenCVDetector(haarFile, manualTrain, baseDir);
    delete previous;
}

int Vultara::detectFace(QImage frame, unsigned maxSide, unsigned minFace)
{
    return locked([&](OpenCVDetector& d) { return d.detectFace(frame, maxSide, minFace); });
}
QPixmap Vultara::getMarkedFrame() { return locked([](OpenCVDetector& d) { return d.getMarkedFrame(); }); }
QPixmap Vultara::getFaceByIndex(unsigned index) { return locked([&](OpenCVDetector& d) { return d.getFaceByIndex(index); }); }
int Vultara::enrollFace(QImage frame, int id) { return locked([&](OpenCVDetector& d) { return d.enrollFace(frame, id); }); }
void Vultara::createCsv() { locked([](OpenCVDetector& d) { d.createCsv(); }); }
bool Vultara::removeHumanByID(int id) { return locked([&](OpenCVDetector& d) { return d.removeHumanByID(id); }); }
bool Vultara::clearImgdb() { return locked([](OpenCVDetector& d) { return d.clearImgdb(); }); }
QImage Vultara::getLastPhoto() { return locked([](OpenCVDetector& d) { return d.getLastPhoto(); }); }
bool Vultara::trainRecognizer() { return locked([](OpenCVDetector& d) { return d.trainRecognizer(); }); }
int Vultara::recognizeFace(QImage frame) { return locked([&](OpenCVDetector& d) { return d.recognizeFace(frame); }); }
QImage Vultara::getRecoFrame() { return locked([](OpenCVDetector& d) { return d.getRecoFrame(); }); }
double Vultara::getConfidence() { return locked([](OpenCVDetector& d) { return d.getConfidence(); }); }
int Vultara::getMeantLabel() { return locked([](OpenCVDetector& d) { return d.getMeantLabel(); }); }
bool Vultara::getNeedTrain() { return locked([](OpenCVDetector& d) { return d.getNeedTrain(); }); }
void Vultara::setNeedTrain(bool needTrain) { locked([&](OpenCVDetector& d) { d.setNeedTrain(needTrain); }); }
unsigned Vultara::getMinFaceSize() const { return locked([](OpenCVDetector& d) { return d.getMinFaceSize(); }); }
void Vultara::setMinFaceSize(const unsigned& minFaceSize) { locked([&](OpenCVDetector& d) { d.setMinFaceSize(minFaceSize); }); }
double Vultara::getThreshold() const { return locked([](OpenCVDetector& d) { return d.getThreshold(); }); }
void Vultara::setThreshold(double threshold) { locked([&](OpenCVDetector& d) { d.setThreshold(threshold); }); }
QString Vultara::getEngine() const { return locked([](OpenCVDetector& d) { return d.getEngine(); }); }
void Vultara::setEngine(const QString& engine) { locked([&](OpenCVDetector& d) { d.setEngine(engine); }); }
double Vultara::getMaxDistance() const { return locked([](OpenCVDetector& d) { return d.getMaxDistance(); }); }
void Vultara::setMaxDistance(double maxDistance) { locked([&](OpenCVDetector& d) { d.setMaxDistance(maxDistance); }); }
double Vultara::getMargin() const { return locked([](OpenCVDetector& d) { return d.getMargin(); }); }
void Vultara::setMargin(double margin) { locked([&](OpenCVDetector& d) { d.setMargin(margin); }); }
