/*
 * Forwards face detection, enrolment and recognition calls to a single detector built by a library
 * loaded at run time. The first construction looks up the engine's factory, and every construction
 * with a factory swaps in a new detector. The other methods wrap their work in a lambda and hand
 * it to locked or lockedDo, which take the process-wide lock and run it only if a detector exists.
 * The objects carry no state, so a setting made through one instance is seen through all others.
 */
#include "Vultara.h"
#include "FaceDetector.h"
#include "LogUnit.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cfloat>
#include <mutex>

#include <dlfcn.h>

TEV_LOG_UNIT(lcLibrary, "vultara.library")

namespace {
// The detector of the process; the latest construction replaces it. Null
// until the first construction, and for good when the engine cannot be loaded.
FaceDetector* detector = nullptr;
// Held for every call and every construction: one call at a time.
std::mutex detectorLock;
// The engine's factory, looked up by the first construction.
FaceDetectorFactory factory = nullptr;
// Kept apart from the factory pointer so that a failed lookup is remembered too: later
// constructions neither retry the load nor repeat the warning.
bool engineLookedUp = false;

// The engine library, from the folder this library itself was loaded from;
// it stays loaded for the rest of the process. Null (with a warning) when it
// cannot be loaded.
FaceDetectorFactory loadEngine()
{
    QString folder;
    Dl_info self;
    // The address of a function in this library makes dladdr report this library's own file, not
    // the program's. Loaded from /opt/x/libs, for example, it leads to the engine file in
    // /opt/x/libs, whatever the working directory is.
    if (dladdr(reinterpret_cast<void*>(&loadEngine), &self) != 0 && self.dli_fname)
        folder = QFileInfo(QFile::decodeName(self.dli_fname)).absolutePath();
    const QString path = QDir(folder).filePath(QStringLiteral(VULTARA_ENGINE_FILE));
    // RTLD_NOW resolves the engine's functions at once, so a missing dependency fails here with a
    // reason instead of in the middle of a later call. RTLD_LOCAL keeps its symbols out of the
    // lookup of libraries loaded afterwards.
    void* engine = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!engine) {
        qCWarning(lcLibrary).noquote() << "Vultara: the face engine" << path << "cannot be loaded:" << dlerror()
                                       << "- face detection and recognition are off";
        return nullptr;
    }
    // The cast is unchecked: the exported function must have exactly the signature of
    // FaceDetectorFactory.
    auto make = reinterpret_cast<FaceDetectorFactory>(dlsym(engine, FACE_DETECTOR_FACTORY));
    if (!make)
        qCWarning(lcLibrary).noquote() << "Vultara: the face engine" << path << "cannot be loaded:" << dlerror()
                                       << "- face detection and recognition are off";
    return make;
}

// The call's result on the detector, or failed when there is none.
template<typename Result, typename Call>
Result locked(Result failed, Call call)
{
    // Held until the result has been built. The mutex is not recursive, so a call passed in here
    // must not use a Vultara method or it would wait for itself.
    std::lock_guard<std::mutex> hold(detectorLock);
    return detector ? call(*detector) : failed;
}

// The form for calls without a result: with no detector they are dropped silently.
template<typename Call>
void lockedDo(Call call)
{
    std::lock_guard<std::mutex> hold(detectorLock);
    if (detector)
        call(*detector);
}
} // namespace

Vultara::Vultara(QString haarFile, bool manualTrain, QString baseDir)
{
    // Taken before the lookup, so two threads constructing at once cannot both load the engine.
    std::lock_guard<std::mutex> hold(detectorLock);
    if (!engineLookedUp) {
        engineLookedUp = true;
        factory = loadEngine();
    }
    if (!factory)
        return;
    FaceDetector* previous = detector;
    // The new detector is made while the old one still exists: should the factory throw, the old
    // one stays in use. Nothing here copies settings across, so values given to the setters must
    // be set again after a construction.
    detector = factory(haarFile, manualTrain, baseDir);
    delete previous;
}

int Vultara::detectFace(QImage frame, unsigned maxSide, unsigned minFace)
{
    // Capturing by reference is fine since the lambda runs before locked returns. The first
    // argument is both the answer without a detector and what fixes the result type.
    return locked(-1, [&](FaceDetector& d) { return d.detectFace(frame, maxSide, minFace); });
}
QPixmap Vultara::getMarkedFrame() { return locked(QPixmap(), [](FaceDetector& d) { return d.getMarkedFrame(); }); }
QPixmap Vultara::getFaceByIndex(unsigned index)
{
    return locked(QPixmap(), [&](FaceDetector& d) { return d.getFaceByIndex(index); });
}
int Vultara::enrollFace(QImage frame, int id) { return locked(-1, [&](FaceDetector& d) { return d.enrollFace(frame, id); }); }
void Vultara::createCsv() { lockedDo([](FaceDetector& d) { d.createCsv(); }); }
bool Vultara::removeHumanByID(int id) { return locked(false, [&](FaceDetector& d) { return d.removeHumanByID(id); }); }
bool Vultara::clearImgdb() { return locked(false, [](FaceDetector& d) { return d.clearImgdb(); }); }
QImage Vultara::getLastPhoto() { return locked(QImage(), [](FaceDetector& d) { return d.getLastPhoto(); }); }
bool Vultara::trainRecognizer() { return locked(false, [](FaceDetector& d) { return d.trainRecognizer(); }); }
int Vultara::recognizeFace(QImage frame) { return locked(0, [&](FaceDetector& d) { return d.recognizeFace(frame); }); }
QImage Vultara::getRecoFrame() { return locked(QImage(), [](FaceDetector& d) { return d.getRecoFrame(); }); }
// The largest double, so that a missing result reads as the farthest distance and not as a perfect
// match of 0.
double Vultara::getConfidence() { return locked(DBL_MAX, [](FaceDetector& d) { return d.getConfidence(); }); }
int Vultara::getMeantLabel() { return locked(0, [](FaceDetector& d) { return d.getMeantLabel(); }); }
bool Vultara::getNeedTrain() { return locked(true, [](FaceDetector& d) { return d.getNeedTrain(); }); }
void Vultara::setNeedTrain(bool needTrain) { lockedDo([&](FaceDetector& d) { d.setNeedTrain(needTrain); }); }
// The unsigned literal makes the result type match the getter's.
unsigned Vultara::getMinFaceSize() const { return locked(0u, [](FaceDetector& d) { return d.getMinFaceSize(); }); }
// Getter and setter lock separately, so a read followed by a write can have another thread's
// change in between.
void Vultara::setMinFaceSize(const unsigned& minFaceSize) { lockedDo([&](FaceDetector& d) { d.setMinFaceSize(minFaceSize); }); }
double Vultara::getThreshold() const { return locked(0.0, [](FaceDetector& d) { return d.getThreshold(); }); }
void Vultara::setThreshold(double threshold) { lockedDo([&](FaceDetector& d) { d.setThreshold(threshold); }); }
QString Vultara::getEngine() const { return locked(QString(), [](FaceDetector& d) { return d.getEngine(); }); }
void Vultara::setEngine(const QString& engine) { lockedDo([&](FaceDetector& d) { d.setEngine(engine); }); }
double Vultara::getMaxDistance() const { return locked(0.0, [](FaceDetector& d) { return d.getMaxDistance(); }); }
void Vultara::setMaxDistance(double maxDistance) { lockedDo([&](FaceDetector& d) { d.setMaxDistance(maxDistance); }); }
double Vultara::getMargin() const { return locked(0.0, [](FaceDetector& d) { return d.getMargin(); }); }
void Vultara::setMargin(double margin) { lockedDo([&](FaceDetector& d) { d.setMargin(margin); }); }
