#include "CloudOrders.h"
#include "DataDBManager.h"
#include "FileLog.h"
#include "Globals.h"
#include "Kyvor.h"
#include "MysqlManager.h"
#include "SecretSettings.h"
#include "TEVSettings.h"
#include "TarbalThread.h"
#include "TermRecord.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {
// The answers noted for a finished order.
const QString DONE = QStringLiteral("done");
const QString FAILED_PREFIX = QStringLiteral("failed: ");
} // namespace

CloudOrders::CloudOrders(TEVSettings* settings, TermData& data, TermRecord& record, DataDBManager* store,
                         MysqlManager* server, Kyvor* cloud, const QString& backupDir, QObject* parent)
    : QObject(parent)
    , mSettings(settings)
    , mData(data)
    , mRecord(record)
    , mStore(store)
    , mServer(server)
    , mCloud(cloud)
    , mBackupDir(backupDir)
{
}

CloudOrders::~CloudOrders()
{
    waitForArchivers();
}

void CloudOrders::connectClient()
{
    if (!mCloud)
        return;
    keepReplyStamp();
    connect(mCloud, &Kyvor::replyRequest, this, &CloudOrders::kyvorReply);
    // A log upload without an answer is not finished: the order runs again
    // when the service sends it again.
    connect(mCloud, &Kyvor::uploadFailed, this, [this](uint eid) {
        if (mRunning.remove(eid))
            qWarning() << "Base: cloud event" << eid << "LOGS: its upload failed, it runs again when it comes again";
    });
}

QString CloudOrders::syncItems()
{
    if (debugLevel >= 1)
        qDebug() << "Base::getSyncItems()";
    if (!mStore)
        return QString();
    const QList<SyncItem> items = mStore->loadSyncItems();
    QStringList texts;
    QStringList fields;
    mSentItems.clear();
    for (const SyncItem& item : items) {
        texts << item.toString();
        fields << item.field;
        mSentItems.insert(item.field, item);
    }
    if (debugLevel >= 2)
        qDebug() << "Base::getSyncItems() - ret = " << items.size() << fields;
    return texts.join(QLatin1Char('|'));
}

void CloudOrders::kyvorReply(QString reply, int status, QString errMsg, QString url)
{
    Q_UNUSED(url)
    if (debugLevel >= 1)
        qDebug() << "Base::kyvorReply():";
    const QVariantMap map = QJsonDocument::fromJson(reply.toUtf8()).object().toVariantMap();
    const uint err = map.value(QStringLiteral("err")).toUInt();
    const QVariantMap args = map.value(QStringLiteral("args")).toMap();
    const QString op = args.value(QStringLiteral("op")).toString();
    const QString cmd = args.value(QStringLiteral("cmd")).toString();
    if (debugLevel >= 2)
        qDebug() << "Base::kyvorReply() length=" << reply.size() << "status=" << status << "err=" << err
                 << "op=" << op << "cmd=" << cmd << "args:" << args.keys();

    if (err != 0 || status != 200 || !errMsg.isEmpty()) {
        const QString res = map.value(QStringLiteral("res")).toString();
        qCritical().noquote() << QStringLiteral("Base::kyvorReply() - ERROR [%1] %2")
                                         .arg(err)
                                         .arg(res.isEmpty() ? errMsg : res);
    } else if (op == QLatin1String("sync")) {
        handleSyncReply(map.value(QStringLiteral("res")).toMap());
    } else if (op == QLatin1String("done")
               && (cmd == QLatin1String("events") || cmd == QLatin1String("events_failed"))) {
        handleDoneEvents(map);
    } else if (op == QLatin1String("upload")) {
        if (cmd == QLatin1String("LOGS")) {
            const uint eid = args.value(QStringLiteral("eid")).toUInt();
            if (eid != 0)
                finishOrder(eid, cmd, DONE);
            else
                qCritical() << "Base::kyvorReply() - Unknown event ID after upload LOGS";
        } else {
            qDebug() << "Base::kyvorReply() - Unknown upload command:" << cmd;
        }
    } else if (op == QLatin1String("get")) {
        if (cmd == QLatin1String("term")) {
            setTermSchema(map.value(QStringLiteral("res")).toMap(), true);
            if (mCloud)
                mCloud->doUpdate();
        } else if (cmd == QLatin1String("upd")) {
            emit updateInfo(map.value(QStringLiteral("res")).toMap());
        } else {
            qDebug() << "Base::kyvorReply() - Unknown get command:" << cmd;
        }
    }
    emit replyHandled();
}

void CloudOrders::handleSyncReply(const QVariantMap& res)
{
    dropTakenItems(res.value(QStringLiteral("doneItems")).toMap());
    applyPushedItems(res.value(QStringLiteral("kyvorItems")).toMap());
    takeRemoteEvents(res.value(QStringLiteral("events")).toMap());
}

void CloudOrders::dropTakenItems(const QVariantMap& doneItems)
{
    // Items the service took over: each field's pending item goes, but only
    // while it is still the one the poll sent; a change made since then
    // goes with the next poll.
    for (auto it = doneItems.cbegin(); it != doneItems.cend(); ++it) {
        if (debugLevel >= 3)
            qDebug() << "doneItems:" << it.key();
        const auto sent = mSentItems.constFind(it.key());
        if (sent != mSentItems.constEnd() && mStore) {
            bool unchanged = false;
            for (const SyncItem& item : mStore->loadSyncItems())
                if (item.field == sent->field && item.ts == sent->ts && item.toString() == sent->toString())
                    unchanged = true;
            if (unchanged)
                mStore->delSyncItem(sent->field, sent->ts);
        }
        if (mData.syn > 0)
            --mData.syn;
    }
}

void CloudOrders::applyPushedItems(const QVariantMap& items)
{
    // Pushed items, in the order of their keys. An item is confirmed only
    // once it is in force: written to tev.ini (and tev.db), flushed to the
    // disk, and then noted as taken. A run that ends before the note gets
    // the item again and applies it again, which changes nothing. A noted
    // item that comes again (a confirmation that was lost, or a reply
    // played back) is confirmed again and not applied: it would undo a
    // change made on the terminal since.
    QList<uint> order;   // the ids to confirm, in the order of the keys
    QSet<uint> appliedNow;
    mIniPushed = false;
    mSettingsWritten = false;
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        const QVariantMap item = it.value().toMap();
        const QString field = item.value(QStringLiteral("field")).toString();
        const uint id = item.value(QStringLiteral("id")).toUInt();
        if (debugLevel >= 3)
            qDebug() << "kyvorItems:" << item.value(QStringLiteral("id")).toString() << field;
        if (!knownKyvorItem(field) || order.contains(id))
            continue;
        if (mStore && mStore->isCloudOrderTaken(QStringLiteral("item"), id)) {
            qWarning() << "Base: cloud item" << id << "was applied before: confirmed, not applied again";
            order << id;
        } else if (applyKyvorItem(field, item.value(QStringLiteral("data")))) {
            order << id;
            appliedNow << id;
        }
    }
    if (!appliedNow.isEmpty() && !pushedItemsInForce()) {
        qWarning() << "Base: cloud items" << appliedNow.values()
                   << "applied, but tev.ini could not be written or flushed: not confirmed, applied again when they come again";
        for (uint id : qAsConst(appliedNow))
            order.removeAll(id);
        appliedNow.clear();
    }
    QList<uint> confirm;
    for (uint id : qAsConst(order)) {
        if (appliedNow.contains(id) && takeCloudOrder(QStringLiteral("item"), id) == DataDBManager::Taken::Failed) {
            qWarning() << "Base: cloud item" << id
                       << "applied, but it cannot be noted as taken: not confirmed, applied again when it comes again";
            continue;
        }
        confirm << id;
    }
    mIniPushed = false;
    if (!confirm.isEmpty() && mCloud)
        mCloud->confirmItems(confirm);
}

bool CloudOrders::pushedItemsInForce()
{
    mRecord.save();
    if (!mSettingsWritten)
        return true; // every item was in force already
    // A pushed "ini" is written once more as the record holds it: the
    // store's writes of the name since may have changed its form.
    const bool textWritten = !mIniPushed || mData.ini.isEmpty() || mRecord.saveIni();
    return mSettings->syncToDisk() && textWritten;
}

void CloudOrders::takeRemoteEvents(const QVariantMap& events)
{
    // Remote events: UPDATE, INFO and LOGS are carried out here and
    // answered when finished; the others are confirmed and carried out once
    // the service has taken the confirmation (handleDoneEvents).
    QList<uint> acknowledge;
    for (auto it = events.cbegin(); it != events.cend(); ++it) {
        const QVariantMap event = it.value().toMap();
        const QString typ = event.value(QStringLiteral("typ")).toString();
        const uint eid = event.value(QStringLiteral("eid")).toUInt();
        if (debugLevel >= 3)
            qDebug() << "Events:" << eid << typ;
        if (typ == QLatin1String("UPDATE") || typ == QLatin1String("INFO") || typ == QLatin1String("LOGS")) {
            takeAnsweredOrder(eid, typ, event.value(QStringLiteral("data")).toMap());
        } else if (eventTakenBefore(eid)) {
            // Carried out already: confirmed again so the service stops
            // sending it, and not carried out a second time.
            qWarning() << "Base: cloud event" << eid << typ << "was carried out before: confirmed, not run again";
            acknowledge << eid;
        } else {
            mEventTypes.insert(eid, typ);
            acknowledge << eid;
        }
    }
    if (!acknowledge.isEmpty() && mCloud)
        mCloud->confirmEvents(acknowledge);
}

void CloudOrders::takeAnsweredOrder(uint eid, const QString& typ, const QVariantMap& data)
{
    if (mRunning.contains(eid)) {
        if (mTarballs.values().contains(eid))
            doKyvorEvent(eid, typ); // says it is running already
        else if (debugLevel >= 1)
            qDebug() << "Base: cloud event" << eid << typ << "is still being carried out";
        return;
    }
    switch (takeCloudOrder(QStringLiteral("event"), eid)) {
    case DataDBManager::Taken::Failed:
        qWarning() << "Base: cloud event" << eid << typ << "not run: it cannot be noted as taken";
        return;
    case DataDBManager::Taken::Again: {
        const QString outcome = mStore ? mStore->cloudOrderOutcome(QStringLiteral("event"), eid) : QString();
        if (!outcome.isEmpty()) {
            // Its answer may not have reached the service: it goes again.
            qWarning() << "Base: cloud event" << eid << typ << "was carried out before: answered again, not run again";
            answerOrder(eid, outcome);
            return;
        }
        // Taken by a run that ended before it was finished.
        if (typ == QLatin1String("UPDATE")) {
            finishOrder(eid, typ, FAILED_PREFIX + (mUpdateResult.isEmpty() ? QStringLiteral("cut short by a restart")
                                                                           : mUpdateResult));
            return;
        }
        qWarning() << "Base: cloud event" << eid << typ << "was cut short by a restart: run again";
        break;
    }
    case DataDBManager::Taken::First:
        break;
    }
    mRunning.insert(eid);
    if (typ == QLatin1String("LOGS")) {
        mEventTypes.insert(eid, typ);
        mEventData.insert(eid, data);
        doKyvorEvent(eid, typ);
        return;
    }
    // UPDATE and INFO are accepted: noted, nothing to run.
    qDebug() << "Base: cloud event" << eid << typ << "accepted";
    finishOrder(eid, typ, DONE);
}

void CloudOrders::finishOrder(uint eid, const QString& typ, const QString& outcome)
{
    mRunning.remove(eid);
    if (outcome != DONE)
        FileLog(LOG_FILE).loguj(QStringLiteral("Cloud event %1 %2 failed: %3")
                                        .arg(eid)
                                        .arg(typ, outcome.mid(FAILED_PREFIX.size())));
    if (mStore && !mStore->finishCloudOrder(QStringLiteral("event"), eid, outcome))
        qWarning() << "Base: cloud event" << eid << typ << "finished, but its answer could not be noted";
    answerOrder(eid, outcome);
}

void CloudOrders::answerOrder(uint eid, const QString& outcome)
{
    if (!mCloud)
        return;
    if (outcome == DONE)
        mCloud->confirmEvents({eid});
    else
        mCloud->reportEventFailed(eid); // the reason is in tev.log
}

void CloudOrders::handleDoneEvents(const QVariantMap& reply)
{
    if (reply.value(QStringLiteral("res")).toString() != QLatin1String("OK")) {
        qCritical() << "Base::kyvorReply() - Done Events FAILURE!";
        return;
    }
    const QVariantList eids = reply.value(QStringLiteral("eids")).toList();
    for (const QVariant& v : eids) {
        const uint eid = v.toUInt();
        const QString typ = mEventTypes.value(eid);
        if (debugLevel >= 3)
            qDebug() << "Done events:" << QStringLiteral("%1=%2").arg(eid).arg(typ);
        if (typ.isEmpty())
            continue;
        mEventTypes.remove(eid);
        if (typ != QLatin1String("REBOOT"))
            continue;
        const DataDBManager::Taken taken = takeCloudOrder(QStringLiteral("event"), eid);
        if (taken == DataDBManager::Taken::First)
            doKyvorEvent(eid, typ);
        else
            qWarning() << "Base: cloud event" << eid << typ
                       << (taken == DataDBManager::Taken::Again ? "was carried out before: not run again"
                                                                : "not run: it cannot be noted as taken");
    }
}

DataDBManager::Taken CloudOrders::takeCloudOrder(const QString& kind, uint id)
{
    return mStore ? mStore->takeCloudOrder(kind, id) : DataDBManager::Taken::Failed;
}

bool CloudOrders::eventTakenBefore(uint eid)
{
    return mStore && mStore->isCloudOrderTaken(QStringLiteral("event"), eid);
}

bool CloudOrders::knownKyvorItem(const QString& field)
{
    static const QStringList known{QStringLiteral("model"), QStringLiteral("pn"),    QStringLiteral("sn"),
                                   QStringLiteral("pcn8v"), QStringLiteral("pcn8d"), QStringLiteral("vid"),
                                   QStringLiteral("nazov"), QStringLiteral("ini")};
    return known.contains(field);
}

void CloudOrders::keepReplyStamp()
{
    if (!mCloud || !mStore)
        return;
    const uint kept = mStore->var_get(QStringLiteral("kyvor/lastReplyStamp"), 0u).toUInt();
    if (kept > mCloud->lastReplyStamp())
        mCloud->setLastReplyStamp(kept);
    const uint service = mStore->var_get(QStringLiteral("kyvor/lastServiceStamp"), 0u).toUInt();
    if (service > mCloud->lastServiceStamp())
        mCloud->setLastServiceStamp(service);
    connect(mCloud, &Kyvor::lastReplyStampChanged, this, [this](uint stamp) {
        if (mStore)
            mStore->var_set(QStringLiteral("kyvor/lastReplyStamp"), stamp);
    });
    connect(mCloud, &Kyvor::lastServiceStampChanged, this, [this](uint stamp) {
        if (mStore)
            mStore->var_set(QStringLiteral("kyvor/lastServiceStamp"), stamp);
    });
}

bool CloudOrders::applyKyvorItem(QString field, QVariant data)
{
    if (debugLevel >= 1)
        qDebug() << "Base::applyKyvorItem(" << field << ")";
    QString* text = nullptr;
    if (field == QLatin1String("model"))
        text = &mData.model;
    else if (field == QLatin1String("pn"))
        text = &mData.pn;
    else if (field == QLatin1String("sn"))
        text = &mData.sn;
    else if (field == QLatin1String("pcn8v"))
        text = &mData.pcn8v;
    else if (field == QLatin1String("pcn8d"))
        text = &mData.pcn8d;

    if (text) {
        if (data.toString() == *text)
            return true;
        *text = data.toString();
    } else if (field == QLatin1String("vid")) {
        if (data.toUInt() == uint(mData.vid))
            return true;
        mData.vid = qint32(data.toUInt());
    } else if (field == QLatin1String("nazov")) {
        mData.nazov = data.toString();
        mSettingsWritten = true;
        mSettings->setValue(QStringLiteral("global/terminalName"), data.toString());
        mSettings->syncSettings();
        mData.ini = mRecord.loadIni(false);
        ++mData.syn;
        return true;
    } else if (field == QLatin1String("ini")) {
        const QString pushed = data.toString();
        // The service only ever sees the text without the secret settings.
        if (pushed == mData.ini || pushed == SecretSettings::strip(mData.ini))
            return true;
        const QString before = mData.ini;
        mData.ini = SecretSettings::withLocalSecrets(pushed, mData.ini);
        mSettingsWritten = true;
        if (!mRecord.saveIni()) {
            // Not in force: a copy that comes again is not taken as in force.
            mData.ini = before;
            return false;
        }
        mIniPushed = true;
    } else {
        return false;
    }

    const bool ok = mRecord.save();
    if (!ok)
        qCritical() << "Base::applyKyvorItem() - saveData() FAILED!";
    mSettingsWritten = true;
    mSettings->setValue(QStringLiteral("global/terminalName"), mData.nazov);
    return ok;
}

void CloudOrders::setTermSchema(QVariantMap schema, bool save)
{
    if (debugLevel >= 1)
        qDebug() << "Base::setTermSchema(" << save << ")";
    const QString host = schema.value(QStringLiteral("srvh")).toString();
    const ushort port = ushort(schema.value(QStringLiteral("srvp")).toUInt());
    const QString token = schema.value(QStringLiteral("srvt")).toString();
    if (debugLevel >= 2)
        qDebug() << "host:" << host << " port:" << port << " token:" << (token.isEmpty() ? "" : "(set)");
    mData.token = token;
    if (save)
        mRecord.save();
    if (mServer)
        mServer->setSchemaToken(token);
    // The server's address and port are written together, in one write.
    QVariantList server;
    if (!host.isEmpty()) {
        server.append(QVariant(QVariantList{QStringLiteral("serverNQD/ip"), host}));
        if (mServer)
            mServer->setServerHost(host);
    }
    if (port != 0) {
        server.append(QVariant(QVariantList{QStringLiteral("serverNQD/port"), port}));
        if (mServer)
            mServer->setServerPort(port);
    }
    if (!server.isEmpty()) {
        mSettings->setValues(server);
        // The copy the service gets back is taken with the move in force.
        mData.ini = mRecord.loadIni(false);
        ++mData.syn;
        mRecord.queueIniForSync();
    }
}

void CloudOrders::doKyvorEvent(uint eid, QString typ)
{
    if (debugLevel >= 1)
        qDebug() << "Base::doKyvorEvent(" << eid << typ << ")";
    if (typ == QLatin1String("REBOOT")) {
        qDebug() << "Base: Restartujem terminal na ziadost z Kyvoru (eid: " << eid << ")";
        emit rebootRequested(QStringLiteral("Remote system restart from Kyvor"));
        return;
    }
    if (typ != QLatin1String("LOGS")) {
        qDebug() << "Base::doKyvorEvent() - Unimplemented event: " << typ;
        return;
    }
    for (auto it = mTarballs.cbegin(); it != mTarballs.cend(); ++it) {
        if (it.value() == eid) {
            qWarning().noquote() << QString::asprintf("Base::doKyvorEvent() - event %u is already processing!", eid);
            return;
        }
    }
    const QVariantMap data = mEventData.take(eid);
    const int type = data.value(QStringLiteral("type")).toInt();
    if (type == 3) {
        // Nothing to collect: the service is told, so it does not ask again.
        sendLogsDoneFailed(eid, QStringLiteral("log type 3 collects nothing"));
        return;
    }
    const QString files = type == 2
            ? QStringLiteral("%1/logs/%2/logs*zip")
                      .arg(mSettings->value(QStringLiteral("global/backup"), mBackupDir).toString())
                      .arg(data.value(QStringLiteral("date")).toInt())
            : QStringLiteral("*.log");
    auto* dir = new QTemporaryDir(TarbalThread::workFolderTemplate());
    if (!dir->isValid()) {
        qCritical() << "Base::doKyvorEvent() - Tarbal initializing failure!";
        delete dir;
        sendLogsDoneFailed(eid, QStringLiteral("no folder for the archive"));
        return;
    }
    const QString archive = dir->filePath(QStringLiteral("logs_%1_%2_%3.zip")
                                                  .arg(mData.tid)
                                                  .arg(type)
                                                  .arg(QDateTime::currentDateTime().toString(
                                                          QStringLiteral("yyyyMMdd-hhmmss-zzz"))));
    try {
        auto* thread = new TarbalThread(files, archive, this);
        mTarballs.insert(thread, eid);
        mTarballDirs.insert(thread, dir);
        connect(thread, &TarbalThread::finished, this, &CloudOrders::tarbalFinished);
        // Released once run() has returned, not when its report arrives.
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->start(QThread::LowPriority);
        emit workingStart();
    } catch (...) {
        qCritical() << "Base::doKyvorEvent() - Tarbal initializing failure!";
    }
}

void CloudOrders::tarbalFinished(QObject* object, QString file, int status)
{
    if (debugLevel >= 1)
        qDebug() << "Base::tarbalFinished(" << file << status << ")";
    const uint eid = mTarballs.take(object);
    QTemporaryDir* dir = mTarballDirs.take(object);
    if (status != 0) {
        sendLogsDoneFailed(eid, QStringLiteral("the log archive could not be made"));
        qCritical() << "Base::tarbalFinished() - tarball not created!";
    } else if (!mCloud
               || !mCloud->uploadFile(file, mEventTypes.value(eid), eid, QStringLiteral("application/x-gzip"))) {
        qCritical() << "Base::tarbalFinished() - upload not start!";
        sendLogsDoneFailed(eid, QStringLiteral("the upload could not start"));
    }
    // The upload holds the archive's bytes; the folder goes now.
    delete dir;
    emit workingEnd();
}

void CloudOrders::sendLogsDoneFailed(uint eid, const QString& reason)
{
    finishOrder(eid, QStringLiteral("LOGS"), FAILED_PREFIX + reason);
}

void CloudOrders::waitForArchivers()
{
    const auto threads = mTarballs.keys();
    for (QObject* object : threads) {
        auto* thread = static_cast<TarbalThread*>(object);
        disconnect(thread, nullptr, this, nullptr);
        thread->requestInterruption();
        thread->wait();
    }
    mTarballs.clear();
    qDeleteAll(mTarballDirs);
    mTarballDirs.clear();
}

void CloudOrders::downloadFinished(int jobID, int errCode)
{
    qDebug() << "Base::downloadFinished(" << jobID << errCode << ")";
    emit workingEnd();
    if (errCode != 0) {
        qCritical() << "Base::downloadFinished() - download error";
        return;
    }
    // The cloud event that asked for the download is confirmed; once the
    // service answers, the terminal restarts.
    const uint eventId = mDownloadEvents.take(jobID);
    mEventTypes.insert(eventId, QStringLiteral("REBOOT"));
    mEventData.remove(eventId);
    if (mCloud)
        mCloud->confirmEvents({eventId});
}
