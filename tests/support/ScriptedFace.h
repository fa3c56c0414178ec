#ifndef SCRIPTEDFACE_H
#define SCRIPTEDFACE_H

#include "Face.h"

#include <QList>

// A face front whose detection, recognition and enrolment results come from
// lists the test fills (one result per call; when a list runs dry its last
// value repeats, 0 for an empty list). Calls are counted.
class ScriptedFace : public Face
{
    Q_OBJECT
public:
    using Face::Face;

    QList<int> detectResults;
    QList<int> recognizeResults;
    QList<int> enrollResults;
    bool trainResult = true;

    int detectCalls = 0;
    int recognizeCalls = 0;
    int enrollCalls = 0;
    int csvCalls = 0;
    int trainCalls = 0;
    double threshold = 0;
    int lastEnrollId = 0;

    bool trainRecognizer() override;
    void createCsv() override;
    void setThreshold(double value) override { threshold = value; }
    double getThreshold() override { return threshold; }
    int detectFace(QImage frame) override;
    int recognizeFace(QImage frame) override;
    int enrollFace(QImage frame, int personId, bool createCsv) override;
};

#endif // SCRIPTEDFACE_H
