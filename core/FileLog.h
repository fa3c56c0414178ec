#ifndef FILELOG_H
#define FILELOG_H

#include "AppendFile.h"

#include <QString>

// A plain-text journal: every line appends "yyyy-MM-dd hh:mm:ss => text" to
// the file, whole or not at all (AppendFile); a line the file did not take is
// written before the next one. The file is its owner's only (created so, and
// narrowed when found wider open).
class FileLog
{
public:
    explicit FileLog(QString fileName = QString());
    FileLog(const FileLog&) = delete;
    FileLog& operator=(const FileLog&) = delete;
    virtual ~FileLog();

    virtual void loguj(QString text);
    void loguj(const char* text) { loguj(QString::fromUtf8(text)); }

    QString fileName() const { return mFileName; }
    QString timeFormat() const { return mTimeFormat; }
    void setFileName(const QString& fileName) { mFileName = fileName; }
    void setTimeFormat(const QString& format) { mTimeFormat = format; }

protected:
    FileLog(QString fileName, int backlogLimit, bool keepWhenRefused);

    QString mFileName;
    QString mTimeFormat;
    AppendFile mFile;
};

#endif // FILELOG_H
