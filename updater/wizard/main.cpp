// The update wizard program: "updater vCurrent vDestination [swType]",
// "updater path/to/update.json" or "updater -v"; and, without a window,
// "updater --rollback [folder] [--if-switched-within SECONDS]",
// "updater --recover [folder]" and
// "updater --apply-staged [folder] [--settings FILE]".
#include "RootStepLock.h"
#include "FolderSwitch.h"
#include "LogUnit.h"
#include "RootUpdateSettings.h"
#include "StagedApply.h"
#include "UpdaterLog.h"
#include "Window.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTextStream>

#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

TEV_LOG_UNIT(lcMain, "updater.main")

// The program's own lines come before any verbosity is read (the modes
// without a window read none): they are written at every level.
namespace {
// Exit codes of the modes without a window.
enum FolderExit { Done = 0, Failed = 2, NoPrevious = 3, NotRecent = 4, Refused = 5, BadArguments = 1 };
// How long a rollback or a recovery waits for a switch that holds the
// folder's lock: longer than a switch may run (tev-update.service ends it
// after 280 s).
const int FOLDER_LOCK_WAIT_MS = 330000;

const char* const FOLDER_USAGE =
        " %1 --recover [folder]\n"
        " %1 --rollback [folder] [--if-switched-within SECONDS]\n"
        " %1 --apply-staged [folder] [--settings FILE]\n"
        "\t--rollback: 0 rolled back, 2 failed, 3 no previous version, 4 nothing changed (no switch within SECONDS,\n"
        "\t\tor the folder was switched while the rollback waited for another update step)\n"
        "\t--apply-staged: 0 switched, 2 failed, 5 refused (the program folder unchanged)";

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
           || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// The arguments after the mode: the folder and the options with their values.
struct FolderArguments
{
    QString folder;
    QString settings;
    qint64 within = -1;
    QString problem;
};

FolderArguments parseFolderArguments(const QString& mode, const QStringList& arguments)
{
    FolderArguments parsed;
    for (int i = 2; i < arguments.size(); ++i) {
        const QString a = arguments.at(i);
        if (mode == QLatin1String("--apply-staged") && a == QLatin1String("--settings") && i + 1 < arguments.size()) {
            parsed.settings = arguments.at(++i);
        } else if (mode == QLatin1String("--rollback") && a == QLatin1String("--if-switched-within")
                   && i + 1 < arguments.size()) {
            bool ok = false;
            parsed.within = arguments.at(++i).toLongLong(&ok);
            if (!ok || parsed.within < 0)
                parsed.problem = QStringLiteral("--if-switched-within needs a number of seconds");
        } else if (!a.startsWith(QLatin1String("--")) && parsed.folder.isEmpty()) {
            parsed.folder = QDir(a).absolutePath();
        } else {
            parsed.problem = QStringLiteral("unknown argument %1").arg(a);
        }
    }
    if (parsed.folder.isEmpty()) {
        // This program's folder (its parent when the program sits in a folder
        // named "updater"), as the wizard takes it.
        QDir dir(QCoreApplication::applicationDirPath());
        if (dir.dirName().toLower() == QLatin1String("updater"))
            dir.cdUp();
        parsed.folder = dir.absolutePath();
    }
    return parsed;
}

// Whether the last switch of folder (as its record tells) put a new version
// in place at most seconds ago.
bool switchedWithin(const FolderSwitch& folderSwitch, qint64 seconds, QString* why)
{
    const QMap<QString, QString> record = FolderSwitch::readRecord(folderSwitch.recordPath());
    const QString state = record.value(QStringLiteral("state"));
    if (state != QLatin1String("switched") && state != QLatin1String("switching")) {
        *why = record.isEmpty() ? QStringLiteral("there is no switch record")
                                : QStringLiteral("the last switch record says \"%1\"").arg(state);
        return false;
    }
    const QDateTime time = QDateTime::fromString(record.value(QStringLiteral("time")), Qt::ISODate);
    if (!time.isValid()) {
        *why = QStringLiteral("the switch record has no time");
        return false;
    }
    // A clock set back since counts as not recent, as one gone far ahead does.
    const qint64 age = time.secsTo(QDateTime::currentDateTimeUtc());
    *why = QStringLiteral("the last switch was %1 s ago").arg(age);
    return age >= -seconds && age <= seconds;
}

// "device:inode" of the tree at path, empty when there is none.
QString treeIdentity(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return QString();
    return QStringLiteral("%1:%2").arg(qulonglong(st.st_dev)).arg(qulonglong(st.st_ino));
}

int writeRollbackReport(const QString& folder, const QJsonObject& outcome, int code)
{
    QJsonObject report = outcome;
    report.insert(QStringLiteral("program"), folder);
    report.insert(QStringLiteral("time"), QDateTime::currentDateTime().toString(Qt::ISODate));
    QSaveFile file(QStringLiteral("update-report.json"));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(report).toJson()) < 0 || !file.commit()) {
        qCWarning(lcMain).noquote() << "update-report.json NOT written";
        if (code == Done)
            code = Failed;
    }
    return code;
}

// "--recover": completes or undoes what an interrupted update left beside the
// program folder. "--rollback": also puts the previous version back in place
// and writes the report "update-report.json" into the working folder. Both
// hold the folder's lock for their whole run.
int runFolderMode(const QString& mode, const FolderArguments& arguments)
{
    const QString folder = arguments.folder;
    FolderSwitch folderSwitch(folder);
    QTextStream err(stderr);
    // The tree whose failure asked for the rollback: the one in place now,
    // before a switch that holds the lock may replace it.
    const QString failedTree = treeIdentity(folder);
    RootStepLock lock(folder);
    QString problem = lock.acquire(FOLDER_LOCK_WAIT_MS);
    if (!problem.isEmpty()) {
        qCWarning(lcMain).noquote() << mode.mid(2) << "of" << folder << "not done:" << problem;
        err << mode.mid(2) << ' ' << folder << ": not done, " << problem << '\n';
        if (mode == QLatin1String("--rollback"))
            return writeRollbackReport(folder, {{QStringLiteral("result"), QStringLiteral("failed")},
                                                {QStringLiteral("reason"), problem}}, Failed);
        return Failed;
    }
    problem = folderSwitch.recover();
    if (mode == QLatin1String("--recover")) {
        if (!problem.isEmpty()) {
            err << "recover " << folder << ": " << problem << '\n';
            return Failed;
        }
        return Done;
    }
    if (problem.isEmpty() && !failedTree.isEmpty() && treeIdentity(folder) != failedTree) {
        // A switch ran while this waited: the version that failed is no
        // longer in place, and the previous one is that very version.
        qCWarning(lcMain).noquote() << "Rollback of" << folder
                                    << "not done: the program folder was switched while the rollback waited for the lock;"
                                       " the version that failed is no longer in place";
        err << "rollback " << folder << ": not done, the folder was switched while it waited\n";
        err.flush();
        return NotRecent;
    }
    if (arguments.within >= 0) {
        QString why;
        const bool recent = switchedWithin(folderSwitch, arguments.within, &why);
        if (!recent) {
            qCWarning(lcMain).noquote() << "Rollback of" << folder << "not done:" << why << "(the limit is" << arguments.within
                                        << "s)";
            err << "rollback " << folder << ": not done, " << why << '\n';
            err.flush();
            return NotRecent;
        }
        qCDebug(lcMain).noquote() << "Rollback of" << folder << ":" << why;
    }
    QString rolledBack;
    problem = folderSwitch.rollback(&rolledBack);
    QJsonObject report;
    int code = Done;
    if (problem.isEmpty()) {
        const QMap<QString, QString> record = FolderSwitch::readRecord(folderSwitch.recordPath());
        report.insert(QStringLiteral("result"), QStringLiteral("rolled back"));
        report.insert(QStringLiteral("from"), record.value(QStringLiteral("from")));
        report.insert(QStringLiteral("to"), record.value(QStringLiteral("to")));
        report.insert(QStringLiteral("exchange"), folderSwitch.exchanged());
    } else {
        const bool none = !QFileInfo::exists(folderSwitch.previousPath());
        code = none ? NoPrevious : Failed;
        report.insert(QStringLiteral("result"), none ? QStringLiteral("no previous version") : QStringLiteral("failed"));
        report.insert(QStringLiteral("reason"), problem);
        qCWarning(lcMain).noquote() << "Rollback of" << folder << "failed:" << problem;
        err << "rollback " << folder << ": " << problem << '\n';
    }
    code = writeRollbackReport(folder, report, code);
    err.flush();
    return code;
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc >= 2
        && (std::strcmp(argv[1], "--rollback") == 0 || std::strcmp(argv[1], "--recover") == 0
            || std::strcmp(argv[1], "--apply-staged") == 0)) {
        QCoreApplication app(argc, argv);
        qInstallMessageHandler(updaterMessageHandler);
        const QString mode = QString::fromLatin1(argv[1]);
        qCDebug(lcMain).noquote() << "***** " + mode.mid(2).toUpper() + " *****";
        const FolderArguments arguments = parseFolderArguments(mode, QCoreApplication::arguments());
        if (!arguments.problem.isEmpty()) {
            qCWarning(lcMain).noquote() << mode << "not run:" << arguments.problem;
            QTextStream err(stderr);
            err << mode << ": " << arguments.problem << "\nUSAGE:\n"
                << QString::fromLatin1(FOLDER_USAGE).arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName())
                << '\n';
            return BadArguments;
        }
        if (mode == QLatin1String("--apply-staged")) {
            // The administrator's settings; a file given for a test is trusted
            // only as root's or as this user's own, like the fixed one.
            StagedApply staged(arguments.folder,
                               arguments.settings.isEmpty() ? RootUpdateSettings::defaultPath() : arguments.settings,
                               ::geteuid());
            return staged.run();
        }
        return runFolderMode(mode, arguments);
    }

    bool versionQuery = false;
    for (int i = 1; i < argc; ++i)
        versionQuery = versionQuery || std::strcmp(argv[i], "-v") == 0 || std::strcmp(argv[i], "--version") == 0;
    // Without a display, whatever shows no window runs on the offscreen platform.
    if (!hasDisplay()
        && (versionQuery || argc == 1 || (argc == 2 && UpdaterDescription::descriptionRunsHeadless(QString::fromLocal8Bit(argv[1])))))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);

    if (versionQuery) {
        QTextStream out(stdout);
        out << UPDATER_VERSION << '\n';
        out.flush();
        const QDateTime stamp = updaterBuildStamp();
        if (stamp.isValid()) {
            out << stamp.toString(QStringLiteral("yyMMddhhmm")) << '\n';
            out.flush();
        }
        return 0;
    }

    qInstallMessageHandler(updaterMessageHandler);

    if (QCoreApplication::arguments().size() < 2) {
        const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        qCDebug(lcMain).noquote() << UPDATER_VERSION;
        const QString usage = QStringLiteral("\nUSAGE:\n %1 vCurrent vDestination [swType]\n %1 path/to/update.json\n %1 -v\t\t- print version and exit\n")
                                      .arg(name)
                              + QString::fromLatin1(FOLDER_USAGE).arg(name);
        qCDebug(lcMain).noquote() << usage;
        QTextStream err(stderr);
        err << UPDATER_VERSION << usage << '\n';
        err.flush();
        return 1;
    }

    qCDebug(lcMain).noquote() << " ";
    qCDebug(lcMain).noquote() << "***** START *****";
    qCDebug(lcMain).noquote() << UPDATER_VERSION;

    int code = 0;
    {
        Window window;
        window.init();
        if (window.showsWindow())
            window.show();
        code = app.exec();
    }
    return code;
}
