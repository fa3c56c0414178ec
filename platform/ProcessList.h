#ifndef PROCESSLIST_H
#define PROCESSLIST_H

#include <QList>
#include <QString>

// The running processes with their names and executable paths.
class ProcessList
{
public:
    struct Entry {
        qint64 pid = 0;
        QString name;  // the process name the kernel keeps (at most 15 characters)
        QString path;
    };

    virtual ~ProcessList();

    // False only when the list cannot be read at all.
    virtual bool list(QList<Entry>* entries) = 0;

    // One line per process, "pid name path", for the debug log.
    static QString dump(const QList<Entry>& entries);

    // The Linux form (from /proc) unless another was installed.
    static ProcessList* instance();
    static void setInstance(ProcessList* list);
};

#endif // PROCESSLIST_H
