#ifndef PINNEDFILE_H
#define PINNEDFILE_H

#include <QString>

// A file bind-mounted over itself while the object lives: it can still be
// read and written in place, but its name cannot be given to another file
// (a rename over it fails with EBUSY), so every save that writes a new file
// beside it and renames it into place fails, as on a disk that takes no
// more. Mounting needs the right to (the superuser, in a machine or
// container that allows it); isPinned() tells whether it worked.
class PinnedFile
{
public:
    explicit PinnedFile(const QString& path);
    ~PinnedFile();
    PinnedFile(const PinnedFile&) = delete;
    PinnedFile& operator=(const PinnedFile&) = delete;

    bool isPinned() const { return mPinned; }
    // Why it could not be pinned.
    QString error() const { return mError; }
    // Saves go through again.
    void release();

private:
    QString mPath;
    bool mPinned = false;
    QString mError;
};

#endif // PINNEDFILE_H
