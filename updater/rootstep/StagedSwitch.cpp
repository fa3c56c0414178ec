/*
 * Hands downloaded packages over to a separate switch command and reports how it went. The two
 * sides share only files: the packages and "request.json" in the staging folder go one way, the
 * result file comes back. The order matters: prepare() empties the folder, so it must come before
 * the packages are put there, and run() comes after. The result file decides the outcome, not the
 * exit code, which only goes into the texts. run() deletes nothing, so the request and packages
 * stay until clear() or the next prepare().
 */
#include "StagedSwitch.h"

#include "LogUnit.h"
#include "ProcessRunner.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>

TEV_LOG_UNIT(lcStagedSwitch, "updater.stagedswitch")

StagedSwitch::StagedSwitch(const QString& stagingDir, const QString& command, const QString& resultFile, int limitMs)
    : mStagingDir(QDir(stagingDir).absolutePath())
    , mCommand(command.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
    , mResultFile(QDir(resultFile).absolutePath())
    , mLimitMs(limitMs)
{
}

// Returns an empty string when the folder is ready, otherwise the reason why not.
QString StagedSwitch::prepare() const
{
    // The link test is needed because exists() and isDir() follow links: a link to a folder would
    // pass as a folder, and a dangling one would look like a missing folder.
    const QFileInfo info(mStagingDir);
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        return QStringLiteral("%1 is no folder").arg(mStagingDir);
    if (!info.exists()) {
        if (!QDir().mkpath(mStagingDir))
            return QStringLiteral("cannot make the folder %1").arg(mStagingDir);
        // Only a folder made here is narrowed to its owner; one that was already there keeps its
        // permissions.
        QFile::setPermissions(mStagingDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // clear() does not report failures, so the folder is listed again: a file of ours that is
    // still there means it could not be removed. Files with other names are neither removed nor
    // counted.
    clear();
    if (!ownFiles().isEmpty())
        return QStringLiteral("cannot empty the folder %1").arg(mStagingDir);
    return QString();
}

// Matches "0-base.zip", "request.json" and "request.json.Ab12Cd", but not "notes.txt" or
// "base.zip". Subfolders are not listed.
QStringList StagedSwitch::ownFiles() const
{
    // Only what the wizard puts there: the packages ("<place>-<name>") and the
    // request (with the temporary file of its writing).
    static const QRegularExpression ours(QStringLiteral("^([0-9]+-[A-Za-z0-9._-]+|request\\.json(\\.[A-Za-z0-9]+)?)$"));
    QStringList found;
    const QFileInfoList entries = QDir(mStagingDir).entryInfoList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& f : entries)
        if (ours.match(f.fileName()).hasMatch())
            found << f.absoluteFilePath();
    return found;
}

void StagedSwitch::clear() const
{
    // For a link, this removes the link itself and not the file it points to.
    for (const QString& path : ownFiles())
        QFile::remove(path);
}

QString StagedSwitch::causeInWords(const QString& code)
{
    if (code == QLatin1String("settings"))
        return tr("nastavenia aktualizácií sa nedajú použiť");
    else if (code == QLatin1String("request"))
        return tr("požiadavka na aktualizáciu sa nedá použiť");
    else if (code == QLatin1String("downgrade"))
        return tr("návrat k staršej verzii nie je dovolený");
    else if (code == QLatin1String("module"))
        return tr("priečinok programu patrí inému modulu");
    else if (code == QLatin1String("base"))
        return tr("aktualizácia nezačína od nainštalovanej verzie");
    else if (code == QLatin1String("installed"))
        return tr("nainštalovaná verzia nie je známa, preinštalujte balík");
    else if (code == QLatin1String("busy"))
        return tr("práve beží iná aktualizácia alebo návrat k predchádzajúcej verzii");
    else if (code == QLatin1String("disturbed"))
        return tr("iný proces zmenil nový priečinok programu počas aktualizácie");
    else if (code == QLatin1String("list"))
        return tr("zoznam aktualizácií zo servera sa nepodarilo získať");
    else if (code == QLatin1String("unlisted"))
        return tr("stiahnutý balík nie je v zozname aktualizácií zo servera");
    else if (code == QLatin1String("unchecked"))
        return tr("zoznam aktualizácií zo servera neuvádza veľkosť alebo kontrolný súčet balíka");
    else if (code == QLatin1String("staged"))
        return tr("stiahnutý balík nie je obyčajný súbor");
    else if (code == QLatin1String("size"))
        return tr("veľkosť stiahnutého balíka nesúhlasí so zoznamom aktualizácií");
    else if (code == QLatin1String("sha256"))
        return tr("kontrolný súčet stiahnutého balíka nesúhlasí, balík bol zmenený");
    else if (code == QLatin1String("package"))
        return tr("balík bol odmietnutý");
    else if (code == QLatin1String("conflict"))
        return tr("balík sa nezhoduje s priečinkom programu");
    // Also reached by the code "switch", by an empty code and by one this list does not know, so
    // the user gets a sentence in every case.
    return tr("nový priečinok programu sa nepodarilo pripraviť");
}

StagedSwitch::Outcome StagedSwitch::run(const QList<UpdateItem>& updates, const QStringList& packages)
{
    Outcome outcome;
    // A fresh id for each run lets the answer be told from a result file that an earlier request
    // left behind.
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    QJsonArray list;
    for (const UpdateItem& u : updates) {
        QJsonObject o{{QStringLiteral("sw"), u.sw}, {QStringLiteral("from"), u.from}, {QStringLiteral("to"), u.to}};
        // An id of 0 counts as not given and is left out; the versions are written either way.
        if (u.fromId != 0)
            o.insert(QStringLiteral("fromId"), qint64(u.fromId));
        if (u.toId != 0)
            o.insert(QStringLiteral("toId"), qint64(u.toId));
        list << o;
    }
    const QJsonObject request{{QStringLiteral("id"), id},
                              {QStringLiteral("updates"), list},
                              {QStringLiteral("packages"), QJsonArray::fromStringList(packages)}};
    // QSaveFile writes a temporary file and renames it on commit(), so a reader never meets a
    // half-written request, and a failed write leaves no new one.
    QSaveFile file(mStagingDir + QStringLiteral("/request.json"));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(request).toJson()) < 0 || !file.commit()) {
        outcome.logged = QStringLiteral("the request cannot be written into %1: %2").arg(mStagingDir, file.errorString());
        outcome.shown = tr("Požiadavku na výmenu priečinka programu sa nepodarilo zapísať do %1.").arg(mStagingDir);
        return outcome;
    }
    // Also true for a command of blanks only; without this return, first() below would be called
    // on an empty list.
    if (mCommand.isEmpty()) {
        outcome.logged = QStringLiteral("no switch command");
        outcome.shown = tr("Príkaz na výmenu priečinka programu nie je nastavený.");
        return outcome;
    }

    qCDebug(lcStagedSwitch).noquote() << "Request" << id << "staged in" << mStagingDir << "; switch command:" << mCommand.join(QLatin1Char(' '));
    // Taken before the command starts, since the age of a result without an id is measured against
    // it.
    const QDateTime started = QDateTime::currentDateTimeUtc();
    // The command was split at white space alone, so quotes do not hold an argument with blanks
    // together.
    const ProcessRunner::Result r = ProcessRunner::run(mCommand.first(), mCommand.mid(1), 30000, mLimitMs);
    QString ran;
    if (!r.started)
        ran = QStringLiteral("not started");
    else if (!r.finished)
        ran = QStringLiteral("killed after %1 ms").arg(mLimitMs);
    else
        ran = QStringLiteral("exit code %1%2").arg(r.exitCode).arg(r.crashed ? QStringLiteral(", crashed") : QString());
    if (!r.err.isEmpty())
        qCDebug(lcStagedSwitch).noquote() << "Switch command said:" << QString::fromLocal8Bit(r.err).trimmed().left(2000);

    // The result of this request (by its id), or one written after the
    // command started without an id (a refusal before the request was read).
    QFile resultFile(mResultFile);
    // Stays empty when the file is missing, is no JSON object or is cut off at 64 KiB; such a
    // result then fails the test for being ours.
    QJsonObject result;
    if (resultFile.open(QIODevice::ReadOnly))
        result = QJsonDocument::fromJson(resultFile.read(64 * 1024)).object();
    const QString answered = result.value(QStringLiteral("request")).toString();
    const QDateTime written = QDateTime::fromString(result.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    // A result naming another id is rejected however new it is. Without an id, its time may lie up
    // to one second before the start: for a start at 10:00:05.400, 10:00:04.500 is accepted and
    // 10:00:04.300 is not.
    const bool ours = answered == id || (answered.isEmpty() && written.isValid() && written.addSecs(1) >= started);
    if (!ours) {
        outcome.logged = QStringLiteral("the switch command (%1) left no result for request %2 in %3").arg(ran, id, mResultFile);
        // The limit is shown in whole seconds, at least 1: 1500 ms gives 1, and 400 ms gives 1
        // instead of 0.
        outcome.shown = !r.started ? tr("Príkaz na výmenu priečinka programu sa nedá spustiť: %1").arg(mCommand.first())
                        : !r.finished ? tr("Výmena priečinka programu neskončila do %1 s.").arg(qMax(1, mLimitMs / 1000))
                                      : tr("Výmena priečinka programu skončila bez výsledku (kód %1).").arg(r.exitCode);
        return outcome;
    }
    outcome.from = result.value(QStringLiteral("from")).toString();
    outcome.to = result.value(QStringLiteral("to")).toString();
    const QString state = result.value(QStringLiteral("result")).toString();
    const QString reason = result.value(QStringLiteral("reason")).toString();
    const QString code = result.value(QStringLiteral("code")).toString();
    // Only this word counts as success, even if the command then crashed or ran out of time; that
    // still shows in the logged text.
    if (state == QLatin1String("switched")) {
        outcome.switched = true;
        outcome.logged = QStringLiteral("switched from %1 to %2 (%3)").arg(outcome.from, outcome.to, ran);
        return outcome;
    }
    // The reason goes only into the log; the user sees the sentence chosen by the code. Passing
    // all texts in one arg() call keeps a "%1" inside the reason from being replaced.
    outcome.logged = QStringLiteral("%1: %2 [%3] (%4)").arg(state.isEmpty() ? QStringLiteral("no result") : state, reason, code, ran);
    const QString cause = causeInWords(code);
    // Any state but "refused", a missing one included, is shown as a failure.
    outcome.shown = (state == QLatin1String("refused") ? tr("Aktualizácia bola odmietnutá: %1.") : tr("Aktualizácia zlyhala: %1."))
                            .arg(cause);
    return outcome;
}
