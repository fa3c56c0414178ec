#ifndef APPENDFILE_H
#define APPENDFILE_H

#include "FileIdentity.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

// A log file written a whole line at a time and kept open between lines: one
// look at the name (does it still lead to the file kept open?) and one write
// per line, appended at once whoever else appends. When the name leads
// elsewhere or nowhere (the file was moved away or removed, or the name is
// relative and the working folder changed) or another name is given, the file
// is opened again under its name, created owner-only; a file found wider open
// is narrowed when opened.
// A name is never followed when it is a symbolic link, and only a regular file
// of the process's own user is opened, written or narrowed: anything else is
// refused with its reason, and left as it is.
//
// A line is in the file whole or not at all, and never glued to a torn one:
// - a write that stops part way (a full disk, an input/output error) is undone
//   by cutting the file back to where the line began; when even that fails,
//   the torn end is remembered and cut away (or, failing that, ended with a
//   line break) before the next line;
// - a file found at its opening ending without a line break (cut short by a
//   power loss, or by another program) gets the line break first, and the
//   repair is told (takeRepairNote);
// - a line that could not be written is kept back and written, in order,
//   before the next line or at flushBacklog(). At most backlogLimit bytes are
//   kept (a line that does not fit is dropped); with keepWhenRefused false
//   only lines whose write failed are kept, not those refused at the opening
//   (a link or another user's file in the log's place).
// Safe to call from any thread.
class AppendFile
{
public:
    explicit AppendFile(int backlogLimit = 64 * 1024, bool keepWhenRefused = false);
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Appends the bytes (whole lines) to the file of that name, after the
    // lines kept back. On failure, false, with the operation that failed
    // ("open for writing" or "write") and the system's reason.
    bool append(const QString& fileName, const QByteArray& bytes, QString* failedOperation = nullptr,
                QString* reason = nullptr);
    // Writes the lines kept back; true when none is left.
    bool flushBacklog(const QString& fileName, QString* failedOperation = nullptr, QString* reason = nullptr);
    // Lines kept back, waiting for the file to take them.
    int backlogLines() const;
    // What was mended in the file at the last appends (a torn end ended with
    // a line break, lines dropped); empty when nothing. Cleared by the call.
    QString takeRepairNote();

#ifdef Q_OS_UNIX
    // Opens the file of that name (created owner-only when absent and create
    // is true) without following a link, and narrows it to its owner. Only a
    // regular file of this process's user is kept: for anything else, -1 and
    // the reason, and the file is left as it was. flags is O_WRONLY | O_APPEND
    // (O_RDWR | O_APPEND: the end of the file is read as well) or O_RDONLY.
    static int openOwnFile(const QByteArray& name, int flags, bool create, QString* reason);
#endif

private:
    void closeKept();
    void keepBack(const QByteArray& bytes);
#ifdef Q_OS_UNIX
    // Before the first line into a file just opened, and after a torn write:
    // the file ends with a line break. False (and the reason) when it could
    // not be made so.
    bool mendTail(QString* reason);
    // Writes all the bytes; false and the reason when they did not all go.
    // A part that went is cut away again (or remembered to be).
    bool writeWhole(const QByteArray& bytes, QString* reason);
#endif

    mutable QMutex mLock;
    int mFd = -1;
    QByteArray mOpenName;
    FileIdentity mIdentity;
    bool mTailChecked = false;
    // A torn write that could not be cut away: the file, where it began and ended.
    quint64 mTornInode = 0;
    qint64 mTornStart = -1;
    qint64 mTornEnd = -1;
    const int mBacklogLimit;
    const bool mKeepWhenRefused;
    QByteArray mBacklog;
    int mDropped = 0;
    QString mRepairNote;
};

#endif // APPENDFILE_H
