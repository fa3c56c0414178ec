#ifndef PRERUSLOG_H
#define PRERUSLOG_H

#include "FileLog.h"

#include <QByteArray>
#include <QMutex>

// The event journal: lines carry no time of their own, the caller formats them.
class PrerusLog : public FileLog
{
public:
    explicit PrerusLog(QString fileName = QString());
    ~PrerusLog() override;

    using FileLog::loguj;
    void loguj(QString text) override;

private:
    void closeKept();

    // The journal stays open between lines (one line per event, on the
    // event's road); the name and file it was opened under.
    QMutex mLock;
    int mFd = -1;
    QByteArray mOpenName;
    quint64 mDevice = 0;
    quint64 mInode = 0;
};

#endif // PRERUSLOG_H
