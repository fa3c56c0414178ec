#ifndef PRERUSLOG_H
#define PRERUSLOG_H

#include "FileLog.h"

// The event journal: lines carry no time of their own, the caller formats them.
class PrerusLog : public FileLog
{
public:
    explicit PrerusLog(QString fileName = QString());
    ~PrerusLog() override;

    using FileLog::loguj;
    void loguj(QString text) override;
};

#endif // PRERUSLOG_H
