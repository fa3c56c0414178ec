// Runs the attendance-server double on loopback so the terminal program can be
// tried against it: set serverNQD/ip to 127.0.0.1 and serverNQD/port to the
// port given here. Every request is printed. With --cloud the same port also
// speaks the cloud-management protocol; it prints the identity to provision
// the terminal with; with --offer-update it also offers a new version of the
// terminal, which the setup screen shows with its "Update" button.
#include "AttendanceServerDouble.h"
#include "CloudProtocolHandler.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTextStream>

// Reads the options, sets up the double, listens, adds the cloud part and the update service if
// asked for, and hands over to the event loop. The cloud part comes after listen() and passes on
// the port the server reports. Returns 1 when it cannot listen or when the cloud part gets a
// malformed --offer-update.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Attendance-server double on 127.0.0.1"));
    parser.addHelpOption();
    // Options with a default value can be read with value() whether given or not; for those
    // without one, isSet() decides below.
    QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("TCP port (default 8088)."), QStringLiteral("port"),
                               QStringLiteral("8088"));
    QCommandLineOption scriptOpt(QStringLiteral("script"), QStringLiteral("Script path (default /tev.php)."),
                                 QStringLiteral("path"), QStringLiteral("/tev.php"));
    QCommandLineOption verOpt(QStringLiteral("ver"), QStringLiteral("Script version reported (default 1.3.8)."),
                              QStringLiteral("version"), QStringLiteral("1.3.8"));
    QCommandLineOption b64Opt(QStringLiteral("base64"), QStringLiteral("Send replies in the Base64 variant."));
    QCommandLineOption offsetOpt(QStringLiteral("ntph-offset"), QStringLiteral("Server clock offset in ms for /ntph."),
                                 QStringLiteral("ms"), QStringLiteral("0"));
    QCommandLineOption emptyOpt(QStringLiteral("empty"), QStringLiteral("Start without the sample people (the demo terminal's Admin and Tobel with their badges, and one more) and kinds."));
    QCommandLineOption updatesOpt(QStringLiteral("updates"),
                                  QStringLiteral("Also play the update web service at /v1, listing every file of this "
                                                 "folder (served under /pkg/) for any update request, as leading to "
                                                 "the version --offer-update offers."),
                                  QStringLiteral("folder"));
    QCommandLineOption cloudOpt(QStringLiteral("cloud"), QStringLiteral("Also act as the cloud-management service."));
    QCommandLineOption tidOpt(QStringLiteral("tid"), QStringLiteral("Cloud: terminal id (default 7)."), QStringLiteral("id"),
                              QStringLiteral("7"));
    QCommandLineOption snOpt(QStringLiteral("sn"), QStringLiteral("Cloud: serial number (default random)."),
                             QStringLiteral("sn"));
    QCommandLineOption keyOpt(QStringLiteral("key"), QStringLiteral("Cloud: terminal key (default random)."),
                              QStringLiteral("key"));
    QCommandLineOption nameOpt(QStringLiteral("push-name"), QStringLiteral("Cloud: push this terminal name."),
                               QStringLiteral("name"));
    QCommandLineOption logsOpt(QStringLiteral("logs"), QStringLiteral("Cloud: ask for the log files (LOGS event)."));
    QCommandLineOption offerOpt(QStringLiteral("offer-update"),
                                QStringLiteral("Cloud: offer an update of the terminal from one version to another, "
                                               "e.g. 1.9.0:1.9.1 (version ids 1 and 2)."),
                                QStringLiteral("from:to"));
    QCommandLineOption plainOpt(QStringLiteral("plain"), QStringLiteral("Cloud: answer in plain JSON (ignored by the terminal)."));
    parser.addOptions({portOpt, scriptOpt, verOpt, b64Opt, offsetOpt, emptyOpt, cloudOpt, tidOpt, snOpt, keyOpt, nameOpt,
                       logsOpt, plainOpt, updatesOpt, offerOpt});
    // Ends the program itself on --help or an unknown option. The values are not checked here,
    // only the names.
    parser.process(app);

    AttendanceServerDouble server;
    // Set before listen(), so these settings hold from the first request on.
    server.setScriptPath(parser.value(scriptOpt));
    server.setVersion(parser.value(verOpt));
    server.setBase64Replies(parser.isSet(b64Opt));
    // The number is signed, so -5000 is a valid offset; a text that is no number gives 0.
    server.setNtphOffsetMs(parser.value(offsetOpt).toLongLong());
    if (!parser.isSet(emptyOpt)) {
        server.setPeople(AttendanceServerDouble::samplePeople());
        server.setKinds(AttendanceServerDouble::sampleKinds());
    }

    QTextStream out(stdout);
    if (!server.listen(quint16(parser.value(portOpt).toUInt()))) {
        out << "cannot listen on 127.0.0.1:" << parser.value(portOpt) << Qt::endl;
        return 1;
    }
    // Qt::endl also flushes, so the line is seen at once even when the output goes into a pipe.
    out << "attendance-server double on 127.0.0.1:" << server.port() << Qt::endl;

    if (parser.isSet(cloudOpt)) {
        // 64 random bits in base 36: at most 13 digits and lower-case letters, none of which the
        // shell or printf in the printed command would treat specially.
        auto randomText = []() {
            return QString::number(QRandomGenerator::system()->generate64(), 36);
        };
        const int tid = parser.value(tidOpt).toInt();
        // Without --sn and --key both texts are new in each run, so a terminal provisioned in an
        // earlier run no longer matches. Give both to keep an identity across restarts.
        const QString sn = parser.isSet(snOpt) ? parser.value(snOpt) : QStringLiteral("SN-") + randomText();
        const QString key = parser.isSet(keyOpt) ? parser.value(keyOpt) : randomText() + randomText();
        CloudProtocolHandler* cloud = server.cloud();
        cloud->addTerminal(tid, key, sn);
        // The schema names the loopback address, so the terminal has to run on this same machine.
        cloud->setSchema(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("token-") + randomText());
        if (parser.isSet(nameOpt))
            cloud->pushItem(1, QStringLiteral("nazov"), parser.value(nameOpt));
        if (parser.isSet(logsOpt))
            cloud->pushEvent(1, QStringLiteral("LOGS"), QJsonObject{{QStringLiteral("type"), 1}});
        if (parser.isSet(plainOpt))
            cloud->setMode(CloudProtocolHandler::Mode::Plain);
        if (parser.isSet(offerOpt)) {
            const QStringList versions = parser.value(offerOpt).split(QLatin1Char(':'));
            // Exactly two parts with text in both: "1.9.0:1.9.1" passes, while "1.9.0", "1.9.0:"
            // and "1:2:3" end the program.
            if (versions.size() != 2 || versions.at(0).isEmpty() || versions.at(1).isEmpty()) {
                out << "--offer-update wants two versions, from:to" << Qt::endl;
                return 1;
            }
            // The two versions differ only in vid and ver; typ is the same and rev is empty in
            // both.
            auto version = [](int vid, const QString& ver) {
                return QJsonObject{{QStringLiteral("vid"), vid}, {QStringLiteral("typ"), QStringLiteral("tev")},
                                   {QStringLiteral("ver"), ver}, {QStringLiteral("rev"), QString()}};
            };
            cloud->setVersions(version(1, versions.at(0)), version(2, versions.at(1)));
            out << "offered update of the terminal: " << versions.at(0) << " -> " << versions.at(1) << Qt::endl;
        }
        // The doubled backslashes print as \n inside the command, where printf turns them into
        // line ends: tid, sn and key arrive on a line each.
        out << "cloud service on 127.0.0.1:" << server.port() << " path /" << Qt::endl
            << "provision the terminal (in its working directory):" << Qt::endl
            << "  printf 'tid=" << tid << "\\nsn=" << sn << "\\nkey=" << key << "\\n' | ./TEV -provision" << Qt::endl
            << "and set in tev.ini: [kyvor] sstev=127.0.0.1 sstevPort=" << server.port() << Qt::endl;
    }

    // This part does not need --cloud. It reads --offer-update on its own: "1.9.0:1.9.1" gives
    // 1.9.1, and a value without a colon gives an empty text, which counts as no offer.
    if (parser.isSet(updatesOpt)) {
        // The packages in name order; the version each leads to is the
        // offered one (--offer-update), else 1.0.<n>. Their ids are the
        // versions' ids as the cloud service gives them: with an offer, its
        // from version has the id 1 and the version it leads to the id 2, so
        // the packages count from 2; else from 1.
        const QString offered = parser.value(offerOpt).section(QLatin1Char(':'), 1);
        server.setUpdateServiceBase(QStringLiteral("/v1"));
        const QDir folder(parser.value(updatesOpt));
        QList<QJsonObject> entries;
        // Holds the last id given and is raised before use, so it starts one below the first
        // package's id.
        uint vid = offered.isEmpty() ? 0 : 1;
        int count = 0;
        // Subfolders are not searched. Names sort as text, so "10.pkg" comes before "2.pkg";
        // without an offer this order decides which version each package gets.
        for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
            QFile f(folder.filePath(name));
            // Skipped before the counters move, so an unreadable file leaves no gap in ids or
            // versions.
            if (!f.open(QIODevice::ReadOnly))
                continue;
            AttendanceServerDouble::Answer file;
            // The size and the hash in the entry are taken from these same bytes, not from a
            // second look at the disk.
            file.body = f.readAll();
            server.setFile(QStringLiteral("/pkg/") + name, file);
            ++vid;
            ++count;
            // The third package gets version 1.0.3 and id 3 without an offer; with the offer
            // 1.9.0:1.9.1 it gets version 1.9.1 and id 4.
            entries << AttendanceServerDouble::upsEntry(
                    name, offered.isEmpty() ? QStringLiteral("1.0.%1").arg(count) : offered, vid, file.body.size(),
                    QCryptographicHash::hash(file.body, QCryptographicHash::Sha256).toHex());
        }
        // Set once after the loop, so the one answer lists all the packages. An empty folder gives
        // an empty list.
        server.setUpsAnswer(QStringLiteral("*"), QStringLiteral("*"), AttendanceServerDouble::upsList(entries));
        out << "update web service: update/serviceUrl=" << server.baseUrl() << "/v1  update/downloadUrl="
            << server.baseUrl() << "/pkg  (" << entries.size() << " packages)" << Qt::endl;
    }

    // The lambda borrows server and out; both are locals of main() and live until exec() has
    // returned.
    QObject::connect(&server, &AttendanceServerDouble::requestReceived, [&server, &out](int index) {
        const AttendanceServerDouble::Request r = server.requests().value(index);
        out << r.method << ' ' << r.path.left(40);
        if (r.cloud) {
            out << "  [cloud tid " << r.cloudTid << (r.decrypted ? ", deciphered] " : ", NOT deciphered] ");
            // Values are cut to 60 characters and their line breaks shown as \n, so that a long or
            // multi-line value does not break up the request's line.
            for (auto it = r.params.cbegin(); it != r.params.cend(); ++it)
                out << it.key() << '=' << it.value().left(60).replace(QLatin1Char('\n'), QLatin1String("\\n")) << ' ';
        } else if (!r.query.isEmpty()) {
            out << "  " << r.query;
        }
        // Only the name and size of a part are printed, since its data may be large or binary.
        for (const AttendanceServerDouble::Part& p : r.parts)
            out << "  [part " << p.name << ' ' << p.data.size() << " bytes]";
        out << Qt::endl;
        // Prints the number of events the server holds by now, not the number this request
        // brought.
        if (r.op() == QLatin1String("add") && r.cmd() == QLatin1String("prerus"))
            out << "  events stored: " << server.events().size() << Qt::endl;
    });
    // Nothing here quits the loop, so the program serves until it is stopped from outside.
    return app.exec();
}
