#ifndef CLOUDPROTOCOLHANDLER_H
#define CLOUDPROTOCOLHANDLER_H

#include "AttendanceServerDouble.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

// The cloud-management service's side of the conversation, plugged into the
// attendance-server double (AttendanceServerDouble::cloud()). It reads the
// id prefix, deciphers with the terminal's identity (CloudCipher), decodes
// the parameters as a web script does ("+" stays literal), records every
// request and answers from its model, enciphered with its own time stamp
// unless another reply mode is set.
// It is strict about the protocol: a request of a known kind that carries a
// field the protocol does not give that kind (a parameter, a query item
// beside "q", a part of an upload) is a violation. Violations are recorded,
// and a test during which one was recorded fails when the handler goes.
class CloudProtocolHandler
{
public:
    CloudProtocolHandler() = default;
    CloudProtocolHandler(const CloudProtocolHandler&) = delete;
    CloudProtocolHandler& operator=(const CloudProtocolHandler&) = delete;
    ~CloudProtocolHandler();

    enum class Mode {
        Enciphered, // the normal answer
        Plain,      // the same envelope as plain JSON
        WrongKey,   // enciphered with another terminal key
        Garbage,    // a body that is neither JSON nor cipher text
        Html404,    // an HTML "Not Found" page, status 404
        Error500,   // status 500, a short text body
        Empty,      // status 200, no body
        NoAnswer,   // the request is read and never answered
        Hold,       // answered when the test calls AttendanceServerDouble::releaseHeld()
        Replay      // the first enciphered answer again, byte for byte
    };

    struct Terminal {
        int tid = 0;
        QString key;
        QString sn;
    };
    struct Item {
        uint ts = 0;
        QString field;
        QString data;
    };
    struct Upload {
        uint eid = 0;
        QString cmd;
        QByteArray fileName;
        QByteArray contentType;
        QByteArray data;
    };

    void addTerminal(int tid, const QString& key, const QString& sn) { mTerminals.insert(tid, {tid, key, sn}); }
    Terminal terminal(int tid) const { return mTerminals.value(tid); }
    void setPath(const QString& path) { mPath = path; }
    QString path() const { return mPath; }
    void setMode(Mode mode) { mMode = mode; }
    Mode mode() const { return mMode; }
    // Enciphered answers carry the service's time moved by this many seconds.
    void setStampShift(qint64 seconds) { mStampShift = seconds; }

    // Model: what the next sync reply pushes (each once). A serial number
    // pushed ("sn") is the terminal's once a request comes enciphered with
    // it, as the service that pushed it knows it.
    void pushItem(uint id, const QString& field, const QJsonValue& data);
    void pushEvent(uint eid, const QString& typ, const QJsonObject& data = QJsonObject());
    // As the service does: an event stays in every sync reply until the
    // terminal answers it ("done events" or "events_failed"); off: each push
    // goes out once.
    void setRepeatOpenEvents(bool on) { mRepeatOpen = on; }
    // The ledger: events pushed and not answered yet, and how often each
    // event was answered (done or failed).
    QList<uint> openEvents() const;
    QMap<uint, int> answerCounts() const { return mAnswerCounts; }
    // As the service does with items: an item stays in every sync reply
    // until the terminal confirms it ("done sync"); off: each push goes out
    // once.
    void setRepeatOpenItems(bool on) { mRepeatOpenItems = on; }
    // Items pushed and still to go out, by id: with items repeated, those
    // not confirmed yet.
    QList<uint> openItems() const;
    // What was not as the protocol has it, one line per field, as
    // "op=.. cmd=..: unexpected_key (<field>)".
    QStringList protocolViolations() const { return mViolations; }
    // "doneItems" of sync replies: the fields of the items the poll carried.
    void setTakeItems(bool on) { mTakeItems = on; }
    void setSchema(const QString& host, uint port, const QString& token);
    void setVersions(const QJsonObject& current, const QJsonObject& update);
    // "res" of the replies to event confirmations ("OK" unless set).
    void setDoneResult(const QString& res) { mDoneResult = res; }

    // The enciphered bodies answered so far to requests of this op (and
    // cmd, when given), oldest first.
    QList<QByteArray> answered(const QString& op, const QString& cmd = QString()) const;
    // The next request, whatever it asks, is answered with these bytes, as a
    // relay that plays a captured reply back does.
    void playBackNext(const QByteArray& body) { mPlayBack = body; }

    QList<Item> itemsReceived() const { return mItemsReceived; }
    QStringList confirmedItems() const { return mConfirmedItems; }
    QList<uint> confirmedEvents() const { return mConfirmedEvents; }
    QList<uint> failedEvents() const { return mFailedEvents; }
    QList<Upload> uploads() const { return mUploads; }

    // Whether the request is addressed to the service (normal or clean form).
    bool matches(const AttendanceServerDouble::Request& request) const;
    // Fills the request's cloud fields and parameters.
    void decode(AttendanceServerDouble::Request& request) const;
    // The reply to a decoded request (after the model took it in).
    AttendanceServerDouble::Answer answer(const AttendanceServerDouble::Request& request);

    // Parameters as the service reads them: pairs at "&", key and value at
    // the first "=", percent-decoded, "+" kept.
    static QMap<QString, QString> parseParams(const QString& text);

private:
    QJsonObject envelope(const AttendanceServerDouble::Request& request);
    void checkProtocol(const AttendanceServerDouble::Request& request);

    QMap<int, Terminal> mTerminals;
    QStringList mPushedSerials; // serial numbers pushed as "sn" items
    QString mPath = QStringLiteral("/");
    Mode mMode = Mode::Enciphered;
    qint64 mStampShift = 0;
    QByteArray mFirstEnciphered;
    QByteArray mPlayBack;
    struct Answered {
        QString op;
        QString cmd;
        QByteArray body;
    };
    QList<Answered> mAnswered;
    bool mTakeItems = true;
    QJsonObject mPendingItems;
    QJsonObject mPendingEvents;
    QJsonObject mSchema;
    QJsonObject mCurrent;
    QJsonObject mUpdate;
    QString mDoneResult = QStringLiteral("OK");

    QList<Item> mItemsReceived;
    QStringList mConfirmedItems;
    QList<uint> mConfirmedEvents;
    QList<uint> mFailedEvents;
    QList<Upload> mUploads;
    bool mRepeatOpen = false;
    QList<uint> mPushedEvents;
    QMap<uint, int> mAnswerCounts;
    bool mRepeatOpenItems = false;
    QStringList mViolations;
};

#endif // CLOUDPROTOCOLHANDLER_H
