#ifndef NGINXPREFIX_H
#define NGINXPREFIX_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A folder Debian's nginx runs in for a test (its -p prefix): conf/nginx.conf
// keeps nginx in the foreground ("daemon off;", so a detached start gives
// the master's pid) with its pid file, logs and temporary files inside the
// prefix. Every master started from it or tracked is stopped, with its
// workers, when the object goes (also when the test failed).
class NginxPrefix
{
public:
    explicit NginxPrefix(const QString& prefix);
    ~NginxPrefix();
    NginxPrefix(const NginxPrefix&) = delete;
    NginxPrefix& operator=(const NginxPrefix&) = delete;

    static QString program() { return QStringLiteral("/usr/sbin/nginx"); }

    // The folder, ending in "/".
    QString path() const { return mPath; }
    // Creates conf/, logs/ and temp/ and writes conf/nginx.conf: the common
    // settings and "http { ... }" around the given text.
    bool writeConfig(const QByteArray& http) const;
    // -p <prefix> -c conf/nginx.conf -e <prefix>logs/error.log
    QStringList arguments() const;

    // Starts nginx from this prefix, detached; its master's pid, 0 on failure.
    qint64 start();
    // The pid in logs/nginx.pid, 0 when there is none.
    qint64 pidFromFile() const;
    QByteArray errorLog() const;
    // Stops this master too at the end.
    void track(qint64 pid);
    // Stops every tracked master and the one in the pid file.
    void stopAll();

    // The process exists and is not a zombie.
    static bool isAlive(qint64 pid);
    // Text for a quoted nginx string.
    static QByteArray quoted(const QString& text);

private:
    QString mPath;
    QList<qint64> mPids;
};

#endif // NGINXPREFIX_H
