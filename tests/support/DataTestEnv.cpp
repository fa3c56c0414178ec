/*
 * Ties an open data database to the life of a terminal folder.
 */
#include "DataTestEnv.h"
#include "Globals.h"

DataTestEnv::DataTestEnv()
{
    db.reset(new DataDBManager(DATA_DB_FILE, true));
}

DataTestEnv::~DataTestEnv()
{
    db.reset();
}
