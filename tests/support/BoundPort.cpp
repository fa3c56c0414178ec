/*
 * Binds a TCP socket to a loopback port and keeps it without calling listen(), so connections to
 * it are refused.
 */
#include "BoundPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

BoundPort::BoundPort(quint16 port)
    : mFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (mFd >= 0 && ::bind(mFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(mFd);
        // -1 stands for a failed socket or bind alike.
        mFd = -1;
    }
}

BoundPort::~BoundPort()
{
    if (mFd >= 0)
        ::close(mFd);
}
