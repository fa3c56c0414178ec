#ifndef MANAGERPRERUSENI_H
#define MANAGERPRERUSENI_H

#include "PrerusenieData.h"

#include <QObject>
#include <QString>

class CamControl;
class CiselnikyDBManager;
class Clovek;
class DataDBManager;
class MysqlManager;
class TEVSettings;

// The event recorder (context property "manPrerus"): identifies people by
// card, PIN or fingerprint into the current person, records attendance events
// with their photo and hands them to the attendance-server client, and keeps
// one person's last event so that the screen can delete it again.
class ManagerPreruseni : public QObject
{
    Q_OBJECT
public:
    ManagerPreruseni(CamControl* camera, Clovek* person, MysqlManager* server, DataDBManager* data,
                     TEVSettings* settings, CiselnikyDBManager* codeLists, QObject* parent = nullptr);
    ~ManagerPreruseni() override;

    // Makes sure the event-photo folder exists.
    static bool preparePictureDirectory();

    // While set, every event is refused (the terminal is out of order).
    void setRefusing(bool refusing) { mRefusing = refusing; }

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

private:
    friend class TestManagerPreruseni;

    PrerusenieData mLast;
    bool mLocalTime = true;
    bool mTakePhoto = true;
    bool mRefusing = false;
    uint mZapisaneId = 0;
    CamControl* mCamera = nullptr;
    Clovek* mClovek = nullptr;
    MysqlManager* mServer = nullptr;
    DataDBManager* mData = nullptr;
    TEVSettings* mSettings = nullptr;
    CiselnikyDBManager* mCodeLists = nullptr;
};

#endif // MANAGERPRERUSENI_H
