#ifndef TERMRECORD_H
#define TERMRECORD_H

#include "TermData.h"

#include <QString>

class CiselnikyDBManager;
class DataDBManager;
class TEVSettings;

// Where the terminal record (TermData, owned by Base) is kept: its row in
// tev.db (read through CiselnikyDBManager, the code-list database, which
// also hands its identity to the cloud cipher), its copy of the settings
// text tev.ini, and that text queued for the cloud service without its
// secret settings.
// Thread: the GUI thread. Owner: Base, which makes it once tev.db is open
// and hands it the data database when that is.
class TermRecord
{
public:
    TermRecord(TermData& data, TEVSettings* settings, CiselnikyDBManager* codeLists,
               DataDBManager* store = nullptr);
    // The data database, opened after tev.db: the settings text is queued there.
    void setStore(DataDBManager* store) { mStore = store; }

    bool load();
    bool save();
    // The text of tev.ini (written out first when sync is set); empty when
    // there is none.
    QString loadIni(bool sync);
    // Writes the record's settings text to tev.ini, whole or not at all;
    // false when it could not.
    bool saveIni();
    // Queues the settings text, without its secret settings, for the next poll.
    void queueIniForSync();

private:
    TermData& mData;
    TEVSettings* mSettings;
    CiselnikyDBManager* mCodeLists;
    DataDBManager* mStore;
};

#endif // TERMRECORD_H
