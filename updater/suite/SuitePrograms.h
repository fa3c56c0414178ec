#ifndef SUITEPROGRAMS_H
#define SUITEPROGRAMS_H

#include <QString>
#include <QStringList>

// Which programs of the suite run from the program folder, from the
// system's process list (ProcessList); this program is always left out.
// Static; called by the wizard (Window) in the GUI thread.
class SuitePrograms
{
public:
    struct Found
    {
        bool listed = true;     // false: the process list could not be read
        QStringList names;      // the programs that must end first, by name
        QStringList detailed;   // the same with their paths, for the log
    };

    // The terminal's program (runPath, empty: not checked; title: its name)
    // and the suite's launcher in installDir.
    static Found find(const QString& runPath, const QString& title, const QString& installDir);

    // Programs (path and pid) that run from a file inside folder.
    static QStringList runningFrom(const QString& folder);
};

#endif // SUITEPROGRAMS_H
