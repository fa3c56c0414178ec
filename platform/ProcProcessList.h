#ifndef PROCPROCESSLIST_H
#define PROCPROCESSLIST_H

#include "ProcessList.h"

// Live processes from /proc (not those ended and awaiting reaping): the
// kernel's name of each, the target of each "exe" link, or, where the link
// cannot be read (another user's process), the first word of
// the command line when it is an absolute path.
class ProcProcessList : public ProcessList
{
public:
    explicit ProcProcessList(const QString& procDir = QStringLiteral("/proc"));
    bool list(QList<Entry>* entries) override;

private:
    QString mProcDir;
};

#endif // PROCPROCESSLIST_H
