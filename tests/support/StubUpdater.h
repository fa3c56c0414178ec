#ifndef STUBUPDATER_H
#define STUBUPDATER_H

#include <QString>
#include <QStringList>

// A stand-in for the updater program, put where the terminal looks for it
// (beside the running program). Started, it writes its arguments, one a line,
// and then its working directory into a record file; the record appears whole
// or not at all. The stub is removed again when this goes out of scope.
class StubUpdater
{
public:
    explicit StubUpdater(const QString& recordFile);
    ~StubUpdater();

    // Where the terminal starts the updater from.
    static QString path();
    // Writes the stub (owner-only, executable); false when it cannot.
    bool install() const;
    // Takes the stub (or anything else by its name) away.
    static void remove();

    // The stub has been started and has finished writing its record.
    bool started() const;
    // The recorded lines: the arguments, then the working directory.
    QStringList recorded() const;

private:
    QString mRecordFile;
};

#endif // STUBUPDATER_H
