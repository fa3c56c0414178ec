#ifndef FILELOG_H
#define FILELOG_H

#include <QString>

// A plain-text journal: every line opens the file, appends
// "yyyy-MM-dd hh:mm:ss => text" and closes it again. The file is its
// owner's only (created so, and narrowed when found wider open).
class FileLog
{
public:
    explicit FileLog(QString fileName = QString());
    virtual ~FileLog();

    virtual void loguj(QString text);
    void loguj(const char* text) { loguj(QString::fromUtf8(text)); }

    QString fileName() const { return mFileName; }
    QString timeFormat() const { return mTimeFormat; }
    void setFileName(const QString& fileName) { mFileName = fileName; }
    void setTimeFormat(const QString& format) { mTimeFormat = format; }

protected:
    QString mFileName;
    QString mTimeFormat;
};

#endif // FILELOG_H
