#ifndef ATTENDANCETRANSACTION_H
#define ATTENDANCETRANSACTION_H

#include "ClovekData.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

class CiselnikyDBManager;
class Clovek;
class LudiaModel;
class ManagerLudi;
class ManagerPreruseni;
class PrerusenieModel;
class QTimer;

// One punch at the attendance screen: a person is identified (card, list
// row, PIN or attendance number, face, QR code), chooses an event kind and a
// direction, the event is recorded and confirmed, and the countdown takes the
// screen back to idle. Every rule of the punch lives here: who may record
// (ClovekData::mayRecord), which kinds are offered (the kinds model as the
// code lists fill it), the reorder of the kinds after use, the texts and
// sounds of each outcome and the countdown. The screen binds its panels to
// the properties and hands taps and reads to the slots; what it plays comes
// out of sound(). The person is found once, whichever way: looked up in the
// people list and read from data.db once on identification; the punch holds
// that record, makes it the current person and hands it to the recorder.
// Lives in the GUI thread.
class AttendanceTransaction : public QObject
{
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    // The panel the state shows: "" (idle), "inters", "type", "check".
    Q_PROPERTY(QString panel READ panel NOTIFY stateChanged)
    // uid, dochid, titul, meno, priezvisko, karta, celeMeno.
    Q_PROPERTY(QVariantMap person READ person NOTIFY personChanged)
    // The header's title: the person, then the kind chosen while it stands.
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QObject* kinds READ kinds CONSTANT)
    Q_PROPERTY(int kindIndex READ kindIndex NOTIFY kindChanged)
    Q_PROPERTY(QString kindName READ kindName NOTIFY kindChanged)
    // entry, leave: "" (offered), "active" (chosen) or "disabled" (waiting for a face).
    Q_PROPERTY(QVariantMap directions READ directions NOTIFY directionsChanged)
    Q_PROPERTY(int direction READ direction NOTIFY directionsChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)
    // What the person can do about the message, where there is something
    // (no kinds to choose: wait, or ask the administrator); "" otherwise.
    Q_PROPERTY(QString advice READ advice NOTIFY messageChanged)
    // The confirmation's text, whether the event was stored, the line under
    // it and the person's balance after it.
    Q_PROPERTY(QString confirmation READ confirmation NOTIFY confirmationChanged)
    Q_PROPERTY(bool recordOk READ recordOk NOTIFY confirmationChanged)
    Q_PROPERTY(QString note READ note NOTIFY confirmationChanged)
    // The event the confirmation showed was deleted.
    Q_PROPERTY(bool deleted READ deleted NOTIFY confirmationChanged)
    Q_PROPERTY(QString balance READ balance NOTIFY confirmationChanged)
    Q_PROPERTY(bool countingDown READ countingDown NOTIFY countingDownChanged)
    Q_PROPERTY(int resetSeconds READ resetSeconds CONSTANT)

public:
    enum State { Idle, Identified, KindChosen, Recorded, Refused };
    Q_ENUM(State)

    // What the transaction works with; people and recorder are required.
    struct Parts
    {
        LudiaModel* people = nullptr;
        ManagerPreruseni* recorder = nullptr;
        Clovek* current = nullptr;          // the current person: set to the person held
        PrerusenieModel* kinds = nullptr;   // the kinds offered
        CiselnikyDBManager* codeLists = nullptr;
        ManagerLudi* peopleStore = nullptr;  // says whether the first list is in
    };
    // The settings the punch follows.
    struct Rules
    {
        int resetSeconds = 8;     // timeout/defaultPrerus; 0 or less: 8
        bool networking = true;   // global/networking
        bool autosort = true;     // global/autosort: kinds used drift to the front
        bool detectFace = false;  // face/detect: a face before the direction
    };

    AttendanceTransaction(const Parts& parts, const Rules& rules, QObject* parent = nullptr);
    ~AttendanceTransaction() override;

    State state() const { return mState; }
    QString panel() const;
    QVariantMap person() const;
    QString title() const;
    QObject* kinds() const;
    int kindIndex() const { return mKindIndex; }
    QString kindName() const { return mKind.nazov; }
    QVariantMap directions() const;
    int direction() const { return mDirection; }
    QString message() const { return mMessage; }
    void setMessage(const QString& text);
    QString advice() const { return mAdvice; }
    QString confirmation() const;
    bool recordOk() const { return mRecordOk; }
    QString note() const { return mNote; }
    bool deleted() const { return mDeleted; }
    QString balance() const { return mBalance; }
    bool countingDown() const;
    int resetSeconds() const { return mRules.resetSeconds; }
    // Id of the event the confirmation shows (0: none, or deleted).
    uint recordedId() const { return mRecordedId; }

public slots:
    // An event of kind pid was stored (data.db's signal, whoever stored it):
    // the kinds used most drift to the front (global/autosort).
    void kindStored(uint pid);
    void identifyByCard(const QString& code);
    // A person row of the list (uid, attendance number, row in the rows shown).
    void identifyByRow(uint uid, uint dochid, int row);
    // What the PIN pad held at its Enter.
    void identifyByPin(const QString& digits);
    void identifyByNumber(qint64 number);
    // The camera: a face recognised, a QR code read, or a refusal of either.
    void faceRecognized(int faceId);
    void faceDetected(int faces);
    void qrCodeRead(int personalId, const QString& firstName, const QString& lastName);
    void faceNotRecognized();
    void qrCodeRefused();
    void chooseKind(int index);
    void chooseDirection(int direction);
    void deleteRecorded();
    // "OK" on the confirmation: back to idle at once.
    void confirm();
    void reset();
    // The attendance server answers (the proxy lamp's "ProxyOK").
    void setServerReachable(bool reachable) { mServerReachable = reachable; }
    // A camera gives pictures: the face check before the direction applies.
    void setCameraPresent(bool present) { mCamera = present; }
    // The kinds are synchronised: the choice goes, an open punch keeps its countdown.
    void kindsRefreshing(bool refreshing);
    // A new people list is in: a card read before the first one is taken now.
    void takeWaitingCard();
    // The countdown starts again (also for the screen's own steps, a group chosen).
    void restartCountdown();
    // The wall clock's "hhmmss": the direction shown turns at 11:00 and at midnight.
    void clockTick(const QString& hms);

signals:
    void stateChanged();
    void personChanged();
    void titleChanged();
    void kindChanged();
    void directionsChanged();
    void messageChanged();
    void confirmationChanged();
    void countingDownChanged();
    // A sound to play (SoundManager keys).
    void sound(const QString& key);
    // The camera's preview at idle stops until the screen is idle again.
    void previewStopped();
    // The recording is done (recordOk says how it went).
    void recorded();
    // Back to idle by reset(), the countdown or confirm().
    void wentIdle();

private:
    struct Kind
    {
        int pid = 0;
        QString nazov;
        QString skratka;
    };

    void setState(State state);
    void setDirectionStates(const QString& entry, const QString& leave);
    void setDirection(int direction);
    void showMessage(const QString& text, const QString& key);
    // A refusal of what the camera saw is shown once while it is on screen.
    bool refuse(const QString& text, const QString& key, bool camera);
    // Takes the person of the list's row when the access rule lets them record.
    // stored: the person as data.db holds them, when already read (uid 0: not yet).
    bool admit(int row, const QString& refusal, const QString& key, bool camera = false,
               ClovekData stored = ClovekData());
    void pinRoad(qint64 pin, int length);
    void faceCheckPassed();
    void identifyByModelNumber(qint64 number, bool checkNames, const QString& firstName, const QString& lastName);
    void record();
    int fullIndexOf(uint uid, uint dochid, int row) const;
    bool atIdle() const { return mState == Idle || mState == Refused; }

    Parts mParts;
    Rules mRules;
    State mState = Idle;
    ClovekData mPerson;
    QString mPersonName;
    Kind mKind;
    int mKindIndex = -1;
    int mDirection = 0;
    QString mEntryState;
    QString mLeaveState;
    QString mMessage;
    QString mAdvice;
    bool mRecordOk = true;
    uint mRecordedId = 0;
    QString mNote;
    QString mBalance;
    QString mTime;
    bool mServerReachable = false;
    bool mCamera = false;
    bool mDeleted = false;
    bool mRefreshing = false;
    QString mCardWaiting;  // read before the first people list was in
    QTimer* mCountdown = nullptr;
};

#endif // ATTENDANCETRANSACTION_H
