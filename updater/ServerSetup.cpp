/*
 * Controls the suite's services, finds its programs and sets firewall rules. The static service
 * calls pass to the shared ServiceControl, the rule calls to the shared FirewallControl, whose run
 * results are judged in one helper. Program paths come from an override if one is set, otherwise
 * from the server folder or, for nginx, the application folder. startServing ties the service
 * calls together: it probes the port, starts the service, waits until the port answers and stops
 * the service again on failure.
 */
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
#include <QTcpSocket>
#include <QThread>

namespace {
// Process-wide overrides shared by all instances; while one is empty, its getter falls back to the
// computed default.
QString gApplicationDir;
QString gNginxProgram;
}

ServerSetup::ServerSetup(QString serverDir, QObject* parent)
    : ServerSetup(serverDir, Options(), parent)
{
}

// The port lists are taken out of the options into public members of their own, so a later change
// to those members leaves mOptions as it was.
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
    // An unknown service ends here, so the queries below are made for an installed one.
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
    // useController shows up in this debug line and has no effect on the start itself.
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

// A service that is not running is simply started. The result of the stop is not looked at: the
// return value tells whether the start succeeded.
bool ServerSetup::restartService(QString name, bool useController)
{
    if (isServiceRunning(name))
        stopService(name);
    return startService(name, useController);
}

// Stops a running service before removing it; the result is that of the removal, whether or not
// the stop succeeded.
bool ServerSetup::uninstallService(QString name)
{
    ServiceControl* control = ServiceControl::instance();
    if (control->isRunning(name))
        control->stop(name);
    return control->uninstall(name);
}

bool ServerSetup::isServerDirWritable() const
{
    // A missing folder, or a plain file under that name, gives false.
    const QFileInfo info(mServerDir);
    return info.isDir() && info.isWritable();
}

bool ServerSetup::isServiceInServerDir(QString name) const
{
    // Both paths are cleaned first because the test compares text: "/srv/x/../server/bin/a"
    // becomes "/srv/server/bin/a" and then matches the folder "/srv/server". The comparison is
    // case-sensitive, and a service without a path gives false.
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

// Static, so it builds on the application folder and not on an instance's mServerDir.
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
    // Without an executable of its own in the server folder, the bare name is returned, which
    // leaves finding the program to whoever starts it.
    return info.isFile() && info.isExecutable() ? own : QStringLiteral("openssl");
}

QString ServerSetup::mysqldProgram() const
{
    if (!mOptions.mysqldProgram.isEmpty())
        return mOptions.mysqldProgram;
    // The path is returned without checking that the file exists, unlike in opensslProgram().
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
    // The built path gets the platform's own separators, backslashes on Windows; an override is
    // returned exactly as given.
    return QDir::toNativeSeparators(mServerDir + QStringLiteral("/msmtp/") + programFileName(QStringLiteral("msmtp.exe")));
}

bool ServerSetup::acceptsConnections(quint16 port, int limitMs)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    // At least 1 ms, because a negative limit would make Qt wait without a timeout. The probe goes
    // to the IPv4 loopback address, so a program listening solely on another address is not
    // noticed.
    const bool connected = socket.waitForConnected(qMax(1, limitMs));
    socket.abort();
    return connected;
}

// Expects the service to be stopped beforehand: if it already runs and answers on the port, the
// port counts as taken and the service is stopped.
bool ServerSetup::startServing(const QString& name, quint16 port) const
{
    // Probed before the start, since afterwards an answer would not tell whose program gave it.
    const bool taken = acceptsConnections(port, 500);
    bool serving = startService(name, false);
    if (serving && taken) {
        qWarning() << "Port" << port << "is already used by another program";
        serving = false;
    }
    if (serving)
        serving = waitUntilServing(name, port);
    // Whatever the reason for the failure, a service still running is stopped, so false does not
    // leave a half-started one behind.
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
        // A service that has ended will not open its port, so the rest of the limit is not waited
        // out.
        if (!control->isRunning(name))
            return false;
        // One probe lasts at most a second and no longer than the time left: with a limit of 30000
        // ms, 5000 ms elapsed gives 1000 and 29600 ms gives 400. The running state is asked again
        // after a connection, because the service may have ended while another program answered.
        if (acceptsConnections(port, qBound(1, int(mOptions.serviceStartLimitMs - timer.elapsed()), 1000)))
            return control->isRunning(name);
        if (timer.elapsed() >= mOptions.serviceStartLimitMs)
            return false;
        // A refused connection returns at once; the pause keeps the loop from spinning.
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

namespace {
// A firewall run succeeded only when the tool ended normally within its
// limit with exit code 0. A crash or an error exit gives the warning; a run
// that never started or was killed at its limit gives false without one (a
// refused rule was already reported by the firewall layer). The tool's
// output is written as one debug line whenever it ran.
template <typename Warn>
bool firewallRunSucceeded(const ProcessRunner::Result& r, Warn warn)
{
    if (!r.started)
        return false;
    const bool ok = r.ok();
    if (r.finished && !ok)
        warn(r.exitCode);
    if (debugLevel != 0) {
        // Both output streams are joined and trimmed, so a run that printed nothing but line
        // breaks writes no debug line.
        const QString output = QString::fromLocal8Bit(r.out + r.err).trimmed();
        if (!output.isEmpty())
            qDebug().noquote() << output;
    }
    return ok;
}
}

bool ServerSetup::createFirewallRuleForProgram(QString ruleName, QString program)
{
    return firewallRunSucceeded(FirewallControl::instance()->addProgramRule(ruleName, program), [](int code) {
        qWarning() << "Create firewall rule for program failed, exit code:" << code;
    });
}

bool ServerSetup::createFirewallRuleForPort(QString ruleName, quint16 port, bool udp)
{
    return firewallRunSucceeded(FirewallControl::instance()->addPortRule(ruleName, port, udp), [](int code) {
        qWarning() << "Create firewall rule for port failed, netsh exit code:" << code;
    });
}

bool ServerSetup::createFirewallRuleForService(QString ruleName, QString service)
{
    return firewallRunSucceeded(FirewallControl::instance()->addServiceRule(ruleName, service), [](int code) {
        qWarning() << "Create firewall rule for service failed, netsh exit code:" << code;
    });
}

bool ServerSetup::deleteFirewallRule(QString ruleName)
{
    // Capturing ruleName by reference works because firewallRunSucceeded calls the lambda before
    // it returns and does not keep it.
    return firewallRunSucceeded(FirewallControl::instance()->deleteRule(ruleName), [&ruleName](int code) {
        qWarning("Delete firewall rule '%s' failed, netsh exit code: %i", qUtf8Printable(ruleName), code);
    });
}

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

quint16 ServerSetup::getZhlProxyPort() { return 0; }
quint16 ServerSetup::installZHLService(QString) { return 0; }
