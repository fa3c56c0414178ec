/*
 * Turns the proxy settings, read through the caller's lookup function, into one QNetworkProxy and
 * makes it the proxy of the whole application. With the proxy disabled it returns before anything
 * is changed, and the chosen output stays untouched as well.
 */
#include "UpdaterProxy.h"
#include "LogUnit.h"

#include <QDebug>

TEV_LOG_UNIT(lcProxy, "updater.proxy")

bool UpdaterProxy::apply(const Setting& setting, QNetworkProxy* chosen)
{
    if (!setting(QStringLiteral("proxy/enabled"), false).toBool())
        return false;
    qCDebug(lcProxy) << "Using NetworkProxy";
    QNetworkProxy::ProxyType type = QNetworkProxy::DefaultProxy;
    // A missing type counts as 3, so HTTP; a number outside 1 to 5, such as 0 or 9, gives
    // DefaultProxy.
    switch (setting(QStringLiteral("proxy/type"), 3u).toUInt()) {
    case 1: type = QNetworkProxy::Socks5Proxy; break;
    case 2: type = QNetworkProxy::NoProxy; break;
    case 3: type = QNetworkProxy::HttpProxy; break;
    case 4: type = QNetworkProxy::HttpCachingProxy; break;
    case 5: type = QNetworkProxy::FtpCachingProxy; break;
    default: type = QNetworkProxy::DefaultProxy; break;
    }
    QNetworkProxy proxy(type);
    proxy.setHostName(setting(QStringLiteral("proxy/host"), QString()).toString());
    proxy.setPort(quint16(setting(QStringLiteral("proxy/port"), 0u).toUInt()));
    qCDebug(lcProxy) << "Using NetworkProxy, host:" << proxy.hostName() << " port:" << proxy.port();
    const QString user = setting(QStringLiteral("proxy/user"), QString()).toString();
    const QString pass = setting(QStringLiteral("proxy/pass"), QString()).toString();
    // User and password are set independently, so a user without a password is possible.
    if (!user.isEmpty())
        proxy.setUser(user);
    if (!pass.isEmpty())
        proxy.setPassword(pass);
    if (setting(QStringLiteral("proxy/setCapabilities"), false).toBool())
        proxy.setCapabilities(QNetworkProxy::Capabilities(27));
    QNetworkProxy::setApplicationProxy(proxy);
    if (chosen)
        *chosen = proxy;
    return true;
}
