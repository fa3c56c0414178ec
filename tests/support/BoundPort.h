#ifndef BOUNDPORT_H
#define BOUNDPORT_H

#include <QtGlobal>

// Holds a TCP port bound on 127.0.0.1 without listening, while it lives:
// nothing answers there, and a server that tries to bind it fails.
class BoundPort
{
public:
    explicit BoundPort(quint16 port);
    ~BoundPort();
    BoundPort(const BoundPort&) = delete;
    BoundPort& operator=(const BoundPort&) = delete;

    bool isBound() const { return mFd >= 0; }

private:
    int mFd;
};

#endif // BOUNDPORT_H
