#ifndef APPENDFILE_H
#define APPENDFILE_H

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
// Safe to call from any thread.
class AppendFile
{
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Appends the bytes to the file of that name. On failure, false, with the
    // operation that failed ("open for writing" or "write") and the system's
    // reason.
    bool append(const QString& fileName, const QByteArray& bytes, QString* failedOperation = nullptr,
                QString* reason = nullptr);

#ifdef Q_OS_UNIX
    // Opens the file of that name (created owner-only when absent and create
    // is true) without following a link, and narrows it to its owner. Only a
    // regular file of this process's user is kept: for anything else, -1 and
    // the reason, and the file is left as it was. flags is O_WRONLY | O_APPEND
    // or O_RDONLY.
    static int openOwnFile(const QByteArray& name, int flags, bool create, QString* reason);
#endif

private:
    void closeKept();
#ifdef Q_OS_UNIX
    bool namesKeptFile(const QByteArray& name) const;
#endif

    QMutex mLock;
    int mFd = -1;
    QByteArray mOpenName;
    quint64 mDevice = 0;
    quint64 mInode = 0;
};

#endif // APPENDFILE_H
