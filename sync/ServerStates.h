#ifndef SERVERSTATES_H
#define SERVERSTATES_H

#include <QMetaType>

// State of the link to the attendance server; a lower value is a worse link.
enum ServerStates {
    NetworkOff = 0,  // networking switched off
    PingFailed = 1,  // the reachability ping failed
    HttpDenied = 2,  // the server answered HTTP 403 or 404
    ServerError = 3, // any other error
    ServerOk = 4     // working
};
Q_DECLARE_METATYPE(ServerStates)

#endif // SERVERSTATES_H
