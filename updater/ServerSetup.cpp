#include "ServerSetup.h"

#include "FirewallControl.h"
#include "Globals.h"
#include "ProcessList.h"
#include "ProcessRunner.h"
#include "ProgramNames.h"
#include "ServiceControl.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QSettings>
#include <QTcpSocket>
#include <QThread>

namespace {
QString gApplicationDir;
QString gNginxProgram;
}

ServerSetup::ServerSetup(QString serverDir, QObject* parent)
    : ServerSetup(serverDir, Options(), parent)
{
}

ServerSetup::ServerSetup(QString serverDir, const Options& options, QObject* parent)
    : QObject(parent)
    , mServerDir(serverDir)
    , mMysqlPorts(options.mysqlPorts)
    , mHttpPorts(options.httpPorts)
    , mOptions(options)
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

// ---- application folder and the suite's programs ----------------------------

QString ServerSetup::applicationDir()
{
    return gApplicationDir.isEmpty() ? QCoreApplication::applicationDirPath() : gApplicationDir;
}

void ServerSetup::setApplicationDir(const QString& dir)
{
    gApplicationDir = dir;
}

QString ServerSetup::nginxPath()
{
    return applicationDir() + QStringLiteral("/server/nginx/") + programFileName(QStringLiteral("nginx.exe"));
}

QString ServerSetup::nginxProgram()
{
    return gNginxProgram.isEmpty() ? nginxPath() : gNginxProgram;
}

void ServerSetup::setNginxProgram(const QString& program)
{
    gNginxProgram = program;
}

QString ServerSetup::opensslProgram() const
{
    const QString own = mServerDir + QStringLiteral("/OpenSSL/") + programFileName(QStringLiteral("openssl.exe"));
    const QFileInfo info(own);
    return info.isFile() && info.isExecutable() ? own : QStringLiteral("openssl");
}

QString ServerSetup::mysqldProgram() const
{
    if (!mOptions.mysqldProgram.isEmpty())
        return mOptions.mysqldProgram;
    return mServerDir + QStringLiteral("/mysql/bin/") + programFileName(QStringLiteral("mysqld1.exe"));
}

QString ServerSetup::httpdProgram() const
{
    if (!mOptions.httpdProgram.isEmpty())
        return mOptions.httpdProgram;
    return mServerDir + QStringLiteral("/apache2/bin/") + programFileName(QStringLiteral("httpd1.exe"));
}

QString ServerSetup::msmtpProgram() const
{
    if (!mOptions.msmtpProgram.isEmpty())
        return mOptions.msmtpProgram;
    return QDir::toNativeSeparators(mServerDir + QStringLiteral("/msmtp/") + programFileName(QStringLiteral("msmtp.exe")));
}

bool ServerSetup::acceptsConnections(quint16 port, int limitMs)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    const bool connected = socket.waitForConnected(qMax(1, limitMs));
    socket.abort();
    return connected;
}

bool ServerSetup::startServing(const QString& name, quint16 port) const
{
    const bool taken = acceptsConnections(port, 500);
    bool serving = startService(name, false);
    if (serving && taken) {
        qWarning() << "Port" << port << "is already used by another program";
        serving = false;
    }
    if (serving)
        serving = waitUntilServing(name, port);
    if (!serving && isServiceRunning(name))
        stopService(name);
    return serving;
}

bool ServerSetup::waitUntilServing(const QString& name, quint16 port) const
{
    ServiceControl* control = ServiceControl::instance();
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (!control->isRunning(name))
            return false;
        if (acceptsConnections(port, qBound(1, int(mOptions.serviceStartLimitMs - timer.elapsed()), 1000)))
            return control->isRunning(name);
        if (timer.elapsed() >= mOptions.serviceStartLimitMs)
            return false;
        QThread::msleep(100);
    }
}

// ---- TLS proxy -----------------------------------------------------------------

bool ServerSetup::isNginxInstalled() const { return false; }
bool ServerSetup::isNginxRunning(qint64) { return false; }
void ServerSetup::startNginxProxy() {}
void ServerSetup::stopNginxProxy(bool) {}
void ServerSetup::restartNginxProxy() {}

// ---- TLS proxy configuration and certificates ------------------------------------

bool ServerSetup::setNginxListenPort(quint16, bool) { return false; }
quint16 ServerSetup::getNginxListenPort(bool) { return 0; }
bool ServerSetup::setNginxZhlPort(quint16, quint16) { return false; }
bool ServerSetup::instalSSLCertificate() { return false; }
bool ServerSetup::generateCSR(QString, QString&, QString&) { return false; }

// ---- firewall --------------------------------------------------------------------

bool ServerSetup::createFirewallRuleForProgram(QString, QString) { return false; }
bool ServerSetup::createFirewallRuleForPort(QString, quint16, bool) { return false; }
bool ServerSetup::createFirewallRuleForService(QString, QString) { return false; }
bool ServerSetup::deleteFirewallRule(QString) { return false; }

// ---- database server -----------------------------------------------------------

quint16 ServerSetup::getMysqlPort() { return 0; }
bool ServerSetup::setMysqlConfig(quint16, QString, QString, QString) { return false; }
quint16 ServerSetup::installMysqlService(QString) { return 0; }

// ---- web server and script engine ------------------------------------------------

quint16 ServerSetup::findApachePort() { return 0; }
bool ServerSetup::replaceInFile(QString, QStringList, QStringList, QString) { return false; }
bool ServerSetup::setApacheConfig(quint16, QString, QString) { return false; }
quint16 ServerSetup::installApacheService(QString) { return 0; }

// ---- the suite's HTTP service ----------------------------------------------------

QString ServerSetup::zhlSettingsPath()
{
    return applicationDir() + QStringLiteral("/zhl.ini");
}

quint16 ServerSetup::getZhlProxyPort()
{
    const QSettings settings(zhlSettingsPath(), QSettings::IniFormat);
    bool ok = false;
    const uint port = settings.value(QStringLiteral("ZHL/proxyPort")).toUInt(&ok);
    return ok && port <= 0xFFFF ? quint16(port) : quint16(0);
}

bool ServerSetup::storeZhlPort(quint16 port)
{
    QSettings settings(zhlSettingsPath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("ZHL/proxyPort"), port);
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        qWarning().noquote() << "Cannot write" << zhlSettingsPath();
        return false;
    }
    return true;
}

quint16 ServerSetup::installZHLService(QString name)
{
    if (debugLevel != 0)
        qDebug().noquote() << "ServerSetup::installZHLService(" << name << ")";
    if (isServiceInstalled(name)) {
        qWarning() << "Service is already installed!";
        return 0;
    }

    const QString program = applicationDir() + QLatin1Char('/') + programFileName(QStringLiteral("ZHL.exe"));
    if (debugLevel != 0)
        qDebug().noquote() << "ZHL exe:" << program;
    const QFileInfo info(program);
    if (!info.isFile()) {
        qCritical().noquote() << QStringLiteral("'%1'' is not valid file!").arg(program);
        return 0;
    }
    if (!info.isExecutable()) {
        qCritical().noquote() << QStringLiteral("'%1'' is not executable file!").arg(program);
        return 0;
    }

    if (debugLevel != 0)
        qDebug() << "Installing ZHL service..";
    // The service layer registers the program itself; no account or
    // password is handed over on a command line.
    if (!ServiceControl::instance()->install(name, program, QStringList(), applicationDir()))
        return 0;

    // The stored port first, then the candidates; the service reads its port
    // from zhl.ini, so the file is saved before every start. The service
    // stays installed between attempts (a failed start leaves it stopped).
    QList<quint16> ports = mHttpPorts;
    if (const quint16 stored = getZhlProxyPort())
        ports.prepend(stored);
    for (const quint16 port : qAsConst(ports)) {
        if (debugLevel != 0)
            qDebug() << "Running ZHL service on port" << port;
        if (storeZhlPort(port) && startServing(name, port)) {
            // Their own failures are logged there; the service runs either way.
            instalSSLCertificate();
            setNginxZhlPort(port, 0);
            return port;
        }
        qWarning() << "Service is installed, but not running!";
    }
    return 0;
}
