#ifndef UPDATERLOG_H
#define UPDATERLOG_H

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// The updater's version text, its build stamp and its message log
// "updater.log" in the working directory (opened and closed for every line).
extern const QString UPDATER_VERSION;   // "2.4.8.1"
extern const QString UPDATER_LOG_FILE;  // "updater.log"

// Local date and time of the build (invalid when the compiler's texts do not parse).
QDateTime updaterBuildStamp();

// The process-wide Qt message handler of the updater.
void updaterMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text);

#endif // UPDATERLOG_H
