#ifndef SERVERREPLY_H
#define SERVERREPLY_H

#include "ClovekData.h"
#include "Prerusenie.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>
#include <QStringList>

// One reply of the attendance server as read: the text decoded (plain JSON or
// the Base64 variant), the envelope's fields, and the readers of its values
// that every reply kind shares (a value is read leniently: a number may come
// as a decimal text). A value type with no thread of its own: MysqlManager
// makes one per reply in the GUI thread and drops it once it has acted on it.
class ServerReply
{
public:
    // Reads the reply text. A text that is no JSON object gives an empty
    // envelope (no op, no cmd, no version); isJson() and parseError() say why.
    static ServerReply read(const QString& data);

    // Reply text as sent by the server (plain JSON or the Base64 variant) to
    // the JSON text; empty when it cannot be decoded.
    static QString decode(const QString& data);

    // The decoded text starts as a JSON object does.
    bool isJson() const { return mIsJson; }
    // The parser's result (QJsonParseError::NoError when the text parsed).
    const QJsonParseError& parseError() const { return mParseError; }
    // The decoded text with every card code masked, for the debug log.
    QString textForLog() const { return maskCards(mJson); }

    QString op;
    QString cmd;
    QString ver;
    QJsonObject args;
    QJsonObject debugInfo;
    QJsonValue res;
    QJsonValue err;
    // args as "key=value" joined by "|", card codes masked: for log lines.
    QString argsText;

    bool isGet() const { return op == QLatin1String("get"); }
    // A list reply (people, event kinds, actions): "res" must be a list.
    bool isList() const;

    // The readable items of a list reply. An item that cannot be read (not an
    // object, a person without a positive attendance number, a kind without a
    // numeric id) is left out, and a line naming its position is added to
    // *skippedLines. *failure is set when the reply is no list at all, or when
    // no item of a list that has some can be read; the items are then empty.
    QJsonArray readableItems(QStringList* skippedLines, QString* failure) const;

    // ---- values of a reply
    // A boolean is itself, a number is true when not 0, a text unless it is
    // empty, "0" or "false"; an absent or null value is false. Any other
    // value counts as set when it is not empty.
    static bool truth(const QJsonValue& v);
    // Texts as they are, numbers in decimal, anything else as compact JSON.
    static QString text(const QJsonValue& v);
    // A whole number (a number or a decimal text) within the type's range;
    // 0 and ok false for anything else.
    static uint toUInt(const QJsonValue& v, bool* ok = nullptr);
    static int toInt(const QJsonValue& v, bool* ok = nullptr);
    // A balance: read as a single-precision number and widened; 0 when it is
    // no number or out of that range.
    static double saldo(const QJsonValue& v);
    // A text with the values of its "card" and "card_id" keys masked.
    static QString maskCards(const QString& json);

    // An item of the people list (ludia: people) and of the event-kind list.
    static ClovekData person(const QJsonObject& item);
    static Prerusenie eventKind(const QJsonObject& item);

private:
    // Why an item of this list cannot be read; empty when it can.
    QString itemFault(const QJsonValue& item) const;

    QString mJson;
    bool mIsJson = false;
    QJsonParseError mParseError{};
};

#endif // SERVERREPLY_H
