#ifndef UNPACKER_H
#define UNPACKER_H

#include "ProcessRunner.h"

#include <QList>
#include <QString>
#include <QStringList>

// Unpacks update packages over the install folder with 7-Zip, so that a
// hostile or damaged package changes nothing:
// - the listing ("7za l -slt", which reads only the headers) is checked
//   first: an entry with an absolute path, a ".." component or a link
//   refuses the package whole;
// - the package is then unpacked once, into a staging folder inside the
//   install folder (the same file system), where 7-Zip checks every entry's
//   CRC as it writes it;
// - what was unpacked must be exactly the listed entries, plain files of the
//   listed sizes and folders, no links;
// - only then are the files moved into place, each by a rename.
// Every 7-Zip run has a start and an end limit.
class Unpacker
{
public:
    // One entry of a listing.
    struct Entry
    {
        QString path;
        bool folder = false;
        qint64 size = -1;  // -1: not listed
    };

    // "7za" in the install folder when it is an executable file, else from PATH; empty when none.
    static QString findSevenZip(const QString& installDir);

    Unpacker(const QString& sevenZip, const QString& targetDir, int limitMs, int startLimitMs = 30000);

    // Empty when the package may be unpacked, else why not; the listed entries into entries.
    QString check(const QString& package, QList<Entry>* entries = nullptr) const;
    // "x -bd -y -o<folder> -- <package>"; the folder is the install folder when none is given.
    ProcessRunner::Result extract(const QString& package, const QString& folder = QString()) const;
    // Empty when folder holds exactly the listed entries (files of the listed
    // sizes, folders, nothing else and no links), else why not.
    static QString checkUnpacked(const QString& folder, const QList<Entry>& entries);
    // Moves the files unpacked in folder into the install folder, making the
    // folders on the way. Everything in the way (a folder where a file goes, a
    // file where a folder goes) is found before the first file moves. Empty
    // when every file moved, else why not.
    QString moveIntoPlace(const QString& folder) const;

    // The reason a listing ("7za l -slt") is refused, or empty; the entries into entries.
    static QString checkListing(const QByteArray& listing, QList<Entry>* entries = nullptr);

private:
    QString mSevenZip;
    QString mTargetDir;
    int mLimitMs;
    int mStartLimitMs;
};

#endif // UNPACKER_H
