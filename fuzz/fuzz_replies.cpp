// libFuzzer target: arbitrary bytes as a reply of the attendance server, fed
// to the client's reply decoder and dispatcher. Nothing goes to the network:
// the server host stays unconfigured, so requests a reply would trigger are
// not sent.
#include "Globals.h"
#include "MysqlManager.h"
#include "TEVSettings.h"
#include "Verbosity.h"

#include <QCoreApplication>
#include <QDir>

#include <cstddef>
#include <cstdint>

class MysqlManagerFuzz
{
public:
    static void prepare(MysqlManager* client)
    {
        client->mLog->setFileName(QStringLiteral("/dev/null"));
    }

    static void feed(MysqlManager* client, std::uint8_t flags, const QString& reply)
    {
        client->mPrerusRequested = flags & 1;
        client->mLudiaRequested = flags & 2;
        client->mSaldoRequested = flags & 4;
        client->mLudiaLocalHash = (flags & 8) ? QStringLiteral("d41d8cd98f00b204e9800998ecf8427e") : QString();
        client->httpDataReaded(reply);
    }
};

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&)
{
}

MysqlManager* client()
{
    static int argc = 1;
    static char name[] = "fuzz_replies";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = nullptr;
    static TEVSettings* settings = nullptr;
    static MysqlManager* c = nullptr;
    if (!c) {
        app = new QCoreApplication(argc, argv);
        qInstallMessageHandler(quiet);
        Verbosity::apply(3); // every debug line is built, so its formatting is fuzzed too
        settings = new TEVSettings(QDir::temp().filePath(QStringLiteral("fuzz_replies.ini")), QSettings::IniFormat);
        c = new MysqlManager(nullptr, settings);
        c->loadSettings(); // host "0.0.0.0": nothing is sent
        MysqlManagerFuzz::prepare(c);
        // The receivers read every record they are handed.
        QObject::connect(c, &MysqlManager::onSyncClovekNeed, [](QList<ClovekData>* list) {
            for (const ClovekData& p : *list)
                (void)p.toString().size();
        });
        QObject::connect(c, &MysqlManager::onSyncSaldoNeed, [](QList<ClovekData>* list) {
            for (const ClovekData& p : *list)
                (void)(p.saldo1 + p.saldo2 + p.saldo3);
        });
        QObject::connect(c, &MysqlManager::onSyncPrerusNeed, [](QList<Prerusenie>* list) {
            for (const Prerusenie& k : *list)
                (void)(k.nazov.size() + k.skratka.size());
        });
    }
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    MysqlManager* c = client();
    if (size == 0)
        return 0;
    const std::uint8_t flags = data[0];
    const QString reply = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), int(size - 1));
    MysqlManagerFuzz::feed(c, flags, reply);
    (void)MysqlManager::decodeReply(reply);
    (void)MysqlManager::compareVersions(reply.left(40), QStringLiteral("1.3.8"));
    return 0;
}
