#ifndef MANAGERPRERUSENI_H
#define MANAGERPRERUSENI_H

#include "ClovekData.h"
#include "PrerusenieData.h"

#include <QObject>
#include <QString>

#include <functional>

class CiselnikyDBManager;
class Clovek;
class DataDBManager;
class TEVSettings;

// The event recorder (context property "manPrerus"; preruseni: events):
// identifies people by card, PIN or fingerprint into the current person,
// records attendance events with their photo and announces each one for the
// attendance server (eventRecorded), and keeps one person's last event so
// that the screen can delete it again. The slots work through the current
// person; the attendance punch hands over the person it holds instead
// (storedPerson, record) and leaves the current person to itself. Lives in
// the GUI thread; the controller owns it and connects its signals to the
// server client.
class ManagerPreruseni : public QObject
{
    Q_OBJECT
public:
    // What the recorder needs of the camera, which belongs to the screens:
    // write the current picture into a JPEG file (false when none was
    // written), and whether a running camera had a picture to give (then a
    // failed write is a fault of the storage). Empty: no camera.
    struct Camera
    {
        std::function<bool(const QString& path)> savePicture;
        std::function<bool()> hadPicture;
    };
    // The Camera of a camera control (saveImage, isEnabled, isCamera,
    // currentImage); null: no camera.
    template <typename Control>
    static Camera cameraOf(Control* control)
    {
        if (!control)
            return Camera();
        return Camera{[control](const QString& path) { return control->saveImage(path, false); },
                      [control]() {
                          return control->isEnabled() && control->isCamera() && !control->currentImage().isNull();
                      }};
    }

    ManagerPreruseni(Camera camera, Clovek* person, DataDBManager* data, TEVSettings* settings,
                     CiselnikyDBManager* codeLists, QObject* parent = nullptr);
    ~ManagerPreruseni() override;

    // Makes sure the event-photo folder exists (its owner's only), and
    // removes the photos a killed run left unfinished (<id>.part.jpg).
    static bool preparePictureDirectory();

    // While set, every event is refused (the terminal is out of order, for
    // the cause given).
    void setRefusing(bool refusing, const QString& cause = QString())
    {
        mRefusing = refusing;
        mRefusal = refusing ? cause : QString();
    }
    // Why the last zapisPrerusenie recorded nothing: the cause the terminal
    // is out of order for; empty when it was recorded or no cause is known.
    QString failure() const { return mFailure; }

    // The person with that local id as data.db holds them, balances included
    // (the people list carries none); the empty record when there is none.
    ClovekData storedPerson(uint uid);
    // Records one event of kind pid (named name, short code abbrev) in the
    // direction (1: entry) for exactly this person: their uid, attendance
    // number and card are stored and announced. Reads no person and leaves
    // the current person alone. As zapisPrerusenie otherwise: true when the
    // event row was stored, getZapisaneId() and failure() tell the rest.
    bool record(const ClovekData& person, uint pid, const QString& name, const QString& abbrev, uint direction);

public slots:
    bool zapisPrerusenie(uint aPid, QString aNazov, QString aSkratka, uint aStav, QString rfidCode,
                         uint aUid, uint aDochId);
    bool zapisPrerusenie(uint aPid, QString aNazov, QString aSkratka, uint aStav, QString rfidCode, uint aUid);
    bool zapisPrerusenie(uint aPid, QString aNazov, QString aSkratka, uint aStav, QString rfidCode);
    int overKartu(QString aKarta);
    int overPIN(uint pin);
    int checkFingerUser(uint fpID);
    void poslednePrerusenie(uint aUid);
    void vymazPoslednePrerusenie();
    bool checkLastPrerus();
    QString getLastPrerusCas();
    QString getLastPrerusText();
    // Id of the event stored by the last successful zapisPrerusenie (0 after a
    // failed one), and id of the loaded last event: together they let a
    // confirmation delete only the event it recorded.
    uint getZapisaneId();
    uint getLastPrerusId();

signals:
    // An event photo could not be written into its folder (not: no camera).
    void storageFailed(const QString& cause);
    // An event was stored (row eventId of data.db) and goes to the attendance
    // server; smer 1: entry; photoPath empty: without a photo; time 0: the
    // server's own time.
    void eventRecorded(uint pid, uint smer, uint dochId, QString photoPath, uint eventId, uint time);
    // The last event was deleted again after the server had taken it.
    void syncedEventDeleted(uint pid, uint dochId, bool arrival);

private:
    friend class TestManagerPreruseni;

    // Stores the event, takes its photo and announces it with the attendance
    // number uploadDochId.
    bool store(uint aPid, const QString& aNazov, const QString& aSkratka, uint aStav, const QString& rfidCode,
               uint aUid, uint aDochId, uint uploadDochId);

    PrerusenieData mLast;
    bool mLocalTime = true;
    bool mTakePhoto = true;
    bool mRefusing = false;
    QString mRefusal;
    QString mFailure;
    uint mZapisaneId = 0;
    Camera mCamera;
    Clovek* mClovek = nullptr;
    DataDBManager* mData = nullptr;
    TEVSettings* mSettings = nullptr;
    CiselnikyDBManager* mCodeLists = nullptr;
};

#endif // MANAGERPRERUSENI_H
