#ifndef FINDSERVERCLNT_H
#define FINDSERVERCLNT_H

#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class QTcpServer;
class QTcpSocket;
class QTimer;
class QUdpSocket;

// Finds the attendance server on the local network: broadcasts a small JSON
// request over UDP to the discovery port and waits for the server to connect
// back over TCP (discovery port + 1) with a JSON object describing itself.
// The address that connection comes from is the server's address.
class FindServerClnt : public QObject
{
    Q_OBJECT
public:
    explicit FindServerClnt(ushort port, QObject* parent = nullptr);
    ~FindServerClnt() override;

    void setVerbose(int level) { mVerbose = uint(level); }
    int verbose() const { return int(mVerbose); }
    int waitTime() const { return mWaitTime; }
    void setWaitTime(int ms) { mWaitTime = ms; }

signals:
    void responseFromServer(QVariantMap data);
    void informationFromServer(QVariantMap data);

public slots:
    // Broadcasts the request up to tryNum times per local IPv4 address,
    // waiting waitTime() per try; true when a server answered.
    bool findServer(QVariantMap data, int tryNum = 30);

private slots:
    void newConnect();
    void timerout();
    void tcpStartRead();

private:
    friend class TestFindServerClnt;

    bool broadcastRequest(const QVariantMap& data, const QString& localAddress);
    static QString plainAddress(const QHostAddress& address);

    quint16 mPort = 0;
    quint16 mReplyPort = 0;
    QUdpSocket* mUdp = nullptr;
    QTcpSocket* mConnection = nullptr;
    QTcpServer* mTcpServer = nullptr;
    QStringList mLocalAddresses;
    QTimer* mTimer = nullptr;
    bool mWaitElapsed = false;
    QString mServerAddress;
    bool mFound = false;
    QVariantMap mLastReply;
    int mWaitTime = 1000;
    uint mVerbose = 0;
    bool mSearching = false;
    // Where the request datagram goes; the limited broadcast address.
    QHostAddress mBroadcastAddress = QHostAddress(QHostAddress::Broadcast);
};

#endif // FINDSERVERCLNT_H
