/*
 * Plays scripted results back through the face front's library calls and counts them; pass() can
 * hold the worker at a semaphore.
 */
#include "ScriptedFace.h"

namespace {
// With the list {1, 2}, calls 0, 1 and 2 give 1, 2 and 2.
int next(QList<int>& list, int calls)
{
    if (list.isEmpty())
        return 0;
    return list.value(calls, list.last());
}
} // namespace

ScriptedFace::~ScriptedFace()
{
    // The worker must not run the calls of a half-destroyed object.
    hold = false;
    // Wakes a worker blocked in pass(), which could otherwise not finish.
    gate.release(1000);
    stopWorker();
}

void ScriptedFace::pass()
{
    if (!hold)
        return;
    ++waiting;
    gate.acquire();
}

bool ScriptedFace::trainRecognizer()
{
    ++trainCalls;
    needTrain = false;
    return trainResult;
}

void ScriptedFace::createCsv()
{
    ++csvCalls;
}

int ScriptedFace::detectFace(const QImage&, uint, uint)
{
    pass();
    return next(detectResults, detectCalls++);
}

int ScriptedFace::recognizeFace(const QImage&)
{
    return next(recognizeResults, recognizeCalls++);
}

int ScriptedFace::enrollFace(const QImage&, int personId)
{
    pass();
    lastEnrollId = personId;
    return next(enrollResults, enrollCalls++);
}

bool ScriptedFace::removeHumanByID(int)
{
    ++removeCalls;
    return true;
}
