#ifndef PRERUSLOG_H
#define PRERUSLOG_H

#include "FileLog.h"

// The event journal (prerusenie: event): lines carry no time of their own, the caller formats them.
// A line is written with every event, on the road from the Entry tap to the
// confirmation, so the file is kept open between lines. An event's line that
// the file did not take is kept (never dropped for a full backlog of a
// journal that works) and written before the next one, or by flushBacklog.
class PrerusLog : public FileLog
{
public:
    explicit PrerusLog(QString fileName = QString());

    using FileLog::loguj;
    void loguj(QString text) override;
    // Appends the line; false (the cause reported) when it was not written.
    bool append(const QString& text);
    // Writes the lines kept back; true when none is left (the cause reported otherwise).
    bool flushBacklog();
    int backlogLines() const { return mFile.backlogLines(); }

    // The line of one recorded event: "<local time as yyyyMMddhhmmss>-
    // <attendance number in 8 digits>-<event kind>-<1 entry, 0 leave>-".
    static QString eventLine(uint time, uint dochid, uint pid, uint smer);

private:
    bool report(bool written, const QString& failedOperation, const QString& reason);
};

#endif // PRERUSLOG_H
