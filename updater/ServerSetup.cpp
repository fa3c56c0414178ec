#include "ServerSetup.h"

#include "Globals.h"
#include "ServiceControl.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

ServerSetup::ServerSetup(QString serverDir, QObject* parent)
    : QObject(parent)
    , mServerDir(serverDir)
    , mMysqlPorts({3366, 3306, 3307, 3308, 3309})
    , mHttpPorts({88, 888, 8888, 80, 8080})
{
}

bool ServerSetup::isServiceInstalled(QString name)
{
    return ServiceControl::instance()->isInstalled(name);
}

bool ServerSetup::isServiceRunning(QString name)
{
    return ServiceControl::instance()->isRunning(name);
}

QString ServerSetup::serviceFilePath(QString name)
{
    return ServiceControl::instance()->executablePath(name);
}

QString ServerSetup::serviceStatusText(QString name, bool details)
{
    ServiceControl* control = ServiceControl::instance();
    if (!control->isInstalled(name))
        return QStringLiteral("The service '%1' is not installed.").arg(name);
    QString text = QStringLiteral("The service '%1' is %2 and %3.")
                           .arg(name)
                           .arg(QStringLiteral("installed"))
                           .arg(control->isRunning(name) ? QStringLiteral("running") : QStringLiteral("not running"));
    if (details) {
        text += QStringLiteral("\n\npath: %1\ndescription: %2\nstartup: %3")
                        .arg(control->executablePath(name))
                        .arg(control->description(name))
                        .arg(control->startType(name) == ServiceControl::Manual ? QStringLiteral("Manual")
                                                                                : QStringLiteral("Auto"));
    }
    return text;
}

bool ServerSetup::startService(QString name, bool useController)
{
    if (debugLevel != 0)
        qDebug() << "ServerSetup::startService(" << name << (useController ? "true" : "false") << ")";
    // Both ways go through the service manager; a start it refuses is a failure.
    const bool ok = ServiceControl::instance()->start(name);
    if (!ok && debugLevel != 0)
        qDebug() << "Service not start:" << name;
    return ok;
}

bool ServerSetup::stopService(QString name)
{
    qDebug() << "ServerSetup::stopService(" << name << ")";
    return ServiceControl::instance()->stop(name);
}

bool ServerSetup::restartService(QString name, bool useController)
{
    if (isServiceRunning(name))
        stopService(name);
    return startService(name, useController);
}

bool ServerSetup::uninstallService(QString name)
{
    ServiceControl* control = ServiceControl::instance();
    if (control->isRunning(name))
        control->stop(name);
    return control->uninstall(name);
}

bool ServerSetup::isServerDirWritable() const
{
    const QFileInfo info(mServerDir);
    return info.isDir() && info.isWritable();
}

bool ServerSetup::isServiceInServerDir(QString name) const
{
    const QString path = QDir::cleanPath(serviceFilePath(name));
    const QString dir = QDir::cleanPath(mServerDir);
    return !path.isEmpty() && !dir.isEmpty() && path.startsWith(dir + QLatin1Char('/'));
}
