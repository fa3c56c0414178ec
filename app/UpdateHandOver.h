#ifndef UPDATEHANDOVER_H
#define UPDATEHANDOVER_H

#include "TermData.h"
#include "VersionInfo.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariantMap>

class Kyvor;

// The hand-over of an update to the update wizard: asks the cloud service
// (Kyvor, the cloud client) for the version on offer, keeps the installed and
// the offered version from its answer, and on the screen's word writes the
// update description (keys in HandOverKeys.h) into the temporary folder and
// starts the wizard beside this program with it.
// Thread: the GUI thread. Owner: Base, which makes it with the cloud client.
class UpdateHandOver : public QObject
{
    Q_OBJECT
public:
    UpdateHandOver(const TermData& data, Kyvor* cloud, QObject* parent = nullptr);

    // Asks the cloud service which version is on offer ("upd").
    Q_INVOKABLE void checkForNewVersion();
    // The service's answer: both versions complete offer the update;
    // anything else withdraws the offer.
    void takeUpdateInfo(const QVariantMap& res);

    // Hands the offered update over to the wizard; true when it was started.
    Q_INVOKABLE bool runUpdate();
    // Writes data as a new update description in the temporary folder (a file
    // of its own, readable by the owner only); its path, or empty on failure.
    QString makeUpdateJson(QByteArray data);
    QString makeUpdateJson(QJsonObject json);
    // Starts the wizard beside this program, detached, with the description's path.
    bool runUpdater(QString jsonPath);

signals:
    void newVersionAvailable(QString version);

private:
    friend class TestBaseCloud;
    friend class TestBaseHandover;

    const TermData& mData;
    Kyvor* mCloud;
    // Installed and offered program version (the cloud's "upd" reply).
    VersionInfo mCurrentVersion;
    VersionInfo mUpdateVersion;
};

#endif // UPDATEHANDOVER_H
