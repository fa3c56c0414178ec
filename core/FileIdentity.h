#ifndef FILEIDENTITY_H
#define FILEIDENTITY_H

#include <QByteArray>
#include <QtGlobal>

// Which file a name leads to, by its device and inode number: a file kept
// open is still the file of its name only while the name leads to the same
// device and inode (not when the file was removed, moved away or replaced).
// Only the device and inode number are asked for, never the file's times,
// and a name is never followed when it is a symbolic link: a link put in the
// file's place is never the file.
class FileIdentity
{
public:
    FileIdentity() = default;
    // The regular file the name leads to now; invalid when there is none.
    static FileIdentity ofName(const QByteArray& name);
#ifdef Q_OS_UNIX
    // The file behind an open descriptor.
    static FileIdentity ofDescriptor(int fd);
#endif

    bool isValid() const { return mValid; }
    quint64 inode() const { return mInode; }
    // The name leads to this very file.
    bool isNamedBy(const QByteArray& name) const;
    bool operator==(const FileIdentity& other) const
    {
        return mValid == other.mValid && mDevice == other.mDevice && mInode == other.mInode;
    }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }

private:
    bool mValid = false;
    quint64 mDevice = 0;
    quint64 mInode = 0;
};

#endif // FILEIDENTITY_H
