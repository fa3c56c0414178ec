#ifndef CISELNIKYDBMANAGER_H
#define CISELNIKYDBMANAGER_H

#include "Prerusenie.h"
#include "SQLiteManager.h"
#include "TermData.h"

#include <QList>
#include <QString>

class PrerusenieModel;

// The code-list database "tev.db": the terminal record (table term) and the
// event kinds (table prerusenia). Used from the GUI thread only.
class CiselnikyDBManager : public SQLiteManager
{
    Q_OBJECT
public:
    CiselnikyDBManager(QString fileName, bool openNow, QObject* parent = nullptr);
    ~CiselnikyDBManager() override;

    // Empty when the file opened and its event kinds can be read; otherwise
    // why not (cannot be opened, not a database, damaged).
    QString failure() const { return mFailure; }
    // The file is damaged or no database (not a full disk or an input/output
    // error, which may pass).
    bool isBroken() const { return mBroken; }
    // After a failure that may pass: opens the file when needed and reads
    // the event kinds again. Empty when that went through; otherwise why not.
    // A file found damaged is not opened again until it was replaced (another
    // file, or its size or time changed); the replacement is checked whole
    // and gets the tables it lacks.
    QString recheck();
    // A read or write found the file damaged: closed for good with the cause
    // until it is replaced.
    void markBroken(const QString& cause);
    // Every page of the file read and checked, and its two tables present:
    // empty when sound; otherwise why not (*damaged: the file is damaged or no
    // database rather than unreadable for now).
    QString checkFile(bool* damaged);

    // ---- terminal record
    bool createTable(QString name);
    bool checkTerminal(uint tid);
    bool ulozTerminal(TermData data);
    // Stores data as the one terminal record: every other row goes, and with
    // it the identity (serial number, terminal key) it held. The deleted
    // content is overwritten and the write-ahead log emptied, so no earlier
    // key stays readable in the files. False, changing nothing, on failure.
    bool replaceTerminal(const TermData& data);
    TermData nacitajTerminal();
    bool loadTermData(TermData& out);
    QString getColorGroups();

    // ---- event kinds
    void nacitajPrerusenia(PrerusenieModel* model);
    int syncPrerus(const Prerusenie& kind);
    // Demo event kinds (work, doctor, lunch), added when the kinds table is
    // made while the command line holds "-fillDemoData".
    void fillDemoData();
    bool delOtherPrerus(const QList<uint>& pids);
    bool delAllPrerus(int& deleted);
    bool decPrerusOrder(uint pid);
    QString getPrerusHash();
    QString getPrerusNazov(uint pid);

    Q_INVOKABLE bool setPrerusPoradie(uint pid, int poradie);

public slots:
    bool setColorGroups(QString grps);

private:
    friend class TestCiselnikyDBManager;

    // The size, time and identity of the file when it was found damaged.
    QString fileStamp() const;
    bool createMissingTables();

    QString mFailure;
    bool mBroken = false;
    QString mBrokenStamp;
    QString mPrerusHash;
    QList<uint> mHiddenPrerus;
};

#endif // CISELNIKYDBMANAGER_H
