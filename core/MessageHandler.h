#ifndef MESSAGEHANDLER_H
#define MESSAGEHANDLER_H

#include <QtGlobal>
#include <QString>

// Appends every Qt message to the debug log "tev-debug.log" as
// "yyMMdd-hhmmss " + prefix ("D: ", "W: ", "C: ", "F: ", none for info) + text.
// Safe to call from any thread; a fatal message aborts once it is written.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text);

// A file the terminal keeps (a database or a journal) cannot be opened or
// written: the cause goes to standard error, where the service manager keeps
// it even when no journal can be written, as
// "TEV: cannot <operation> <file>: <error>". Each distinct cause is written
// once per run. Safe to call from any thread.
void reportStorageFailure(const QString& file, const QString& operation, const QString& error);

// Makes a file the terminal keeps (a database, a journal, the debug log)
// readable and writable by its owner only. An absent file is created empty
// with those rights, so it is never open to others, not even for a moment;
// an existing file wider open is narrowed. A symbolic link, anything but a
// regular file, and a file of another user are left as they are: false, with
// the reason when asked for. False too when the narrowing failed.
bool restrictToOwner(const QString& fileName, QString* reason = nullptr);

#endif // MESSAGEHANDLER_H
