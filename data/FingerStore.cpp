#include "FingerStore.h"
#include "DataDBManager.h"
#include "FingersList.h"
#include "Globals.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

FingerData FingerStore::load(uint fpID)
{
    FingerData data;
    QSqlQuery q(mDb.db());
    q.prepare(QStringLiteral("SELECT fpID, uid, template, tplID, finger FROM fingers WHERE fpID = :fpid"));
    q.bindValue(QStringLiteral(":fpid"), fpID);
    if (q.exec()) {
        while (q.next()) {
            data.fpID = q.value(0).toUInt();
            data.uid = q.value(1).toUInt();
            data.tplData = q.value(2).toByteArray();
            data.tplID = q.value(3).toUInt();
            data.finger = quint16(q.value(4).toUInt());
        }
    }
    if (debugLevel >= 2)
        qDebug() << "DataDBManager::loadFinger(" << fpID << ") = " << data.toString();
    return data;
}

bool FingerStore::save(const FingerData& data)
{
    if (debugLevel >= 2)
        qDebug() << "DataDBManager::saveFinger(" << data.toString() << ")";
    const char* failure = "DataDBManager::saveFinger() ERROR:";
    QSqlQuery q(mDb.db());
    if (!mDb.execBound(q, QStringLiteral("INSERT INTO fingers (fpID, uid, template, tplID, finger) "
                                         "VALUES(:fpID, :uid, :tpl, :tplID, :finger)"),
                       {{QStringLiteral(":fpID"), data.fpID},
                        {QStringLiteral(":uid"), data.uid},
                        {QStringLiteral(":tpl"), data.tplData},
                        {QStringLiteral(":tplID"), data.tplID},
                        {QStringLiteral(":finger"), uint(data.finger)}}, failure))
        return false;
    const bool inserted = q.numRowsAffected() > 0;
    if (!mDb.execBound(q, QStringLiteral("UPDATE ludia SET fpID = :fpID WHERE uid = :uid "),
                       {{QStringLiteral(":fpID"), data.fpID}, {QStringLiteral(":uid"), data.uid}}, failure))
        return false;
    return inserted && q.numRowsAffected() > 0;
}

QByteArray FingerStore::templateData(uint fpID, uint tplID)
{
    if (debugLevel >= 2)
        qDebug() << "DataDBManager::getFingerTemplate(" << fpID << tplID << ")";
    QSqlQuery q(mDb.db());
    q.prepare(QStringLiteral("SELECT template FROM fingers WHERE fpID = :fpID AND tplID = :tplID"));
    q.bindValue(QStringLiteral(":fpID"), fpID);
    q.bindValue(QStringLiteral(":tplID"), tplID);
    if (q.exec() && q.next())
        return q.value(0).toByteArray();
    return QByteArray();
}

bool FingerStore::deleteTemplate(uint fpID, uint tplID)
{
    if (debugLevel >= 2)
        qDebug() << "DataDBManager::deleteFingerTemplate(" << fpID << tplID << ")";
    QSqlQuery q(mDb.db());
    q.prepare(QStringLiteral("DELETE FROM fingers WHERE fpID = :fpID AND tplID = :tplID"));
    q.bindValue(QStringLiteral(":fpID"), fpID);
    q.bindValue(QStringLiteral(":tplID"), tplID);
    if (!q.exec()) {
        qWarning() << "DataDBManager::deleteFingerTemplate() FAILED! ERROR:" << q.lastError().text();
        return false;
    }
    return q.numRowsAffected() > 0;
}

bool FingerStore::deleteByUid(uint uid, int finger)
{
    if (debugLevel >= 2)
        qDebug() << "DataDBManager::deleteFingerTemplateByUid(" << uid << finger << ")";
    QSqlQuery q(mDb.db());
    if (finger < 0) {
        q.prepare(QStringLiteral("DELETE FROM fingers WHERE uid = :uid"));
    } else {
        q.prepare(QStringLiteral("DELETE FROM fingers WHERE uid = :uid AND finger = :finger"));
        q.bindValue(QStringLiteral(":finger"), finger);
    }
    q.bindValue(QStringLiteral(":uid"), uid);
    if (!q.exec()) {
        qWarning() << "DataDBManager::deleteFingerTemplateByUid() FAILED! ERROR:" << q.lastError().text();
        return false;
    }
    return q.numRowsAffected() > 0;
}

int FingerStore::count()
{
    if (debugLevel >= 2)
        qDebug() << "DataDBManager::countFingers()";
    int result = -1;
    QSqlQuery q(mDb.db());
    if (q.exec(QStringLiteral("SELECT COUNT(*) FROM fingers")) && q.next())
        result = q.value(0).toInt();
    if (debugLevel >= 3)
        qDebug() << "DataDBManager::countFingers()=" << result;
    return result;
}

bool FingerStore::loadAll(FingersList* list, uint uid)
{
    if (debugLevel >= 2)
        qDebug() << "DataDBManager::loadFingers(): mazem zoznam";
    if (!list)
        return false;
    list->clear();
    QSqlQuery q(mDb.db());
    if (uid != 0) {
        q.prepare(QStringLiteral("SELECT fpID, uid, tplID, finger FROM fingers WHERE uid = :uid"));
        q.bindValue(QStringLiteral(":uid"), uid);
    } else {
        q.prepare(QStringLiteral("SELECT fpID, uid, tplID, finger FROM fingers ORDER BY uid"));
    }
    if (!q.exec())
        return false;
    if (debugLevel >= 2)
        qDebug() << "DataDBManager::loadFingers(): nacitavam z DB";
    int count = 0;
    while (q.next()) {
        FingerData f;
        f.fpID = q.value(0).toUInt();
        f.uid = q.value(1).toUInt();
        f.tplID = q.value(2).toUInt();
        f.finger = quint16(q.value(3).toUInt());
        if (debugLevel >= 2)
            qDebug() << f.toString();
        list->append(f);
        ++count;
    }
    if (debugLevel >= 2)
        qDebug() << "DataDBManager::loadFingers(): DONE " << count;
    return true;
}
