#ifndef NFTFIREWALLCONTROL_H
#define NFTFIREWALLCONTROL_H

#include "FirewallControl.h"

// Port rules through nft, one argument per value, in a table and chain of
// the machine's ruleset, with the rule name as the rule's comment. Program
// and service rules have no nftables form.
//
// nft joins its arguments into one command text before parsing it, so every
// value must be a single word of its grammar: rule names with a double quote,
// a backslash or a control character, and table or chain names that are not
// plain identifiers, are refused and nothing is run.
class NftFirewallControl : public FirewallControl
{
public:
    explicit NftFirewallControl(const QString& program = QStringLiteral("nft"),
                                const QString& table = QStringLiteral("inet filter"),
                                const QString& chain = QStringLiteral("input"));

    ProcessRunner::Result addProgramRule(const QString& ruleName, const QString& program) override;
    ProcessRunner::Result addPortRule(const QString& ruleName, quint16 port, bool udp) override;
    ProcessRunner::Result addServiceRule(const QString& ruleName, const QString& service) override;
    ProcessRunner::Result deleteRule(const QString& ruleName) override;

    int startLimitMs = 30000;
    int finishLimitMs = 60000;

private:
    // "<family> <table> <chain>" as separate arguments; empty when the
    // configured names are unusable.
    QStringList chainArguments() const;
    static bool isUsableRuleName(const QString& ruleName);
    ProcessRunner::Result run(const QStringList& arguments) const;

    QString mProgram;
    QString mTable;
    QString mChain;
};

#endif // NFTFIREWALLCONTROL_H
