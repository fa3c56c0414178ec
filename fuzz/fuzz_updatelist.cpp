// libFuzzer target: arbitrary bytes as the update web service's list reply
// (first byte: the HTTP status class), through the wizard's list handling and
// the package names it makes. Nothing is downloaded.
#include "RUXAPI.h"
#include "Window.h"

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
} // namespace

class WindowFuzz
{
public:
    // The wizard makes its update-service client when it reads its update
    // description, before any list reply can come; so does the target, once.
    static void prepare(Window* w)
    {
        if (w->ruxApi)
            return;
        w->ruxApi = new RUXAPI(w);
        w->ruxApi->setBaseUrl(QStringLiteral("https://updates.example.invalid/api/"));
    }

    static void feed(Window* w, int status, const QVariantMap& data)
    {
        w->downloads.clear();
        w->doneLines.clear();
        w->updateStep = 1;
        w->mFinished = false;
        w->currentUpdate.from = QStringLiteral("2.4.7");
        w->currentUpdate.to = QStringLiteral("2.4.10");
        w->upsGetResponse({{QStringLiteral("status"), status}}, data);
        // The steps it schedules end at once; let them run now and then.
        w->mFinished = true;
        static int runs = 0;
        if (++runs % 1000 == 0) {
            QThread::msleep(2);
            QCoreApplication::processEvents();
        }
        int i = 0;
        for (const DownloadItem& item : qAsConst(w->downloads)) {
            const QString name = Window::packageFileName(++i, QUrl(item.url));
            // A package name never leaves the folder nor hides.
            if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
                || name.startsWith(QLatin1Char('.')))
                std::abort();
        }
    }
};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QApplication* app = nullptr;
    static Window* w = nullptr;
    if (!app) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_updatelist";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
        qInstallMessageHandler(quiet);
        w = new Window;
        w->timing.setScale(0.0001);
        w->setQuitHandler([](int) {});
        WindowFuzz::prepare(w);
    }
    if (size < 1)
        return 0;
    const int status = data[0] < 128 ? 200 : 400 + data[0] % 100;
    const QByteArray body(reinterpret_cast<const char*>(data + 1), int(size - 1));
    WindowFuzz::feed(w, status, QJsonDocument::fromJson(body).object().toVariantMap());
    return 0;
}
