/*
 * Moves the process into a temporary folder for the object's lifetime. The destructor's body runs
 * before the members are destroyed, so the process has left the folder by the time QTemporaryDir
 * removes it.
 */
#include "TestWorkDir.h"

#include <QFile>

TestWorkDir::TestWorkDir()
    : mPrevious(QDir::currentPath())
{
    if (mDir.isValid())
        QDir::setCurrent(mDir.path());
}

TestWorkDir::~TestWorkDir()
{
    QDir::setCurrent(mPrevious);
}

bool TestWorkDir::writeFile(const QString& name, const QByteArray& content) const
{
    QFile file(filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(content) == content.size();
}

QByteArray TestWorkDir::readFile(const QString& name) const
{
    QFile file(filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}
