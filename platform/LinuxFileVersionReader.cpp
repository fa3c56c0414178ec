/*
 * Logs a warning and returns a null string without ever opening the given path.
 */
#include "LinuxFileVersionReader.h"
#include "LogUnit.h"

#include <QDebug>

TEV_LOG_UNIT(lcFileVersion, "tev.fileversion")

QString LinuxFileVersionReader::fileVersion(const QString& path)
{
    Q_UNUSED(path)
    qCWarning(lcFileVersion) << "error in GetFileVersionInfo";
    return QString();
}
