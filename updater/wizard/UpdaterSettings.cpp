#include "UpdaterSettings.h"

#include "TEVSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

UpdaterSettings::UpdaterSettings(const QString& installDir, const QString& rootPath, uint rootOwner)
    : mRoot(rootPath.isEmpty() ? RootUpdateSettings::defaultPath() : rootPath, rootOwner)
{
    // ozr.ini, else tev.ini beside it, else the terminal's tev.ini in the
    // working directory the terminal handed down.
    const QString ozrIni = installDir + QStringLiteral("/ozr.ini");
    const QString tevIni = installDir + QStringLiteral("/tev.ini");
    const QString workTevIni = QDir::current().absoluteFilePath(QStringLiteral("tev.ini"));
    QString iniFile = ozrIni;
    if (!QFileInfo::exists(ozrIni)) {
        if (QFileInfo::exists(tevIni))
            iniFile = tevIni;
        else if (QFileInfo::exists(workTevIni))
            iniFile = workTevIni;
    }
    mSettings.reset(new QSettings(iniFile, QSettings::IniFormat));
    // Hand-edited files are UTF-8; what Qt wrote itself (escaped) reads the same.
    mSettings->setIniCodec("UTF-8");
}

UpdaterSettings::~UpdaterSettings() = default;

QVariant UpdaterSettings::value(const QString& key, const QVariant& defaultValue) const
{
    // The administrator's file over the others; what decides the update from it alone.
    if (mRoot.trusted() && (mRoot.contains(key) || RootUpdateSettings::decisiveKeys().contains(key)))
        return TEVSettings::toTypeOf(mRoot.value(key, defaultValue), defaultValue);
    return TEVSettings::toTypeOf(mSettings->value(key, defaultValue), defaultValue);
}
