#ifndef DATAVARS_H
#define DATAVARS_H

#include <QString>
#include <QVariant>

class DataDBManager;

// The named values kept in data.db (table "vars": key, value), such as the
// cloud replies' time bar and the time of the last balance synchronisation.
// DataDBManager owns it and forwards its calls to it; it runs on the calling
// thread's connection of that manager.
class DataVars
{
public:
    explicit DataVars(DataDBManager& db) : mDb(db) {}

    bool set(QString key, QVariant value);
    QVariant get(QString key, QVariant defaultValue);
    bool remove(QString key);

private:
    DataDBManager& mDb;
};

#endif // DATAVARS_H
