// The update wizard program: "updater vCurrent vDestination [swType]",
// "updater path/to/update.json" or "updater -v"; and, without a window,
// "updater --rollback [folder]" and "updater --recover [folder]".
#include "FolderSwitch.h"
#include "UpdaterLog.h"
#include "Window.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTextStream>

#include <cstring>

namespace {
bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
           || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
// The program folder: the one given, else this program's (its parent when
// the program sits in a folder named "updater"), as the wizard takes it.
QString programFolder(const QStringList& arguments)
{
    if (arguments.size() > 2)
        return QDir(arguments.at(2)).absolutePath();
    QDir dir(QCoreApplication::applicationDirPath());
    if (dir.dirName().toLower() == QLatin1String("updater"))
        dir.cdUp();
    return dir.absolutePath();
}

// "--recover": completes or undoes what an interrupted update left beside the
// program folder. "--rollback": also puts the previous version back in place
// and writes the report "update-report.json" into the working folder.
// Exit codes: 0 done, 2 failed, 3 no previous version to roll back to.
int runFolderMode(const QString& mode, const QStringList& arguments)
{
    const QString folder = programFolder(arguments);
    FolderSwitch folderSwitch(folder);
    QTextStream err(stderr);
    if (mode == QLatin1String("--recover")) {
        const QString problem = folderSwitch.recover();
        if (!problem.isEmpty()) {
            err << "recover " << folder << ": " << problem << '\n';
            return 2;
        }
        return 0;
    }
    QString rolledBack;
    const QString problem = folderSwitch.rollback(&rolledBack);
    QJsonObject report{{QStringLiteral("program"), folder},
                       {QStringLiteral("time"), QDateTime::currentDateTime().toString(Qt::ISODate)}};
    int code = 0;
    if (problem.isEmpty()) {
        const QMap<QString, QString> record = FolderSwitch::readRecord(folderSwitch.recordPath());
        report.insert(QStringLiteral("result"), QStringLiteral("rolled back"));
        report.insert(QStringLiteral("from"), record.value(QStringLiteral("from")));
        report.insert(QStringLiteral("to"), record.value(QStringLiteral("to")));
        report.insert(QStringLiteral("exchange"), folderSwitch.exchanged());
    } else {
        const bool none = !QFileInfo::exists(folderSwitch.previousPath());
        code = none ? 3 : 2;
        report.insert(QStringLiteral("result"), none ? QStringLiteral("no previous version") : QStringLiteral("failed"));
        report.insert(QStringLiteral("reason"), problem);
        qWarning().noquote() << "Rollback of" << folder << "failed:" << problem;
        err << "rollback " << folder << ": " << problem << '\n';
    }
    QSaveFile file(QStringLiteral("update-report.json"));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(report).toJson()) < 0 || !file.commit()) {
        qWarning().noquote() << "update-report.json NOT written";
        if (code == 0)
            code = 2;
    }
    err.flush();
    return code;
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc >= 2 && (std::strcmp(argv[1], "--rollback") == 0 || std::strcmp(argv[1], "--recover") == 0)) {
        QCoreApplication app(argc, argv);
        qInstallMessageHandler(updaterMessageHandler);
        qDebug().noquote() << "***** " + QString::fromLatin1(argv[1]).mid(2).toUpper() + " *****";
        return runFolderMode(QString::fromLatin1(argv[1]), QCoreApplication::arguments());
    }

    bool versionQuery = false;
    for (int i = 1; i < argc; ++i)
        versionQuery = versionQuery || std::strcmp(argv[i], "-v") == 0 || std::strcmp(argv[i], "--version") == 0;
    // Without a display, whatever shows no window runs on the offscreen platform.
    if (!hasDisplay()
        && (versionQuery || argc == 1 || (argc == 2 && Window::descriptionRunsHeadless(QString::fromLocal8Bit(argv[1])))))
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
        qDebug().noquote() << UPDATER_VERSION;
        const QString usage = QStringLiteral("\nUSAGE:\n %1 vCurrent vDestination [swType]\n %1 path/to/update.json\n %1 -v\t\t- print version and exit")
                                      .arg(name);
        qDebug().noquote() << usage;
        QTextStream err(stderr);
        err << UPDATER_VERSION << usage << '\n';
        err.flush();
        return 1;
    }

    qDebug().noquote() << " ";
    qDebug().noquote() << "***** START *****";
    qDebug().noquote() << UPDATER_VERSION;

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
