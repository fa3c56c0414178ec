/*
 * Runs the face library on a thread of its own and reports results by signals from the thread the
 * Face object lives in. A public call hands its work to post(), which queues it to the worker
 * object; the result is queued back and handled by a second function. The library is created by
 * the first work that needs it and is used one piece of work at a time, so it needs no lock here.
 * Settings asked for before that are kept and applied at creation.
 */
#include "Face.h"

#include "LogUnit.h"
#include "Vultara.h"

#include <QDebug>

#include <exception>
#include <utility>

TEV_LOG_UNIT(lcFace, "tev.face")

Face::Face(QObject* parent)
    : QObject(parent)
{
    mThread.setObjectName(QStringLiteral("face"));
    // Created without a parent, because moveToThread() refuses an object that has one.
    mWorker = new QObject;
    mWorker->moveToThread(&mThread);
    mThread.start();
}

Face::~Face()
{
    // The thread must have ended before the library is deleted, as running work may still be using
    // it.
    stopWorker();
    delete faceApi;
}

void Face::stopWorker()
{
    // mWorker doubles as the running flag: once it is null, a second stop does nothing, post()
    // drops its work, and detect(), recognize() and enrol() return false.
    if (!mWorker)
        return;
    // quit() lets the work in progress finish and wait() blocks until then, which can take as long
    // as a training. Only after that may the worker be deleted from this thread.
    mThread.quit();
    mThread.wait();
    delete mWorker;
    mWorker = nullptr;
}

// work runs on the worker thread and must return a value, which done then receives on this
// object's thread.
template<typename Work, typename Done>
void Face::post(Work work, Done done)
{
    if (!mWorker)
        return;
    ++mPending;
    QMetaObject::invokeMethod(
            mWorker,
            [this, work = std::move(work), done = std::move(done)]() {
                auto result = work();
                QMetaObject::invokeMethod(
                        this,
                        [this, done, result]() {
                            --mPending;
                            done(result);
                        },
                        Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
}

bool Face::detect(const QImage& frame)
{
    // One detection at a time: a frame that comes while the last one is unanswered is refused, so
    // frames cannot pile up in the queue.
    if (mBusy[Detection] || !mWorker)
        return false;
    mBusy[Detection] = true;
    // Copied here, so the worker does not read members that this thread may change.
    const uint side = mMaxDetectSize;
    const uint minFace = mMinFaceSize;
    post([this, frame, side, minFace] { return detectFace(frame, side, minFace); },
         [this](int faces) {
             // Cleared before the signal, so a slot may call detect() again at once.
             mBusy[Detection] = false;
             emit detected(faces);
         });
    return true;
}

bool Face::recognize(const QImage& frame)
{
    if (mBusy[Recognition] || !mWorker)
        return false;
    mBusy[Recognition] = true;
    const uint side = mMaxDetectSize;
    const uint minFace = mMinFaceSize;
    post(
            [this, frame, side, minFace] {
                const int faces = detectFace(frame, side, minFace);
                // Recognition runs for exactly one face; with two faces the signal is
                // recognized(2, 0).
                return std::make_pair(faces, faces == 1 ? recognizeFace(frame) : 0);
            },
            [this](std::pair<int, int> result) {
                mBusy[Recognition] = false;
                emit recognized(result.first, result.second);
            });
    return true;
}

bool Face::enrol(const QImage& frame, int personId, bool rebuildIndex)
{
    if (mBusy[Enrolment] || !mWorker)
        return false;
    mBusy[Enrolment] = true;
    post(
            [this, frame, personId, rebuildIndex] {
                const int result = enrollFace(frame, personId);
                if (result > 0 && rebuildIndex)
                    createCsv();
                return result;
            },
            [this](int result) {
                mBusy[Enrolment] = false;
                emit enrolled(result);
            });
    return true;
}

void Face::train(bool rebuildIndex)
{
    // Unlike enrol(), this has no busy flag: each call is queued and reports with its own
    // trainingFinished().
    post(
            [this, rebuildIndex] {
                if (rebuildIndex)
                    createCsv();
                return trainRecognizer();
            },
            [this](bool trained) { emit trainingFinished(trained); });
}

void Face::removePerson(int personId)
{
    post(
            [this, personId] {
                const bool removed = removeHumanByID(personId);
                // Until it trains again the recogniser still knows the person.
                const bool trained = removed && trainRecognizer();
                return std::make_pair(removed, trained);
            },
            [this, personId](std::pair<bool, bool> result) {
                emit personRemoved(personId, result.first);
                if (result.first)
                    emit trainingFinished(result.second);
            });
}

void Face::setThreshold(double threshold)
{
    post(
            [this, threshold] {
                setLibraryThreshold(threshold);
                return true;
            },
            [](bool) {});
}

void Face::setEngine(const QString& engine, double maxDistance, double margin)
{
    post(
            [this, engine, maxDistance, margin] {
                setLibraryEngine(engine, maxDistance, margin);
                return takenEngine();
            },
            [this](const EngineSettings& taken) { setTakenEngine(taken); });
}

Face::EngineSettings Face::takenEngine() const
{
    if (faceApi)
        return EngineSettings{faceApi->getEngine(), faceApi->getMaxDistance(), faceApi->getMargin()};
    return mAskedEngine.value_or(EngineSettings{QString(), 0, 0});
}

void Face::setTakenEngine(const EngineSettings& taken)
{
    mEngine = taken.engine;
    mMaxDistance = taken.maxDistance;
    mMargin = taken.margin;
}

Vultara& Face::library()
{
    if (!faceApi) {
        faceApi = new Vultara(QStringLiteral("haar.xml"), true, QStringLiteral("pic"));
        if (mAskedThreshold)
            faceApi->setThreshold(*mAskedThreshold);
        if (mAskedEngine) {
            // A copy, because setLibraryEngine() takes the name by reference and assigns
            // mAskedEngine itself.
            const EngineSettings asked = *mAskedEngine;
            Face::setLibraryEngine(asked.engine, asked.maxDistance, asked.margin);
            // The getters follow what the library made of the kept values;
            // this reaches the front before the result of the current work.
            const EngineSettings taken = takenEngine();
            QMetaObject::invokeMethod(
                    this, [this, taken] { setTakenEngine(taken); }, Qt::QueuedConnection);
        }
    }
    return *faceApi;
}

void Face::initRecognizer()
{
    struct Init
    {
        bool needTrainBefore;
        bool trainedNow;
        bool trained;
        bool needTrainAfter;
    };
    post(
            [this] {
                Init init{getNeedTrain(), false, false, false};
                if (init.needTrainBefore) {
                    init.trainedNow = true;
                    init.trained = trainRecognizer();
                }
                init.needTrainAfter = getNeedTrain();
                return init;
            },
            [this](const Init& init) {
                // If no training was needed, the recogniser is ready at once. Otherwise it is
                // first set to not ready, and becomes ready only if the training succeeded and
                // getNeedTrain() is false afterwards; a failed training leaves it not ready.
                setReady(!init.needTrainBefore);
                if (!init.trainedNow)
                    return;
                if (init.trained)
                    setReady(!init.needTrainAfter);
                else
                    qCWarning(lcFace) << "Face: recognizer not properly trained!";
            });
}

void Face::setReady(bool ready)
{
    if (ready != mRecReady) {
        mRecReady = ready;
        emit recReadyStatusChanged(ready);
    }
}

int Face::detectFace(const QImage& frame, uint maxSide, uint minFace)
{
    return library().detectFace(frame, maxSide, minFace);
}

int Face::recognizeFace(const QImage& frame)
{
    return library().recognizeFace(frame);
}

int Face::enrollFace(const QImage& frame, int personId)
{
    return library().enrollFace(frame, personId);
}

void Face::createCsv()
{
    library().createCsv();
}

bool Face::trainRecognizer()
{
    // An exception must not escape into the worker's event loop, so a library that throws counts
    // as a failed training.
    try {
        return library().trainRecognizer();
    } catch (...) {
        qCCritical(lcFace) << "faceApi->trainRecognizer() FAILED!";
        return false;
    }
}

bool Face::getNeedTrain()
{
    return library().getNeedTrain();
}

void Face::setLibraryThreshold(double threshold)
{
    mAskedThreshold = threshold;
    if (faceApi)
        faceApi->setThreshold(threshold);
}

void Face::setLibraryEngine(const QString& engine, double maxDistance, double margin)
{
    mAskedEngine = EngineSettings{engine, maxDistance, margin};
    // A setting alone does not create the library; library() applies the kept values when the
    // first real work needs it.
    if (!faceApi)
        return;
    faceApi->setEngine(engine);
    faceApi->setMaxDistance(maxDistance);
    faceApi->setMargin(margin);
}

bool Face::removeHumanByID(int personId)
{
    return library().removeHumanByID(personId);
}
