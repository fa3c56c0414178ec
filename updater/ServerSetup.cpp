#include "ServerSetup.h"

#include "FirewallControl.h"
#include "Globals.h"
#include "IniFileEditor.h"
#include "ProcessList.h"
#include "ProcessRunner.h"
#include "ProgramNames.h"
#include "ServiceControl.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSaveFile>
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

quint16 ServerSetup::getMysqlPort()
{
    IniFileEditor ini(IniFileEditor::BareValues);
    if (!ini.load(mServerDir + QStringLiteral("/mysql/my.ini")))
        return 0;
    bool ok = false;
    const quint16 port = ini.value(QStringLiteral("mysqld"), QStringLiteral("port")).trimmed().toUShort(&ok);
    return ok ? port : 0;
}

bool ServerSetup::setMysqlConfig(quint16 port, QString baseDir, QString dataDir, QString tmpDir)
{
    if (debugLevel != 0)
        qDebug() << "ServerSetup::setMysqlConfig(" << port << baseDir << dataDir << tmpDir << ")";
    const QString file = QDir::fromNativeSeparators(baseDir) + QStringLiteral("/my.ini");
    IniFileEditor ini(IniFileEditor::BareValues);
    if (!ini.load(file))
        return false;
    const QString portText = QString::number(port);
    const QString client = QStringLiteral("client");
    const QString server = QStringLiteral("mysqld");
    return ini.setValue(client, QStringLiteral("port"), portText)
           && ini.setValue(server, QStringLiteral("port"), portText)
           && ini.setValue(server, QStringLiteral("basedir"), baseDir)
           && ini.setValue(server, QStringLiteral("datadir"), dataDir)
           && ini.setValue(server, QStringLiteral("tmpdir"), tmpDir)
           && ini.setValue(server, QStringLiteral("innodb_data_home_dir"), dataDir)
           && ini.setValue(server, QStringLiteral("innodb_log_group_home_dir"), dataDir)
           && ini.save(file);
}

quint16 ServerSetup::installMysqlService(QString name)
{
    if (debugLevel != 0)
        qDebug() << "ServerSetup::installMysqlService(" << name << ")";
    if (!isServerDirWritable()) {
        qWarning().noquote() << "Server not found in:" << mServerDir;
        return 0;
    }
    if (isServiceInstalled(name)) {
        qWarning() << "Service is already installed!";
        return 0;
    }
    const QString databaseDir = mServerDir + QStringLiteral("/mysql");
    const QString dataDir = databaseDir + QStringLiteral("/data");
    const QString tmpDir = mServerDir + QStringLiteral("/tmp");
    const QStringList arguments{QStringLiteral("--defaults-file=")
                                + QDir::toNativeSeparators(databaseDir + QStringLiteral("/my.ini"))};
    for (const quint16 port : qAsConst(mMysqlPorts)) {
        if (!setMysqlConfig(port, QDir::toNativeSeparators(databaseDir), QDir::toNativeSeparators(dataDir),
                            QDir::toNativeSeparators(tmpDir)))
            continue;
        if (debugLevel != 0)
            qDebug() << "Installing mysql service on port" << port;
        const int result = installAndServe(name, port, mysqldProgram(), arguments, databaseDir);
        if (result < 0)
            return 0;
        if (result > 0)
            return port;
    }
    return 0;
}

int ServerSetup::installAndServe(const QString& name, quint16 port, const QString& program,
                                 const QStringList& arguments, const QString& workingDir) const
{
    ServiceControl* control = ServiceControl::instance();
    if (!control->install(name, program, arguments, QDir::toNativeSeparators(workingDir)))
        return 0;  // not installed: the next port
    if (startServing(name, port))
        return 1;
    qWarning() << "Service is installed, but not running!";
    return uninstallService(name) ? 0 : -1;
}

// ---- web server and script engine ------------------------------------------------

namespace {
// One word for the POSIX shell: in single quotes, each ' written as '\''.
QString shellWord(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
} // namespace

quint16 ServerSetup::findApachePort()
{
    if (debugLevel != 0)
        qDebug() << "ServerSetup::findApachePort()";
    QFile file(mServerDir + QStringLiteral("/apache2/conf/httpd.conf"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QString text = QString::fromUtf8(file.readAll());
    const QLatin1String directive("Listen ");
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        const int at = line.indexOf(directive);
        if (at < 0)
            continue;
        // "Listen [address:]port [protocol]": the port after the address's last ":".
        const QStringList parts = line.mid(at + directive.size()).split(QRegularExpression(QStringLiteral("\\s+")),
                                                                       Qt::SkipEmptyParts);
        bool ok = false;
        quint16 port = parts.isEmpty() ? 0 : parts.first().section(QLatin1Char(':'), -1).toUShort(&ok);
        if (!ok)
            port = 0;
        if (debugLevel != 0)
            qDebug() << "parts:" << parts << "port:" << port;
        return port;
    }
    return 0;
}

bool ServerSetup::replaceInFile(QString source, QStringList find, QStringList replace, QString target)
{
    if (debugLevel != 0)
        qDebug() << "ServerSetup::replaceInFile(" << source << target << ")";
    if (find.isEmpty() || find.size() != replace.size())
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return false;
    in.close();
    QString text = QString::fromUtf8(data);
    for (int i = 0; i < find.size(); ++i)
        text.replace(find.at(i), replace.at(i));
    const QByteArray out = text.toUtf8();
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(out) != out.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool ServerSetup::setApacheConfig(quint16 port, QString baseDir, QString tmpDir)
{
    if (debugLevel != 0)
        qDebug() << "ServerSetup::setApacheConfig(" << port << baseDir << tmpDir << ")";
    const QString base = QDir::fromNativeSeparators(baseDir);
    const QString conf = base + QStringLiteral("/apache2/conf/httpd.conf");
    if (!replaceInFile(conf + QStringLiteral(".tpl"),
                       {QStringLiteral("{ozr_server_path}"), QStringLiteral("{apache_port}")},
                       {baseDir, QString::number(port)}, conf))
        return false;

    const auto native = [&base](const QString& relative) { return QDir::toNativeSeparators(base + relative); };
    // PHP hands sendmail_path to the shell, so each word is quoted for it.
    const QString sendmail = shellWord(msmtpProgram()) + QLatin1Char(' ')
                             + shellWord(QStringLiteral("--file=") + native(QStringLiteral("/msmtp/msmtprc.ini")))
                             + QStringLiteral(" -t");
    const QString php = QStringLiteral("PHP");
    const QString phpIni = base + QStringLiteral("/php/php.ini");
    IniFileEditor ini(IniFileEditor::QuotedValues);
    return ini.load(phpIni)
           && ini.setValue(php, QStringLiteral("include_path"),
                           QLatin1Char('.') + QDir::listSeparator() + native(QStringLiteral("/us_pear/PEAR")))
           && ini.setValue(php, QStringLiteral("user_dir"), native(QStringLiteral("/www")))
           && ini.setValue(php, QStringLiteral("extension_dir"), native(QStringLiteral("/php/extensions")))
           && ini.setValue(php, QStringLiteral("upload_tmp_dir"), tmpDir)
           && ini.setValue(QStringLiteral("mail function"), QStringLiteral("sendmail_path"), sendmail)
           && ini.setValue(QStringLiteral("Session"), QStringLiteral("session.save_path"), tmpDir)
           && ini.setValue(QStringLiteral("soap"), QStringLiteral("soap.wsdl_cache_dir"), tmpDir)
           && ini.setValue(QStringLiteral("eaccelerator"), QStringLiteral("eaccelerator.cache_dir"),
                           QDir::toNativeSeparators(QDir::fromNativeSeparators(tmpDir) + QStringLiteral("/eaccelerator")))
           && ini.save(phpIni);
}

quint16 ServerSetup::installApacheService(QString name)
{
    if (debugLevel != 0)
        qDebug() << "ServerSetup::installApacheService(" << name << ")";
    if (!isServerDirWritable()) {
        qWarning().noquote() << "Server not found in:" << mServerDir;
        return 0;
    }
    if (isServiceInstalled(name)) {
        qWarning() << "Service is already installed!";
        return 0;
    }
    const QString baseDir = QDir::toNativeSeparators(mServerDir);
    const QString tmpDir = QDir::toNativeSeparators(mServerDir + QStringLiteral("/tmp"));
    const QStringList arguments{QStringLiteral("-f"),
                                QDir::toNativeSeparators(mServerDir + QStringLiteral("/apache2/conf/httpd.conf")),
                                QStringLiteral("-DFOREGROUND")};
    for (const quint16 port : qAsConst(mHttpPorts)) {
        if (!setApacheConfig(port, baseDir, tmpDir))
            return 0;
        if (debugLevel != 0) {
            qDebug() << "Installing apache service on port" << port;
            qDebug() << "httpd:" << httpdProgram();
        }
        const int result = installAndServe(name, port, httpdProgram(), arguments,
                                           mServerDir + QStringLiteral("/apache2"));
        if (result < 0)
            return 0;
        if (result > 0)
            return port;
    }
    return 0;
}

// ---- the suite's HTTP service ----------------------------------------------------

quint16 ServerSetup::getZhlProxyPort() { return 0; }
quint16 ServerSetup::installZHLService(QString) { return 0; }
