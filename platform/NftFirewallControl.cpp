/*
 * Turns each request into a separate nft command whose words are checked first, because nft parses
 * the joined text. Adding a port rule stores the caller's name as the rule's comment, and deleting
 * finds that comment again in a JSON listing of the same chain. Nothing is remembered between
 * calls, so the ruleset itself is the only record of which rules exist. Requests refused before
 * nft runs give a default Result, whose ok() is false because started is false.
 */
#include "NftFirewallControl.h"
#include "LogUnit.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

TEV_LOG_UNIT(lcFirewall, "tev.firewall")

NftFirewallControl::NftFirewallControl(const QString& program, const QString& table, const QString& chain)
    : mProgram(program)
    , mTable(table)
    , mChain(chain)
{
}

// With the default names this gives "inet", "filter", "input". A table without a family, such as
// "filter", is also accepted, and nft then takes the family to be ip.
QStringList NftFirewallControl::chainArguments() const
{
    // An identifier of nft's grammar, so that it stays one word of the command.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_.][A-Za-z0-9/_.-]*$"));
    static const QSet<QString> families{QStringLiteral("ip"),  QStringLiteral("ip6"),    QStringLiteral("inet"),
                                        QStringLiteral("arp"), QStringLiteral("bridge"), QStringLiteral("netdev")};
    const QStringList table = mTable.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The size tests must come first: a blank table name splits into an empty list, on which
    // first() and last() may not be called.
    const bool usable = (table.size() == 1 || (table.size() == 2 && families.contains(table.first())))
            && identifier.match(table.last()).hasMatch() && identifier.match(mChain).hasMatch();
    if (!usable) {
        qCWarning(lcFirewall) << "Firewall table or chain refused:" << mTable << mChain;
        return {};
    }
    return table + QStringList{mChain};
}

bool NftFirewallControl::isUsableRuleName(const QString& ruleName)
{
    // The name becomes a quoted string of the command text, which has no
    // escapes: a double quote would end it, so it and the backslash and
    // control characters are refused.
    if (ruleName.isEmpty())
        return false;
    // Spaces and non-ASCII letters pass, since the quotes added in addPortRule() hold them
    // together as one word.
    for (const QChar c : ruleName) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// BlockEvents keeps Qt events from being handled during the wait, so no other slot of this thread
// runs halfway through the list and delete sequence of deleteRule().
ProcessRunner::Result NftFirewallControl::run(const QStringList& arguments) const
{
    return ProcessRunner::run(mProgram, arguments, startLimitMs, finishLimitMs, QString(),
                              ProcessRunner::BlockEvents);
}

ProcessRunner::Result NftFirewallControl::addProgramRule(const QString& ruleName, const QString& program)
{
    qCWarning(lcFirewall) << "Firewall rules for a program are not available with nft; rule not created:" << ruleName
                          << program;
    return {};
}

// For TCP port 8080 the command ends in: tcp dport 8080 accept comment "name". Existing rules are
// not looked up, so a second call with the same name adds a second rule; deleteRule() removes
// both.
ProcessRunner::Result NftFirewallControl::addPortRule(const QString& ruleName, quint16 port, bool udp)
{
    if (!isUsableRuleName(ruleName)) {
        qCWarning(lcFirewall) << "Firewall rule name refused:" << ruleName;
        return {};
    }
    const QStringList chain = chainArguments();
    if (chain.isEmpty())
        return {};
    return run(QStringList{QStringLiteral("add"), QStringLiteral("rule")} + chain
               + QStringList{udp ? QStringLiteral("udp") : QStringLiteral("tcp"), QStringLiteral("dport"),
                             QString::number(port), QStringLiteral("accept"), QStringLiteral("comment"),
                             QLatin1Char('"') + ruleName + QLatin1Char('"')});
}

ProcessRunner::Result NftFirewallControl::addServiceRule(const QString& ruleName, const QString& service)
{
    qCWarning(lcFirewall) << "Firewall rules for a service are not available with nft; rule not created:" << ruleName
                          << service;
    return {};
}

ProcessRunner::Result NftFirewallControl::deleteRule(const QString& ruleName)
{
    if (!isUsableRuleName(ruleName)) {
        qCWarning(lcFirewall) << "Firewall rule name refused:" << ruleName;
        return {};
    }
    const QStringList chain = chainArguments();
    if (chain.isEmpty())
        return {};
    // nft deletes a rule by its numeric handle, not by its comment, so the chain is listed first
    // to translate the name into handles.
    const ProcessRunner::Result listing =
            run(QStringList{QStringLiteral("--json"), QStringLiteral("-a"), QStringLiteral("list"),
                            QStringLiteral("chain")}
                + chain);
    if (!listing.ok())
        return listing;

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(listing.out, &error);
    // The listing is an object whose "nftables" array holds one object per item, for example
    // {"rule": {"comment": "x", "handle": 7}}. Entries of another kind, such as the chain itself,
    // have no "rule" key and are skipped below as empty objects.
    if (error.error != QJsonParseError::NoError || !doc.object().value(QLatin1String("nftables")).isArray()) {
        qCWarning(lcFirewall) << "Firewall rules of" << mTable << mChain << "cannot be read:" << error.errorString();
        return {};
    }
    QList<qint64> handles;
    const QJsonArray items = doc.object().value(QLatin1String("nftables")).toArray();
    for (const QJsonValue& item : items) {
        const QJsonObject rule = item.toObject().value(QLatin1String("rule")).toObject();
        if (rule.isEmpty() || rule.value(QLatin1String("comment")).toString() != ruleName)
            continue;
        const QJsonValue handle = rule.value(QLatin1String("handle"));
        if (handle.isDouble() && handle.toDouble() > 0)
            handles.append(qint64(handle.toDouble()));
    }

    // No rule of that name is left either way; the result is the listing's.
    ProcessRunner::Result result = listing;
    // The first failure ends the loop and is returned. Rules deleted before it stay deleted, and a
    // repeated call lists the chain afresh and goes on with the rest.
    for (const qint64 handle : handles) {
        result = run(QStringList{QStringLiteral("delete"), QStringLiteral("rule")} + chain
                     + QStringList{QStringLiteral("handle"), QString::number(handle)});
        if (!result.ok())
            return result;
    }
    return result;
}
