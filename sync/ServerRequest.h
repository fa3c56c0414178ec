#ifndef SERVERREQUEST_H
#define SERVERREQUEST_H

#include "ClovekData.h"

#include <QByteArray>
#include <QMap>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <QVariant>

// The requests of the attendance server's protocol: the items each command
// carries, how they are written into the query (key=value pairs in key
// order, percent-encoded, in the Base64 variant), the address, the token
// header, and the form body of an event upload. Pure functions with no state
// or thread of their own; MysqlManager sends what they build.
class ServerRequest
{
public:
    using Params = QMap<QString, QString>;

    // ---- the items of each command (term: the terminal's MAC address)
    // A list: "clovek" (people), "prerus" (event kinds) or "akcie" (actions).
    static Params list(const QString& cmd, const QString& term);
    // The poll; termData: the terminal figures changed since the last one.
    static Params poll(const QString& term, const QString& name, const QMap<QString, QVariant>& termData,
                       bool debug);
    // A person added ("add") or changed ("set") on the terminal.
    static Params person(const QString& op, const ClovekData& person, const QString& term);
    static Params deletePerson(const ClovekData& person, const QString& term);
    // An event recorded (time 0: the server's own time) or deleted again;
    // localPid: the event's row in data.db, which the server's reply names.
    static Params event(uint pid, uint smer, uint dochId, uint localPid, uint time, const QString& term,
                        const QString& name);
    static Params deleteEvent(uint pid, uint dochId, bool arrival);
    // An action of the server carried out.
    static Params actionDone(uint id, const QString& name);

    // ---- how a request is written
    // Query text: "key=value" pairs in key order, joined by "&",
    // percent-encoded, then in the Base64 variant ("-", "_", "@").
    static QString buildQuery(const Params& params);
    static QUrl url(const QString& host, int port, const QString& script, const Params& params);
    // The request with its transfer timeout and, when there is one and it is
    // plain printable text, the schema token header.
    static QNetworkRequest request(const QUrl& url, const QString& token, int timeoutMs);
    // An event upload: the form body with the photo (empty: none) and its
    // content type.
    static QByteArray eventForm(const QString& photoPath, const QByteArray& photo);
    static QByteArray eventFormType();
};

#endif // SERVERREQUEST_H
