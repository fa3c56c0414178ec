/*
 * Carries out what the cloud service orders in its replies and answers for each order.
 * kyvorReply() sorts the replies; a sync reply runs through the items the service took, the items
 * it pushes and its remote events. The table in orders() decides when a kind is noted and
 * answered, and whether it may run again after being cut short. The store keeps these notes across
 * restarts, while mRunning, mEventTypes and mTarballs know only the present run. connectClient()
 * has to be called before replies arrive here.
 */
#include "CloudOrders.h"
#include "DataDBManager.h"
#include "FileLog.h"
#include "Globals.h"
#include "Kyvor.h"
#include "LogUnit.h"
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

TEV_LOG_UNIT(lcCloud, "tev.cloud")

namespace {
// The answers noted for a finished order.
const QString DONE = QStringLiteral("done");
// A failed outcome is this prefix and a reason. finishOrder() cuts it off again by its length, so
// failure texts must be built with this constant.
const QString FAILED_PREFIX = QStringLiteral("failed: ");
} // namespace

// The rows are built at the first call and live until the program ends, so the pointers that
// findOrder() returns stay valid. A row without a handler is answered without anything being run.
const QVector<CloudOrders::Order>& CloudOrders::orders()
{
    // One row per order kind; adding an order is adding its row (and its
    // case to the orders' test).
    static const QVector<Order> rows{
        // Pushed settings and terminal record fields.
        {"nazov", Noted::InForce, Runs::AtLeastOnce,
         [](CloudOrders& o, uint, const QVariant& data) { return o.applyName(data); }},
        {"ini", Noted::InForce, Runs::AtLeastOnce,
         [](CloudOrders& o, uint, const QVariant& data) { return o.applySettingsText(data); }},
        {"model", Noted::InForce, Runs::AtLeastOnce,
         [](CloudOrders& o, uint, const QVariant& data) { return o.applyRecordText(&TermData::model, data); }},
        {"pn", Noted::InForce, Runs::AtLeastOnce,
         [](CloudOrders& o, uint, const QVariant& data) { return o.applyRecordText(&TermData::pn, data); }},
        {"sn", Noted::InForce, Runs::AtLeastOnce,
         [](CloudOrders& o, uint, const QVariant& data) { return o.applyRecordText(&TermData::sn, data); }},
        {"pcn8v", Noted::InForce, Runs::AtLeastOnce,
         [](CloudOrders& o, uint, const QVariant& data) { return o.applyRecordText(&TermData::pcn8v, data); }},
        {"pcn8d", Noted::InForce, Runs::AtLeastOnce,
         [](CloudOrders& o, uint, const QVariant& data) { return o.applyRecordText(&TermData::pcn8d, data); }},
        {"vid", Noted::InForce, Runs::AtLeastOnce,
         [](CloudOrders& o, uint, const QVariant& data) { return o.applyVendorId(data); }},
        // Remote events.
        {"REBOOT", Noted::OnConfirmation, Runs::AtMostOnce,
         [](CloudOrders& o, uint eid, const QVariant&) {
             // Reached from handleDoneEvents(), after the service has taken the confirmation and
             // the order has been noted, so the same event does not restart the terminal again and
             // again.
             o.restartTerminal(eid);
             return true;
         }},
        {"LOGS", Noted::AnsweredLater, Runs::AtLeastOnce,
         [](CloudOrders& o, uint eid, const QVariant& data) {
             // Returning true does not mean that the logs were sent: the archive is made in a
             // thread, and finishOrder() gives the answer later.
             o.collectLogs(eid, data.toMap());
             return true;
         }},
        // Nothing runs: an update is installed only from the setup screen.
        {"INFO", Noted::AnsweredAtOnce, Runs::AtLeastOnce, nullptr},
        {"UPDATE", Noted::AnsweredAtOnce, Runs::AtMostOnce, nullptr},
        // The service's "term" answer: the attendance server moved.
        {"term", Noted::Never, Runs::AtLeastOnce,
         [](CloudOrders& o, uint, const QVariant& data) {
             // The new server is in force before the client is asked to update.
             o.setTermSchema(data.toMap(), true);
             if (o.mCloud)
                 o.mCloud->doUpdate();
             return true;
         }},
    };
    return rows;
}

const CloudOrders::Order* CloudOrders::findOrder(const QString& kind)
{
    // The comparison is exact and case-sensitive: "term" is found, "TERM" is not.
    for (const Order& order : orders())
        if (kind == QLatin1String(order.kind))
            return &order;
    return nullptr;
}

const CloudOrders::Order* CloudOrders::itemOrder(const QString& field)
{
    const Order* order = findOrder(field);
    // Keeps events out of the item path: a pushed item with the field "REBOOT" gets nullptr here
    // and is skipped.
    return order && order->noted == Noted::InForce ? order : nullptr;
}

const CloudOrders::Order* CloudOrders::eventOrder(const QString& typ)
{
    const Order* order = findOrder(typ);
    // Pushed fields and the "term" answer are refused as events, as are unknown kinds, so their
    // handlers cannot be reached through an event.
    return order && order->noted != Noted::InForce && order->noted != Noted::Never ? order : nullptr;
}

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
    // The archive threads are children of this object, and Qt aborts the program when a running
    // QThread is destroyed, so they have to end first.
    waitForArchivers();
}

void CloudOrders::connectClient()
{
    if (!mCloud)
        return;
    // Done before the reply signal is connected, so the client has its kept stamps by the time
    // replies are handled here.
    keepReplyStamp();
    connect(mCloud, &Kyvor::replyRequest, this, &CloudOrders::kyvorReply);
    // A log upload without an answer is not finished: the order runs again
    // when the service sends it again.
    connect(mCloud, &Kyvor::uploadFailed, this, [this](uint eid) {
        // Taking the event out of mRunning lets it start again; left in, takeAnsweredOrder() would
        // turn away each repeat as still being carried out. No outcome is noted, so the repeat
        // counts as cut short and not as finished.
        if (mRunning.remove(eid))
            qCWarning(lcCloud) << "CloudOrders: cloud event" << eid
                               << "LOGS: its upload failed, it runs again when it comes again";
    });
}

QString CloudOrders::syncItems()
{
    qCDebug(lcCloudSteps) << "CloudOrders::getSyncItems()";
    if (!mStore)
        return QString();
    const QList<SyncItem> items = mStore->loadSyncItems();
    QStringList texts;
    QStringList fields;
    // Rebuilt for each poll, so that dropTakenItems() can compare the service's answer with
    // exactly what was sent last.
    mSentItems.clear();
    for (const SyncItem& item : items) {
        texts << item.toString();
        fields << item.field;
        mSentItems.insert(item.field, item);
    }
    qCDebug(lcCloudDetail) << "CloudOrders::getSyncItems() - ret = " << items.size() << fields;
    return texts.join(QLatin1Char('|'));
}

void CloudOrders::kyvorReply(QString reply, int status, QString errMsg, QString url)
{
    Q_UNUSED(url)
    qCDebug(lcCloudSteps) << "CloudOrders::kyvorReply():";
    // Text that is not a JSON object gives an empty map. With status 200 it then counts as no
    // error, but its op is empty, so no branch runs and only replyHandled is sent.
    const QVariantMap map = QJsonDocument::fromJson(reply.toUtf8()).object().toVariantMap();
    const uint err = map.value(QStringLiteral("err")).toUInt();
    const QVariantMap args = map.value(QStringLiteral("args")).toMap();
    const QString op = args.value(QStringLiteral("op")).toString();
    const QString cmd = args.value(QStringLiteral("cmd")).toString();
    qCDebug(lcCloudDetail) << "CloudOrders::kyvorReply() length=" << reply.size() << "status=" << status
                           << "err=" << err << "op=" << op << "cmd=" << cmd << "args:" << args.keys();

    // Any one of the three signs stops the handling, so nothing in a failed reply is applied. The
    // log prefers the service's own text in "res" and falls back to errMsg.
    if (err != 0 || status != 200 || !errMsg.isEmpty()) {
        const QString res = map.value(QStringLiteral("res")).toString();
        qCCritical(lcCloud).noquote() << QStringLiteral("CloudOrders::kyvorReply() - ERROR [%1] %2")
                                                 .arg(err)
                                                 .arg(res.isEmpty() ? errMsg : res);
    } else if (op == QLatin1String("sync")) {
        handleSyncReply(map.value(QStringLiteral("res")).toMap());
    } else if (op == QLatin1String("done")
               && (cmd == QLatin1String("events") || cmd == QLatin1String("events_failed"))) {
        handleDoneEvents(map);
    } else if (op == QLatin1String("upload")) {
        // The upload of an order answered when finished.
        const Order* order = eventOrder(cmd);
        // Only a kind answered when finished may be closed by an upload. For LOGS this is the
        // point where the order is done: making the archive was not enough.
        if (order && order->noted == Noted::AnsweredLater) {
            // A missing or unreadable id becomes 0, which is treated as unknown and finishes
            // nothing.
            const uint eid = args.value(QStringLiteral("eid")).toUInt();
            if (eid != 0)
                finishOrder(eid, cmd, DONE);
            else
                qCCritical(lcCloud) << "CloudOrders::kyvorReply() - Unknown event ID after upload LOGS";
        } else {
            qCDebug(lcCloud) << "CloudOrders::kyvorReply() - Unknown upload command:" << cmd;
        }
    } else if (op == QLatin1String("get")) {
        const Order* order = findOrder(cmd);
        // Noted::Never marks the answers to the terminal's own questions. They have no event,
        // hence the id 0, and are applied each time they come, without a note in the store.
        if (order && order->noted == Noted::Never) {
            order->handler(*this, 0, map.value(QStringLiteral("res")).toMap());
        } else if (cmd == QLatin1String("upd")) {
            emit updateInfo(map.value(QStringLiteral("res")).toMap());
        } else {
            qCDebug(lcCloud) << "CloudOrders::kyvorReply() - Unknown get command:" << cmd;
        }
    }
    // Sent after failed and unknown replies too, so a receiver waiting for the end of the handling
    // is not left waiting.
    emit replyHandled();
}

void CloudOrders::handleSyncReply(const QVariantMap& res)
{
    // Taken items go first, so they are compared with the store before the pushed settings and the
    // events can change anything.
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
        qCDebug(lcCloudData) << "doneItems:" << it.key();
        const auto sent = mSentItems.constFind(it.key());
        // A field that was not in the last poll deletes nothing.
        if (sent != mSentItems.constEnd() && mStore) {
            bool unchanged = false;
            // The store is read again for each field, and field, stamp and text must all match. If
            // a name was sent with stamp 100 and changed at 105, the item with 105 does not match
            // and stays.
            for (const SyncItem& item : mStore->loadSyncItems())
                if (item.field == sent->field && item.ts == sent->ts && item.toString() == sent->toString())
                    unchanged = true;
            if (unchanged)
                mStore->delSyncItem(sent->field, sent->ts);
        }
        // Counted down for each field the service names, whether or not its item was deleted; the
        // test stops it at zero.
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
    // Keeps the ids applied in this call apart from those noted earlier: the new ones still need
    // the flush and the note, the old ones only the confirmation.
    QSet<uint> appliedNow;
    // Both flags describe this batch alone. The handlers set them and pushedItemsInForce() reads
    // them afterwards.
    mIniPushed = false;
    mSettingsWritten = false;
    // The keys are sorted as text, so "10" comes before "2".
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        const QVariantMap item = it.value().toMap();
        const QString field = item.value(QStringLiteral("field")).toString();
        const uint id = item.value(QStringLiteral("id")).toUInt();
        qCDebug(lcCloudData) << "kyvorItems:" << item.value(QStringLiteral("id")).toString() << field;
        // An unknown field is passed over without a confirmation. An id already accepted in this
        // reply is not applied twice and is confirmed once.
        if (!itemOrder(field) || order.contains(id))
            continue;
        if (mStore && mStore->isCloudOrderTaken(QStringLiteral("item"), id)) {
            qCWarning(lcCloud) << "CloudOrders: cloud item" << id << "was applied before: confirmed, not applied again";
            order << id;
            continue;
        }
        if (applyKyvorItem(field, item.value(QStringLiteral("data")))) {
            order << id;
            appliedNow << id;
        }
    }
    // One flush serves the whole batch, so its failure holds back each new id. With 4 noted
    // earlier and 5 and 6 new, only 4 is still confirmed.
    if (!appliedNow.isEmpty() && !pushedItemsInForce()) {
        qCWarning(lcCloud) << "CloudOrders: cloud items" << appliedNow.values()
                           << "applied, but tev.ini could not be written or flushed: not confirmed, applied again "
                              "when they come again";
        for (uint id : qAsConst(appliedNow))
            order.removeAll(id);
        appliedNow.clear();
    }
    QList<uint> confirm;
    for (uint id : qAsConst(order)) {
        // The note is made after the flush and before the confirmation. Noted earlier, an item
        // lost in a power cut would be confirmed at its next arrival without being in force.
        if (appliedNow.contains(id) && takeCloudOrder(QStringLiteral("item"), id) == DataDBManager::Taken::Failed) {
            qCWarning(lcCloud) << "CloudOrders: cloud item" << id
                               << "applied, but it cannot be noted as taken: not confirmed, applied again when it "
                                  "comes again";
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
    // The flush stands first in the condition, so the other settings reach the disk even when
    // writing the text failed.
    return mSettings->syncToDisk() && textWritten;
}

void CloudOrders::takeRemoteEvents(const QVariantMap& events)
{
    // Remote events: those answered when finished or at once are carried out
    // here; the others are confirmed, and carried out once the service has
    // taken the confirmation (handleDoneEvents) when their row says so.
    QList<uint> acknowledge;
    for (auto it = events.cbegin(); it != events.cend(); ++it) {
        const QVariantMap event = it.value().toMap();
        const QString typ = event.value(QStringLiteral("typ")).toString();
        const uint eid = event.value(QStringLiteral("eid")).toUInt();
        qCDebug(lcCloudData) << "Events:" << eid << typ;
        const Order* order = eventOrder(typ);
        // These kinds are not added to the list below: their answer depends on the outcome, and a
        // confirmation now would tell the service that they are done.
        if (order && (order->noted == Noted::AnsweredLater || order->noted == Noted::AnsweredAtOnce)) {
            takeAnsweredOrder(eid, *order, event.value(QStringLiteral("data")).toMap());
        } else if (eventTakenBefore(eid)) {
            // Carried out already: confirmed again so the service stops
            // sending it, and not carried out a second time.
            qCWarning(lcCloud) << "CloudOrders: cloud event" << eid << typ
                               << "was carried out before: confirmed, not run again";
            acknowledge << eid;
        } else {
            // The service's later answer lists ids only, so the type is kept here for
            // handleDoneEvents(). Unknown types come this way as well: they are confirmed, and
            // nothing is run for them.
            mEventTypes.insert(eid, typ);
            acknowledge << eid;
        }
    }
    if (!acknowledge.isEmpty() && mCloud)
        mCloud->confirmEvents(acknowledge);
}

void CloudOrders::takeAnsweredOrder(uint eid, const Order& order, const QVariantMap& data)
{
    const QString typ = QLatin1String(order.kind);
    // Must come before the store is asked: a running order is noted but has no outcome yet, and
    // would look like one cut short by a restart.
    if (mRunning.contains(eid)) {
        // While the archive is being made, collectLogs() finds the event and only logs it. Once
        // the upload has begun, the event is in mRunning alone and the other branch applies.
        if (mTarballs.values().contains(eid))
            doKyvorEvent(eid, typ); // says it is running already
        else
            qCDebug(lcCloudSteps) << "CloudOrders: cloud event" << eid << typ << "is still being carried out";
        return;
    }
    switch (takeCloudOrder(QStringLiteral("event"), eid)) {
    // Neither run nor answered, because without a note a later repeat could not be told from a new
    // order. If the service sends it again, it is tried again.
    case DataDBManager::Taken::Failed:
        qCWarning(lcCloud) << "CloudOrders: cloud event" << eid << typ << "not run: it cannot be noted as taken";
        return;
    case DataDBManager::Taken::Again: {
        const QString outcome = mStore ? mStore->cloudOrderOutcome(QStringLiteral("event"), eid) : QString();
        if (!outcome.isEmpty()) {
            // Its answer may not have reached the service: it goes again.
            qCWarning(lcCloud) << "CloudOrders: cloud event" << eid << typ
                               << "was carried out before: answered again, not run again";
            answerOrder(eid, outcome);
            return;
        }
        // Taken by a run that ended before it was finished.
        if (order.runs == Runs::AtMostOnce) {
            // An order that may run at most once is closed as failed instead of being repeated.
            // The reason is the update's result when there is one, otherwise the restart.
            finishOrder(eid, typ, FAILED_PREFIX + (mUpdateResult.isEmpty() ? QStringLiteral("cut short by a restart")
                                                                           : mUpdateResult));
            return;
        }
        qCWarning(lcCloud) << "CloudOrders: cloud event" << eid << typ << "was cut short by a restart: run again";
        break;
    }
    case DataDBManager::Taken::First:
        break;
    }
    // Entered before the handler runs, since collectLogs() can fail at once and finish the order.
    // Entered afterwards, the id would stay in mRunning and block each repeat.
    mRunning.insert(eid);
    if (order.handler)
        doKyvorEvent(eid, typ, data);
    // Accepting is the whole work for these kinds, so they are noted and answered in the same
    // call.
    if (order.noted == Noted::AnsweredAtOnce) {
        qCDebug(lcCloud) << "CloudOrders: cloud event" << eid << typ << "accepted";
        finishOrder(eid, typ, DONE);
    }
}

void CloudOrders::finishOrder(uint eid, const QString& typ, const QString& outcome)
{
    // The order of the steps matters: the outcome is noted before it is sent, so an answer lost on
    // the way can be repeated from the store without running the order again. If noting fails, the
    // answer still goes out.
    mRunning.remove(eid);
    // The log gets the bare reason: "failed: no folder for the archive" is written as "no folder
    // for the archive".
    if (outcome != DONE)
        FileLog(LOG_FILE).loguj(QStringLiteral("Cloud event %1 %2 failed: %3")
                                        .arg(eid)
                                        .arg(typ, outcome.mid(FAILED_PREFIX.size())));
    if (mStore && !mStore->finishCloudOrder(QStringLiteral("event"), eid, outcome))
        qCWarning(lcCloud) << "CloudOrders: cloud event" << eid << typ << "finished, but its answer could not be noted";
    answerOrder(eid, outcome);
}

void CloudOrders::answerOrder(uint eid, const QString& outcome)
{
    if (!mCloud)
        return;
    // Only the exact text "done" confirms; any other outcome, also one read back from the store,
    // is reported as a failure.
    if (outcome == DONE)
        mCloud->confirmEvents({eid});
    else
        mCloud->reportEventFailed(eid); // the reason is in tev.log
}

void CloudOrders::handleDoneEvents(const QVariantMap& reply)
{
    // Without "OK" nothing is run, and the types stay in mEventTypes for a later answer that does
    // carry it.
    if (reply.value(QStringLiteral("res")).toString() != QLatin1String("OK")) {
        qCCritical(lcCloud) << "CloudOrders::kyvorReply() - Done Events FAILURE!";
        return;
    }
    const QVariantList eids = reply.value(QStringLiteral("eids")).toList();
    for (const QVariant& v : eids) {
        const uint eid = v.toUInt();
        // Empty for an id that this run has not remembered, for example an event that was only
        // confirmed again because it had been carried out before. Such ids are skipped.
        const QString typ = mEventTypes.value(eid);
        qCDebug(lcCloudData) << "Done events:" << QStringLiteral("%1=%2").arg(eid).arg(typ);
        if (typ.isEmpty())
            continue;
        // Removed before anything runs, so a second answer with the same id finds no type and
        // starts nothing.
        mEventTypes.remove(eid);
        const Order* order = eventOrder(typ);
        if (!order || order->noted != Noted::OnConfirmation)
            continue;
        // Noted before it is run: a reboot ends the program, and a note made afterwards might
        // never be written. Only the first taking runs the order.
        const DataDBManager::Taken taken = takeCloudOrder(QStringLiteral("event"), eid);
        if (taken == DataDBManager::Taken::First)
            doKyvorEvent(eid, typ);
        else
            qCWarning(lcCloud) << "CloudOrders: cloud event" << eid << typ
                               << (taken == DataDBManager::Taken::Again ? "was carried out before: not run again"
                                                                : "not run: it cannot be noted as taken");
    }
}

DataDBManager::Taken CloudOrders::takeCloudOrder(const QString& kind, uint id)
{
    // No store counts as a failed note, so orders that depend on one are not run without it.
    return mStore ? mStore->takeCloudOrder(kind, id) : DataDBManager::Taken::Failed;
}

bool CloudOrders::eventTakenBefore(uint eid)
{
    // Without a store the event passes as new and is confirmed, but takeCloudOrder() then fails
    // and keeps it from running.
    return mStore && mStore->isCloudOrderTaken(QStringLiteral("event"), eid);
}


void CloudOrders::keepReplyStamp()
{
    if (!mCloud || !mStore)
        return;
    const uint kept = mStore->var_get(QStringLiteral("kyvor/lastReplyStamp"), 0u).toUInt();
    // Stamps are only ever raised here: with 500 kept and 700 in the client, the client keeps 700.
    // A stamp moved back could let an older reply pass as new.
    if (kept > mCloud->lastReplyStamp())
        mCloud->setLastReplyStamp(kept);
    const uint service = mStore->var_get(QStringLiteral("kyvor/lastServiceStamp"), 0u).toUInt();
    if (service > mCloud->lastServiceStamp())
        mCloud->setLastServiceStamp(service);
    // Connected after the kept stamps are set, so restoring them does not write them back to the
    // store.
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
    qCDebug(lcCloudSteps) << "CloudOrders::applyKyvorItem(" << field << ")";
    const Order* order = itemOrder(field);
    // An unknown field gives false and is therefore not confirmed. Items need no event id, so the
    // handler gets 0.
    return order && order->handler(*this, 0, data);
}

// The pointer to the member lets one method serve each plain text field of the record; the row in
// orders() selects which.
bool CloudOrders::applyRecordText(QString TermData::*field, const QVariant& data)
{
    QString& text = mData.*field;
    // An equal text is in force already: nothing is written, and a batch of such items needs no
    // flush.
    if (data.toString() == text)
        return true;
    text = data.toString();
    return storeRecord();
}

bool CloudOrders::applyVendorId(const QVariant& data)
{
    // Compared as unsigned because the value is stored signed: 3000000000 is held as -1294967296
    // and still matches when it comes again.
    if (data.toUInt() == uint(mData.vid))
        return true;
    mData.vid = qint32(data.toUInt());
    return storeRecord();
}

bool CloudOrders::applyName(const QVariant& data)
{
    mData.nazov = data.toString();
    mSettingsWritten = true;
    // The name has to be written out before the text is loaded again, or mData.ini would keep the
    // old name. The record itself is saved later, by pushedItemsInForce().
    mSettings->setValue(QStringLiteral("global/terminalName"), data.toString());
    mSettings->syncSettings();
    mData.ini = mRecord.loadIni(false);
    ++mData.syn;
    return true;
}

bool CloudOrders::applySettingsText(const QVariant& data)
{
    const QString pushed = data.toString();
    // The service only ever sees the text without the secret settings.
    if (pushed == mData.ini || pushed == SecretSettings::strip(mData.ini))
        return true;
    const QString before = mData.ini;
    // The pushed text comes without the secret settings, so the terminal's own are taken from the
    // present text, which is why it is replaced only here.
    mData.ini = SecretSettings::withLocalSecrets(pushed, mData.ini);
    mSettingsWritten = true;
    if (!mRecord.saveIni()) {
        // Not in force: a copy that comes again is not taken as in force.
        mData.ini = before;
        return false;
    }
    // Set only after a successful write; it makes pushedItemsInForce() write the text once more
    // before the flush.
    mIniPushed = true;
    return storeRecord();
}

bool CloudOrders::storeRecord()
{
    const bool ok = mRecord.save();
    if (!ok)
        qCCritical(lcCloud) << "CloudOrders::applyKyvorItem() - saveData() FAILED!";
    // Set even when saving the record failed, since the terminal's name is written to the settings
    // either way and the batch then has to be flushed. The caller gets the result of the record
    // alone.
    mSettingsWritten = true;
    mSettings->setValue(QStringLiteral("global/terminalName"), mData.nazov);
    return ok;
}

void CloudOrders::setTermSchema(QVariantMap schema, bool save)
{
    qCDebug(lcCloudSteps) << "CloudOrders::setTermSchema(" << save << ")";
    const QString host = schema.value(QStringLiteral("srvh")).toString();
    const ushort port = ushort(schema.value(QStringLiteral("srvp")).toUInt());
    const QString token = schema.value(QStringLiteral("srvt")).toString();
    qCDebug(lcCloudDetail) << "host:" << host << " port:" << port << " token:" << (token.isEmpty() ? "" : "(set)");
    // The token is replaced even by an empty one, while host and port change only when they are
    // given: an answer with "srvh" alone clears the token and keeps the port.
    mData.token = token;
    if (save)
        mRecord.save();
    if (mServer)
        mServer->setSchemaToken(token);
    // The server's address and port are written together, in one write.
    QVariantList server;
    if (!host.isEmpty()) {
        // The outer QVariant keeps key and value together as one entry. A bare list would be
        // joined to the outer list, its two elements added separately.
        server.append(QVariant(QVariantList{QStringLiteral("serverNQD/ip"), host}));
        if (mServer)
            mServer->setServerHost(host);
    }
    if (port != 0) {
        server.append(QVariant(QVariantList{QStringLiteral("serverNQD/port"), port}));
        if (mServer)
            mServer->setServerPort(port);
    }
    // With neither host nor port nothing is written, and no copy is queued for the service.
    if (!server.isEmpty()) {
        mSettings->setValues(server);
        // The copy the service gets back is taken with the move in force.
        mData.ini = mRecord.loadIni(false);
        ++mData.syn;
        mRecord.queueIniForSync();
    }
}

void CloudOrders::doKyvorEvent(uint eid, const QString& typ, const QVariantMap& data)
{
    qCDebug(lcCloudSteps) << "CloudOrders::doKyvorEvent(" << eid << typ << ")";
    const Order* order = eventOrder(typ);
    // Stops unknown kinds as well as rows without a handler, so a null function is never called.
    if (!order || !order->handler) {
        qCDebug(lcCloud) << "CloudOrders::doKyvorEvent() - Unimplemented event: " << typ;
        return;
    }
    order->handler(*this, eid, data);
}

void CloudOrders::restartTerminal(uint eid)
{
    qCDebug(lcCloud) << "CloudOrders: Restartujem terminal na ziadost z Kyvoru (eid: " << eid << ")";
    // Only asks for the restart; whoever receives the signal carries it out.
    emit rebootRequested(QStringLiteral("Remote system restart from Kyvor"));
}

void CloudOrders::collectLogs(uint eid, const QVariantMap& data)
{
    // The map is keyed by thread, so the event has to be searched for among the values. A second
    // thread for the same event would answer it twice.
    for (auto it = mTarballs.cbegin(); it != mTarballs.cend(); ++it) {
        if (it.value() == eid) {
            qCWarning(lcCloud).noquote()
                    << QString::asprintf("CloudOrders::doKyvorEvent() - event %u is already processing!", eid);
            return;
        }
    }
    mEventTypes.insert(eid, QStringLiteral("LOGS")); // the upload's type
    const int type = data.value(QStringLiteral("type")).toInt();
    // Ends as a failure with a reason, because returning silently would leave the event in
    // mRunning without an answer.
    if (type == 3) {
        // Nothing to collect: the service is told, so it does not ask again.
        sendLogsDoneFailed(eid, QStringLiteral("log type 3 collects nothing"));
        return;
    }
    // Type 2 takes the zipped logs of one folder below the backup path: with "/b" and the number
    // 42 the pattern is "/b/logs/42/logs*zip". Other types, also a missing one, which reads as 0,
    // take "*.log".
    const QString files = type == 2
            ? QStringLiteral("%1/logs/%2/logs*zip")
                      .arg(mSettings->value(QStringLiteral("global/backup"), mBackupDir).toString())
                      .arg(data.value(QStringLiteral("date")).toInt())
            : QStringLiteral("*.log");
    // On the heap because the thread writes into the folder after this method has returned.
    // Deleting the object removes the folder with its content.
    auto* dir = new QTemporaryDir(TarbalThread::workFolderTemplate());
    if (!dir->isValid()) {
        qCCritical(lcCloud) << "CloudOrders::doKyvorEvent() - Tarbal initializing failure!";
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
        // Both maps are filled before the thread starts, so its report finds the event and the
        // folder.
        mTarballs.insert(thread, eid);
        mTarballDirs.insert(thread, dir);
        // This is the thread class's own signal, which carries the file and the status;
        // QThread::finished below has neither.
        connect(thread, &TarbalThread::finished, this, &CloudOrders::tarbalFinished);
        // Released once run() has returned, not when its report arrives.
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->start(QThread::LowPriority);
        emit workingStart();
    } catch (...) {
        qCCritical(lcCloud) << "CloudOrders::doKyvorEvent() - Tarbal initializing failure!";
    }
}

void CloudOrders::tarbalFinished(QObject* object, QString file, int status)
{
    qCDebug(lcCloudSteps) << "CloudOrders::tarbalFinished(" << file << status << ")";
    // Both entries are taken out first, so waitForArchivers() no longer touches this thread or its
    // folder. The object serves only as a key here and is not used as a thread.
    const uint eid = mTarballs.take(object);
    QTemporaryDir* dir = mTarballDirs.take(object);
    // Both failures answer the event at once. After a successful start it stays in mRunning until
    // the upload's reply finishes it or uploadFailed releases it.
    if (status != 0) {
        sendLogsDoneFailed(eid, QStringLiteral("the log archive could not be made"));
        qCCritical(lcCloud) << "CloudOrders::tarbalFinished() - tarball not created!";
    } else if (!mCloud
               || !mCloud->uploadFile(file, mEventTypes.value(eid), eid, QStringLiteral("application/x-gzip"))) {
        qCCritical(lcCloud) << "CloudOrders::tarbalFinished() - upload not start!";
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
    // A copy of the keys, so the loop does not depend on the map staying unchanged.
    const auto threads = mTarballs.keys();
    for (QObject* object : threads) {
        auto* thread = static_cast<TarbalThread*>(object);
        // Cut off first, so a thread that ends during the wait does not start an upload from an
        // object being shut down. The thread's own deleteLater connection has another receiver and
        // stays.
        disconnect(thread, nullptr, this, nullptr);
        // This is only a request; wait() then blocks until run() has returned, however long the
        // thread takes to notice it.
        thread->requestInterruption();
        thread->wait();
    }
    mTarballs.clear();
    // The folders go only after the threads have ended, as these may write into them until then.
    // The interrupted orders have no outcome noted, so LOGS runs again when the service repeats it
    // after a restart.
    qDeleteAll(mTarballDirs);
    mTarballDirs.clear();
}

void CloudOrders::downloadFinished(int jobID, int errCode)
{
    qCDebug(lcCloud) << "CloudOrders::downloadFinished(" << jobID << errCode << ")";
    // Sent before the error check, so the end of the work is shown after a failed download too.
    emit workingEnd();
    if (errCode != 0) {
        qCCritical(lcCloud) << "CloudOrders::downloadFinished() - download error";
        return;
    }
    // The cloud event that asked for the download is confirmed; once the
    // service answers, the terminal restarts.
    const uint eventId = mDownloadEvents.take(jobID);
    // Noted as "REBOOT" so that handleDoneEvents() treats the service's answer to this
    // confirmation as a restart order. The type has to be in place before the confirmation is
    // sent.
    mEventTypes.insert(eventId, QStringLiteral("REBOOT"));
    if (mCloud)
        mCloud->confirmEvents({eventId});
}
