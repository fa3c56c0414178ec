#ifndef MESSAGEHANDLER_H
#define MESSAGEHANDLER_H

#include <QtGlobal>
#include <QString>

// Appends every Qt message to the debug log "tev-debug.log" as
// "yyMMdd-hhmmss " + prefix ("D: ", "W: ", "C: ", "F: ", none for info) + text.
// Safe to call from any thread; a fatal message aborts once it is written.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text);

#endif // MESSAGEHANDLER_H
