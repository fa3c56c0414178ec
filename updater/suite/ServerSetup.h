#ifndef SERVERSETUP_H
#define SERVERSETUP_H

#include "FirewallRules.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// What the updater knows about the server suite installed here: its server
// folder, the port candidates of its database and web services, the control
// of its services (through the platform's service control), and the set-up
// of the suite: the TLS proxy, its includes and certificate, firewall rules,
// the database server, the web server with its script engine and the suite's
// HTTP service. Every operation blocks within its limits without running an
// event loop, and runs outside programs with argument lists, never a shell.
class ServerSetup : public QObject
{
    Q_OBJECT
public:
    // Ports, limits and programs; the defaults are the suite's own.
    struct Options {
        QList<quint16> mysqlPorts{3366, 3306, 3307, 3308, 3309};
        QList<quint16> httpPorts{88, 888, 8888, 80, 8080};
        int startLimitMs = 30000;       // for an outside program to start
        int finishLimitMs = 30000;      // for a short tool run (nginx -s, the process checks)
        int longFinishLimitMs = 60000;  // for an install or firewall run
        int serviceStartLimitMs = 60000;  // for a started service to accept connections
        int nginxStartPauseMs = 500;    // after the detached start of the proxy
        int opensslLimitMs = 120000;
        // Empty: the suite's own program (see the path functions below).
        QString mysqldProgram;
        QString httpdProgram;
        QString msmtpProgram;
    };

    ServerSetup(QString serverDir, QObject* parent = nullptr);
    ServerSetup(QString serverDir, const Options& options, QObject* parent = nullptr);

    // ---- services ----
    static bool isServiceInstalled(QString name);
    static bool isServiceRunning(QString name);
    static QString serviceFilePath(QString name);
    static QString serviceStatusText(QString name, bool details);
    static bool startService(QString name, bool useController);
    static bool stopService(QString name);
    static bool restartService(QString name, bool useController);
    static bool uninstallService(QString name);

    bool isServerDirWritable() const;
    // True when the service's executable lies inside the server folder
    // (the folder followed by "/", so "…/server-old" is another folder).
    bool isServiceInServerDir(QString name) const;

    // ---- application folder and the suite's programs ----
    // The folder of the running program unless another was set (tests).
    static QString applicationDir();
    static void setApplicationDir(const QString& dir);
    // nginx beside the application: "<application>/server/nginx/nginx"; its
    // folder is always the prefix nginx runs in (conf/, logs/).
    static QString nginxPath();
    // The program actually run for the proxy: another one when set (for
    // example the system's nginx), else nginxPath().
    static QString nginxProgram();
    static void setNginxProgram(const QString& program);
    // The server folder's OpenSSL when present, else "openssl" on the PATH.
    QString opensslProgram() const;
    QString mysqldProgram() const;
    QString httpdProgram() const;
    QString msmtpProgram() const;

    // ---- TLS proxy ----
    bool isNginxInstalled() const;
    // pid 0: whether the suite's nginx (the live process named in
    // logs/nginx.pid under the prefix) runs; else whether pid is exactly
    // one of the nginx processes.
    static bool isNginxRunning(qint64 pid);
    void startNginxProxy();
    void stopNginxProxy(bool fast);
    void restartNginxProxy();

    // ---- TLS proxy configuration and certificates ----
    bool setNginxListenPort(quint16 port, bool ssl);
    quint16 getNginxListenPort(bool ssl);
    bool setNginxZhlPort(quint16 port, quint16 sslRedirectPort);
    bool instalSSLCertificate();
    bool generateCSR(QString subject, QString& csrPath, QString& keyPath);

    // ---- firewall ----
    // (FirewallRules)
    static bool createFirewallRuleForProgram(QString ruleName, QString program)
    {
        return FirewallRules::forProgram(ruleName, program);
    }
    static bool createFirewallRuleForPort(QString ruleName, quint16 port, bool udp)
    {
        return FirewallRules::forPort(ruleName, port, udp);
    }
    static bool createFirewallRuleForService(QString ruleName, QString service)
    {
        return FirewallRules::forService(ruleName, service);
    }
    static bool deleteFirewallRule(QString ruleName) { return FirewallRules::remove(ruleName); }

    // ---- database server ----
    quint16 getMysqlPort();
    quint16 installMysqlService(QString name);

    // ---- web server and script engine ----
    quint16 findApachePort();
    static bool replaceInFile(QString source, QStringList find, QStringList replace, QString target);
    quint16 installApacheService(QString name);

    // ---- the suite's HTTP service ----
    static quint16 getZhlProxyPort();
    quint16 installZHLService(QString name);

    QString mServerDir;
    QList<quint16> mMysqlPorts;
    QList<quint16> mHttpPorts;

private slots:
    bool setMysqlConfig(quint16 port, QString baseDir, QString dataDir, QString tmpDir);
    bool setApacheConfig(quint16 port, QString baseDir, QString tmpDir);

private:
    // -- helpers of the TLS proxy and its configuration --
    // The folder nginx runs in (the folder of nginxPath(), ending in "/").
    static QString nginxPrefix();
    // -p <prefix> -c conf/nginx.conf -e <prefix>logs/error.log, then extra.
    static QStringList nginxArguments(const QStringList& extra = QStringList());
    // Sends nginx a signal (-s reload|stop|quit) and logs what came of it.
    void signalNginx(const QString& signal, const char* failure) const;
    // Replaces fileName with content as a whole or not at all.
    static bool writeNginxInclude(const char* operation, const QString& fileName, const QString& content);
    // Runs OpenSSL and gives its exit code (0: done), -1 when it did not
    // start, crashed or overran its limit. keyFile is kept owner-only.
    int runOpenssl(const QStringList& arguments, const QString& keyFile) const;

    // -- helpers of the database server, the web server and the script engine --
    // Installs the service and starts it on port: 1 when it serves there,
    // 0 when it was not installed or did not serve (and was removed again),
    // -1 when it did not serve and could not be removed.
    int installAndServe(const QString& name, quint16 port, const QString& program, const QStringList& arguments,
                        const QString& workingDir) const;
    // A server of the suite is installed only into a writable server folder
    // and under a service name nobody uses; otherwise the warning is logged.
    bool mayInstallServer(const QString& name) const;

    // -- helpers of the HTTP service --
    // "zhl.ini" beside the application: the settings file of the HTTP service.
    static QString zhlSettingsPath();
    // Stores port as "ZHL/proxyPort" and saves the file; false when it could not be saved.
    static bool storeZhlPort(quint16 port);

    // -- helpers of the firewall rules --

    // Starts the service and tells whether it really serves on port:
    // started means running when, within the service start limit,
    // 127.0.0.1 accepts connections on port while the service still runs.
    // A port that already accepted connections before the start belongs to
    // another program, so it proves nothing and counts as a failure. A
    // service left running after a failure is stopped, so the next attempt
    // starts it afresh.
    bool startServing(const QString& name, quint16 port) const;
    bool waitUntilServing(const QString& name, quint16 port) const;
    static bool acceptsConnections(quint16 port, int limitMs);

    Options mOptions;
};

#endif // SERVERSETUP_H
