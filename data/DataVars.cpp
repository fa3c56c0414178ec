#include "DataVars.h"
#include "DataDBManager.h"
#include "Globals.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

bool DataVars::set(QString key, QVariant value)
{
    if (debugLevel >= 2)
        qDebug() << "DataDBManager::var_set(" << key << value << ")";
    QSqlQuery q(mDb.db());
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO vars (key, value) VALUES(:key, :value)"));
    q.bindValue(QStringLiteral(":key"), key);
    q.bindValue(QStringLiteral(":value"), value);
    if (!q.exec()) {
        qCritical() << "DataDBManager::var_set(" << key << value << ") ERROR:" << q.lastError().text();
        return false;
    }
    return q.numRowsAffected() > 0;
}

QVariant DataVars::get(QString key, QVariant defaultValue)
{
    if (debugLevel >= 2)
        qDebug() << "DataDBManager::var_get(" << key << defaultValue << ")";
    QSqlQuery q(mDb.db());
    q.prepare(QStringLiteral("SELECT value FROM vars WHERE key=:key"));
    q.bindValue(QStringLiteral(":key"), key);
    if (!q.exec()) {
        qCritical() << "DataDBManager::var_get(" << key << ") ERROR:" << q.lastError().text();
        return defaultValue;
    }
    return q.next() ? q.value(0) : defaultValue;
}

bool DataVars::remove(QString key)
{
    if (debugLevel >= 2)
        qDebug() << "DataDBManager::var_del(" << key << ")";
    QSqlQuery q(mDb.db());
    q.prepare(QStringLiteral("DELETE FROM vars WHERE key = :key"));
    q.bindValue(QStringLiteral(":key"), key);
    if (!q.exec()) {
        qCritical() << "DataDBManager::var_del(" << key << ") ERROR:" << q.lastError().text();
        return false;
    }
    return q.numRowsAffected() > 0;
}
