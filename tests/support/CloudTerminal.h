#ifndef CLOUDTERMINAL_H
#define CLOUDTERMINAL_H

#include <QString>

class AttendanceServerDouble;
class TEVSettings;

// A terminal the cloud double knows: the double holds its key and serial
// number under the id, tev.db in the working folder holds its record (that
// id, serial number and key, model "TEV-X", name "T1"), and its settings
// point the cloud client at the double with no pings. False when the record
// could not be stored.
bool enrolCloudTerminal(AttendanceServerDouble& server, TEVSettings& settings, uint tid, const QString& key,
                        const QString& sn);

#endif // CLOUDTERMINAL_H
