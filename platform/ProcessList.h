#ifndef PROCESSLIST_H
#define PROCESSLIST_H

#include <QList>
#include <QString>

// The running processes with their executable paths.
class ProcessList
{
public:
    struct Entry {
        qint64 pid = 0;
        QString path;
    };

    virtual ~ProcessList();

    // False only when the list cannot be read at all.
    virtual bool list(QList<Entry>* entries) = 0;

    // The Linux form (from /proc) unless another was installed.
    static ProcessList* instance();
    static void setInstance(ProcessList* list);
};

#endif // PROCESSLIST_H
