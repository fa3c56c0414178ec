/*
 * Sets up a settings store in a temporary folder and keeps gSettings pointing at it. The ini text
 * has to be on disk before the store opens it, and gSettings is cleared before its store is
 * destroyed.
 */
#include "TerminalFolder.h"

#include "Globals.h"

#include <QDir>
#include <QSettings>

TerminalFolder::TerminalFolder(const QByteArray& ini)
{
    if (!ini.isNull())
        mIniWritten = dir.writeFile(SETTINGS_FILE, ini);
    openSettings();
}

TerminalFolder::~TerminalFolder()
{
    gSettings = nullptr;
    settings.reset();
    if (mTmpMoved)
        qputenv("TMPDIR", mPreviousTmp);
}

void TerminalFolder::reopenSettings(const QByteArray& ini)
{
    gSettings = nullptr;
    settings.reset();
    mIniWritten = dir.writeFile(SETTINGS_FILE, ini);
    openSettings();
}

void TerminalFolder::keepTempFilesInside()
{
    QDir(dir.path()).mkpath(QStringLiteral("tmp"));
    // Only the first call saves the old value; a second one would save the folder's own tmp/ as
    // the previous place.
    if (!mTmpMoved) {
        mPreviousTmp = qgetenv("TMPDIR");
        mTmpMoved = true;
    }
    qputenv("TMPDIR", dir.filePath(QStringLiteral("tmp")).toLocal8Bit());
}

void TerminalFolder::keepUserSettingsInside()
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(QStringLiteral("user")));
}

void TerminalFolder::openSettings()
{
    settings = std::make_unique<TEVSettings>(dir.filePath(SETTINGS_FILE), QSettings::IniFormat);
    gSettings = settings.get();
}
