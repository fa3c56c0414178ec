#ifndef UNPACKER_H
#define UNPACKER_H

#include "ProcessRunner.h"

#include <QString>
#include <QStringList>

// Unpacks update packages over the install folder with 7-Zip. A package is
// tested ("7za t") and its listing checked before anything is written: an
// entry with an absolute path, a ".." component or a link refuses the
// package whole. Every run has a start and an end limit.
class Unpacker
{
public:
    // "7za" in the install folder when it is an executable file, else from PATH; empty when none.
    static QString findSevenZip(const QString& installDir);

    Unpacker(const QString& sevenZip, const QString& targetDir, int limitMs, int startLimitMs = 30000);

    // Empty when the package may be unpacked, else why not.
    QString check(const QString& package) const;
    // "x -bd -y -o<target> <package>".
    ProcessRunner::Result extract(const QString& package) const;

    // The reason a listing ("7za l -slt") is refused, or empty.
    static QString checkListing(const QByteArray& listing);

private:
    QString mSevenZip;
    QString mTargetDir;
    int mLimitMs;
    int mStartLimitMs;
};

#endif // UNPACKER_H
