#include "ScriptedFace.h"

namespace {
int next(QList<int>& list, int calls)
{
    if (list.isEmpty())
        return 0;
    return list.value(calls, list.last());
}
} // namespace

bool ScriptedFace::trainRecognizer()
{
    ++trainCalls;
    return trainResult;
}

void ScriptedFace::createCsv()
{
    ++csvCalls;
}

int ScriptedFace::detectFace(QImage)
{
    return next(detectResults, detectCalls++);
}

int ScriptedFace::recognizeFace(QImage)
{
    return next(recognizeResults, recognizeCalls++);
}

int ScriptedFace::enrollFace(QImage, int personId, bool)
{
    lastEnrollId = personId;
    return next(enrollResults, enrollCalls++);
}
