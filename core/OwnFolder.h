#ifndef OWNFOLDER_H
#define OWNFOLDER_H

#include <QString>

// The terminal's own folders (photos, backups) hold personal data: they are
// readable by their owner only (0700), whatever the umask it was started
// with. Makes the folder path, with every missing folder above it, and narrows
// to 0700 the folders from top down to path: top and the folders below it
// (top empty: every folder of a relative path). A symbolic link or a folder of
// another user is left as it is. False when path is no folder at the end.
bool makeOwnFolder(const QString& path, const QString& top = QString());

#endif // OWNFOLDER_H
