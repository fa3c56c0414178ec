// The set-up's firewall rules through nft, against a stand-in "nft" that
// records its arguments (one per line, a blank line after each run), prints a
// canned rule listing for "list", writes "Error: refused" to its error output
// when it fails, and exits, sleeps or crashes as the test chose. The
// machine's firewall is never touched.
#include "FirewallControl.h"
#include "Globals.h"
#include "NftFirewallControl.h"
#include "ServerSetup.h"
#include "TestWorkDir.h"
#include "Verbosity.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <memory>

namespace {
// Shared by the rows of rules(), which empties it before each operation and then compares the
// whole list, so the order and number of messages count as well as their text.
QStringList gMessages;

// A Qt message handler is a plain function pointer without an object, so the text has to go into a
// global list.
void captureMessage(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    // A type other than debug or warning gets "C: ", so an unexpected info or critical message
    // would also show up in the comparison.
    const char* prefix = type == QtDebugMsg ? "D: " : type == QtWarningMsg ? "W: " : "C: ";
    gMessages << QLatin1String(prefix) + text;
}

// Two rules named "ZHL" (handles 4 and 9) around another one (handle 7).
const QByteArray listing(
        R"({"nftables": [{"metainfo": {"version": "1.0.6", "json_schema_version": 1}},)"
        R"( {"chain": {"family": "inet", "table": "filter", "name": "input", "handle": 1, "type": "filter", "hook": "input", "prio": 0, "policy": "accept"}},)"
        R"( {"rule": {"family": "inet", "table": "filter", "chain": "input", "handle": 4, "comment": "ZHL", "expr": [{"accept": null}]}},)"
        R"( {"rule": {"family": "inet", "table": "filter", "chain": "input", "handle": 7, "comment": "ZHL web", "expr": [{"accept": null}]}},)"
        R"( {"rule": {"family": "inet", "table": "filter", "chain": "input", "handle": 9, "comment": "ZHL", "expr": [{"accept": null}]}}]})"
        "\n");

// Gives the bytes the script records for one run: run({"a", "b"}) is "a\nb\n\n", where the first
// line break ends the last argument and the second is the blank line. Results can be joined with +
// to expect several runs in order.
QByteArray run(const QStringList& args)
{
    return args.join(QLatin1Char('\n')).toUtf8() + "\n\n";
}
} // namespace

// Each row goes the same way: init() puts the script in a new folder, rules() writes the row's
// mode, installs an NftFirewallControl that runs the script and calls one ServerSetup function.
// Its result, the recorded runs and the logged messages are then compared with the row.
class TestServerSetupFirewall : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void rules_data();
    void rules();

private:
    // QtTest calls init() and cleanup() around each data row, so each row has its own folder. The
    // script appends to "calls", and a record kept from an earlier row would spoil the next
    // comparison.
    std::unique_ptr<TestWorkDir> mDir;
};

void TestServerSetupFirewall::init()
{
    mDir = std::make_unique<TestWorkDir>();
    const QByteArray d = mDir->path().toUtf8();
    // Arguments are recorded before the mode is looked at, so failing, sleeping and crashing runs
    // leave a record too. The exec keeps the process id written to "sleeper" valid for the sleep
    // itself. The third argument is "list" in "--json -a list", but "inet" in an add or delete,
    // which therefore prints nothing.
    QVERIFY(mDir->writeFile(QStringLiteral("nft"),
                            "#!/bin/sh\n"
                            "d='" + d + "'\n"
                            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$d/calls\"\n"
                            "echo >> \"$d/calls\"\n"
                            "case \"$(cat \"$d/mode\")\" in\n"
                            "sleep) echo $$ > \"$d/sleeper\"; exec sleep 60 ;;\n"
                            "crash) kill -SEGV $$ ;;\n"
                            "esac\n"
                            "code=$(cat \"$d/mode\")\n"
                            "if [ \"$code\" != 0 ]; then echo 'Error: refused' >&2; exit $code; fi\n"
                            "if [ \"$3\" = list ]; then cat \"$d/listing\"; fi\n"));
    // The script is started as a program and needs the execute bit. setPermissions replaces the
    // whole set, so read and write are named again.
    QVERIFY(QFile::setPermissions(mDir->filePath(QStringLiteral("nft")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QVERIFY(mDir->writeFile(QStringLiteral("listing"), listing));
}

// This also runs when a check in rules() fails and returns early. The installed control was a
// local of rules() and is gone by now, so its address must be withdrawn before the next test.
void TestServerSetupFirewall::cleanup()
{
    FirewallControl::setInstance(nullptr);
    Verbosity::apply(0);
    mDir.reset();
}

void TestServerSetupFirewall::rules_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("ruleName");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("udp");
    QTest::addColumn<QString>("chain");
    QTest::addColumn<QByteArray>("mode");  // exit code, "sleep" or "crash"
    QTest::addColumn<unsigned>("verbosity");
    QTest::addColumn<bool>("result");
    // An empty value expects that nft was not run at all, since any run would leave at least its
    // blank line.
    QTest::addColumn<QByteArray>("calls");
    QTest::addColumn<QStringList>("messages");

    // The table is handed over in rules() as the single text "inet filter", but must reach nft as
    // two arguments.
    const QStringList add{QStringLiteral("add"), QStringLiteral("rule"), QStringLiteral("inet"), QStringLiteral("filter"),
                          QStringLiteral("input")};
    // nft joins its arguments and parses them as its own language, so the comment has to carry its
    // own double quotes although no shell is involved.
    auto port = [&add](const char* proto, const char* comment) {
        return run(add + QStringList{QLatin1String(proto), QStringLiteral("dport"), QStringLiteral("3306"),
                                     QStringLiteral("accept"), QStringLiteral("comment"), QString::fromUtf8(comment)});
    };
    // The -a switch asks for rule handles, which the deletions below need: nft deletes a rule by
    // its handle and not by its comment.
    const QByteArray list = run({QStringLiteral("--json"), QStringLiteral("-a"), QStringLiteral("list"), QStringLiteral("chain"),
                                 QStringLiteral("inet"), QStringLiteral("filter"), QStringLiteral("input")});
    auto del = [](const char* handle) {
        return run({QStringLiteral("delete"), QStringLiteral("rule"), QStringLiteral("inet"), QStringLiteral("filter"),
                    QStringLiteral("input"), QStringLiteral("handle"), QLatin1String(handle)});
    };
    const QString portFailed = QStringLiteral("W: Create firewall rule for port failed, netsh exit code: ");
    const QString input = QStringLiteral("input");

    QTest::newRow("TCP 3306, quiet") << "port" << "MySQL" << 3306 << false << input << QByteArray("0") << 0u << true
                                     << port("tcp", "\"MySQL\"") << QStringList();
    QTest::newRow("UDP 3306") << "port" << "MySQL" << 3306 << true << input << QByteArray("0") << 1u << true
                              << port("udp", "\"MySQL\"") << QStringList();
    QTest::newRow("name with blanks passed whole")
            << "port" << "ZHL database server" << 3306 << false << input << QByteArray("0") << 0u << true
            << port("tcp", "\"ZHL database server\"") << QStringList();
    // A double quote would end the comment string inside nft's syntax and let the rest be read as
    // more commands. The name is refused before any run, and the message shows it with the quote
    // escaped.
    QTest::newRow("name with a quote refused")
            << "port" << "x\" ; touch PWNED" << 3306 << false << input << QByteArray("0") << 1u << false << QByteArray()
            << QStringList{QStringLiteral("W: Firewall rule name refused: \"x\\\" ; touch PWNED\"")};
    // A line break separates commands in nft, so this name is refused as well, before even the
    // listing is asked for.
    QTest::newRow("name with a line break refused")
            << "delete" << "x\nflush ruleset" << 0 << false << input << QByteArray("0") << 0u << false << QByteArray()
            << QStringList{QStringLiteral("W: Firewall rule name refused: \"x\\nflush ruleset\"")};
    QTest::newRow("chain that is not one word refused")
            << "port" << "MySQL" << 3306 << false << "input; flush ruleset" << QByteArray("0") << 0u << false << QByteArray()
            << QStringList{QStringLiteral("W: Firewall table or chain refused: \"inet filter\" \"input; flush ruleset\"")};
    // At verbosity 1 the warning with the exit code is followed by a debug line holding what nft
    // wrote to its error output.
    QTest::newRow("exit 1") << "port" << "MySQL" << 3306 << false << input << QByteArray("1") << 1u << false
                            << port("tcp", "\"MySQL\"")
                            << QStringList{portFailed + QStringLiteral("1"), QStringLiteral("D: Error: refused")};
    // A run that exceeds its limit gives false, and no message is expected for it at verbosity 0.
    QTest::newRow("past its limit") << "port" << "MySQL" << 3306 << false << input << QByteArray("sleep") << 0u << false
                                    << port("tcp", "\"MySQL\"") << QStringList();
    // The 11 is the number of SIGSEGV, the signal the script sends itself.
    QTest::newRow("crash") << "port" << "MySQL" << 3306 << false << input << QByteArray("crash") << 0u << false
                           << port("tcp", "\"MySQL\"") << QStringList{portFailed + QStringLiteral("11")};
    // Handles 4 and 9 carry exactly this name and are deleted in listing order. Handle 7, "ZHL
    // web", only begins with it and must stay.
    QTest::newRow("delete every rule of that name")
            << "delete" << "ZHL" << 0 << false << input << QByteArray("0") << 0u << true << list + del("4") + del("9")
            << QStringList();
    // Nothing to delete counts as success: the listing is the single run and the result is true.
    QTest::newRow("delete of no such rule") << "delete" << "ZHL mail" << 0 << false << input << QByteArray("0") << 0u
                                            << true << list << QStringList();
    // A failed listing ends the operation, so no delete run follows it in the record.
    QTest::newRow("delete when listing fails")
            << "delete" << "ZHL" << 0 << false << input << QByteArray("2") << 1u << false << list
            << QStringList{QStringLiteral("W: Delete firewall rule 'ZHL' failed, netsh exit code: 2"),
                           QStringLiteral("D: Error: refused")};
    QTest::newRow("program rule") << "program" << "ZHL" << 0 << false << input << QByteArray("0") << 1u << false
                                  << QByteArray()
                                  << QStringList{QStringLiteral("W: Firewall rules for a program are not available with "
                                                                "nft; rule not created: \"ZHL\" \"/opt/suite/ZHL\"")};
    QTest::newRow("service rule") << "service" << "ZHL" << 0 << false << input << QByteArray("0") << 1u << false
                                  << QByteArray()
                                  << QStringList{QStringLiteral("W: Firewall rules for a service are not available with "
                                                                "nft; rule not created: \"ZHL\" \"ZHL\"")};
}

void TestServerSetupFirewall::rules()
{
    QFETCH(QString, operation);
    QFETCH(QString, ruleName);
    QFETCH(int, port);
    QFETCH(bool, udp);
    QFETCH(QString, chain);
    QFETCH(QByteArray, mode);
    QFETCH(unsigned, verbosity);
    QFETCH(bool, result);
    QFETCH(QByteArray, calls);
    QFETCH(QStringList, messages);

    // The script reads this file on each run, so it must be in place before the operation starts.
    QVERIFY(mDir->writeFile(QStringLiteral("mode"), mode));
    NftFirewallControl nft(mDir->filePath(QStringLiteral("nft")), QStringLiteral("inet filter"), chain);
    // 300 ms is far below the script's 60 seconds of sleep, while 30 seconds keeps a slow machine
    // from reaching the limit in the other rows.
    nft.finishLimitMs = mode == "sleep" ? 300 : 30000;
    FirewallControl::setInstance(&nft);
    Verbosity::apply(verbosity);

    gMessages.clear();
    // The handler is in place just for the operation and is put back before the first comparison,
    // because a failing QCOMPARE returns at once and would leave it installed.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    bool ok = false;
    if (operation == QLatin1String("port"))
        ok = ServerSetup::createFirewallRuleForPort(ruleName, quint16(port), udp);
    else if (operation == QLatin1String("delete"))
        ok = ServerSetup::deleteFirewallRule(ruleName);
    else if (operation == QLatin1String("program"))
        ok = ServerSetup::createFirewallRuleForProgram(ruleName, QStringLiteral("/opt/suite/ZHL"));
    else
        ok = ServerSetup::createFirewallRuleForService(ruleName, QStringLiteral("ZHL"));
    qInstallMessageHandler(previous);

    QCOMPARE(ok, result);
    QCOMPARE(mDir->readFile(QStringLiteral("calls")), calls);
    QCOMPARE(gMessages, messages);
    // This file would appear if a shell had run the text after the quote in the work folder.
    QVERIFY(!QFileInfo::exists(mDir->filePath(QStringLiteral("PWNED"))));
    if (mode == "sleep") {
        const QByteArray sleeper = mDir->readFile(QStringLiteral("sleeper")).trimmed();
        // With an empty id the path below would be "/proc/", which exists, and the failure would
        // blame the kill.
        QVERIFY(!sleeper.isEmpty());
        // Linux keeps the /proc entry of an ended process until its parent has collected it, so
        // this asks for a kill and a wait.
        QVERIFY2(!QFileInfo::exists(QStringLiteral("/proc/") + QString::fromLatin1(sleeper)), "the tool was not killed");
    }
}

QTEST_GUILESS_MAIN(TestServerSetupFirewall)
#include "tst_serversetupfirewall.moc"
