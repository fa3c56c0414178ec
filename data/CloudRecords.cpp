/*
 * Keeps two small tables through the connection that mDb hands out. An order passes through
 * cloud_taken as one row: takeOrder() inserts it, finishOrder() writes the answer into it, and
 * orderOutcome() and isOrderTaken() read it back. These steps meet only in the database, so they
 * also work across a restart. Settings changes wait in sync, where addSyncItem() puts them,
 * loadSyncItems() lists them and delSyncItem() takes them out.
 */
#include "CloudRecords.h"
#include "DataDBManager.h"
#include "LogUnit.h"

#include <QDateTime>
#include <QDebug>
#include <QSqlQuery>

TEV_LOG_UNIT(lcCloudRecords, "tev.cloudrecords")

namespace {
qint64 nowSecs()
{
    return QDateTime::currentSecsSinceEpoch();
}
} // namespace

// ---- orders of the cloud service carried out --------------------------------------

CloudRecords::Taken CloudRecords::takeOrder(const QString& kind, uint id)
{
    qCDebug(lcCloudRecordsDetail) << "CloudRecords::takeCloudOrder(" << kind << id << ")";
    if (!prepareOrderTable())
        return Taken::Failed;
    QSqlQuery q(mDb.db());
    // The primary key (kind, id) makes the insert itself the test: a pair already noted is ignored
    // and affects 0 rows, so no lookup has to come first and the time of the first note stays.
    if (!mDb.execBound(q, QStringLiteral("INSERT OR IGNORE INTO cloud_taken (kind, id, at) VALUES(:kind, :id, :at)"),
                       {{QStringLiteral(":kind"), kind}, {QStringLiteral(":id"), id}, {QStringLiteral(":at"), nowSecs()}},
                       "CloudRecords::takeCloudOrder() ERROR:"))
        return Taken::Failed;
    // Has to be read before q is used again for the deletion below.
    if (q.numRowsAffected() <= 0)
        return Taken::Again;
    // A reply can be played back only while its stamp is near the clock
    // (minutes); a month of ids is far beyond that.
    mDb.execBound(q, QStringLiteral("DELETE FROM cloud_taken WHERE at < :bound"),
                  {{QStringLiteral(":bound"), nowSecs() - 30 * 86400}});
    // Still First when the deletion failed: the order is noted by then, and old rows left behind
    // are tried again at the next new order.
    return Taken::First;
}

bool CloudRecords::prepareOrderTable()
{
    if (mOrderTableReady)
        return true;
    QSqlQuery q(mDb.db());
    if (!mDb.execBound(q, QStringLiteral("CREATE TABLE IF NOT EXISTS cloud_taken (kind VARCHAR(8) NOT NULL, "
                                         "id INT NOT NULL, at INT NOT NULL DEFAULT 0, outcome TEXT, "
                                         "PRIMARY KEY (kind, id))"),
                       {}, "CloudRecords::takeCloudOrder() ERROR:"))
        return false;
    bool hasOutcome = false;
    // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so its real columns are looked
    // up; value(1) of table_info is the column name.
    if (q.exec(QStringLiteral("PRAGMA table_info(cloud_taken)")))
        while (q.next())
            hasOutcome = hasOutcome || q.value(1).toString() == QLatin1String("outcome");
    // Rows already in the table get a NULL outcome, which orderOutcome() reads as an empty answer.
    if (!hasOutcome
        && !mDb.execBound(q, QStringLiteral("ALTER TABLE cloud_taken ADD COLUMN outcome TEXT"), {},
                          "CloudRecords::takeCloudOrder() ERROR:"))
        return false;
    // Set only once both steps went through, so after a failure the next call tries them again.
    mOrderTableReady = true;
    return true;
}

bool CloudRecords::finishOrder(const QString& kind, uint id, const QString& outcome)
{
    if (!prepareOrderTable())
        return false;
    QSqlQuery q(mDb.db());
    // An update, so a pair that was not taken matches no row and gets no note through this call.
    return mDb.execBound(q, QStringLiteral("UPDATE cloud_taken SET outcome = :outcome WHERE kind = :kind AND id = :id"),
                         {{QStringLiteral(":outcome"), outcome}, {QStringLiteral(":kind"), kind},
                          {QStringLiteral(":id"), id}},
                         "CloudRecords::finishCloudOrder() ERROR:");
}

QString CloudRecords::orderOutcome(const QString& kind, uint id)
{
    if (!prepareOrderTable())
        return QString();
    QSqlQuery q(mDb.db());
    q.prepare(QStringLiteral("SELECT outcome FROM cloud_taken WHERE kind = :kind AND id = :id"));
    q.bindValue(QStringLiteral(":kind"), kind);
    q.bindValue(QStringLiteral(":id"), id);
    // A missing row, a NULL outcome and a failed query all come out as an empty string.
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

// Does not call prepareOrderTable(), so asking writes nothing; a query that fails answers false.
bool CloudRecords::isOrderTaken(const QString& kind, uint id)
{
    // No table yet: nothing taken yet.
    QSqlQuery q(mDb.db());
    q.prepare(QStringLiteral("SELECT 1 FROM cloud_taken WHERE kind = :kind AND id = :id"));
    q.bindValue(QStringLiteral(":kind"), kind);
    q.bindValue(QStringLiteral(":id"), id);
    return q.exec() && q.next();
}

// ---- settings changes waiting for the service ----------------------------------------

bool CloudRecords::addSyncItem(QString field, QVariant data)
{
    // The value is not logged: the "ini" item carries the whole settings text.
    qCDebug(lcCloudRecordsDetail) << "CloudRecords::addSyncItem(" << field << ")";
    // With ts 0 the waiting row goes whatever its time, so the field has a single row after the
    // insert.
    delSyncItem(field, 0);
    QSqlQuery q(mDb.db());
    if (!mDb.execBound(q, QStringLiteral("INSERT INTO sync (field, data, ts) VALUES(:field, :data, :ts)"),
                       {{QStringLiteral(":field"), field},
                        {QStringLiteral(":data"), data},
                        {QStringLiteral(":ts"), uint(nowSecs())}}, "CloudRecords::addSyncItem() ERROR:"))
        return false;
    return q.lastInsertId().toLongLong() != 0;
}

void CloudRecords::delSyncItem(QString field, uint ts)
{
    qCDebug(lcCloudRecordsDetail) << "CloudRecords::delSyncItem(" << field << ts << ")";
    QSqlQuery q(mDb.db());
    // The bound spares a newer change: if the item of time 1000 was replaced by one of time 1005,
    // a call with ts 1000 leaves the newer row waiting.
    if (ts != 0)
        mDb.execBound(q, QStringLiteral("DELETE FROM sync WHERE field = :field AND ts <= :ts"),
                      {{QStringLiteral(":field"), field}, {QStringLiteral(":ts"), ts}}, "delSyncItem() ERROR:");
    else
        mDb.execBound(q, QStringLiteral("DELETE FROM sync WHERE field = :field "), {{QStringLiteral(":field"), field}},
                      "delSyncItem() ERROR:");
    qCDebug(lcCloudRecordsData) << "CloudRecords::delSyncItem() Last query: " << q.lastQuery();
}

QList<SyncItem> CloudRecords::loadSyncItems()
{
    qCDebug(lcCloudRecordsDetail) << "CloudRecords::loadSyncItems()";
    QList<SyncItem> items;
    QSqlQuery q(mDb.db());
    // A failed read gives an empty list, the same as nothing waiting. The query has no ORDER BY,
    // so callers cannot rely on the order of the items.
    if (!q.exec(QStringLiteral("SELECT ts, field, data FROM sync ;")))
        return items;
    while (q.next()) {
        SyncItem item;
        item.ts = q.value(0).toUInt();
        item.field = q.value(1).toString();
        item.data = q.value(2);
        items.append(item);
    }
    return items;
}
