/*
 * Writes and reads whole files for tests, and reports a write that went wrong through failed(),
 * with the path and the reason in the message.
 */
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

namespace {

bool failed(const QString& path, const QString& reason)
{
    const QByteArray message = QStringLiteral("cannot write %1: %2").arg(path, reason).toLocal8Bit();
    if (!QTest::currentTestFunction())
        qFatal("%s", message.constData());
    QTest::qFail(message.constData(), __FILE__, __LINE__);
    return false;
}

} // namespace

bool TestFiles::writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions)
{
    // A folder that cannot be made shows up as a failure of the open() below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return failed(path, file.errorString());
    // flush() empties QFile's buffer, so that a full disk is noticed here and not lost in close().
    if (file.write(bytes) != bytes.size() || !file.flush())
        return failed(path, file.errorString());
    file.close();
    if (permissions != QFile::Permissions() && !file.setPermissions(permissions))
        return failed(path, file.errorString());
    return true;
}

QByteArray TestFiles::readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
