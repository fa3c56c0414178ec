/*
 * Defines the shared file names and process-wide values, with small helpers for switches, photo
 * paths and masked card codes.
 */
#include "Globals.h"

const QString LOG_FILE = QStringLiteral("tev.log");
const QString CISDB_FILE = QStringLiteral("tev.db");
const QString SETTINGS_FILE = QStringLiteral("tev.ini");
const QString PIC_DIR = QStringLiteral("pic");
// Built from PIC_DIR, so it must stay below it: these constants are initialised in the order they
// stand.
const QString PIC_EVENT_DIR = PIC_DIR + QStringLiteral("/p");
const QString DATA_DB_FILE = QStringLiteral("./data.db");
const QString DEBUG_LOG_FILE = QStringLiteral("tev-debug.log");

unsigned debugLevel = 0;
QString gArguments;
TEVSettings* gSettings = nullptr;

bool argumentGiven(const QString& option)
{
    return gArguments.contains(option, Qt::CaseInsensitive);
}

QString eventPhotoPath(uint eventId)
{
    return QStringLiteral("%1/%2.jpg").arg(PIC_EVENT_DIR).arg(eventId);
}

QString maskedCardCode(const QString& code)
{
    // Without this case right(2) would show a short code whole.
    if (code.size() <= 2)
        return QString(code.size(), QLatin1Char('*'));
    return QString(code.size() - 2, QLatin1Char('*')) + code.right(2);
}
