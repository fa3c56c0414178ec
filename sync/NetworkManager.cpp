#include "NetworkManager.h"

namespace {
const QString NO_ADDRESS = QStringLiteral("0.0.0.0");

bool qualifies(const QNetworkInterface& iface)
{
    // A MAC of six bytes written as "AA:BB:CC:DD:EE:FF" has 17 characters, so the length test
    // drops interfaces with no hardware address or a shorter one.
    const auto flags = iface.flags();
    return iface.isValid()
            && iface.hardwareAddress().length() > 16
            && flags.testFlag(QNetworkInterface::IsUp)
            && flags.testFlag(QNetworkInterface::IsRunning)
            && !flags.testFlag(QNetworkInterface::IsLoopBack);
}
} // namespace

NetworkManager::NetworkManager(QObject* parent)
    : QObject(parent)
    , mLog(QStringLiteral("netman.log"))
{
    mLog.loguj(QStringLiteral("NetworkManagerWin::NetworkManagerWin()"));
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    mLog.loguj(QStringLiteral("Found interfaces:"));
    for (const QNetworkInterface& iface : all) {
        mLog.loguj(QString::asprintf("[%d] MAC=%s isValid=%s", iface.index(),
                                     qPrintable(iface.hardwareAddress()),
                                     iface.isValid() ? "true" : "false"));
        mLog.loguj(QStringLiteral("[%1] addressEntries:").arg(iface.index()));
        for (const QNetworkAddressEntry& entry : iface.addressEntries())
            mLog.loguj(entry.ip().toString());
    }
    mInterface = chooseInterface(all);
}

NetworkManager::~NetworkManager() = default;

QNetworkInterface NetworkManager::chooseInterface(const QList<QNetworkInterface>& interfaces)
{
    for (const QNetworkInterface& iface : interfaces) {
        if (qualifies(iface))
            return iface;
    }
    return QNetworkInterface();
}

void NetworkManager::getStatic(QString& aIP, QString& aMask, QString& aGW, QString& aDNS)
{
    mLog.loguj(QStringLiteral("NetworkManager::getStatic:"));
    aIP = getIP();
    aMask = getMask();
    aGW = NO_ADDRESS;
    aDNS = NO_ADDRESS;
}

QString NetworkManager::getIP()
{
    // Entries without a broadcast address are passed over; IPv6 has none, so the result is an IPv4
    // address.
    for (const QNetworkAddressEntry& entry : mInterface.addressEntries()) {
        if (!entry.broadcast().isNull())
            return entry.ip().toString();
    }
    return NO_ADDRESS;
}

QString NetworkManager::getMask()
{
    const auto entries = mInterface.addressEntries();
    return entries.isEmpty() ? NO_ADDRESS : entries.first().netmask().toString();
}

QString NetworkManager::getGateway()
{
    return NO_ADDRESS;
}

QString NetworkManager::getDNS()
{
    return NO_ADDRESS;
}

QString NetworkManager::getMac()
{
    const QString mac = mInterface.isValid() ? mInterface.hardwareAddress() : QString();
    mLog.loguj(QStringLiteral("NetworkManager::getMac()= ") + mac);
    return mac;
}

bool NetworkManager::isNetActive()
{
    // mInterface either passed this filter in the constructor or is invalid, so the answer stays
    // the same for the object's lifetime.
    return qualifies(mInterface);
}
