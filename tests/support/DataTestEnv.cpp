#include "DataTestEnv.h"
#include "Globals.h"

DataTestEnv::DataTestEnv()
    : settings(SETTINGS_FILE, QSettings::IniFormat)
{
    gSettings = &settings;
    db.reset(new DataDBManager(DATA_DB_FILE, true));
}

DataTestEnv::~DataTestEnv()
{
    db.reset();
    gSettings = nullptr;
}
