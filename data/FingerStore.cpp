/*
 * Keeps fingerprint templates in table fingers and links them to people through ludia.fpID. save()
 * writes both tables, while the delete calls touch only fingers and leave the person's fpID as it
 * was. Listing leaves the template bytes out; templateData() fetches them for one template. Each
 * method runs its own query on the connection that mDb.db() returns.
 */
#include "FingerStore.h"
#include "DataDBManager.h"
#include "FingersList.h"
#include "LogUnit.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

TEV_LOG_UNIT(lcFingers, "tev.fingers")

FingerData FingerStore::load(uint fpID)
{
    // Returned with its zero defaults when the query fails or finds nothing, so fpID 0 tells the
    // caller that nothing was loaded.
    FingerData data;
    QSqlQuery q(mDb.db());
    q.prepare(QStringLiteral("SELECT fpID, uid, template, tplID, finger FROM fingers WHERE fpID = :fpid"));
    q.bindValue(QStringLiteral(":fpid"), fpID);
    if (q.exec()) {
        // An fpID can have several rows with different tplID; each overwrites the one before, so a
        // single template comes back. templateData() picks a particular one.
        while (q.next()) {
            data.fpID = q.value(0).toUInt();
            data.uid = q.value(1).toUInt();
            data.tplData = q.value(2).toByteArray();
            data.tplID = q.value(3).toUInt();
            data.finger = quint16(q.value(4).toUInt());
        }
    }
    qCDebug(lcFingersDetail) << "FingerStore::loadFinger(" << fpID << ") = " << data.toString();
    return data;
}

bool FingerStore::save(const FingerData& data)
{
    qCDebug(lcFingersDetail) << "FingerStore::saveFinger(" << data.toString() << ")";
    const char* failure = "FingerStore::saveFinger() ERROR:";
    QSqlQuery q(mDb.db());
    // Fails when the pair fpID and tplID, or the person's finger, is stored already; a template is
    // not overwritten, and ludia stays untouched then.
    if (!mDb.execBound(q, QStringLiteral("INSERT INTO fingers (fpID, uid, template, tplID, finger) "
                                         "VALUES(:fpID, :uid, :tpl, :tplID, :finger)"),
                       {{QStringLiteral(":fpID"), data.fpID},
                        {QStringLiteral(":uid"), data.uid},
                        {QStringLiteral(":tpl"), data.tplData},
                        {QStringLiteral(":tplID"), data.tplID},
                        {QStringLiteral(":finger"), uint(data.finger)}}, failure))
        return false;
    // Read before q is used again, since the UPDATE replaces the count.
    const bool inserted = q.numRowsAffected() > 0;
    if (!mDb.execBound(q, QStringLiteral("UPDATE ludia SET fpID = :fpID WHERE uid = :uid "),
                       {{QStringLiteral(":fpID"), data.fpID}, {QStringLiteral(":uid"), data.uid}}, failure))
        return false;
    // SQLite counts matched rows even if the value stays the same, so a person's second finger
    // under the same fpID still gives true. With a uid that matches no person the result is false,
    // although the template row has been inserted.
    return inserted && q.numRowsAffected() > 0;
}

QByteArray FingerStore::templateData(uint fpID, uint tplID)
{
    qCDebug(lcFingersDetail) << "FingerStore::getFingerTemplate(" << fpID << tplID << ")";
    QSqlQuery q(mDb.db());
    q.prepare(QStringLiteral("SELECT template FROM fingers WHERE fpID = :fpID AND tplID = :tplID"));
    q.bindValue(QStringLiteral(":fpID"), fpID);
    q.bindValue(QStringLiteral(":tplID"), tplID);
    if (q.exec() && q.next())
        return q.value(0).toByteArray();
    // Empty for an unknown template and for a failed query alike.
    return QByteArray();
}

bool FingerStore::deleteTemplate(uint fpID, uint tplID)
{
    qCDebug(lcFingersDetail) << "FingerStore::deleteFingerTemplate(" << fpID << tplID << ")";
    QSqlQuery q(mDb.db());
    q.prepare(QStringLiteral("DELETE FROM fingers WHERE fpID = :fpID AND tplID = :tplID"));
    q.bindValue(QStringLiteral(":fpID"), fpID);
    q.bindValue(QStringLiteral(":tplID"), tplID);
    if (!q.exec()) {
        qCWarning(lcFingers) << "FingerStore::deleteFingerTemplate() FAILED! ERROR:" << q.lastError().text();
        return false;
    }
    // fpID and tplID form the primary key, so one row at most goes; false without a warning means
    // there was none.
    return q.numRowsAffected() > 0;
}

bool FingerStore::deleteByUid(uint uid, int finger)
{
    qCDebug(lcFingersDetail) << "FingerStore::deleteFingerTemplateByUid(" << uid << finger << ")";
    QSqlQuery q(mDb.db());
    // A negative finger means all fingers of the person: -1 deletes every row of the uid, 0 only
    // the row with finger 0.
    if (finger < 0) {
        q.prepare(QStringLiteral("DELETE FROM fingers WHERE uid = :uid"));
    } else {
        q.prepare(QStringLiteral("DELETE FROM fingers WHERE uid = :uid AND finger = :finger"));
        q.bindValue(QStringLiteral(":finger"), finger);
    }
    q.bindValue(QStringLiteral(":uid"), uid);
    if (!q.exec()) {
        qCWarning(lcFingers) << "FingerStore::deleteFingerTemplateByUid() FAILED! ERROR:" << q.lastError().text();
        return false;
    }
    return q.numRowsAffected() > 0;
}

int FingerStore::count()
{
    qCDebug(lcFingersDetail) << "FingerStore::countFingers()";
    // Stays -1 when the query fails, which keeps a failure apart from an empty table's 0.
    int result = -1;
    QSqlQuery q(mDb.db());
    if (q.exec(QStringLiteral("SELECT COUNT(*) FROM fingers")) && q.next())
        result = q.value(0).toInt();
    qCDebug(lcFingersData) << "FingerStore::countFingers()=" << result;
    return result;
}

bool FingerStore::loadAll(FingersList* list, uint uid)
{
    qCDebug(lcFingersDetail) << "FingerStore::loadFingers(): mazem zoznam";
    if (!list)
        return false;
    // Emptied before the query, so a failed load does not leave the previous entries behind.
    list->clear();
    QSqlQuery q(mDb.db());
    // uid 0 asks for everybody's templates, sorted so that those of one person stand together.
    if (uid != 0) {
        q.prepare(QStringLiteral("SELECT fpID, uid, tplID, finger FROM fingers WHERE uid = :uid"));
        q.bindValue(QStringLiteral(":uid"), uid);
    } else {
        q.prepare(QStringLiteral("SELECT fpID, uid, tplID, finger FROM fingers ORDER BY uid"));
    }
    if (!q.exec())
        return false;
    qCDebug(lcFingersDetail) << "FingerStore::loadFingers(): nacitavam z DB";
    int count = 0;
    while (q.next()) {
        // The template column is not selected, so tplData stays empty and toString() logs size 0
        // here.
        FingerData f;
        f.fpID = q.value(0).toUInt();
        f.uid = q.value(1).toUInt();
        f.tplID = q.value(2).toUInt();
        f.finger = quint16(q.value(3).toUInt());
        qCDebug(lcFingersDetail) << f.toString();
        list->append(f);
        ++count;
    }
    qCDebug(lcFingersDetail) << "FingerStore::loadFingers(): DONE " << count;
    // True also when no row was found; the list is then empty.
    return true;
}
