/*
 * Walks the numbered directories of a proc tree and builds an entry from the small files in each.
 * A process may end at any point during the walk, so a file that cannot be opened skips that
 * process or leaves a field empty, and does not fail the list.
 */
#include "ProcProcessList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

ProcProcessList::ProcProcessList(const QString& procDir)
    : mProcDir(procDir)
{
}

bool ProcProcessList::list(QList<Entry>* entries)
{
    entries->clear();
    QDir proc(mProcDir);
    if (!proc.exists() || !proc.isReadable())
        return false;
    const QStringList names = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    bool any = false;
    for (const QString& name : names) {
        bool numeric = false;
        const qint64 pid = name.toLongLong(&numeric);
        if (!numeric)
            continue;
        // Set before the process's files are read: a numbered directory alone shows that this is a
        // proc tree. Without one, list() returns false.
        any = true;
        // A process that has ended but was not yet reaped runs no more.
        QFile stat(proc.filePath(name + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray statText = stat.read(1024);
        // The name in parentheses may itself contain ")", so the last one counts: in "42 (my) app)
        // Z 1" it is at index 11 and the state Z at 13.
        const int close = statText.lastIndexOf(')');
        const char state = close > 0 && close + 2 < statText.size() ? statText.at(close + 2) : '?';
        if (state == 'Z' || state == 'X')
            continue;
        Entry e;
        e.pid = pid;
        QFile comm(proc.filePath(name + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly))
            e.name = QString::fromLocal8Bit(comm.readAll()).trimmed();
        e.path = QFile::symLinkTarget(proc.filePath(name + QStringLiteral("/exe")));
        if (e.path.isEmpty()) {
            QFile cmdline(proc.filePath(name + QStringLiteral("/cmdline")));
            if (cmdline.open(QIODevice::ReadOnly)) {
                const QByteArray first = cmdline.read(4096).split('\0').value(0);
                // A process can rewrite its command line as a single string, so "/usr/bin/tool
                // --idle" is cut at the space.
                const QString word = QString::fromLocal8Bit(first).section(QLatin1Char(' '), 0, 0);
                if (word.startsWith(QLatin1Char('/')))
                    e.path = word;
            }
        }
        if (e.name.isEmpty())
            e.name = QFileInfo(e.path).fileName();
        if (!e.path.isEmpty() || !e.name.isEmpty())
            entries->append(e);
    }
    return any;
}
