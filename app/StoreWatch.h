#ifndef STOREWATCH_H
#define STOREWATCH_H

#include <QObject>
#include <QString>

class CiselnikyDBManager;
class DataDBManager;
class FileLog;
class LudiaModel;
class ManagerPreruseni;
class PrerusenieModel;
class QTimer;
class StoreCheck;
class TEVSettings;
class TermRecord;

// Whether the terminal can record: the page check of the data database at the
// start (StoreCheck, in a worker), the failures its stores report while
// running, and the re-check every "timeout/storeRecheck" seconds (60) that
// puts the terminal back in order once a durable write goes through again.
// While in order the same check looks at whether data.db's name still leads
// to the file held open. A damaged database, and a data.db removed or
// replaced while running, is closed and stays so until a technician acts. While out
// of order the event recorder (ManagerPreruseni: manager of events) refuses
// every event.
// Thread: the GUI thread. Owner: Base, which makes it with the terminal
// record once tev.db is open, and hands it the data database, the recorder
// and the models as init makes them.
class StoreWatch : public QObject
{
    Q_OBJECT
public:
    // What the watch reads and tells; each may be null until it is made.
    struct Parts
    {
        CiselnikyDBManager* codeLists = nullptr; // tev.db ("ciselniky": code lists, the reference data)
        DataDBManager* store = nullptr;          // data.db: people and recorded events
        ManagerPreruseni* recorder = nullptr;    // records the events ("prerusenie": event)
        LudiaModel* people = nullptr;            // the people list of the screens ("ludia": people)
        PrerusenieModel* kinds = nullptr;        // the model of event kinds
    };

    StoreWatch(TEVSettings* settings, FileLog& log, TermRecord& record, const Parts& parts,
               QObject* parent = nullptr);
    ~StoreWatch() override;

    // Out of order as the screens show it: not yet while the confirmation of
    // an event stored before the failure is on the screen.
    bool isOutOfOrder() const { return mOutOfOrder && !mConfirmationHeld; }
    QString outOfOrderCause() const { return mOutOfOrderCause; }

    // tev.db could not be read at the start: out of order with its cause.
    void codeListsUnusable();
    // Starts the page check of data.db, made after the watch (or goes out
    // of order when it could not be opened), and takes its failures from now on.
    void watchStore(DataDBManager* store);
    // The recorder, the people list and the event kinds, made after the
    // watch: refused through, and read anew, as the stores fail and come back.
    void setRecorder(ManagerPreruseni* recorder, LudiaModel* people, PrerusenieModel* kinds);
    // The window has drawn its first frame: the page check may run.
    void proceedCheck();
    // Ends the page check's worker; before the data database goes.
    void dropCheck();

signals:
    // Out of order, back in order, or another cause.
    void changed();
    // tev.db can be read again (a replaced file passed its check): the event
    // kinds were read from it anew; the server's list may be fetched again.
    void codeListsRestored();

public slots:
    // A store (database, journal, photo folder) failed while running: out of
    // order with the cause in the journal, events refused, and a re-check
    // until a durable write goes through again. A damaged data database is
    // closed and stays so.
    void onStorageFailed(const QString& cause, bool broken);
    // A store failed along an event that is stored all the same (its journal
    // line or its photo could not be written): the event counts and its
    // confirmation stays on the screen; every next event is refused at once,
    // and the screens say the terminal is out of order the moment the
    // confirmation closes (confirmationClosed, or at the latest after its time,
    // "timeout/defaultPrerus" seconds, 8). The re-check writes the journal
    // lines kept back.
    void onStoredEventFault(const QString& cause);
    // The confirmation on the screen closed (OK, its time, after a delete).
    void confirmationClosed();

private slots:
    // The data store's check done in its worker: a damaged store puts the
    // terminal out of order.
    void storeChecked(QString failure);
    // A read or write of tev.db failed for its file: out of order with the
    // cause; a damaged file waits for its replacement.
    void onCodeListsFailed(const QString& cause, bool broken);
    void recheckStore();

private:
    friend class TestStorageFailure;

    void dataStoreUnusable(const QString& failure);
    // tev.db when it failed: false while it still fails (the cause shown
    // follows it); true once it is read again, the kinds read anew.
    bool recheckCodeLists();
    void startStoreRecheck();
    // A durable write of a photo's size into the working folder; empty when it went through.
    static QString probeFolder();
    uint positiveSetting(const QString& key, uint defaultValue) const;

    TEVSettings* mSettings;
    FileLog& mLog;
    TermRecord& mRecord;
    CiselnikyDBManager* mCodeLists;
    DataDBManager* mStore;
    ManagerPreruseni* mRecorder;
    LudiaModel* mPeople;
    PrerusenieModel* mKinds;
    StoreCheck* mStoreCheck = nullptr;
    bool mOutOfOrder = false;
    QString mOutOfOrderCause;
    bool mStoreFailing = false;   // out of order for a failure that may pass
    bool mConfirmationHeld = false;
    QTimer* mStoreRecheck = nullptr;
};

#endif // STOREWATCH_H
