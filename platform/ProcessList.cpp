#include "ProcessList.h"
#include "ProcProcessList.h"

namespace {
ProcessList* installed = nullptr;
}

ProcessList::~ProcessList() = default;

ProcessList* ProcessList::instance()
{
    static ProcProcessList proc;
    return installed ? installed : &proc;
}

void ProcessList::setInstance(ProcessList* list)
{
    installed = list;
}
