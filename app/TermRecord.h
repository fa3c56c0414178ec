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
// Thread: the GUI thread. Owner: Base; the databases are read from Base's
// slots for them, filled by init.
class TermRecord
{
public:
    TermRecord(TermData& data, TEVSettings* settings, CiselnikyDBManager* const& codeLists,
               DataDBManager* const& store);

    bool load();
    bool save();
    // The text of tev.ini (written out first when sync is set); empty when
    // there is none.
    QString loadIni(bool sync);
    // Writes the record's settings text to tev.ini, whole or not at all.
    void saveIni();
    // Queues the settings text, without its secret settings, for the next poll.
    void queueIniForSync();

private:
    TermData& mData;
    TEVSettings* mSettings;
    CiselnikyDBManager* const& mCodeLists;
    DataDBManager* const& mStore;
};

#endif // TERMRECORD_H
