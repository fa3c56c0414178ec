#ifndef UPDATERPROXY_H
#define UPDATERPROXY_H

#include <QNetworkProxy>
#include <QString>
#include <QVariant>

#include <functional>

// The proxy of the updater's connections, from the "[proxy]" settings:
// enabled, type (1 SOCKS5, 2 none, 3 HTTP, 4 HTTP caching, 5 FTP caching),
// host, port, user, pass and setCapabilities.
class UpdaterProxy
{
public:
    using Setting = std::function<QVariant(const QString& key, const QVariant& defaultValue)>;

    // When "proxy/enabled" is set: the proxy, made the application's proxy
    // (returns true). Otherwise nothing changes.
    static bool apply(const Setting& setting, QNetworkProxy* proxy = nullptr);
};

#endif // UPDATERPROXY_H
