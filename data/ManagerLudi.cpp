/*
 * Moves the people list from the data database into the model and writes changes to single people
 * back to the database. A full reload runs either directly in the call or in a worker thread,
 * whose result comes back to listRead() as a queued call, so the worker itself never touches the
 * model or the members. At most one reader exists at a time. Adding a person, editing one and
 * assigning a card first load the stored record, where uid 0 means that nobody was found.
 */
#include "ManagerLudi.h"
#include "ClovekData.h"
#include "DataDBManager.h"
#include "FreedMemory.h"
#include "LogUnit.h"
#include "LudiaModel.h"

#include <QDebug>
#include <QThread>

TEV_LOG_UNIT(lcPeople, "tev.people")

ManagerLudi::ManagerLudi(LudiaModel* model, DataDBManager* db, QObject* parent)
    : QObject(parent)
    , mModel(model)
    , mDb(db)
{
    connect(mModel, &LudiaModel::peopleUpdated, this, [this] { mFirstListPending = false; });
}

ManagerLudi::~ManagerLudi()
{
    // Destroying a QThread that still runs aborts the program, and the worker still uses the
    // database.
    if (mReader) {
        mReader->wait();
        delete mReader;
    }
}

void ManagerLudi::obnovModelData()
{
    if (mDb->nacitajLudi(mModel))
        emit peopleListLoaded(mModel->peopleCount());
}

void ManagerLudi::obnovModelNaPozadi()
{
    if (mModel->peopleCount() == 0)
        mFirstListPending = true;
    // A non-null mReader means a read is under way until listRead() clears it; further requests
    // collapse into one repeat.
    if (mReader) {
        // Read again once the running read is done: it may predate the change.
        mReadAgain = true;
        return;
    }
    DataDBManager* db = mDb;
    mReader = QThread::create([this, db]() {
        PeopleList people;
        int width = 4;
        bool ok = false;
        {
            SQLiteManager::ThreadConnection connection(db);
            ok = connection.isOpen() && db->nacitajZoznamLudi(people, width);
        }
        // The lambda carries its own copies of the results, since the worker's locals may be gone
        // when it runs.
        QMetaObject::invokeMethod(this, [this, ok, people, width]() { listRead(ok, people, width); },
                                  Qt::QueuedConnection);
        // The read's buffers and the connection's page cache are freed now.
        FreedMemory::release();
    });
    mReader->start(QThread::LowPriority);
}

void ManagerLudi::listRead(bool ok, const PeopleList& people, int idWidth)
{
    // The call was posted before the worker's last step, so the thread may still be finishing.
    mReader->wait();
    delete mReader;
    mReader = nullptr;
    // No rows will arrive to end the wait; otherwise the flag stays set until peopleUpdated().
    if (!ok || people.isEmpty())
        mFirstListPending = false;
    if (ok) {
        mModel->updatePeople(people, idWidth);
        emit peopleListLoaded(people.size());
    }
    else
        qCWarning(lcPeople) << "ManagerLudi: the people list could not be read; the shown list stays";
    // mReader is null by now, so this call starts a new read.
    if (mReadAgain) {
        mReadAgain = false;
        obnovModelNaPozadi();
    }
}

bool ManagerLudi::pridajCloveka(uint dochid, QString titul, QString meno, QString priez, uint admin)
{
    qCDebug(lcPeople) << "ManagerLudi::pridajCloveka()";
    if (dochid == 0)
        return false;
    ClovekData c = mDb->nacitajCloveka(dochid, true);
    if (c.uid != 0) {
        qCDebug(lcPeople) << "pridajCloveka(): Clovek s dochid " << dochid << " uz existuje!";
        return false;
    }
    c.dochid = dochid;
    c.titul = titul;
    c.meno = meno;
    c.priez = priez;
    c.admin = qint32(admin);
    return mDb->pridajCloveka(c);
}

bool ManagerLudi::upravCloveka(uint uid, uint dochid, QString titul, QString meno, QString priez, uint admin)
{
    if (uid == 0 || dochid == 0)
        return false;
    qCDebug(lcPeople) << "ManagerLudi::upravCloveka()";
    // Starting from the stored record keeps the fields not given here, such as the card.
    ClovekData c = mDb->nacitajCloveka(uid, false);
    if (c.uid == 0) {
        qCDebug(lcPeople) << "upravCloveka(): Clovek s uid " << uid << " neexistuje!";
        return false;
    }
    c.dochid = dochid;
    c.titul = titul;
    c.meno = meno;
    c.priez = priez;
    c.admin = qint32(admin);
    return mDb->upravCloveka(c, true);
}

bool ManagerLudi::zmazCloveka(uint uid)
{
    qCDebug(lcPeople) << "ManagerLudi::zmazCloveka()";
    return mDb->zmazCloveka(uid, true);
}

bool ManagerLudi::priradKartu(uint uid, QString karta)
{
    qCDebug(lcPeople) << "ManagerLudi::priradKartu()";
    ClovekData c = mDb->nacitajCloveka(uid, false);
    if (c.uid == 0) {
        qCDebug(lcPeople) << "priradKartu(): Clovek s uid " << uid << " neexistuje!";
        return false;
    }
    c.karta = karta;
    return mDb->upravCloveka(c, true);
}

bool ManagerLudi::existujeAdmin()
{
    const int n = mDb->pocetAdminov();
    qCDebug(lcPeople) << "ManagerLudi::existujeAdmin()=" << (n > 0 ? "true" : "false");
    return n > 0;
}
