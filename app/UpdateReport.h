#ifndef UPDATEREPORT_H
#define UPDATEREPORT_H

#include <QString>

class QSettings;

// The report that an automatic rollback leaves ("update-report.json", written
// by the updater that the kiosk's rollback service runs as root, readable by
// the terminal): a new version that did not come up was replaced by the one
// before it. The terminal that runs after the rollback reads it once at its
// start, for its journal; its own version, which the attendance server and
// the cloud receive with the terminal record as after every update, says
// which version runs now.
class UpdateReport
{
public:
    // Where the report lies: "update/reportFile", by default the rollback
    // service's state folder.
    static QString path(const QSettings& settings);
    // The journal line of a report not yet taken (its "time" differs from the
    // one kept in "update/reportSeen", which it then replaces); empty for no
    // report, one already taken, or one that cannot be read (debug line).
    static QString takeNew(QSettings& settings);
};

#endif // UPDATEREPORT_H
