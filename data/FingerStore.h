#ifndef FINGERSTORE_H
#define FINGERSTORE_H

#include "FingerData.h"

#include <QByteArray>

class DataDBManager;
class FingersList;

// The fingerprint templates of data.db (table "fingers"): one row per
// template, tied to a person by uid and to a finger. DataDBManager owns it and
// forwards its template calls to it; it runs on the calling thread's
// connection of that manager, so the same rules hold (a worker thread only
// inside its SQLiteManager::ThreadConnection).
class FingerStore
{
public:
    explicit FingerStore(DataDBManager& db) : mDb(db) {}

    FingerData load(uint fpID);
    // Stores the template and notes its fpID at the person.
    bool save(const FingerData& data);
    QByteArray templateData(uint fpID, uint tplID);
    bool deleteTemplate(uint fpID, uint tplID);
    // finger < 0: every template of the person.
    bool deleteByUid(uint uid, int finger);
    // Templates stored; -1 when they cannot be counted.
    int count();
    // The templates (without their data) of one person, or of all (uid 0).
    bool loadAll(FingersList* list, uint uid);

private:
    DataDBManager& mDb;
};

#endif // FINGERSTORE_H
