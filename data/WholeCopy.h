#ifndef WHOLECOPY_H
#define WHOLECOPY_H

#include <QString>

// Replaces dest by a whole copy of source, readable and writable by its
// owner only: the copy is written beside it under a name of its own,
// flushed to the disk and renamed into place, so that dest is at every
// moment either the old copy or the whole new one (a full disk keeps the
// old one). False, dest unchanged, on failure.
bool copyWhole(const QString& source, const QString& dest);

#endif // WHOLECOPY_H
