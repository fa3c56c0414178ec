#ifndef INSTALLEDVERSION_H
#define INSTALLEDVERSION_H

#include <QString>

// The version a program folder holds, kept in the folder itself: the file
// "VERSION" (one line, for example "1.9.0"). The package installs it, and
// the system's update step writes it into every new tree before the switch,
// from the update service's list; a rollback brings back the previous tree
// with its own file. Being part of the tree, it changes with the tree in the
// same atomic step, and nothing beside the folder (a record that may be
// deleted or left half-way) is needed to know it.
class InstalledVersion
{
public:
    static QString fileName();  // "VERSION"

    // The version in folder's file. It counts only as a regular file (no
    // link) of root's or of trustedOwner's, not writable by group or others,
    // of one line that is a plain version; else empty and *problem says why.
    static QString read(const QString& folder, uint trustedOwner, QString* problem);
    // Writes version as the file of folder (a new file renamed over whatever
    // was there, mode 0644, flushed). Empty on success, else why not.
    static QString write(const QString& folder, const QString& version);
};

#endif // INSTALLEDVERSION_H
