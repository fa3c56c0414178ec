#include "Provisioning.h"
#include "CiselnikyDBManager.h"
#include "FileLog.h"
#include "Globals.h"

#include <QTextStream>

namespace {
// True when the text holds a NUL byte or any other control character.
bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}
} // namespace

int Provisioning::run(QTextStream& in, FileLog& journal, QString* error)
{
    QString tidText;
    QString sn;
    QString key;
    // The identity ends with the input; an input that cannot be read (closed
    // or failing) ends it as well.
    QString line;
    while (in.status() == QTextStream::Ok && in.readLineInto(&line)) {
        line = line.trimmed();
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString name = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (name == QLatin1String("tid"))
            tidText = value;
        else if (name == QLatin1String("sn"))
            sn = value;
        else if (name == QLatin1String("key"))
            key = value;
    }
    auto refuse = [error](const QString& why) {
        if (error)
            *error = why;
        return 2;
    };
    bool ok = false;
    const qint64 tid = tidText.toLongLong(&ok);
    // The id prefix of a request holds nine digits.
    if (!ok || tid < 1 || tid > 999999999)
        return refuse(QStringLiteral("tid must be a number from 1 to 999999999"));
    if (sn.isEmpty())
        return refuse(QStringLiteral("sn must not be empty"));
    if (hasControlCharacter(sn))
        return refuse(QStringLiteral("sn must not hold control characters"));
    if (key.isEmpty())
        return refuse(QStringLiteral("key must not be empty"));
    if (hasControlCharacter(key))
        return refuse(QStringLiteral("key must not hold control characters"));

    // The new identity replaces every earlier one: the terminal loads the
    // one row left, and no other identity's key stays behind.
    CiselnikyDBManager db(CISDB_FILE, true);
    TermData record = db.nacitajTerminal();
    record.tid = qint32(tid);
    record.sn = sn;
    record.terminalKey = key;
    if (!db.replaceTerminal(record))
        return refuse(QStringLiteral("the terminal record could not be stored"));
    journal.loguj(QStringLiteral("Terminal provisioned (tid %1)").arg(tid));
    return 0;
}
