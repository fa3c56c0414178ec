#ifndef UPDATERSETTINGS_H
#define UPDATERSETTINGS_H

#include "RootUpdateSettings.h"

#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

// Where the wizard's settings come from. The administrator's update
// settings file (RootUpdateSettings), when it is trusted, goes over every
// other file, and the keys that decide what gets installed come from it
// alone. Otherwise: ozr.ini in the program folder, else tev.ini beside it,
// else the terminal's tev.ini in the working folder it handed down.
// Read once when made; owned by the wizard (Window), used in the GUI thread.
class UpdaterSettings
{
public:
    // installDir: the program folder; rootPath: the administrator's file
    // (empty: the fixed one); rootOwner: besides root, the owner it may have.
    UpdaterSettings(const QString& installDir, const QString& rootPath, uint rootOwner);
    ~UpdaterSettings();

    // The value of key, of the type of defaultValue.
    QVariant value(const QString& key, const QVariant& defaultValue) const;
    const RootUpdateSettings& root() const { return mRoot; }

private:
    std::unique_ptr<QSettings> mSettings;
    RootUpdateSettings mRoot;
};

#endif // UPDATERSETTINGS_H
