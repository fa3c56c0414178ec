/*
 * Gives the cloud double and the terminal's own database the same id, key and serial number, so
 * each can decipher the other.
 */
#include "CloudTerminal.h"
#include "AttendanceServerDouble.h"
#include "CiselnikyDBManager.h"
#include "CloudProtocolHandler.h"
#include "Globals.h"
#include "TEVSettings.h"

bool enrolCloudTerminal(AttendanceServerDouble& server, TEVSettings& settings, uint tid, const QString& key,
                        const QString& sn)
{
    server.cloud()->addTerminal(int(tid), key, sn);
    settings.setValue("kyvor/sstev", "127.0.0.1");
    settings.setValue("kyvor/sstevPort", server.port());
    settings.setValue("kyvor/pingEnabled", false);
    settings.syncSettings();

    // Only this write decides the result; the double and the settings are already changed when it
    // fails.
    CiselnikyDBManager db(CISDB_FILE, true);
    TermData t;
    t.tid = tid;
    t.sn = sn;
    t.terminalKey = key;
    t.model = QStringLiteral("TEV-X");
    t.nazov = QStringLiteral("T1");
    return db.ulozTerminal(t);
}
