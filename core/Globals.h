#ifndef GLOBALS_H
#define GLOBALS_H

#include <QString>

class TEVSettings;

// File names shared by the whole program. All of them are relative and
// resolve against the working directory, which the program never changes.
extern const QString LOG_FILE;          // "tev.log"
extern const QString CISDB_FILE;        // "tev.db"
extern const QString SETTINGS_FILE;     // "tev.ini"
extern const QString PIC_DIR;           // "pic"
extern const QString PIC_EVENT_DIR;     // "pic/p"
extern const QString DATA_DB_FILE;      // "./data.db"
extern const QString DEBUG_LOG_FILE;    // "tev-debug.log"

// Path of the photo of the recorded event with the given local id: "pic/p/<id>.jpg".
QString eventPhotoPath(uint eventId);

// A card code as debug lines show it: every character but the last two
// replaced by '*' (a code of one or two characters entirely). Card codes are
// credentials and never appear in a log in clear.
QString maskedCardCode(const QString& code);

// Process-wide values set by main().
extern unsigned debugLevel;     // verbosity from "global/debugLevel"
extern QString gArguments;      // every command-line argument followed by one blank
extern TEVSettings* gSettings;  // the settings store

// Whether the switch appears anywhere in gArguments, in any letter case
// ("-fillDemoData", "-noRandomData").
bool argumentGiven(const QString& option);

#endif // GLOBALS_H
