/*
 * Stores, reads and deletes single rows of table vars, one per key, each call with its own query
 * on the connection that mDb.db() returns. Values go in and out as QVariant.
 */
#include "DataVars.h"
#include "DataDBManager.h"
#include "LogUnit.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

TEV_LOG_UNIT(lcVars, "tev.vars")

bool DataVars::set(QString key, QVariant value)
{
    qCDebug(lcVarsDetail) << "DataVars::var_set(" << key << value << ")";
    QSqlQuery q(mDb.db());
    // REPLACE relies on key being UNIQUE: an existing row gives way to the new one, so a key keeps
    // one value and the call serves for both adding and changing.
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO vars (key, value) VALUES(:key, :value)"));
    q.bindValue(QStringLiteral(":key"), key);
    q.bindValue(QStringLiteral(":value"), value);
    if (!q.exec()) {
        qCCritical(lcVars) << "DataVars::var_set(" << key << value << ") ERROR:" << q.lastError().text();
        return false;
    }
    return q.numRowsAffected() > 0;
}

QVariant DataVars::get(QString key, QVariant defaultValue)
{
    qCDebug(lcVarsDetail) << "DataVars::var_get(" << key << defaultValue << ")";
    QSqlQuery q(mDb.db());
    q.prepare(QStringLiteral("SELECT value FROM vars WHERE key=:key"));
    q.bindValue(QStringLiteral(":key"), key);
    if (!q.exec()) {
        qCCritical(lcVars) << "DataVars::var_get(" << key << ") ERROR:" << q.lastError().text();
        return defaultValue;
    }
    // The default stands for a missing key as well as for a failed query, so the caller cannot
    // tell them apart.
    return q.next() ? q.value(0) : defaultValue;
}

bool DataVars::remove(QString key)
{
    qCDebug(lcVarsDetail) << "DataVars::var_del(" << key << ")";
    QSqlQuery q(mDb.db());
    q.prepare(QStringLiteral("DELETE FROM vars WHERE key = :key"));
    q.bindValue(QStringLiteral(":key"), key);
    if (!q.exec()) {
        qCCritical(lcVars) << "DataVars::var_del(" << key << ") ERROR:" << q.lastError().text();
        return false;
    }
    // False also when the key was not there; only a failed statement is logged.
    return q.numRowsAffected() > 0;
}
