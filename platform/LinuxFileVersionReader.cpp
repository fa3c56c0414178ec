#include "LinuxFileVersionReader.h"

#include <QDebug>

QString LinuxFileVersionReader::fileVersion(const QString& path)
{
    Q_UNUSED(path)
    qWarning() << "error in GetFileVersionInfo";
    return QString();
}
