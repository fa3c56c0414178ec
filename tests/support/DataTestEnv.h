#ifndef DATATESTENV_H
#define DATATESTENV_H

#include "DataDBManager.h"
#include "TerminalFolder.h"

#include <memory>

// A fresh terminal folder (TerminalFolder) with an open data database,
// closed before the settings and the folder go.
struct DataTestEnv : TerminalFolder
{
    DataTestEnv();
    ~DataTestEnv() override;

    std::unique_ptr<DataDBManager> db;
};

#endif // DATATESTENV_H
