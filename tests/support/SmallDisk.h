#ifndef SMALLDISK_H
#define SMALLDISK_H

#include <QString>

// A small file system of its own (tmpfs) mounted over a folder, which then
// becomes the working folder: a terminal started there meets a disk that
// really fills up. Mounting needs the right to (the superuser, in a machine
// or container that allows it); isMounted() tells whether it worked.
class SmallDisk
{
public:
    SmallDisk(const QString& folder, int kibibytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isMounted() const { return mMounted; }
    // Why it could not be mounted.
    QString error() const { return mError; }
    // Takes every free block with a file of its own; free() gives them back.
    bool fill();
    void free();

private:
    QString mFolder;
    QString mFiller;
    bool mMounted = false;
    QString mError;
};

#endif // SMALLDISK_H
