/*
 * Holds the replaceable process-wide list, with the /proc reader as fallback, and formats entries
 * as text.
 */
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

QString ProcessList::dump(const QList<Entry>& entries)
{
    QString text;
    // Name and path go in through one arg() call, so a "%3" inside a name is not replaced.
    for (const Entry& e : entries)
        text += QStringLiteral("%1 %2 %3\n").arg(e.pid).arg(e.name, e.path);
    return text;
}
