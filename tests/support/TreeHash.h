#ifndef TREEHASH_H
#define TREEHASH_H

#include <QByteArray>
#include <QString>

// One hash of a whole tree: every folder, file (its content and whether it
// may run) and link, by relative path. Empty when the folder is missing.
QByteArray treeHash(const QString& root);

#endif // TREEHASH_H
