#ifndef DATATESTENV_H
#define DATATESTENV_H

#include "DataDBManager.h"
#include "TEVSettings.h"
#include "TestWorkDir.h"

#include <memory>

// A fresh working directory with its settings store (installed as gSettings)
// and an open data database; torn down in the reverse order.
struct DataTestEnv
{
    DataTestEnv();
    ~DataTestEnv();

    TestWorkDir dir;
    TEVSettings settings;
    std::unique_ptr<DataDBManager> db;
};

#endif // DATATESTENV_H
