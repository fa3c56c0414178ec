/*
 * Gives each thread its own connection to one SQLite file and routes statements to the right one.
 * The manager's own thread uses mDb; a worker calls openThreadConnection() first, and db() then
 * finds its connection by a name built from the thread's address. Both kinds of connection are set
 * up by openConnection(). Failed statements and commits pass through noteStorageError(), which
 * raises storageFailed() only when the file itself is at fault. closeForGood() sets a flag that
 * both ways of opening test, until allowReopen() clears it.
 */
#include "SQLiteManager.h"
#include "LogUnit.h"
#include "MessageHandler.h"

#include <QAtomicInt>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

TEV_LOG_UNIT(lcSqlite, "tev.sqlite")

namespace {
// Numbers the connections; the first manager owns "..._1".
QAtomicInt connectionCounter(0);

const QString DRIVER = QStringLiteral("QSQLITE");
// How long a statement waits for another connection's write to finish.
const QString CONNECT_OPTIONS = QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000");

} // namespace

bool SQLiteManager::isStorageError(const QSqlError& error)
{
    bool ok = false;
    // SQLite puts the primary code in the low byte of an extended one: 778 (a failed write) & 0xff
    // is 10, SQLITE_IOERR. Without the mask, extended codes would match no case below. Error text
    // that is not a number leaves ok false and counts as no storage error.
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    if (!ok)
        return false;
    // SQLITE_BUSY (5) is not listed, so a lock wait that runs out is logged by the caller but
    // raises no storageFailed().
    switch (code) {
    case 3:  // SQLITE_PERM
    case 8:  // SQLITE_READONLY
    case 10: // SQLITE_IOERR
    case 11: // SQLITE_CORRUPT
    case 13: // SQLITE_FULL
    case 14: // SQLITE_CANTOPEN
    case 26: // SQLITE_NOTADB
        return true;
    default:
        return false;
    }
}

// Both codes here are also in isStorageError(), so a damage error is always a storage error too.
// noteStorageError() relies on that: it asks this question only after the other one said yes.
bool SQLiteManager::isDamageError(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (code == 11 || code == 26);
}

namespace {
// The database, its write-ahead log and its shared-memory index hold card
// codes: only the owner may read them. SQLite gives the two companion files
// the mode of the database file, so an absent database is created empty and
// owner-only before SQLite opens it, and existing files are made so.
void restrictDatabaseToOwner(const QString& fileName)
{
    if (fileName.isEmpty() || fileName.startsWith(QLatin1Char(':')))
        return; // in memory
    restrictToOwner(fileName);
    for (const QString& name : {fileName + QStringLiteral("-wal"), fileName + QStringLiteral("-shm")}) {
        if (QFile::exists(name))
            restrictToOwner(name);
    }
}
} // namespace

SQLiteManager::SQLiteManager(QString fileName, bool openNow, QObject* parent)
    : QObject(parent)
    , mFileName(std::move(fileName))
{
    qCDebug(lcSqliteSteps) << "Construct SQLiteManager(" << mFileName << ")";
    // The destructor counts down again, so numbers are reused. With managers 1 and 2 alive,
    // deleting 1 sets the counter to 1; the next manager draws 2, finds that name taken and
    // becomes "SQLiteManager_connection_2_3".
    int number = ++connectionCounter;
    mConnectionName = QStringLiteral("SQLiteManager_connection_%1").arg(number);
    // Managers deleted out of order would hand out a name still in use, and
    // adding it again would cut the older manager off its file.
    while (QSqlDatabase::contains(mConnectionName))
        mConnectionName = QStringLiteral("SQLiteManager_connection_%1_%2").arg(number).arg(++connectionCounter);
    qCDebug(lcSqliteDetail) << "mConnectionName = " << mConnectionName;

    mDb = QSqlDatabase::addDatabase(DRIVER, mConnectionName);
    mDb.setDatabaseName(mFileName);
    mDb.setConnectOptions(CONNECT_OPTIONS);
    // A failed open does not stop the construction, so the creator has to ask isOpen() before
    // using the store.
    if (openNow) {
        openDB();
        if (!mDb.isOpen())
            qCCritical(lcSqlite) << "Cannot open database file: " << mFileName;
    }
}

SQLiteManager::~SQLiteManager()
{
    qCDebug(lcSqliteDetail) << "Destruct SQLiteManager";
    if (mDb.isOpen())
        closeDB();
    --connectionCounter;
    // QSqlDatabase handles share one connection, and Qt wants none left when the name is removed.
    // Assigning an empty handle drops the member's hold first.
    mDb = QSqlDatabase();
    QSqlDatabase::removeDatabase(mConnectionName);
}

bool SQLiteManager::openConnection(QSqlDatabase& db)
{
    if (!db.open()) {
        qCCritical(lcSqlite) << "DB Error:" << db.lastError().text();
        reportStorageFailure(db.databaseName(), QStringLiteral("open"), db.lastError().text());
        return false;
    }
    QSqlQuery q(db);
    // WAL lets the worker threads' connections read while the GUI thread
    // writes; FULL makes every commit durable before the call returns. The
    // first statement is also the first read of the file: a damaged or
    // unreadable file shows here.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) {
        qCCritical(lcSqlite) << "SQLiteManager: journal_mode=WAL failed:" << q.lastError().text();
        reportIfStorageError(db.databaseName(), QStringLiteral("open"), q.lastError());
    }
    if (!q.exec(QStringLiteral("PRAGMA synchronous=FULL")))
        qCCritical(lcSqlite) << "SQLiteManager: synchronous=FULL failed:" << q.lastError().text();
    return true;
}

void SQLiteManager::releaseCache() const
{
    QSqlQuery q(db());
    q.exec(QStringLiteral("PRAGMA shrink_memory"));
}

QString SQLiteManager::operationOf(const QString& sql)
{
    // Trimming lets a statement that starts with a line break or blanks still count as a read. The
    // word only fills the failure text and decides nothing.
    return sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive) ? QStringLiteral("read")
                                                                                  : QStringLiteral("write");
}

void SQLiteManager::reportIfStorageError(const QString& fileName, const QString& operation, const QSqlError& error)
{
    if (isStorageError(error))
        reportStorageFailure(fileName, operation, error.text());
}

void SQLiteManager::noteStorageError(const QString& operation, const QSqlError& error) const
{
    if (!isStorageError(error))
        return;
    // The report gets the full path, while the signal's text carries just the file name without
    // its directory.
    reportStorageFailure(mFileName, operation, error.text());
    emit storageFailed(
            QStringLiteral("%1: cannot %2: %3").arg(QFileInfo(mFileName).fileName(), operation, error.text()),
            isDamageError(error));
}

void SQLiteManager::closeForGood(const QString& cause)
{
    // The exchange returns the old value, so only the first call logs its cause, even when several
    // threads report the same file. The flag is set before the close, so no new opening can slip
    // in after it.
    if (mClosedForGood.fetchAndStoreOrdered(1) == 0)
        qCCritical(lcSqlite).noquote() << "SQLiteManager:" << mFileName << "closed until a technician acts:" << cause;
    // Only the manager's own connection is closed here; one that a worker already holds ends with
    // its closeThreadConnection().
    if (mDb.isOpen())
        mDb.close();
}

// An already open file gives false, not true: the result says whether this call opened it. Use
// isOpen() to ask about the state.
bool SQLiteManager::openDB()
{
    qCDebug(lcSqliteDetail) << "SQLiteManager::openDB()";
    if (mDb.isOpen()) {
        qCCritical(lcSqlite) << "Cannot open DB - DB is opened!";
        return false;
    }
    // Tested before restrictDatabaseToOwner(), so a file closed for good is not touched at all.
    if (mClosedForGood.loadAcquire() != 0)
        return false;
    restrictDatabaseToOwner(mFileName);
    return openConnection(mDb);
}

bool SQLiteManager::closeDB()
{
    qCDebug(lcSqliteDetail) << "SQLiteManager::closeDB()";
    if (!mDb.isOpen()) {
        qCDebug(lcSqliteDetail) << "Cannot close DB - DB is not opened!";
        return false;
    }
    mDb.close();
    return true;
}

bool SQLiteManager::isOpen() const
{
    return mDb.isOpen();
}

bool SQLiteManager::inOwnThread() const
{
    // Compares with the QObject's thread, so moving the manager to another thread would also
    // change who is handed mDb.
    return QThread::currentThread() == thread();
}

QString SQLiteManager::threadConnectionName() const
{
    // The manager's name keeps two stores apart within one thread, and the address keeps threads
    // apart. A later thread may get the address of one that ended, which is why a worker must
    // close its connection before it ends.
    return QStringLiteral("%1_thread_%2").arg(mConnectionName)
            .arg(quintptr(QThread::currentThread()), 0, 16);
}

// On false no transaction is open, and the caller's statements would each commit by themselves.
bool SQLiteManager::beginTransaction()
{
    QSqlDatabase conn = db();
    if (conn.isOpen() && conn.transaction())
        return true;
    qCWarning(lcSqlite) << "SQLiteManager: no transaction on" << mFileName << conn.lastError().text();
    return false;
}

bool SQLiteManager::commitTransaction()
{
    QSqlDatabase conn = db();
    if (conn.commit())
        return true;
    qCCritical(lcSqlite) << "SQLiteManager: commit FAILED on" << mFileName << conn.lastError().text();
    // The error is read before the rollback, which may replace the connection's last error.
    noteStorageError(QStringLiteral("write"), conn.lastError());
    // A failed COMMIT can leave the transaction open, and the next beginTransaction() on this
    // connection would then fail.
    conn.rollback();
    return false;
}

QSqlDatabase SQLiteManager::db() const
{
    if (inOwnThread())
        return mDb;
    const QString name = threadConnectionName();
    if (!QSqlDatabase::contains(name)) {
        qCCritical(lcSqlite) << "SQLiteManager: no connection to" << mFileName << "opened in this thread!";
        return QSqlDatabase();
    }
    return QSqlDatabase::database(name, false);
}

bool SQLiteManager::openThreadConnection()
{
    if (inOwnThread())
        return isOpen();
    if (mClosedForGood.loadAcquire() != 0)
        return false;
    const QString name = threadConnectionName();
    // A connection this thread registered earlier is reused, and opened again if it was closed;
    // adding the same name twice would replace it.
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase existing = QSqlDatabase::database(name, false);
        return existing.isOpen() || openConnection(existing);
    }
    QSqlDatabase conn = QSqlDatabase::addDatabase(DRIVER, name);
    conn.setDatabaseName(mFileName);
    conn.setConnectOptions(CONNECT_OPTIONS);
    qCDebug(lcSqliteDetail) << "SQLiteManager::openThreadConnection()" << name;
    // When this fails the name stays registered, so closeThreadConnection() is due after a failed
    // opening too.
    return openConnection(conn);
}

void SQLiteManager::closeThreadConnection()
{
    if (inOwnThread())
        return;
    {
        // The thread's statements go before its connection.
        QMutexLocker lock(&mThreadStatementsMutex);
        // Destroying the kept queries finalizes their statements while the connection still
        // exists. References obtained from threadStatement() in this thread are dead from here on.
        mThreadStatements.erase(QThread::currentThread());
    }
    const QString name = threadConnectionName();
    if (!QSqlDatabase::contains(name))
        return;
    {
        // The inner block ends this handle's life before removeDatabase() below, which needs the
        // connection unused.
        QSqlDatabase conn = QSqlDatabase::database(name, false);
        conn.close();
    }
    QSqlDatabase::removeDatabase(name);
    qCDebug(lcSqliteDetail) << "SQLiteManager::closeThreadConnection()" << name;
}

QSqlQuery& SQLiteManager::threadStatement(const void* key) const
{
    QMutexLocker lock(&mThreadStatementsMutex);
    // The first request for a key creates an empty query that is not yet tied to the worker's
    // connection; the caller must set it up on db(). The reference is used after the mutex is
    // released, which works because an entry is used and erased only by its own thread.
    return mThreadStatements[QThread::currentThread()][key];
}

SQLiteManager::ThreadConnection::ThreadConnection(SQLiteManager* manager)
    : mManager(manager)
    , mOpen(manager && manager->openThreadConnection())
{
}

SQLiteManager::ThreadConnection::~ThreadConnection()
{
    // Runs even when the opening failed, to remove the name that the attempt registered.
    if (mManager)
        mManager->closeThreadConnection();
}

bool SQLiteManager::checkTable(QString name)
{
    qCDebug(lcSqliteSteps) << "SQLiteManager::checkTable(" << name << ")";
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = :name"));
    q.bindValue(QStringLiteral(":name"), name);
    const bool isExec = q.exec();
    int rowCount = 0;
    while (isExec && q.next()) {
        if (q.value(0).toString() == name)
            ++rowCount;
    }
    qCDebug(lcSqliteDetail) << "isExec = " << isExec << " rowCount = " << rowCount;
    // False covers a missing table as well as a query that failed; the driver's text logged below
    // tells them apart.
    if (isExec && rowCount >= 1)
        return true;
    qCCritical(lcSqlite) << q.lastError().text();
    qCCritical(lcSqlite) << "Table " << name << " does not exists";
    return false;
}

bool SQLiteManager::checkColumn(QString table, QString column)
{
    qCDebug(lcSqliteSteps) << "SQLiteManager::checkColumn(" << table << column << ")";
    QSqlQuery q(db());
    // A pragma takes no bound values; the quotes inside the name are doubled.
    QString quoted = table;
    // A table named a"b becomes "a""b" in the statement, so the quote does not end the name early.
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    const bool isExec = q.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted));
    bool found = false;
    while (isExec && q.next()) {
        // Column 1 of table_info is the column's name. The comparison minds upper and lower case,
        // although SQL itself does not. An unknown table yields no rows and so ends as not found.
        if (q.value(1).toString() == column) {
            found = true;
            break;
        }
    }
    qCDebug(lcSqliteDetail) << "isExec = " << isExec << " rowCount = " << (found ? 1 : 0);
    if (found)
        return true;
    qCCritical(lcSqlite) << q.lastError().text();
    qCCritical(lcSqlite) << "Column" << column << " in table " << table << " does not exists";
    return false;
}

bool SQLiteManager::execBound(QSqlQuery& q, const QString& sql, const QVariantMap& values,
                              const char* failureText) const
{
    q.prepare(sql);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        q.bindValue(it.key(), it.value());
    if (q.exec())
        return true;
    // Must come before q is used again, since the next statement replaces its last error.
    noteStorageError(operationOf(sql), q.lastError());
    if (failureText)
        qCCritical(lcSqlite) << failureText << q.lastError().text();
    else
        qCCritical(lcSqlite) << q.lastError().text();
    return false;
}
