/*
 * Searches for the server with a blocking call built on asynchronous sockets. findServer() sends a
 * UDP broadcast, then serves events until the timer sets mWaitElapsed; during that wait
 * newConnect() and tcpStartRead() take the TCP answer and leave it in mLastReply, mServerAddress
 * and mFound. These flags are the only link between the loop and the slots, so all of it must run
 * in one thread. The TCP server listens from construction on, not just while a search runs.
 */
#include "FindServerClnt.h"
#include "LogUnit.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

TEV_LOG_UNIT(lcFindServer, "tev.findserver")

namespace {
// The largest UDP payload over IPv4: 65535 bytes less 20 for the IP header and 8 for the UDP
// header.
const int MAX_DATAGRAM = 65507;
}

FindServerClnt::FindServerClnt(ushort port, QObject* parent)
    : QObject(parent)
    , mPort(port)
    , mReplyPort(quint16(port + 1))
{
    mUdp = new QUdpSocket(this);
    // Created without a parent, so the destructor has to delete it. Accepted sockets are its
    // children and go with it if they are still open.
    mTcpServer = new QTcpServer();
    mTimer = new QTimer(this);
    mTimer->setSingleShot(true);
    connect(mTcpServer, &QTcpServer::newConnection, this, &FindServerClnt::newConnect);
    connect(mTimer, &QTimer::timeout, this, &FindServerClnt::timerout);
    // A port that cannot be opened is only logged. Searches still run then, but each one waits
    // through all its tries without an answer.
    if (!mTcpServer->listen(QHostAddress::Any, mReplyPort))
        qCWarning(lcFindServer) << "Client :: TCP Server could not start!";
}

FindServerClnt::~FindServerClnt()
{
    mTcpServer->close();
    delete mTcpServer;
}

QString FindServerClnt::plainAddress(const QHostAddress& address)
{
    // A connection accepted on the dual-stack socket names an IPv4 peer as
    // "::ffff:a.b.c.d"; the rest of the program expects the plain IPv4 text.
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4)
        return QHostAddress(v4).toString();
    return address.toString();
}

bool FindServerClnt::findServer(QVariantMap data, int tryNum)
{
    // One search at a time: a nested call (the wait below serves every event)
    // fails at once instead of running inside the first one.
    if (mSearching) {
        qCWarning(lcFindServer) << "FindServerClnt::findServer() - a search is already running";
        return false;
    }
    // Cleared by hand before both returns below, which any new return must do too. It is still set
    // while responseFromServer is emitted, so a directly connected slot cannot start the next
    // search from there.
    mSearching = true;
    // Safe from nested calls, which are turned away above; otherwise one could clear the list
    // while the loop below walks through it.
    mLocalAddresses.clear();
    const auto addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress& address : addresses) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        if (address == QHostAddress(QHostAddress::LocalHost))
            continue;
        const QString text = address.toString();
        if (mVerbose >= 2)
            qCDebug(lcFindServer) << "IP = " << text;
        mLocalAddresses.append(text);
        emit informationFromServer(QVariantMap{{QStringLiteral("msg"), QStringLiteral("Found IP: ") + text}});
    }

    // Forgets an answer that came outside this search. It is not cleared again per try, so a late
    // answer to the first try still counts in the second.
    mFound = false;
    // The longest search takes addresses times tries times wait: 2 addresses, 30 tries and 1000 ms
    // make about 60 seconds. Without a local IPv4 address nothing is sent and the search fails at
    // once.
    for (const QString& local : qAsConst(mLocalAddresses)) {
        for (int i = 1; i <= tryNum; ++i) {
            // The result is not used: a failed send still waits its turn, and the next try sends
            // again.
            broadcastRequest(data, local);
            mWaitElapsed = false;
            mTimer->start(mWaitTime);
            // Sleeps until an event arrives. Only the timer ends the loop, so an answer after 50
            // ms is still acted on after the full wait.
            while (!mWaitElapsed)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (mFound) {
                mTimer->stop();
                emit responseFromServer(mLastReply);
                emit informationFromServer(QVariantMap{
                    {QStringLiteral("msg"), QStringLiteral("Server IP is found on : ") + mServerAddress},
                    {QStringLiteral("info"), QStringLiteral("Trough IP of client : ") + local},
                    {QStringLiteral("troughIP"), local}});
                mSearching = false;
                return true;
            }
        }
    }
    emit responseFromServer(QVariantMap{{QStringLiteral("err"), QStringLiteral("ERROR: Server IP not found")}});
    mTimer->stop();
    mSearching = false;
    return false;
}

bool FindServerClnt::broadcastRequest(const QVariantMap& data, const QString& localAddress)
{
    Q_UNUSED(localAddress)
    const QByteArray payload = QJsonDocument(QJsonObject::fromVariantMap(data)).toJson(QJsonDocument::Indented);
    if (payload.size() > MAX_DATAGRAM)
        return false;
    const qint64 sent = mUdp->writeDatagram(payload, mBroadcastAddress, mPort);
    // The payload is never empty, since even an empty map gives a pair of braces; a failed send
    // returns -1.
    if (sent > 0) {
        if (mVerbose >= 2)
            qCDebug(lcFindServer) << "ret po writeDatagram() (size if success):" << sent;
        return true;
    }
    if (mVerbose >= 2)
        qCDebug(lcFindServer) << "FindServerClnt::broadcastRequest() - send failed:" << mUdp->errorString();
    return false;
}

void FindServerClnt::timerout()
{
    mWaitElapsed = true;
    if (mVerbose >= 2)
        qCDebug(lcFindServer) << "Is timerout!";
    mTimer->stop();
}

void FindServerClnt::newConnect()
{
    // One signal can stand for several waiting connections, so all are taken.
    while (mTcpServer->hasPendingConnections()) {
        QTcpSocket* connection = mTcpServer->nextPendingConnection();
        connect(connection, &QTcpSocket::readyRead, this, &FindServerClnt::tcpStartRead);
        // A peer that connects and leaves without sending anything is dropped.
        connect(connection, &QTcpSocket::disconnected, connection, &QObject::deleteLater);
        mConnection = connection;
    }
}

void FindServerClnt::tcpStartRead()
{
    auto* connection = qobject_cast<QTcpSocket*>(sender());
    if (!connection)
        return;
    // A single read decides. Only the bytes that have arrived are parsed and the connection is
    // then closed, so the server must send its whole object in one piece.
    const qint64 available = connection->bytesAvailable();
    if (mVerbose >= 2)
        qCDebug(lcFindServer) << "Client: TCP Packet size = " << available;
    const QByteArray bytes = connection->read(available);
    // Taken before close(), after which the socket no longer holds its peer's address.
    const QString peer = plainAddress(connection->peerAddress());

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    QVariantMap map = doc.isObject() ? doc.object().toVariantMap() : QVariantMap();

    // Cut off first, so that closing cannot bring this socket back into the slot. Its own link
    // from disconnected to deleteLater stays; a second deleteLater does no harm.
    connection->disconnect(this);
    connection->close();
    connection->deleteLater();
    if (connection == mConnection)
        mConnection = nullptr;

    if (!mTcpServer->errorString().isEmpty() && mTcpServer->serverError() != QAbstractSocket::UnknownSocketError)
        qCWarning(lcFindServer) << "TCPServer error: " << mTcpServer->errorString();

    if (mVerbose >= 2)
        qCDebug(lcFindServer) << "Client: dlzka prijateho datagramu = " << bytes.size()
                              << "\nClient datagram: \n****************************** \n" << map
                              << "******************************" << "\nClient Server IP: " << peer;

    if (bytes.isEmpty()) {
        map.insert(QStringLiteral("err"), QStringLiteral("Can't read data."));
        emit informationFromServer(map);
        return;
    }
    if (!doc.isObject()) {
        // A partial or garbled answer is no server; the search goes on.
        qCWarning(lcFindServer) << "FindServerClnt: reply from" << peer << "is not a JSON object:" << parseError.errorString();
        map.insert(QStringLiteral("err"), QStringLiteral("Can't read data."));
        emit informationFromServer(map);
        return;
    }
    // Set after parsing, so the real peer address replaces any "serverIP" the answer contains.
    map.insert(QStringLiteral("serverIP"), peer);
    emit informationFromServer(map);
    // When two servers answer within the same wait, the later one replaces the earlier.
    mLastReply = map;
    mServerAddress = peer;
    mFound = true;
}
