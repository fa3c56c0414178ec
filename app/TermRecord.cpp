/*
 * Moves the terminal record between memory, its row in the code-list database and the settings
 * file. load and save go through the database manager and then pass the record to the cipher,
 * while loadIni only returns the file's text and leaves the record alone. saveIni and
 * queueIniForSync both work from the record's own ini text, so that has to be current before
 * either is called.
 */
#include "TermRecord.h"
#include "CiselnikyDBManager.h"
#include "DataDBManager.h"
#include "Globals.h"
#include "Kyvor.h"
#include "LogUnit.h"
#include "SecretSettings.h"
#include "TEVSettings.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>

TEV_LOG_UNIT(lcTermRecord, "tev.termrecord")

namespace {
// The settings text as the Base64 variant of its Latin-1 bytes.
QByteArray iniSyncData(const QString& ini)
{
    QByteArray b = ini.toLatin1().toBase64();
    // A reader must undo all three replacements, padding included: the text "a" encodes to YQ==
    // and leaves here as YQ@@.
    b.replace('+', '-').replace('/', '_').replace('=', '@');
    return b;
}
} // namespace

TermRecord::TermRecord(TermData& data, TEVSettings* settings, CiselnikyDBManager* codeLists,
                       DataDBManager* store)
    : mData(data)
    , mSettings(settings)
    , mCodeLists(codeLists)
    , mStore(store)
{
}

bool TermRecord::load()
{
    qCDebug(lcTermRecordSteps) << "TermRecord::loadData()";
    const bool ok = mCodeLists && mCodeLists->loadTermData(mData);
    // Runs after a failed load too, so the cipher then takes its identity from whatever the record
    // holds.
    Kyvor::setCipherIdentity(mData);
    return ok;
}

bool TermRecord::save()
{
    qCDebug(lcTermRecordSteps) << "TermRecord::saveData()";
    const bool ok = mCodeLists && mCodeLists->ulozTerminal(mData);
    Kyvor::setCipherIdentity(mData);
    return ok;
}

QString TermRecord::loadIni(bool sync)
{
    qCDebug(lcTermRecordSteps) << "TermRecord::loadIni(" << (sync ? "true" : "false") << ")";
    if (sync)
        mSettings->syncSettings();
    QFile file(SETTINGS_FILE);
    if (!file.exists())
        return QString();
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCCritical(lcTermRecord) << "TermRecord::loadIni() - Canot open for read: " << SETTINGS_FILE << " in :"
                                 << QDir::current().absolutePath();
        return QString();
    }
    return QString::fromLatin1(file.readAll());
}

bool TermRecord::saveIni()
{
    qCDebug(lcTermRecordSteps) << "TermRecord::saveIni()";
    // Written whole or not at all, and readable by the owner only: the text
    // holds the proxy password.
    QSaveFile file(SETTINGS_FILE);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qCCritical(lcTermRecord) << "TermRecord::saveIni() - Canot open for write:" << SETTINGS_FILE << " in :"
                                 << QDir::current().absolutePath();
        return false;
    }
    // Set before the first byte is written; the rename in commit carries these rights over to the
    // settings file.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(mData.ini.toLatin1());
    // QSaveFile remembers a failed write, so commit alone decides; when it fails, the previous
    // file stays as it was.
    if (!file.commit()) {
        qCCritical(lcTermRecord) << "TermRecord::saveIni() - write failed:" << SETTINGS_FILE << " in :" << QDir::current().absolutePath();
        return false;
    }
    return true;
}

void TermRecord::queueIniForSync()
{
    qCDebug(lcTermRecordSteps) << "TermRecord::prepareIni4sync()";
    // No secret setting leaves the terminal.
    if (mStore)
        mStore->addSyncItem(QStringLiteral("ini"), iniSyncData(SecretSettings::strip(mData.ini)));
}
