#ifndef PRERUSLOG_H
#define PRERUSLOG_H

#include "AppendFile.h"
#include "FileLog.h"

// The event journal (prerusenie: event): lines carry no time of their own, the caller formats them.
// A line is written with every event, on the road from the Entry tap to the
// confirmation, so the file is kept open between lines.
class PrerusLog : public FileLog
{
public:
    explicit PrerusLog(QString fileName = QString());

    using FileLog::loguj;
    void loguj(QString text) override;
    // Appends the line; false (the cause reported) when it was not written.
    bool append(const QString& text);

    // The line of one recorded event: "<local time as yyyyMMddhhmmss>-
    // <attendance number in 8 digits>-<event kind>-<1 entry, 0 leave>-".
    static QString eventLine(uint time, uint dochid, uint pid, uint smer);

private:
    AppendFile mFile;
};

#endif // PRERUSLOG_H
