#ifndef SCRIPTEDFACE_H
#define SCRIPTEDFACE_H

#include "Face.h"

#include <QList>
#include <QSemaphore>

#include <atomic>

// A face front whose library calls return results from lists the test fills
// (one result per call; when a list runs dry its last value repeats, 0 for
// an empty list). The front itself is the real one: the calls run on its
// worker thread and the results come back by its signals. Calls are counted;
// read the counts once the results are in (pendingWork() is 0).
class ScriptedFace : public Face
{
    Q_OBJECT
public:
    using Face::Face;
    ~ScriptedFace() override;

    QList<int> detectResults;
    QList<int> recognizeResults;
    QList<int> enrollResults;
    bool trainResult = true;
    bool needTrain = true;

    int detectCalls = 0;
    int recognizeCalls = 0;
    int enrollCalls = 0;
    int csvCalls = 0;
    int trainCalls = 0;
    int removeCalls = 0;
    double threshold = 0;
    int lastEnrollId = 0;

    // While set, each detection, recognition and enrolment waits on the
    // worker thread until the test releases the gate once for it.
    std::atomic<bool> hold{false};
    QSemaphore gate;
    // Calls that have started waiting at the gate.
    std::atomic<int> waiting{0};

protected:
    int detectFace(const QImage& frame, uint maxSide, uint minFace) override;
    int recognizeFace(const QImage& frame) override;
    int enrollFace(const QImage& frame, int personId) override;
    void createCsv() override;
    bool trainRecognizer() override;
    bool getNeedTrain() override { return needTrain; }
    void setLibraryThreshold(double value) override { threshold = value; }
    bool removeHumanByID(int personId) override;

private:
    void pass();
};

#endif // SCRIPTEDFACE_H
