#ifndef DISCOVERYRESPONDER_H
#define DISCOVERYRESPONDER_H

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>

class QUdpSocket;

// The attendance server's side of server discovery on a test machine: listens
// for the terminal's UDP request on the discovery port and answers it by
// connecting back over TCP to the sender on the discovery port + 1 and
// writing the configured reply.
class DiscoveryResponder : public QObject
{
    Q_OBJECT
public:
    explicit DiscoveryResponder(QObject* parent = nullptr);

    // Listens on the given UDP port (every IPv4 address); false when taken.
    bool listen(quint16 port);
    quint16 port() const { return mPort; }

    // The bytes sent back for each request; empty: connect and close without
    // data. With answering off, requests are only recorded.
    void setReply(const QByteArray& reply) { mReply = reply; }
    void setAnswering(bool on) { mAnswering = on; }
    // Connect back to this address instead of the request's sender.
    void setAnswerAddress(const QHostAddress& address) { mAnswerAddress = address; }

    // Every request datagram received, in order.
    QList<QByteArray> requests() const { return mRequests; }

    // A free discovery port whose reply port (+ 1) is free too, on TCP and UDP.
    static quint16 freePortPair();

signals:
    void requestReceived(QByteArray payload);

private slots:
    void readPending();

private:
    QUdpSocket* mUdp = nullptr;
    quint16 mPort = 0;
    QByteArray mReply;
    bool mAnswering = true;
    QHostAddress mAnswerAddress;
    QList<QByteArray> mRequests;
};

#endif // DISCOVERYRESPONDER_H
