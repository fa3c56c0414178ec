#include "UpdateHandOver.h"
#include "HandOverKeys.h"
#include "Kyvor.h"
#include "LogUnit.h"
#include "ProgramNames.h"
#include "ServiceReadiness.h"
#include "UpdateDescription.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryFile>

TEV_LOG_UNIT(lcHandOver, "tev.handover")

UpdateHandOver::UpdateHandOver(const TermData& data, Kyvor* cloud, QObject* parent)
    : QObject(parent)
    , mData(data)
    , mCloud(cloud)
{
}

bool UpdateHandOver::runUpdate()
{
    qCDebug(lcHandOverSteps) << "UpdateHandOver::runUpdate()";
    QCoreApplication::processEvents();
    if (!mCurrentVersion.isComplete() || !mUpdateVersion.isComplete()) {
        qCWarning(lcHandOver) << "Update info is INVALID - update terminated!";
        return false;
    }
    UpdateDescription description;
    description.addUpdate(mCurrentVersion.typ.toUpper(), mCurrentVersion.ver, mUpdateVersion.ver,
                          mCurrentVersion.vid, mUpdateVersion.vid);
    description.setOption(QLatin1String(HandOverKeys::automatic), 1);
    description.setOption(QLatin1String(HandOverKeys::service), 0);
    // Under the kiosk service the updater starts no terminal: its end ends
    // the session, and the service starts the new version and waits for its
    // readiness notice (a version that never sends it is rolled back).
    description.setRunOption(QLatin1String(HandOverKeys::runEnabled), ServiceReadiness::expected() ? 0 : 1);
    description.setRunOption(QLatin1String(HandOverKeys::runTitle), mData.model);
    description.setRunOption(QLatin1String(HandOverKeys::runPath),
                             QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    const QString path = makeUpdateJson(description.toJson());
    if (path.isEmpty()) {
        qCCritical(lcHandOver) << "Make update JSON file FAILED!";
        return false;
    }
    if (!runUpdater(path)) {
        // Nobody will read it: a failed hand-over leaves no description behind.
        QFile::remove(path);
        return false;
    }
    return true;
}

QString UpdateHandOver::makeUpdateJson(QByteArray data)
{
    qCDebug(lcHandOverSteps) << "UpdateHandOver::makeUpdateJson(QByteArray)";
    if (data.isEmpty()) {
        qCCritical(lcHandOver) << "Empty JSON DATA!";
        return QString();
    }
    // A new file of its own each time (created exclusively, owner-only), so
    // two hand-overs never share a file and nobody can plant one beforehand.
    QTemporaryFile file(QStringLiteral("%1/%2-XXXXXX.json")
                                .arg(QDir(QDir::tempPath()).absolutePath())
                                .arg(QDateTime::currentMSecsSinceEpoch()));
    file.setAutoRemove(false);
    if (!file.open()) {
        qCCritical(lcHandOver) << "File" << file.fileTemplate() << "NOT open for write!";
        return QString();
    }
    const QString fileName = file.fileName();
    const qint64 written = file.write(data);
    const bool flushed = file.flush();
    file.close();
    if (written != data.size() || !flushed) {
        qCWarning(lcHandOver) << "JSON DATA NOT written properly!";
        qCDebug(lcHandOver) << "DATA size =" << data.size() << " written size =" << written;
        QFile::remove(fileName);
        return QString();
    }
    return fileName;
}

QString UpdateHandOver::makeUpdateJson(QJsonObject json)
{
    qCDebug(lcHandOverSteps) << "UpdateHandOver::makeUpdateJson(QJsonObject)";
    return makeUpdateJson(QJsonDocument(json).toJson(QJsonDocument::Indented));
}

bool UpdateHandOver::runUpdater(QString jsonPath)
{
    qCDebug(lcHandOverSteps) << "UpdateHandOver::runUpdater(" << jsonPath << ")";
    const QString program = QCoreApplication::applicationDirPath() + QLatin1Char('/')
                            + programFileName(QStringLiteral("updater.exe"));
    // Started without a shell, in this program's working directory, which the
    // updater hands on to the program it starts again at its end.
    if (!QFileInfo(program).isExecutable()
        || !QProcess::startDetached(program, QStringList() << jsonPath, QDir::currentPath())) {
        qCWarning(lcHandOver) << "Program" << program << "NOT started!";
        return false;
    }
    return true;
}

void UpdateHandOver::takeUpdateInfo(const QVariantMap& res)
{
    const VersionInfo current = VersionInfo::fromVariantMap(res.value(QStringLiteral("current")).toMap());
    const VersionInfo update = VersionInfo::fromVariantMap(res.value(QStringLiteral("update")).toMap());
    if (current.isComplete() && update.isComplete()) {
        mCurrentVersion = current;
        mUpdateVersion = update;
        emit newVersionAvailable(mUpdateVersion.toString());
    } else {
        mCurrentVersion.clear();
        mUpdateVersion.clear();
    }
}

void UpdateHandOver::checkForNewVersion()
{
    qCDebug(lcHandOverSteps) << "UpdateHandOver::check4NewVersion()";
    if (mCloud)
        mCloud->requestUpdateInfo();
}
