#ifndef FACE_H
#define FACE_H

#include <QImage>
#include <QObject>
#include <QThread>

#include <optional>

class Vultara;

// The terminal's face front over the face library. The library's work
// (detection, recognition, enrolment, training, removing a person) runs on a
// worker thread that the front owns, one piece at a time in the order asked;
// the calls below return at once and the results come back by signal, on
// the front's own thread. A frame handed in while the previous frame of the
// same kind (detection, recognition or enrolment) is still being worked on is
// dropped, not queued. Training and removal are never dropped.
//
// It also keeps the two detection parameters every detection passes, trains
// the recogniser when it is not yet trained (initRecognizer), and reports
// whether the recogniser is ready. The library calls are virtual so that
// tests can script them; they run on the worker thread.
//
// The library (and the face engine it loads) is made on the worker thread by
// the first piece of work that needs it, not before: a terminal that never
// detects, recognises, enrols, trains or removes a face never loads it. The
// threshold and engine settings given before are kept and applied then.
class Face : public QObject
{
    Q_OBJECT
public:
    enum Kind { Detection, Recognition, Enrolment };

    explicit Face(QObject* parent = nullptr);
    ~Face() override;

    uint maxDetectSize() const { return mMaxDetectSize; }
    void setMaxDetectSize(uint side) { mMaxDetectSize = side; }
    uint minFaceSize() const { return mMinFaceSize; }
    void setMinFaceSize(uint size) { mMinFaceSize = size; }
    bool isRecReady() const { return mRecReady; }
    // A frame of this kind is being worked on: the next one is dropped.
    bool isBusy(Kind kind) const { return mBusy[kind]; }
    // Pieces of work handed to the worker whose results have not come back yet.
    int pendingWork() const { return mPending; }

    // Counts the faces of the frame with the two detection parameters: detected().
    // False when the frame was dropped.
    bool detect(const QImage& frame);
    // Detects, and when the frame holds exactly one face, recognises it: recognized().
    bool recognize(const QImage& frame);
    // Stores the one face of the frame for the person, then (when stored and
    // rebuildIndex is set) rewrites the index of the image base: enrolled().
    bool enrol(const QImage& frame, int personId, bool rebuildIndex);
    // Trains the recogniser, after rewriting the index when rebuildIndex is set: trainingFinished().
    void train(bool rebuildIndex);
    // Removes the person's faces from the image base and trains again: personRemoved(), trainingFinished().
    void removePerson(int personId);
    // The recognition threshold for the recognitions asked from now on.
    void setThreshold(double threshold);
    // The recognition engine ("embedding", "lbph" or "auto": chosen by the
    // image base) and the embedding engine's largest distance and margin, for
    // the work asked from now on. The getters give what the library took,
    // once the worker has applied it; before the library is made, the values
    // the worker keeps for it.
    void setEngine(const QString& engine, double maxDistance, double margin);
    QString engine() const { return mEngine; }
    double maxDistance() const { return mMaxDistance; }
    double margin() const { return mMargin; }

signals:
    // -1 when the library cannot detect.
    void detected(int faces);
    // personId: the number under which the face was enrolled, 0 for nobody
    // (always 0 unless faces is 1).
    void recognized(int faces, int personId);
    // The number of the stored face image, 0 when none was stored, -1 on a library failure.
    void enrolled(int result);
    void trainingFinished(bool trained);
    void personRemoved(int personId, bool removed);
    void recReadyStatusChanged(bool status);

public slots:
    // Trains on the worker thread unless the recogniser is trained already;
    // the readiness follows.
    void initRecognizer();

protected:
    // The library calls, made on the worker thread.
    virtual int detectFace(const QImage& frame, uint maxSide, uint minFace);
    virtual int recognizeFace(const QImage& frame);
    virtual int enrollFace(const QImage& frame, int personId);
    virtual void createCsv();
    // False also when the library throws.
    virtual bool trainRecognizer();
    virtual bool getNeedTrain();
    virtual void setLibraryThreshold(double threshold);
    virtual void setLibraryEngine(const QString& engine, double maxDistance, double margin);
    virtual bool removeHumanByID(int personId);

    // Ends the worker thread once the piece in progress is done; the work
    // still queued is dropped. A subclass that overrides the library calls
    // calls it in its destructor. Safe to call more than once.
    void stopWorker();

private:
    // Runs work on the worker thread, then done with its result on this thread.
    template<typename Work, typename Done>
    void post(Work work, Done done);
    void setReady(bool ready);

    struct EngineSettings
    {
        QString engine;
        double maxDistance;
        double margin;
    };
    // On the worker thread: the library, made (with the settings asked
    // before) at the first call.
    Vultara& library();
    // On the worker thread: the engine settings the library took, or those
    // kept for it while it is not made.
    EngineSettings takenEngine() const;
    // On this thread: the getters' values.
    void setTakenEngine(const EngineSettings& taken);

    uint mMaxDetectSize = 320;
    uint mMinFaceSize = 80;
    // Worker thread only (and the destructor, once the worker has ended).
    Vultara* faceApi = nullptr;
    std::optional<double> mAskedThreshold;
    std::optional<EngineSettings> mAskedEngine;
    bool mRecReady = false;
    QString mEngine;
    double mMaxDistance = 0;
    double mMargin = 0;
    bool mBusy[3] = {false, false, false};
    int mPending = 0;
    QThread mThread;
    QObject* mWorker = nullptr;  // lives on mThread; the work is posted to it
};

#endif // FACE_H
