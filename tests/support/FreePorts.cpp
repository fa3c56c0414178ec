/*
 * Binds count servers to port 0 on the loopback address and collects their ports; one failed
 * listen gives an empty list, and returning closes every server.
 */
#include "FreePorts.h"

#include <QHostAddress>
#include <QTcpServer>

#include <memory>
#include <vector>

QList<quint16> freeLocalPorts(int count)
{
    // All held at once, so the ports differ.
    std::vector<std::unique_ptr<QTcpServer>> servers;
    QList<quint16> ports;
    for (int i = 0; i < count; ++i) {
        servers.push_back(std::make_unique<QTcpServer>());
        if (!servers.back()->listen(QHostAddress(QHostAddress::LocalHost), 0))
            return {};
        ports << servers.back()->serverPort();
    }
    return ports;
}
