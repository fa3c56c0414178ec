#ifndef DATASCHEMA_H
#define DATASCHEMA_H

class DataDBManager;

// The tables of data.db: creates them in a new file and brings an older file
// up to the current schema one step at a time (each step finds its column or
// table missing first), and fills in the demo people when the command line
// asks for them ("-fillDemoData"). Tables: prerusenia (the recorded events),
// ludia (people), fingers, sync, vars. Made and used by DataDBManager's
// constructor, on its own connection in the GUI thread; holds no state.
class DataSchema
{
public:
    explicit DataSchema(DataDBManager& db) : mDb(db) {}

    // Creates the tables the file lacks and adds the columns an older file lacks.
    void bringUpToDate();

private:
    bool create();
    void upgrade(unsigned step);
    void fillDemoData();
    void addDemoPerson(unsigned dochid, const char* cardSetting, const char* name, int admin);

    DataDBManager& mDb;
};

#endif // DATASCHEMA_H
