// libFuzzer target: arbitrary bytes as an update description, read by the
// wizard's description parser, into a run's state.
#include "WizardRun.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {
// Swallows Qt's messages, which malformed input could otherwise produce on each run.
void quiet(QtMsgType, const QMessageLogContext&, const QString&)
{
}

struct Env
{
    Env()
    {
        // Must precede the QApplication, which picks its platform plugin on construction;
        // offscreen needs no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to these, so they have to live as long as it does.
        static int argc = 1;
        static char name[] = "fuzz_description";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
        qInstallMessageHandler(quiet);
        path = dir.filePath("desc.json");
    }
    QApplication* app = nullptr;
    QTemporaryDir dir;
    QString path;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Env env;
    QFile f(env.path);
    // Truncating keeps the tail of a longer previous input out of this one.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    f.write(reinterpret_cast<const char*>(data), qint64(size));
    f.close();
    // A fresh run for each input, so results do not depend on earlier ones.
    WizardRun run;
    UpdaterDescription::read(env.path, &run.pendingUpdates, &run.options, &run.descriptionProblem);
    UpdaterDescription::descriptionRunsHeadless(env.path);
    return 0;
}
