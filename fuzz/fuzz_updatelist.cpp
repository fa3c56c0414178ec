// libFuzzer target: arbitrary bytes as the update web service's list reply
// (first byte: the HTTP status class), through the wizard's list handling and
// the package names it makes. Nothing is downloaded.
#include "RUXAPI.h"
#include "WizardSteps.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
void quiet(QtMsgType, const QMessageLogContext&, const QString&)
{
}

// One list reply to a run of its own, at the list step: the steps it
// schedules go with the run.
void feed(int status, const QVariantMap& data)
{
    WizardSteps steps;
    steps.run().timing.setScale(0.0001);
    steps.run().quit = [](int) {};
    UpdateItem update;
    update.from = QStringLiteral("2.4.7");
    update.to = QStringLiteral("2.4.10");
    steps.run().currentUpdate = update;
    steps.run().updateStep = 1;
    // The reply as the update service's client hands it in.
    emit steps.findChild<RUXAPI*>()->upsGetResponse({{QStringLiteral("status"), status}}, data);
    int i = 0;
    for (const DownloadItem& item : steps.run().downloads) {
        const QString name = UpdaterDescription::packageFileName(++i, QUrl(item.url));
        // A package name never leaves the folder nor hides.
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
            || name.startsWith(QLatin1Char('.')))
            std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QApplication* app = nullptr;
    if (!app) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_updatelist";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
        qInstallMessageHandler(quiet);
    }
    if (size < 1)
        return 0;
    const int status = data[0] < 128 ? 200 : 400 + data[0] % 100;
    const QByteArray body(reinterpret_cast<const char*>(data + 1), int(size - 1));
    feed(status, QJsonDocument::fromJson(body).object().toVariantMap());
    // The steps the runs scheduled end at once (their run is gone), and the
    // runs' service clients are deleted: now and then.
    static int runs = 0;
    if (++runs % 1000 == 0) {
        QThread::msleep(2);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return 0;
}
