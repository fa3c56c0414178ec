#ifndef SQLITEMANAGER_H
#define SQLITEMANAGER_H

#include <QAtomicInt>
#include <QMutex>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantMap>

#include <map>

class QSqlError;
class QSqlQuery;
class QThread;

// One SQLite file behind a named connection of the Qt SQL module.
//
// The connection opened by the constructor belongs to the thread that created
// the manager (the GUI thread). A Qt connection may only be used in the thread
// that opened it, so a worker thread opens its own connection to the same file
// for the duration of its pass (ThreadConnection below); every store operation
// called from that thread then runs on it. The file is kept in WAL mode with a
// busy timeout, so the connections wait for each other instead of failing, and
// with synchronous=FULL, so a committed row survives a power cut.
class SQLiteManager : public QObject
{
    Q_OBJECT
public:
    SQLiteManager(QString fileName, bool openNow, QObject* parent = nullptr);
    ~SQLiteManager() override;

    bool openDB();
    bool closeDB();
    bool isOpen() const;

    // True when the file has a table / a column of exactly that name.
    bool checkTable(QString name);
    bool checkColumn(QString table, QString column);

    QString fileName() const { return mFileName; }
    QString connectionName() const { return mConnectionName; }

    // Opens the calling worker thread's own connection to the file; must be
    // paired with closeThreadConnection() in the same thread before it ends.
    // Called in the manager's own thread it does nothing and returns isOpen().
    bool openThreadConnection();
    void closeThreadConnection();

    // Scope guard for a worker pass (one per pass; not nested):
    //     SQLiteManager::ThreadConnection connection(dataDb);
    //     if (!connection.isOpen()) return;
    //     ... store operations of dataDb ...
    class ThreadConnection
    {
    public:
        explicit ThreadConnection(SQLiteManager* manager);
        ~ThreadConnection();
        bool isOpen() const { return mOpen; }
        ThreadConnection(const ThreadConnection&) = delete;
        ThreadConnection& operator=(const ThreadConnection&) = delete;

    private:
        SQLiteManager* mManager;
        bool mOpen;
    };

    // A transaction on the calling thread's connection; the commit rolls
    // back and returns false when it fails.
    bool beginTransaction();
    bool commitTransaction();

    // Opens a connection with the journal and durability settings above.
    static bool openConnection(QSqlDatabase& db);

    // Closes the file for good in this run: no connection of any thread is
    // opened to it again, so nothing more is written into a file found
    // damaged. Why, for the log and the screen.
    void closeForGood(const QString& cause);
    bool isClosedForGood() const { return mClosedForGood; }
    // The file closed for good was replaced by a technician: it may be opened again.
    void allowReopen() { mClosedForGood.storeRelease(0); }

    // A SQLite result code of a failed statement that means the file itself
    // cannot be read or written (full, input/output error, damaged, not a
    // database, read-only, cannot be opened), not a fault of one statement.
    static bool isStorageError(const QSqlError& error);
    // SQLITE_CORRUPT or SQLITE_NOTADB.
    static bool isDamageError(const QSqlError& error);

signals:
    // A statement failed because the file itself cannot be read or written
    // (isStorageError); cause names the file and SQLite's text; broken: the
    // file is damaged or no database (it will not get better by waiting).
    // Emitted from the thread that ran the statement.
    void storageFailed(const QString& cause, bool broken) const;

protected:
    // The connection of the calling thread: the manager's own one in its own
    // thread, the worker's connection in a worker thread (an invalid handle,
    // with a critical log line, when the worker opened none).
    QSqlDatabase db() const;
    bool inOwnThread() const;
    // A statement of the calling worker thread, one per key (the address of
    // the manager's own kept statement), kept prepared on the worker's
    // connection until closeThreadConnection(): a worker pass compiles each
    // statement once, not once per row.
    QSqlQuery& threadStatement(const void* key) const;
    // After a read of a whole table: the calling thread's connection hands
    // the pages it cached (up to 2 MB) back, rather than holding them for
    // look-ups that need a few.
    void releaseCache() const;

    // Prepares sql on q, binds the named values (":name" -> value) and runs it.
    // A failure is logged at critical level with the driver's text, after
    // failureText when one is given.
    // A failure of the file itself (read-only, damaged, full, unreadable)
    // also goes to standard error.
    bool execBound(QSqlQuery& q, const QString& sql, const QVariantMap& values,
                   const char* failureText = nullptr) const;
    // A failure of the file itself goes to standard error (reportStorageFailure).
    static void reportIfStorageError(const QString& fileName, const QString& operation, const QSqlError& error);
    // "read" for a query, "write" for any other statement.
    static QString operationOf(const QString& sql);
    // reportIfStorageError, and storageFailed when it is one.
    void noteStorageError(const QString& operation, const QSqlError& error) const;

    QSqlDatabase mDb;
    QString mFileName;
    QString mConnectionName;

private:
    QString threadConnectionName() const;

    QAtomicInt mClosedForGood{0};

    // std::map: a reference stays valid while other entries are added.
    mutable QMutex mThreadStatementsMutex;
    mutable std::map<QThread*, std::map<const void*, QSqlQuery>> mThreadStatements;
};

#endif // SQLITEMANAGER_H
