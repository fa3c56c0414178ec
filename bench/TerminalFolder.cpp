/*
 * Builds working folders for the terminal program by running the terminal's own data classes
 * inside a temporary directory. The fill methods share one helper, which makes the folder current
 * and opens settings and databases for the length of a callback. Sent data goes in through direct
 * SQL, while unsent events go through the store's own write call, whose returned id names each
 * photo. People must be added before unsent events, since both derive uid, card and attendance
 * number from the same running number.
 */
#include "TerminalFolder.h"

#include "CiselnikyDBManager.h"
#include "DataDBManager.h"
#include "Globals.h"
#include "TEVSettings.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <functional>
#include <memory>

namespace {
// Runs the filler with the terminal's data classes open in the folder.
bool withTerminalData(const QString& folder, const std::function<bool(DataDBManager&)>& fill)
{
    // The current directory belongs to the whole process, and the settings and database names are
    // resolved against it, so it is switched first and put back only after the block below has
    // closed everything.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder);
    bool ok = false;
    {
        // Declared before the databases, so it is destroyed after them; gSettings points at this
        // local object and is cleared before it goes.
        TEVSettings settings(SETTINGS_FILE, QSettings::IniFormat);
        gSettings = &settings;
        DataDBManager db(DATA_DB_FILE, true);
        CiselnikyDBManager cis(CISDB_FILE, true);
        ok = fill(db);
        gSettings = nullptr;
    }
    QDir::setCurrent(previous);
    return ok;
}
} // namespace

TerminalFolder::TerminalFolder() = default;

QString TerminalFolder::personCard(int person)
{
    // Eight hexadecimal digits with a leading 1: person 26 gives 0x1000001A, so "1000001A".
    return QStringLiteral("%1").arg(0x10000000 + person, 8, 16, QLatin1Char('0')).toUpper();
}

void TerminalFolder::clear() const
{
    QDir dir(mDir.path());
    // Only the entries go; the directory itself stays, because mDir still owns its path. Hidden
    // entries have to be asked for explicitly.
    for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (entry.isDir())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

bool TerminalFolder::addPeopleAndEvents(int people, int events) const
{
    return withTerminalData(mDir.path(), [people, events](DataDBManager& db) {
        // The false argument fetches the connection the store already holds without trying to open
        // it. One transaction around all inserts spares a commit per row.
        QSqlDatabase conn = QSqlDatabase::database(db.connectionName(), false);
        if (!conn.transaction())
            return false;
        QSqlQuery q(conn);
        q.prepare(QStringLiteral(
                "INSERT INTO ludia (dochid, karta, titul, meno, priez, admin, syn, saldo1, saldo2, saldo3, acc, colorGrp) "
                "VALUES(?, ?, ?, ?, ?, ?, 1, ?, ?, ?, 1, ?)"));
        // The remainders give varied but repeatable rows: person 500 has no title, is an admin,
        // and gets balances 232.5, 360 and 0 with colour group 0.
        for (int i = 1; i <= people; ++i) {
            q.addBindValue(i);
            q.addBindValue(personCard(i));
            q.addBindValue(i % 7 == 0 ? QStringLiteral("Ing.") : QString());
            q.addBindValue(QStringLiteral("Meno%1").arg(i));
            q.addBindValue(QStringLiteral("Priezvisko-Ľščťž%1").arg(i));
            q.addBindValue(i % 500 == 0 ? 1 : 0);
            q.addBindValue((i % 97) * 15.5);
            q.addBindValue((i % 13) * 60.0);
            q.addBindValue(-(i % 5) * 30.0);
            q.addBindValue(i % 4);
            if (!q.exec())
                return false;
        }
        QSqlQuery e(conn);
        e.prepare(QStringLiteral("INSERT INTO prerusenia (time, pid, smer, karta, uid, syn) VALUES(?, ?, ?, ?, ?, 1)"));
        // Events lie one minute apart and end a minute before now: three events fall 180, 120 and
        // 60 seconds ago. The qint64 keeps the product from overflowing int.
        const qint64 start = QDateTime::currentSecsSinceEpoch() - qint64(events) * 60;
        for (int i = 0; i < events; ++i) {
            // People take turns, so with three people the fourth event is person 1's again; with
            // no people the uid is 0.
            const int uid = people > 0 ? 1 + i % people : 0;
            e.addBindValue(start + qint64(i) * 60);
            e.addBindValue(1 + i % 3);
            e.addBindValue(i % 2);
            e.addBindValue(personCard(uid));
            e.addBindValue(uid);
            if (!e.exec())
                return false;
        }
        return conn.commit();
    });
}

bool TerminalFolder::addUnsentEventsWithPhotos(int events, int people) const
{
    return withTerminalData(mDir.path(), [events, people](DataDBManager& db) {
        QDir().mkpath(PIC_EVENT_DIR);
        for (int i = 0; i < events; ++i) {
            // The people of addPeopleAndEvents(): uid and attendance number n, its card.
            const uint person = uint(1 + i % people);
            // The returned id ties the photo to its event through the file name; 0 is treated as a
            // failed write.
            const uint id = db.zapisPrerusenie(1, uint(i % 2), personCard(int(person)), person, person, 0);
            if (id == 0)
                return false;
            QImage photo(640, 480, QImage::Format_RGB32);
            // Hues step by 40 degrees, so the background colours repeat after nine photos.
            photo.fill(QColor::fromHsv((i * 40) % 360, 120, 200));
            // The temporary painter ends with this statement, so drawing is finished before the
            // image is saved.
            QPainter(&photo).drawEllipse(200, 100, 240, 280);
            if (!photo.save(eventPhotoPath(id), "JPG", 85))
                return false;
        }
        return true;
    });
}

bool TerminalFolder::writeSettings(const QByteArray& ini) const
{
    QFile file(QDir(mDir.path()).filePath(SETTINGS_FILE));
    // A short write counts as failure too, not only a file that does not open.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(ini) == ini.size();
}

QByteArray TerminalFolder::testSettings()
{
    return "[global]\nstayOnTop=false\nnetworking=false\nauthMode=5\n\n"
           "[camera]\nbackend=scripted\nscript=changing\n\n[time]\nuseNTPH=false\n";
}

int TerminalFolder::peopleShown(const QByteArray& journalLine)
{
    // "... People in the list: <n>"
    const QByteArray text = peopleLine();
    const int at = journalLine.indexOf(text);
    if (at < 0)
        return -1;
    bool ok = false;
    // Trimming drops the line end, so "People in the list: 42" with a newline gives 42; text that
    // is not a number gives -1.
    const int n = journalLine.mid(at + text.size()).trimmed().toInt(&ok);
    return ok ? n : -1;
}

QByteArray TerminalFolder::peopleLine()
{
    return "People in the list: ";
}
