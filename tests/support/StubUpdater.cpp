/*
 * Puts a shell script in the updater's place and later reads back what that script noted down.
 * install() writes the record file's path into the script, so the two sides share nothing but that
 * file.
 */
#include "StubUpdater.h"

#include <QCoreApplication>
#include <QFile>

StubUpdater::StubUpdater(const QString& recordFile)
    : mRecordFile(recordFile)
{
}

StubUpdater::~StubUpdater()
{
    remove();
}

QString StubUpdater::path()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/updater");
}

bool StubUpdater::install() const
{
    QFile stub(path());
    if (!stub.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // mv comes last, so the record's own name appears only after both writes are done.
    const QByteArray script = QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part'\npwd >> '%1.part'\n"
                                             "mv '%1.part' '%1'\n")
                                      .arg(mRecordFile)
                                      .toLocal8Bit();
    const bool written = stub.write(script) == script.size();
    // Closed before anything can start it: Linux refuses to run a file still open for writing.
    stub.close();
    return written && stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void StubUpdater::remove()
{
    QFile::remove(path());
}

bool StubUpdater::started() const
{
    return QFile::exists(mRecordFile);
}

QStringList StubUpdater::recorded() const
{
    QFile record(mRecordFile);
    if (!record.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(record.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
