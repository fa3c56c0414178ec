#ifndef FREEPORTS_H
#define FREEPORTS_H

#include <QList>

// count distinct TCP ports that were free on 127.0.0.1 a moment ago (each
// bound to port 0 and released again), for servers a test starts itself.
QList<quint16> freeLocalPorts(int count);

#endif // FREEPORTS_H
