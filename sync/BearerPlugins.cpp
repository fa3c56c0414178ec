#include "BearerPlugins.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QStringList>

void BearerPlugins::leaveUnloaded()
{
    // The bearer manager looks for its plugins once, when it is made; the
    // other plugin kinds look again when the folders come back.
    const QStringList folders = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths(QStringList());
    {
        const QNetworkAccessManager first;
    }
    QCoreApplication::setLibraryPaths(folders);
}
