/*
 * Reads the end of the journal once, in the constructor, and counts equal event lines in a hash.
 * take() then uses up those counts one at a time, so a line read twice can be taken twice.
 */
#include "JournalTail.h"
#include "AppendFile.h"

#include <QFile>
#include <QRegularExpression>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

JournalTail::JournalTail(const QString& fileName, qint64 limit)
{
    QFile file;
#ifdef Q_OS_UNIX
    // Neither a link nor a pipe nor another user's file is read.
    const int fd = AppendFile::openOwnFile(QFile::encodeName(fileName), O_RDONLY, false, nullptr);
    if (fd < 0)
        return;
    // The file closes the descriptor only once open() has succeeded; after a failure it must be
    // closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return;
    }
#else
    file.setFileName(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
#endif
    const qint64 size = file.size();
    // With a limit of 100 and a file of 250 bytes, reading starts at byte 150.
    const bool cut = size > limit;
    if (cut && !file.seek(size - limit))
        return;
    QByteArray bytes = file.read(qMin(size, limit));
    // A line cut by the bound is not one.
    if (cut) {
        const int first = bytes.indexOf('\n');
        bytes = first < 0 ? QByteArray() : bytes.mid(first + 1);
    }
    static const QRegularExpression eventLine(QStringLiteral("^\\d{14}-\\d{8}-\\d+-[01]-$"));
    for (const QByteArray& raw : bytes.split('\n')) {
        const QString line = QString::fromLatin1(raw);
        if (line.isEmpty() || !eventLine.match(line).hasMatch())
            continue;
        ++mLines[line];
        ++mTotal;
        mLast = line;
    }
}

bool JournalTail::take(const QString& line)
{
    auto found = mLines.find(line);
    // A line used up stays in the hash with count 0, so both cases mean none left.
    if (found == mLines.end() || found.value() == 0)
        return false;
    --found.value();
    return true;
}
