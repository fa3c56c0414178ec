/*
 * Records each discovery datagram and, when answering is on, opens a TCP connection back for it.
 * Everything runs on Qt signals, so an event loop must be running. Each reply has its own socket,
 * which deletes itself when done.
 */
#include "DiscoveryResponder.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

DiscoveryResponder::DiscoveryResponder(QObject* parent)
    : QObject(parent)
{
    mUdp = new QUdpSocket(this);
    connect(mUdp, &QUdpSocket::readyRead, this, &DiscoveryResponder::readPending);
}

bool DiscoveryResponder::listen(quint16 port)
{
    mPort = port;
    return mUdp->bind(QHostAddress::AnyIPv4, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
}

quint16 DiscoveryResponder::freePortPair()
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        const quint16 port = quint16(QRandomGenerator::global()->bounded(20000, 60000));
        QUdpSocket udp;
        QTcpServer tcp1;
        QTcpServer tcp2;
        // All three sockets close on return, so the ports are free but not reserved.
        if (udp.bind(QHostAddress::AnyIPv4, port) && tcp1.listen(QHostAddress::Any, port)
                && tcp2.listen(QHostAddress::Any, quint16(port + 1)))
            return port;
    }
    return 0;
}

void DiscoveryResponder::readPending()
{
    while (mUdp->hasPendingDatagrams()) {
        QByteArray payload(int(mUdp->pendingDatagramSize()), '\0');
        QHostAddress sender;
        mUdp->readDatagram(payload.data(), payload.size(), &sender);
        mRequests.append(payload);
        emit requestReceived(payload);
        if (!mAnswering)
            continue;
        auto* socket = new QTcpSocket(this);
        // Copied now, so a later setReply() does not change an answer under way.
        const QByteArray reply = mReply;
        connect(socket, &QTcpSocket::connected, socket, [socket, reply]() {
            if (!reply.isEmpty())
                socket->write(reply);
            // Pending bytes are still written before the connection closes.
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A connection that never came up emits no disconnected(), so errors must delete the
        // socket too.
        connect(socket, &QTcpSocket::errorOccurred, socket, &QObject::deleteLater);
        socket->connectToHost(mAnswerAddress.isNull() ? sender : mAnswerAddress, quint16(mPort + 1));
    }
}
