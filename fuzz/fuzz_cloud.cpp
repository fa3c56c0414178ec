// libFuzzer target: arbitrary bytes as a reply of the cloud-management
// service, plain or enciphered with the terminal's identity, through the
// client's classification, the decipher and the dispatch of the cloud's
// orders (CloudOrders, built alone on the terminal record). Nothing goes to
// the network (the orders have no cloud client here) and everything works in
// a temporary folder of its own.
#include "CloudOrders.h"
#include "Crypto.h"
#include "Globals.h"
#include "Kyvor.h"
#include "PowerControl.h"
#include "TEVSettings.h"
#include "TermData.h"
#include "TermRecord.h"
#include "Verbosity.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&)
{
}

// A pushed settings text may switch power control on: never restart here.
class NoPower : public PowerControl
{
public:
    bool shutdown(bool, bool) override { return false; }
};

// The terminal record, and the cloud's orders on it without stores or clients.
struct Orders
{
    TermData data;
    TermRecord record{data, gSettings, nullptr};
    CloudOrders orders{gSettings, data, record, nullptr, nullptr, nullptr, QStringLiteral("backup")};
};

CloudOrders* orders()
{
    static int argc = 1;
    static char name[] = "fuzz_cloud";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = nullptr;
    static QTemporaryDir* dir = nullptr;
    static Orders* terminal = nullptr;
    if (!terminal) {
        app = new QCoreApplication(argc, argv);
        qInstallMessageHandler(quiet);
        PowerControl::setInstance(new NoPower);
        Verbosity::apply(3); // every debug line is built, so its formatting is fuzzed too
        dir = new QTemporaryDir;
        QDir::setCurrent(dir->path()); // no log file: a LOGS event finds nothing to pack
        gSettings = new TEVSettings(QStringLiteral("tev.ini"), QSettings::IniFormat);
        terminal = new Orders;
        terminal->data.tid = 7;
        terminal->data.sn = QStringLiteral("SN-7");
        terminal->data.terminalKey = QStringLiteral("fuzz-key");
        Kyvor::setCipherIdentity(terminal->data);
    }
    return &terminal->orders;
}

const int STATUSES[4] = {200, 200, 404, 0};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CloudOrders* cloud = orders();
    if (size == 0)
        return 0;
    const std::uint8_t flags = data[0];
    const QByteArray body(reinterpret_cast<const char*>(data + 1), int(size - 1));
    QString text = QString::fromUtf8(body);
    // Bit 2: the bytes are the plain text of an enciphered reply.
    if ((flags & 4) && !text.isEmpty())
        text = Crypto::kyvorEncrypt(text);
    QString err = (flags & 8) ? QStringLiteral("Error: Timeout") : QString();
    int status = 0;
    const QString handed = Kyvor::classifyReply(text, STATUSES[flags & 3], err, &status);
    // Bit 4: dispatch whatever came, as if the classification had let it through.
    cloud->kyvorReply((flags & 16) ? QString::fromUtf8(body) : handed, (flags & 16) ? 200 : status,
                      (flags & 16) ? QString() : err, QStringLiteral("http://127.0.0.1/"));
    (void)Crypto::kyvorDecrypt(QString::fromLatin1(body));
    QCoreApplication::processEvents();
    return 0;
}
