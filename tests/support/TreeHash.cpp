/*
 * Describes each entry of a tree in one line, sorts the lines and hashes the joined text. Times,
 * owners and permissions other than execute do not count.
 */
#include "TreeHash.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

QByteArray treeHash(const QString& root)
{
    if (!QFileInfo(root).isDir())
        return QByteArray();
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString rel = QDir(root).relativeFilePath(path);
        // Asked first, because isDir() follows links and would take a link to a folder for a
        // folder.
        if (info.isSymLink()) {
            lines << "l " + rel + " " + info.symLinkTarget();
        } else if (info.isDir()) {
            lines << "d " + rel;
        } else {
            QFile f(path);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            if (f.open(QIODevice::ReadOnly))
                hash.addData(&f);
            lines << "f " + rel + (info.isExecutable() ? " x " : " - ") + hash.result().toHex();
        }
    }
    // The iterator promises no order; unsorted, two equal trees could give different hashes.
    lines.sort();
    return QCryptographicHash::hash(lines.join('\n').toUtf8(), QCryptographicHash::Sha256).toHex();
}
