#ifndef JOURNALTAIL_H
#define JOURNALTAIL_H

#include <QHash>
#include <QString>

// The end of the event journal (interrupts.log) as read at the start: the
// event lines among its last bytes (a MiB by default, some 30,000 lines),
// to be compared with the events the data store holds. A file that is
// missing, not a regular file of this user, or cannot be read holds none.
class JournalTail
{
public:
    explicit JournalTail(const QString& fileName, qint64 limit = 1024 * 1024);

    // Event lines read (each of the form of PrerusLog::eventLine).
    int eventLines() const { return mTotal; }
    // The last event line read; empty when none.
    QString lastLine() const { return mLast; }
    // Takes one copy of the line out of those read: true when there was one.
    bool take(const QString& line);

private:
    QHash<QString, int> mLines;
    int mTotal = 0;
    QString mLast;
};

#endif // JOURNALTAIL_H
