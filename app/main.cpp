#include "Base.h"
#include "BearerPlugins.h"
#include "CardReaderWindow.h"
#include "FileLog.h"
#include "FolderLock.h"
#include "FreedMemory.h"
#include "GraphicsBackend.h"
#include "Globals.h"
#include "MessageHandler.h"
#include "NetworkManager.h"
#include "Provisioning.h"
#include "SelfRestart.h"
#include "ServiceReadiness.h"
#include "TEVSettings.h"
#include "TerminationSignals.h"
#include "Verbosity.h"
#include "LogUnit.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QTextStream>
#include <QTimer>
#include <QTranslator>
#include <QtQml>

#include <QZXing.h>

#include <cstdio>
#include <exception>
#include <memory>

#include <malloc.h>

TEV_LOG_UNIT(lcMain, "tev.main")

namespace {
// The terminal runs a dozen threads (database writers, sync, camera reads,
// host lookups, Qt's pools). glibc's malloc gives every thread that allocates
// an arena of its own, up to eight per core, and memory freed in an arena
// stays mapped in it for that arena's next allocation: over hours of sync
// polls the process came to hold twice its start-up size in such free pages.
// Two arenas are plenty for threads that mostly wait, and the free pages are
// handed back to the system once a minute (a few milliseconds at most).
// MALLOC_ARENA_MAX in the environment still has the last word.
// Left to itself, malloc raises its threshold for mapping big blocks apart
// (and the free space it keeps at the heap's top) to the largest block freed
// so far: after the people list's load, blocks of megabytes went to the heap
// and their pages stayed there when freed. A fixed threshold keeps big blocks
// mapped apart, given back as soon as they are freed (MALLOC_MMAP_THRESHOLD_
// and MALLOC_TRIM_THRESHOLD_ in the environment still win).
const int MALLOC_ARENAS = 2;
const int MALLOC_BIG_BLOCK = 256 * 1024;
const int MALLOC_TRIM_INTERVAL_MS = 60000;
const int FIRST_MALLOC_TRIM_MS = 5000;

void limitMallocArenas()
{
    if (qEnvironmentVariableIsEmpty("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, MALLOC_ARENAS);
    if (qEnvironmentVariableIsEmpty("MALLOC_MMAP_THRESHOLD_"))
        mallopt(M_MMAP_THRESHOLD, MALLOC_BIG_BLOCK);
    if (qEnvironmentVariableIsEmpty("MALLOC_TRIM_THRESHOLD_"))
        mallopt(M_TRIM_THRESHOLD, MALLOC_BIG_BLOCK);
}

// Held from before the first file of the folder is touched to the end of the
// process: two terminals in one folder would record, upload and journal
// over each other.
const char FOLDER_LOCK_FILE[] = "tev.lock";
const int EXIT_FOLDER_IN_USE = 3;
// tev.ini is not a settings file the terminal can read (see TEVSettings::refusal).
const int EXIT_SETTINGS_REFUSED = 4;

// False (told on standard error and in the journal) when the settings file
// cannot be used: the terminal would run on defaults it was not set up with.
bool settingsUsable(FileLog& log)
{
    bool empty = false;
    const QString refusal = TEVSettings::refusal(SETTINGS_FILE, &empty);
    if (!refusal.isEmpty()) {
        const QString line = QStringLiteral("cannot use the settings file %1: %2").arg(SETTINGS_FILE, refusal);
        std::fprintf(stderr, "TEV: %s; this one exits\n", line.toLocal8Bit().constData());
        log.loguj(QStringLiteral("Settings refused: ") + line);
        return false;
    }
    if (empty)
        log.loguj(QStringLiteral("Settings file %1 is empty: the defaults are used").arg(SETTINGS_FILE));
    return true;
}

// Takes the folder's lock; false when another terminal holds it or the lock
// cannot be taken (then no second terminal could be kept out either).
bool lockFolder(FolderLock& folderLock)
{
    QString lockError;
    switch (folderLock.tryLock(&lockError)) {
    case FolderLock::Result::Locked:
        return true;
    case FolderLock::Result::HeldElsewhere:
        // Nothing of the folder is touched: no journal line, no database.
        std::fprintf(stderr, "TEV: another TEV already runs in this folder (it holds %s); this one exits\n",
                     FOLDER_LOCK_FILE);
        return false;
    case FolderLock::Result::NoLockFile:
        std::fprintf(stderr, "TEV: cannot lock this folder with %s (%s); this one exits\n", FOLDER_LOCK_FILE,
                     lockError.toLocal8Bit().constData());
        return false;
    }
    return false;
}

// The settings store and the verbosity; every argument noted in gArguments.
void readSettingsAndArguments(int argc, char* argv[], FileLog& log)
{
    gSettings = new TEVSettings(SETTINGS_FILE, QSettings::IniFormat);
    Verbosity::apply(gSettings->value(QStringLiteral("global/debugLevel"), 1u).toUInt());
    qCDebug(lcMainDetail) << "main()";
    qCDebug(lcMainDetail) << "LOG file: " + LOG_FILE;
    log.loguj(QStringLiteral("debugLevel=%1").arg(debugLevel));

    qCDebug(lcMainSteps) << "POCET ARGUMENTOV: " << argc;
    for (int i = 0; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        qCDebug(lcMainDetail) << "Argument " << i << " = " << arg;
        gArguments += arg + QLatin1Char(' ');
    }
    qCDebug(lcMainDetail) << "ARGUMENTY: " + gArguments;
}

bool provisioningAsked(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "-provision") == 0)
            return true;
    return false;
}

// "TEV -provision": the identity comes on standard input; no window.
int runProvisioning(int argc, char* argv[], FileLog& log)
{
    int result = 0;
    {
        QCoreApplication app(argc, argv);
        QTextStream in(stdin);
        QString error;
        result = Provisioning::run(in, log, &error);
        if (result != 0) {
            QTextStream(stderr) << "TEV -provision: " << error << Qt::endl;
            log.loguj(QStringLiteral("Provisioning refused: ") + error);
        }
    }
    delete gSettings;
    gSettings = nullptr;
    return result;
}

// The screens' translation for "global/language".
std::unique_ptr<QTranslator> loadTranslation(QGuiApplication& app, FileLog& log)
{
    const QString language = gSettings->value(QStringLiteral("global/language"), QStringLiteral("SK"))
                                     .toString().toLower();
    log.loguj("Inicializujem Translator...");
    std::unique_ptr<QTranslator> translator(new QTranslator());
    const QString translation = QStringLiteral("tev_") + language;
    if (translator->load(translation, QStringLiteral(":/translations")))
        log.loguj(QStringLiteral("Translation file '") + translation + QStringLiteral("' loaded"));
    else
        log.loguj(QStringLiteral("Translation file '") + translation + QStringLiteral("' does not loaded!"));
    app.installTranslator(translator.get());
    return translator;
}

// The event loop, until the program quits; its exit code.
int runEventLoop(QGuiApplication& app, FileLog& log)
{
    // Under the kiosk service the terminal counts as started once its event
    // loop runs (a version that never gets there is rolled back).
    QTimer::singleShot(0, [] { ServiceReadiness::notifyReady(); });
    log.loguj("Spustam TEV (app->exec())...");
    try {
        return app.exec();
    } catch (const std::exception& e) {
        log.loguj("Program execution FAILED!");
        qCCritical(lcMain) << "main() - exception:" << e.what();
    } catch (...) {
        log.loguj("Program execution FAILED!");
    }
    return 1;
}
} // namespace

int main(int argc, char* argv[])
{
    limitMallocArenas();

    FolderLock folderLock(QString::fromLatin1(FOLDER_LOCK_FILE));
    if (!lockFolder(folderLock))
        return EXIT_FOLDER_IN_USE;

    qInstallMessageHandler(messageHandler);

    FileLog log(LOG_FILE);
    log.loguj(QString());
    log.loguj("*** START ***");
    if (!settingsUsable(log))
        return EXIT_SETTINGS_REFUSED;

    // Before QGuiApplication takes its own arguments out of argv.
    const SelfRestart selfRestart(argc, argv);
    readSettingsAndArguments(argc, argv, log);
    if (provisioningAsked(argc, argv))
        return runProvisioning(argc, argv, log);

    log.loguj("Inicializujem NetworkManager...");
    auto* networkManager = new NetworkManager();
    log.loguj(QStringLiteral("MAC: ") + networkManager->getMac());

    log.loguj("Inicializujem QZXing - registering QML types...");
    qmlRegisterType<QZXing>("QZXing", 2, 3, "QZXing");
    CardReaderWindow::registerQmlType();

    log.loguj("Inicializujem QGuiApplication...");
    std::unique_ptr<QGuiApplication> app(new QGuiApplication(argc, argv));
    chooseSceneGraphBackend();
    BearerPlugins::leaveUnloaded();
    std::unique_ptr<TerminationSignals> terminationSignals(new TerminationSignals());
    std::unique_ptr<QTranslator> translator = loadTranslation(*app, log);

    log.loguj("Inicializujem QML Engine ...");
    std::unique_ptr<QQmlApplicationEngine> engine(new QQmlApplicationEngine());

    log.loguj("Inicializujem Base ...");
    auto* base = new Base(gSettings, networkManager, &log, engine.get());
    base->init();

    QTimer mallocTrim;
    QObject::connect(&mallocTrim, &QTimer::timeout, &FreedMemory::release);
    mallocTrim.start(MALLOC_TRIM_INTERVAL_MS);
    // The first trim once the start-up's peaks are over (the database check,
    // the first load of the lists, the screens' compilation).
    QTimer::singleShot(FIRST_MALLOC_TRIM_MS, &FreedMemory::release);

    const int result = runEventLoop(*app, log);
    // The trim timer stops with the event loop: it would otherwise still be
    // running when the application object it was started under is gone.
    mallocTrim.stop();
    const bool restart = base->restartAsked();

    delete base;
    delete gSettings;
    gSettings = nullptr;
    delete networkManager;

    terminationSignals.reset();
    engine.reset();
    translator.reset();
    app.reset();
    if (restart && result == 0) {
        log.loguj(QStringLiteral("The terminal starts again"));
        return selfRestart.restart();
    }
    return result;
}
