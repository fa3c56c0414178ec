/*
 * Carries out a staged update of the program folder and records how it ended. run() calls step(),
 * which reads the settings, takes the lock, reads the request, fetches the update service's lists,
 * compares them with the request, copies and hashes the packages and hands the copies to
 * PackageApply through apply(). The stages return an Outcome: Switched means go on, another code
 * ends the run with its kind and reason. They pass data on through members, mUpdates and mStaged
 * from the request and mPackages from the lists, so their order is fixed. run() then writes the
 * result file, after a refusal or failure too.
 */
#include "StagedApply.h"

#include "PackageApply.h"

#include "RootStepLock.h"
#include "FolderSwitch.h"
#include "InstalledVersion.h"
#include "LogUnit.h"
#include "RUXAPI.h"
#include "RootUpdateSettings.h"
#include "TEVSettings.h"
#include "Unpacker.h"
#include "UpdaterProxy.h"
#include "UpdaterDescription.h"
#include "VersionOrder.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TEV_LOG_UNIT(lcStaged, "updater.staged")

namespace {
// Limits on one request. An update costs at most two list queries, one in fetchList() and one in
// checkChain(), so 32 updates mean no more than 64 queries.
const qint64 MAX_REQUEST = 64 * 1024;
const int MAX_UPDATES = 32;
const int MAX_PACKAGES = 256;

// "1.0.3, 1.0.4"
QString versionsText(const QStringList& versions)
{
    return versions.isEmpty() ? QStringLiteral("no version") : versions.join(QStringLiteral(", "));
}

// "device:inode" of a folder, empty when there is none.
QString folderIdentity(const QString& path)
{
    // lstat() looks at a link itself, so a link in the folder's place also gives the empty text.
    // apply() compares the value from before unpacking with a later one to tell whether the same
    // folder is still there.
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return QString();
    return QStringLiteral("%1:%2").arg(qulonglong(st.st_dev)).arg(qulonglong(st.st_ino));
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Opens name in the staging folder for reading: no link followed, no wait
// on a pipe, a regular file only. -1 and why not otherwise.
int openStaged(int folderFd, const QString& name, struct stat* st, QString* problem, QString* kind)
{
    // Opened relative to the folder's descriptor, so replacing the staging path after it was
    // opened does not lead to other files.
    const int fd = ::openat(folderFd, QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Kept at once, since building the texts below may change errno.
        const int e = errno;
        *kind = QStringLiteral("staged");
        *problem = e == ELOOP ? QStringLiteral("the staged %1 is a symbolic link").arg(name)
                              : QStringLiteral("the staged %1 cannot be read: %2").arg(name, errorText(e));
        return -1;
    }
    // st is filled from the open descriptor, so type and size belong to the very file that is read
    // later. On success the caller has to close the descriptor.
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        ::close(fd);
        *kind = QStringLiteral("staged");
        *problem = QStringLiteral("the staged %1 is no regular file").arg(name);
        return -1;
    }
    return fd;
}

// Reads at most max bytes (one more tells that there was more).
QByteArray readAtMost(int fd, qint64 max, bool* failed)
{
    QByteArray bytes;
    // With a max of 65536 up to 65537 bytes come back; the caller compares the size with max to
    // see that there was more.
    bytes.resize(int(max + 1));
    qint64 got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        // The flag is set but never cleared here, so the caller has to start it as false. What was
        // read before the error is still returned.
        if (n < 0)
            *failed = true;
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(int(got));
    return bytes;
}

// A missing or null version is accepted as empty; readRequest() decides afterwards whether enough
// is left to make a range.
bool versionToken(const QJsonValue& value, QString* out)
{
    if (value.isUndefined() || value.isNull()) {
        out->clear();
        return true;
    }
    // A number such as 1.5 is refused instead of being turned into text.
    if (!value.isString())
        return false;
    *out = value.toString();
    return out->isEmpty() || UpdaterDescription::isPlainToken(*out);
}

// 0 stands for an id that was not given, so an explicit 0 in the request counts as missing too.
bool versionId(const QJsonValue& value, uint* out)
{
    if (value.isUndefined() || value.isNull()) {
        *out = 0;
        return true;
    }
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    // JSON numbers arrive as doubles: 14 passes, while 1.5, -1 and 4294967296 would not survive
    // the cast to uint unchanged.
    if (d < 0 || d > 4294967295.0 || std::floor(d) != d)
        return false;
    *out = uint(d);
    return true;
}
} // namespace

QString StagedApply::defaultStagingDir()
{
    return QStringLiteral("/var/lib/tev/update");
}

QString StagedApply::defaultResultFile()
{
    return QStringLiteral("/var/lib/tev-update/result.json");
}

QString StagedApply::moduleTitle()
{
    // readRequest() compares an update's module with this title, and the from and to texts begin
    // with it, as in "TEV 1.0.4".
    return QStringLiteral("TEV");
}

QString StagedApply::requestFileName()
{
    return QStringLiteral("request.json");
}

bool StagedApply::isPlainFileName(const QString& name)
{
    // The test for a leading dot rules out "." and ".." along with hidden names.
    return name.size() <= 255 && UpdaterDescription::isPlainToken(name) && !name.startsWith(QLatin1Char('.'));
}

// The folder is made absolute here, so the lock, the recovery and the switch all work on the same
// path.
StagedApply::StagedApply(const QString& folder, const QString& settingsPath, uint trustedOwner, QObject* parent)
    : QObject(parent)
    , mFolder(QDir(folder).absolutePath())
    , mSettingsPath(settingsPath)
    , mTrustedOwner(trustedOwner)
    // Until the settings name it: in the working folder.
    , mResultPath(QDir::current().absoluteFilePath(QStringLiteral("result.json")))
{
}

// Returns the outcome's code after the result is written. When step() ends before it accepted the
// settings, the result goes to result.json in the working folder.
int StagedApply::run()
{
    qCDebug(lcStaged).noquote() << "Staged update of" << mFolder << "with the settings" << mSettingsPath;
    const Outcome outcome = step();
    if (outcome.code == Switched)
        qCDebug(lcStaged).noquote() << "Staged update switched" << mFolder << "from" << mFrom << "to" << mTo;
    else
        qCWarning(lcStaged).noquote() << (outcome.code == Refused ? "Staged update refused:" : "Staged update failed:")
                                      << outcome.reason << "- the program folder" << mFolder << "is unchanged";
    writeResult(outcome);
    return outcome.code;
}

StagedApply::Outcome StagedApply::step()
{
    auto refused = [](const QString& kind, const QString& reason) { return Outcome{Refused, kind, reason}; };
    const RootUpdateSettings settings(mSettingsPath, mTrustedOwner);
    // Without the file the step does not run on its defaults; they stand in for single keys
    // missing from a file that was accepted.
    if (settings.state() == RootUpdateSettings::Absent)
        return refused(QStringLiteral("settings"), QStringLiteral("there is no settings file %1").arg(mSettingsPath));
    if (!settings.trusted())
        return refused(QStringLiteral("settings"), settings.problem());
    auto text = [&settings](const char* key, const QString& defaultValue) {
        return settings.value(QString::fromLatin1(key), defaultValue).toString();
    };
    auto number = [&settings](const char* key, uint defaultValue) {
        return TEVSettings::toTypeOf(settings.value(QString::fromLatin1(key), defaultValue), defaultValue).toUInt();
    };
    // Set before the other settings are used, so the refusals and failures that follow reach the
    // configured file. A relative name is taken from the working folder.
    mResultPath = QDir::current().absoluteFilePath(text("update/resultFile", defaultResultFile()));
    const QString staging = text("update/stagingDir", defaultStagingDir());
    mServiceUrl = text("update/serviceUrl", QStringLiteral("https://ups.zorvandek.sk/v1"));
    QString downloadBase = text("update/downloadUrl", QStringLiteral("https://ups.zorvandek.sk/download"));
    // readListEntry() puts one slash between this base and a package's address, so trailing ones
    // go: "download//" becomes "download".
    while (downloadBase.endsWith(QLatin1Char('/')))
        downloadBase.chop(1);
    mUser = text("update/user", QString());
    mToken = text("update/token", QString());
    // Seconds in the file, milliseconds from here on. The upper bounds keep the products within
    // int: the largest, 86400 s, gives 86400000. A 0 becomes 1 s for the two transfer and unpack
    // limits, but stays 0 for the lock, which is then tried once without waiting.
    mTimeoutMs = int(qBound(1u, number("update/timeout", 60u), 3600u)) * 1000;
    const int unpackMs = int(qBound(1u, number("update/unpackTimeout", 300u), 86400u)) * 1000;
    // How long the switch waits for another root step on the folder (a
    // rollback, a recovery) before it gives up; a rollback waits longer for a switch.
    const int lockMs = int(qBound(0u, number("update/lockTimeout", 30u), 3600u)) * 1000;
    // A proxy only as the administrator's file gives it.
    UpdaterProxy::apply([&settings](const QString& key, const QVariant& defaultValue) {
        return TEVSettings::toTypeOf(settings.value(key, defaultValue), defaultValue);
    });

    // One root step at a time on the folder, for the whole run.
    RootStepLock lock(mFolder);
    // The lock is a local of step() and its destructor frees it on each return, so the result file
    // is written after the folder is free again.
    const Outcome taken = takeFolder(&lock, lockMs);
    if (taken.code != Switched)
        return taken;

    // The staging folder itself is no link; its files are opened relative to it.
    const int folderFd = ::open(QFile::encodeName(staging).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0)
        return refused(QStringLiteral("request"),
                       QStringLiteral("the staging folder %1 cannot be opened: %2").arg(staging, errorText(errno)));
    // A bad outcome is not returned at once: the loops and steps below test its code and do
    // nothing, and the staging descriptor gets closed on the way to the common return.
    Outcome outcome = readRequest(folderFd);
    qCDebug(lcStaged).noquote() << "Request" << mRequestId << "read from" << staging << ":" << mUpdates.size() << "update(s),"
                                << mStaged.size() << "package(s)";

    // The service's own list of every update, in the order the wizard asked
    // for them; each must start where the one before ended and lead beyond it.
    QString floor = mInstalled;
    // With 1.0.2 installed and updates to 1.0.4 and then 1.0.5, the first is measured against
    // 1.0.2; fetchList() moves the floor to 1.0.4, where the second has to start.
    for (int i = 0; outcome.code == Switched && i < mUpdates.size(); ++i) {
        const QString start = floor;
        // Where this update's packages begin: after two packages from earlier updates it is 2, and
        // checkChain() looks from there on.
        const int first = mPackages.size();
        outcome = fetchList(mUpdates.at(i), downloadBase, &floor);
        if (outcome.code == Switched)
            outcome = checkChain(mUpdates.at(i), start, first);
    }
    if (outcome.code == Switched)
        outcome = matchStaged();

    // Private copies, checked against the service's list.
    QTemporaryDir copies(QDir::tempPath() + QStringLiteral("/tev-staged-XXXXXX"));
    // The folder and its copies are removed when step() returns, which is after apply() has
    // finished with them.
    if (outcome.code == Switched && !copies.isValid())
        outcome = Outcome{Failed, QStringLiteral("switch"), QStringLiteral("no private temporary folder")};
    for (int i = 0; outcome.code == Switched && i < mPackages.size(); ++i)
        outcome = copyPackage(folderFd, &mPackages[i], copies.path());
    ::close(folderFd);
    if (outcome.code != Switched)
        return outcome;
    // From here on the copies are used and the staging folder is closed, so a later change in it
    // has no effect on what is installed.
    return apply(unpackMs);
}

// The order matters: lock, recovery, version. Recovery may exchange the tree, which must not
// happen while another step works on it, and the version read afterwards becomes the floor for all
// lists.
StagedApply::Outcome StagedApply::takeFolder(RootStepLock* lock, int waitMs)
{
    // A text means the lock is not held, be it after the wait ran out or because the lock file
    // cannot be used; both end the run as "busy".
    QString problem = lock->acquire(waitMs);
    if (!problem.isEmpty())
        return Outcome{Failed, QStringLiteral("busy"), problem};
    // What an interrupted step left is completed or undone, and only then is
    // the installed version read: the tree in place is the one it belongs to.
    problem = FolderSwitch(mFolder).recover();
    if (!problem.isEmpty())
        return Outcome{Failed, QStringLiteral("switch"), problem};
    mInstalled = InstalledVersion::read(mFolder, mTrustedOwner, &problem);
    // Without the installed version there is nothing to measure the lists against, so the run
    // stops instead of assuming one.
    if (mInstalled.isEmpty())
        return Outcome{Refused, QStringLiteral("installed"), problem + QStringLiteral(": the installed version is not known")};
    mFrom = moduleTitle() + QLatin1Char(' ') + mInstalled;
    qCDebug(lcStaged).noquote() << "The program folder holds" << mFrom << "(" + InstalledVersion::fileName() + ")";
    // A default Outcome carries the code Switched, which callers read as "go on"; the stages here
    // end that way when they succeed.
    return Outcome();
}

// Compares names as sets in both directions, so the order in the request does not matter; the
// packages are applied in the order of the lists.
StagedApply::Outcome StagedApply::matchStaged() const
{
    // The staged packages are exactly the listed ones.
    QSet<QString> listed;
    for (const Package& p : qAsConst(mPackages))
        listed.insert(p.name);
    for (const QString& name : qAsConst(mStaged))
        if (!listed.contains(name))
            return Outcome{Refused, QStringLiteral("unlisted"),
                           QStringLiteral("the staged %1 is not in the update service's list").arg(name)};
    // Names in the request are known to be unique, as readPackages() refuses a name given twice.
    const QSet<QString> staged(mStaged.cbegin(), mStaged.cend());
    for (const Package& p : qAsConst(mPackages))
        if (!staged.contains(p.name))
            return Outcome{Refused, QStringLiteral("unlisted"),
                           QStringLiteral("the request lacks %1 of the update service's list").arg(p.name)};
    return Outcome();
}

// Fills mRequestId, mUpdates and mStaged as it goes, so after a refusal they may hold part of the
// request. The id is read before the updates, so a result about a bad update can still name its
// request.
StagedApply::Outcome StagedApply::readRequest(int stagingFd)
{
    auto refused = [](const QString& reason) { return Outcome{Refused, QStringLiteral("request"), reason}; };
    struct stat st;
    QString problem;
    QString kind;
    const int fd = openStaged(stagingFd, requestFileName(), &st, &problem, &kind);
    // The kind from openStaged() is dropped here: trouble with the request file is reported as
    // "request", trouble with a package as "staged".
    if (fd < 0)
        return refused(problem);
    bool failed = false;
    const QByteArray bytes = readAtMost(fd, MAX_REQUEST, &failed);
    ::close(fd);
    if (failed)
        return refused(QStringLiteral("request.json cannot be read"));
    if (bytes.size() > MAX_REQUEST)
        return refused(QStringLiteral("request.json is larger than %1 bytes").arg(MAX_REQUEST));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return refused(QStringLiteral("request.json is no valid JSON (%1 at offset %2)").arg(error.errorString()).arg(error.offset));
    if (!doc.isObject())
        return refused(QStringLiteral("request.json holds no JSON object"));
    const QJsonObject root = doc.object();
    const QSet<QString> known{QStringLiteral("id"), QStringLiteral("updates"), QStringLiteral("packages")};
    // A misspelt key ends the run instead of being passed over. The key is cut to 40 characters,
    // as it comes from the request and goes into the log and the result.
    for (const QString& key : root.keys())
        if (!known.contains(key))
            return refused(QStringLiteral("request.json has an unknown key \"%1\"").arg(key.left(40)));
    const QJsonValue id = root.value(QStringLiteral("id"));
    // The id may be left out, but one that is there has to be a string: null or a number is
    // refused.
    if (id.isString() && id.toString().size() <= 64 && UpdaterDescription::isPlainToken(id.toString()))
        mRequestId = id.toString();
    else if (!id.isUndefined())
        return refused(QStringLiteral("request.json has an id that is no plain token"));

    const QJsonValue updates = root.value(QStringLiteral("updates"));
    if (!updates.isArray() || updates.toArray().isEmpty() || updates.toArray().size() > MAX_UPDATES)
        return refused(QStringLiteral("request.json needs a list \"updates\" of 1 to %1 updates").arg(MAX_UPDATES));
    const QSet<QString> updateKeys{QStringLiteral("sw"), QStringLiteral("from"), QStringLiteral("fromId"),
                                   QStringLiteral("to"), QStringLiteral("toId")};
    for (const QJsonValue& value : updates.toArray()) {
        if (!value.isObject())
            return refused(QStringLiteral("an update of request.json is no JSON object"));
        const QJsonObject o = value.toObject();
        for (const QString& key : o.keys())
            if (!updateKeys.contains(key))
                return refused(QStringLiteral("an update of request.json has an unknown key \"%1\"").arg(key.left(40)));
        UpdateItem item;
        item.sw = o.value(QStringLiteral("sw")).toString();
        if (!UpdaterDescription::isPlainToken(item.sw) || !versionToken(o.value(QStringLiteral("from")), &item.from)
            || !versionToken(o.value(QStringLiteral("to")), &item.to) || !versionId(o.value(QStringLiteral("fromId")), &item.fromId)
            || !versionId(o.value(QStringLiteral("toId")), &item.toId))
            return refused(QStringLiteral("an update of request.json has a module or version that is no plain token"));
        // Newer only: by the ids when both are given, by the versions when both are given.
        const bool ids = item.fromId != 0 && item.toId != 0;
        // A range needs both ends of one sort: from 1.0.2 to 1.0.4 will do, or ids 12 and 14, but
        // not a from version with a toId alone.
        const bool versions = !item.from.isEmpty() && !item.to.isEmpty();
        if (!ids && !versions)
            return refused(QStringLiteral("an update of request.json has no version range"));
        // The folder is the terminal's: another module (the server suite's) keeps its own switch.
        if (UpdaterDescription::moduleTitle(item.sw) != moduleTitle())
            return Outcome{Refused, QStringLiteral("module"),
                           QStringLiteral("the request is for the module %1; the program folder %2 holds %3 alone")
                                   .arg(UpdaterDescription::moduleTitle(item.sw), mFolder, moduleTitle())};
        // As the request asks, for the result only, until the service's list tells the version reached.
        mTo = moduleTitle() + QLatin1Char(' ') + item.to;
        // Where both ranges are given, both have to rise: ids 12 to 14 with versions 1.0.4 to
        // 1.0.3 are refused, and so are equal ends.
        if ((ids && item.toId <= item.fromId) || (versions && !VersionOrder::less(item.from, item.to)))
            return Outcome{Refused, QStringLiteral("downgrade"),
                           QStringLiteral("%1 %2 (%3) -> %4 (%5) is no update to a newer version")
                                   .arg(item.sw, item.from)
                                   .arg(item.fromId)
                                   .arg(item.to)
                                   .arg(item.toId)};
        // Kept in the order of the request, which is the order in which step() fetches and chains
        // them.
        mUpdates << item;
    }

    return readPackages(root.value(QStringLiteral("packages")));
}

StagedApply::Outcome StagedApply::readPackages(const QJsonValue& packages)
{
    auto refused = [](const QString& reason) { return Outcome{Refused, QStringLiteral("request"), reason}; };
    if (!packages.isArray() || packages.toArray().isEmpty() || packages.toArray().size() > MAX_PACKAGES)
        return refused(QStringLiteral("request.json needs a list \"packages\" of 1 to %1 file names").arg(MAX_PACKAGES));
    for (const QJsonValue& value : packages.toArray()) {
        const QString name = value.toString();
        // The name is later joined to the private folder's path and opened in the staging folder,
        // so it has to be a bare file name.
        if (!value.isString() || !isPlainFileName(name))
            return refused(QStringLiteral("request.json names a package that is no plain file name: \"%1\"").arg(name.left(80)));
        // matchStaged() compares sets, in which a second mention of the same name would go
        // unnoticed.
        if (mStaged.contains(name))
            return refused(QStringLiteral("request.json names the package %1 twice").arg(name));
        mStaged << name;
    }
    return Outcome();
}

StagedApply::Outcome StagedApply::checkChain(const UpdateItem& update, const QString& start, int first)
{
    // Packages made for another version than the one in place would leave a
    // tree of neither, and a version left out leaves its files out for good:
    // an update starts right after the version in place and takes every
    // version up to the one it reaches, as the service lists them by versions.
    auto base = [](const QString& reason) { return Outcome{Refused, QStringLiteral("base"), reason}; };
    // Has to choose the range as fetchList() does, since the texts below name it as the one that
    // was asked for.
    const bool ids = update.fromId != 0 && update.toId != 0;
    const QString range = ids ? QStringLiteral("%1:%2").arg(update.fromId).arg(update.toId)
                              : QStringLiteral("%1:%2").arg(update.from, update.to);
    QList<Listed> listed;
    for (int i = first; i < mPackages.size(); ++i)
        listed << Listed{mPackages.at(i).ver, mPackages.at(i).vid};
    // last() needs a list that is not empty; fetchList() refuses an empty answer, so at least one
    // package was added from first on.
    const Listed last = listed.last();
    const QString title = moduleTitle();
    // The ends from, to and toId are compared where the request gives them; an empty version or an
    // id of 0 is skipped.
    if (!update.from.isEmpty() && !VersionOrder::same(update.from, start))
        return base(QStringLiteral("the request starts from %1 %2, the program folder holds %1 %3").arg(title, update.from, start));
    if (!update.to.isEmpty() && !VersionOrder::same(update.to, last.ver))
        return base(QStringLiteral("the request leads to %1 %2, the update service's list for %1 %3 to %1 %4")
                            .arg(title, update.to, range, last.ver));
    if (update.toId != 0 && update.toId != last.vid)
        return base(QStringLiteral("the request leads to the id %1, the update service's list for %2 %3 to %2 %4 (id %5)")
                            .arg(update.toId)
                            .arg(title, range, last.ver)
                            .arg(last.vid));

    // The chain from where the folder stands, by versions. A list asked by
    // versions from there to the version reached is that chain already.
    const QString chainRange = start + QLatin1Char(':') + last.ver;
    // Starts as the fetched list. Without ids that list was asked by versions, and both ends were
    // just matched with start and last.ver, so a second query would ask the same again.
    QList<Listed> chain = listed;
    Outcome asked;
    if (ids)
        asked = askVersions(update.sw, chainRange, &chain);
    if (asked.code != Switched)
        return asked;
    // A lone fromId must name the version in place as well.
    QList<QPair<QString, QList<Listed>>> others{{range, listed}};
    // With versions 1.0.2 to 1.0.4, a fromId of 12 and a last id of 14, the list for 12:14 is
    // fetched too and has to equal the chain.
    if (!ids && update.fromId != 0) {
        const QString byIds = QStringLiteral("%1:%2").arg(update.fromId).arg(last.vid);
        QList<Listed> fromIds;
        asked = askVersions(update.sw, byIds, &fromIds);
        if (asked.code != Switched)
            return asked;
        others << qMakePair(byIds, fromIds);
    }
    QStringList chainText;
    for (const Listed& l : qAsConst(chain))
        chainText << l.ver;
    for (const auto& other : qAsConst(others)) {
        // Lists are equal when they have the same length and the same versions and ids in the same
        // order. With unequal lengths same starts as false, and the && in the loop then keeps
        // chain.at(i) from being reached beyond its end.
        bool same = other.second.size() == chain.size();
        QStringList otherText;
        for (int i = 0; i < other.second.size(); ++i) {
            otherText << other.second.at(i).ver;
            same = same && VersionOrder::same(other.second.at(i).ver, chain.at(i).ver) && other.second.at(i).vid == chain.at(i).vid;
        }
        if (same)
            continue;
        // May stay empty, for example when the ids alone differ; the message then ends without the
        // part about versions left out.
        QStringList leftOut;
        for (const QString& v : qAsConst(chainText))
            if (!otherText.contains(v))
                leftOut << v;
        return base(QStringLiteral("the update service's list for %1 %2 (%3) does not start right after %1 %4, where the "
                                   "program folder stands: from %1 %4 to %1 %5 it lists %6%7")
                            .arg(title, other.first, versionsText(otherText), start, last.ver, versionsText(chainText),
                                 leftOut.isEmpty() ? QString()
                                                   : QStringLiteral("; %1 would be left out").arg(leftOut.join(QStringLiteral(", ")))));
    }
    return Outcome();
}

// Turns the asynchronous query into a call that returns with the answer, by running a local event
// loop until the response or the time limit. list is written on success only.
StagedApply::Outcome StagedApply::askList(const QString& sw, const QString& range, QVariantList* list) const
{
    RUXAPI api;
    api.setBaseUrl(mServiceUrl);
    api.setUser(mUser);
    api.mToken = mToken;
    api.setTransferTimeout(mTimeoutMs);
    QEventLoop loop;
    QVariantMap info;
    QVariantMap data;
    bool answered = false;
    // Connected before the query is sent, so an early answer is not lost. The lambda writes to
    // locals by reference; with loop as its context, the connection ends along with loop.
    connect(&api, &RUXAPI::upsGetResponse, &loop, [&](const QVariantMap& i, const QVariantMap& d) {
        info = i;
        data = d;
        answered = true;
        loop.quit();
    });
    // The transfer limit ends a silent request; this only bounds the whole.
    QTimer::singleShot(mTimeoutMs * 3, &loop, &QEventLoop::quit);
    api.upsGet(sw, range);
    // An answer that came within upsGet() has already called quit(), which does nothing to a loop
    // not yet running; entering it then would wait for the timer.
    if (!answered)
        loop.exec();
    const QString where = QStringLiteral("the update list of %1 %2").arg(sw, range);
    if (!answered)
        return Outcome{Failed, QStringLiteral("list"), where + QStringLiteral(" did not come")};
    const int status = info.value(QStringLiteral("status")).toInt();
    const int error = info.value(QStringLiteral("error")).toInt();
    // Trouble with the service counts as Failed, not Refused: it says nothing against the update
    // itself.
    if (status != 200 || error != 0)
        return Outcome{Failed, QStringLiteral("list"),
                       where + QStringLiteral(" failed (status %1, network error %2%3)")
                                       .arg(status)
                                       .arg(error)
                                       .arg(info.value(QStringLiteral("errorText")).toString().isEmpty()
                                                    ? QString()
                                                    : QStringLiteral(": ") + info.value(QStringLiteral("errorText")).toString())};
    if (!info.value(QStringLiteral("bodyError")).toString().isEmpty() || data.value(QStringLiteral("data")).type() != QVariant::List)
        return Outcome{Failed, QStringLiteral("list"), where + QStringLiteral(" cannot be read")};
    *list = data.value(QStringLiteral("data")).toList();
    return Outcome();
}

StagedApply::Outcome StagedApply::askVersions(const QString& sw, const QString& range, QList<Listed>* versions) const
{
    QVariantList list;
    const Outcome asked = askList(sw, range, &list);
    // checkChain() passes a list that already holds the fetched entries; without clearing, the
    // answer would be added behind them. After a failed query the list is left empty.
    versions->clear();
    for (const QVariant& element : qAsConst(list)) {
        const QVariantMap m = element.toMap();
        *versions << Listed{m.value(QStringLiteral("ver")).toString(), m.value(QStringLiteral("vid")).toUInt()};
    }
    return asked;
}

// Asks the service for one update, adds its packages to mPackages and moves the floor to the last
// version listed. After a refusal, entries already added stay there, but step() goes no further.
StagedApply::Outcome StagedApply::fetchList(const UpdateItem& update, const QString& downloadBase, QString* floor)
{
    // The same query as the wizard's: by the ids when both are given.
    const bool ids = update.fromId != 0 && update.toId != 0;
    const QString range = ids ? QStringLiteral("%1:%2").arg(update.fromId).arg(update.toId)
                              : QStringLiteral("%1:%2").arg(update.from, update.to);
    QVariantList list;
    const Outcome asked = askList(update.sw, range, &list);
    if (asked.code != Switched)
        return asked;
    const QString where = QStringLiteral("the update list of %1 %2").arg(update.sw, range);
    if (list.isEmpty())
        return Outcome{Refused, QStringLiteral("unlisted"), where + QStringLiteral(" names no package")};
    QString last;
    for (const QVariant& element : list) {
        Package package;
        // The floor does not move within a list: with 1.0.2 in place, entries 1.0.3 and 1.0.4 are
        // both measured against 1.0.2, so several packages may share a version.
        const Outcome entry = readListEntry(element.toMap(), where, downloadBase, *floor, &package);
        if (entry.code != Switched)
            return entry;
        last = package.ver;
        // Added before the next entry is read, since readListEntry() numbers a package by the size
        // of mPackages. The count runs on across updates: after two packages of the first, the
        // second update begins with number 3.
        mPackages << package;
        qCDebug(lcStaged).noquote() << "Listed" << package.name << package.ver << package.size << "bytes, SHA-256" << package.sha256;
    }
    // The version the list reaches: the floor of the next update, and what the switch records.
    *floor = last;
    mReached = last;
    mTo = moduleTitle() + QLatin1Char(' ') + last;
    return Outcome();
}

StagedApply::Outcome StagedApply::readListEntry(const QVariantMap& m, const QString& where, const QString& downloadBase,
                                                const QString& floor, Package* package) const
{
    // \z matches at the very end of the text, where $ would also accept a line break after the
    // digits. Capital letters pass, because the sum is made lower case before the match.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}\\z"));
    const QString url = m.value(QStringLiteral("url")).toString();
    package->ver = m.value(QStringLiteral("ver")).toString();
    package->vid = m.value(QStringLiteral("vid")).toUInt();
    package->sha256 = m.value(QStringLiteral("sha256")).toString().toLatin1().toLower();
    // Tells a size that is no number from a real 0, which is accepted.
    bool sized = false;
    package->size = m.value(QStringLiteral("size")).toLongLong(&sized);
    if (url.isEmpty())
        return Outcome{Refused, QStringLiteral("unlisted"), where + QStringLiteral(" has a package without an address")};
    // The wizard's name for the package at this place.
    package->name = UpdaterDescription::packageFileName(mPackages.size() + 1, QUrl(downloadBase + QLatin1Char('/') + url));
    if (!m.contains(QStringLiteral("size")) || !sized || package->size < 0 || !hex.match(QString::fromLatin1(package->sha256)).hasMatch())
        return Outcome{Refused, QStringLiteral("unchecked"),
                       where + QStringLiteral(" gives no size or no SHA-256 for %1").arg(url.left(120))};
    // Every package of the list leads beyond the version in place, as the
    // service itself gives its version (what the request says counts for nothing).
    if (!UpdaterDescription::isPlainToken(package->ver) || !VersionOrder::isVersion(package->ver))
        return Outcome{Refused, QStringLiteral("unlisted"), where + QStringLiteral(" gives no version for %1").arg(url.left(120))};
    // Strictly beyond: with 1.0.3 in place a package of 1.0.3 is refused as well.
    if (!VersionOrder::less(floor, package->ver))
        return Outcome{Refused, QStringLiteral("downgrade"),
                       where + QStringLiteral(" leads to %1 %2 (%3), not beyond the installed %1 %4")
                                       .arg(moduleTitle(), package->ver, url.left(120), floor)};
    return Outcome();
}

// Copies one staged package into the private folder and checks size and hash, the hash on the
// copy, so that what was checked is what apply() unpacks.
StagedApply::Outcome StagedApply::copyPackage(int stagingFd, Package* package, const QString& folder)
{
    struct stat st;
    QString problem;
    QString kind;
    const int in = openStaged(stagingFd, package->name, &st, &problem, &kind);
    if (in < 0)
        return Outcome{Refused, kind, problem};
    // Compared before anything is written, so a file of the wrong size costs no disk space.
    if (st.st_size != package->size) {
        ::close(in);
        // No number: the result file is readable by the terminal's user, and
        // the staged name could be a hard link to a file it may not read.
        return Outcome{Refused, QStringLiteral("size"),
                       QStringLiteral("the staged %1 is not the size the list gives").arg(package->name)};
    }
    package->copy = folder + QLatin1Char('/') + package->name;
    // O_EXCL makes an existing file of that name an error instead of overwriting it, and 0600
    // keeps the copy to the step's own user.
    const int out = ::open(QFile::encodeName(package->copy).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        return Outcome{Failed, QStringLiteral("switch"), QStringLiteral("cannot write %1: %2").arg(package->copy, errorText(e))};
    }
    // Exactly the listed size: a file that grew since is no longer the one listed.
    qint64 copied = 0;
    bool failed = false;
    char buffer[65536];
    while (!failed) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failed = true;
        if (n <= 0)
            break;
        copied += n;
        // Stops before the surplus is written, so a file that keeps growing cannot fill the disk;
        // copied then differs from the listed size and the package is refused below. A file that
        // became shorter ends the same way.
        if (copied > package->size)
            break;
        // write() may take fewer bytes than it was given, so the rest is offered again from done
        // on. A return of 0 counts as a failure, or the loop might never end.
        for (ssize_t done = 0; done < n && !failed;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            failed = w <= 0;
            done += qMax<ssize_t>(w, 0);
        }
    }
    ::close(in);
    // close() stands first so that the descriptor is closed even after a failure; it may also be
    // the call that reports a late write error.
    failed = ::close(out) != 0 || failed;
    if (failed)
        return Outcome{Failed, QStringLiteral("switch"), QStringLiteral("cannot copy the staged %1").arg(package->name)};
    if (copied != package->size)
        return Outcome{Refused, QStringLiteral("size"),
                       QStringLiteral("the staged %1 changed its size while it was copied").arg(package->name)};
    // The hash of the copy, which no one else can change any more.
    QFile copy(package->copy);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!copy.open(QIODevice::ReadOnly) || !hash.addData(&copy))
        return Outcome{Failed, QStringLiteral("switch"), QStringLiteral("cannot read %1").arg(package->copy)};
    const QByteArray sum = hash.result().toHex();
    // toHex() gives lower-case digits and readListEntry() lowered the listed sum, so the plain
    // comparison is enough.
    if (sum != package->sha256)
        return Outcome{Refused, QStringLiteral("sha256"),
                       QStringLiteral("the staged %1 has the SHA-256 %2, the list gives %3")
                               .arg(package->name, QString::fromLatin1(sum), QString::fromLatin1(package->sha256))};
    qCDebug(lcStaged).noquote() << "Checked" << package->name << ":" << package->size << "bytes, SHA-256 as listed";
    return Outcome();
}

// Runs the phases of PackageApply in their order on the private copies. outcome stays at Switched
// unless the problem handler or a step below replaces it.
StagedApply::Outcome StagedApply::apply(int unpackLimitMs)
{
    const QString sevenZip = Unpacker::findSevenZip(mFolder);
    if (sevenZip.isEmpty())
        return Outcome{Failed, QStringLiteral("switch"), QStringLiteral("no 7za in %1 or on the PATH").arg(mFolder)};
    FolderSwitch folderSwitch(mFolder);
    QList<PackageApply::Package> packages;
    // Keeps the order of mPackages, because outcomeOf() uses a problem's index to look up the name
    // there.
    for (const Package& p : qAsConst(mPackages))
        packages << PackageApply::Package{p.copy, p.name};
    // Works on folderSwitch through a pointer, so folderSwitch has to be declared before it and
    // outlive it.
    PackageApply steps(sevenZip, &folderSwitch, packages, unpackLimitMs);
    Outcome outcome;
    steps.setProblemHandler([&](const PackageApply::Problem& p) { outcome = outcomeOf(p, unpackLimitMs); });
    if (!steps.checkListings() || !steps.prepare())
        return outcome;
    qCDebug(lcStaged).noquote() << "New tree prepared at" << folderSwitch.stagingPath();
    // Taken before 7-Zip runs, to be compared after a failure with what is then at the same two
    // paths.
    const QString tree = folderIdentity(folderSwitch.stagingPath());
    const QString unpack = folderIdentity(folderSwitch.unpackPath());
    bool done = steps.unpack() && steps.moveIntoTree();
    if (done) {
        // The new tree's version, from the service's list: it switches with the tree.
        const QString problem = InstalledVersion::write(folderSwitch.stagingPath(), mReached);
        if (!problem.isEmpty())
            outcome = Outcome{Failed, QStringLiteral("switch"), problem};
        // finish() comes last because it seals, flushes and switches the tree; the version file
        // has to be inside by then. It is not called when that file could not be written.
        done = problem.isEmpty() && steps.finish(mFrom, mTo, true);
    }
    if (!done) {
        // Not the package's fault when something else took the new tree or
        // the unpack folders away during the run.
        if (folderIdentity(folderSwitch.stagingPath()) != tree || folderIdentity(folderSwitch.unpackPath()) != unpack)
            outcome = Outcome{Failed, QStringLiteral("disturbed"),
                              QStringLiteral("another process changed %1 or %2 during this run (%3)")
                                      .arg(folderSwitch.stagingPath(), folderSwitch.unpackPath(), outcome.reason)};
        folderSwitch.discard();
    }
    return outcome;
}

// Sorts problems by cause: what lies in a package gives Refused, what lies in the machine or the
// run gives Failed. An error exit of 7za is put down to the package, a missing start or a timeout
// is not.
StagedApply::Outcome StagedApply::outcomeOf(const PackageApply::Problem& p, int unpackLimitMs) const
{
    // An index of -1 means that no single package is concerned; the name is then empty.
    const QString name = p.index >= 0 ? mPackages.at(p.index).name : QString();
    switch (p.kind) {
    case PackageApply::Problem::Refused:
        return Outcome{Refused, QStringLiteral("package"), QStringLiteral("package %1 refused: %2").arg(name, p.detail)};
    case PackageApply::Problem::NotStarted:
        return Outcome{Failed, QStringLiteral("switch"), QStringLiteral("7za not started for %1").arg(name)};
    case PackageApply::Problem::Killed:
        return Outcome{Failed, QStringLiteral("switch"),
                       QStringLiteral("7za killed after %1 ms unpacking %2").arg(unpackLimitMs).arg(name)};
    case PackageApply::Problem::Unpack:
        return Outcome{Refused, QStringLiteral("package"),
                       QStringLiteral("package %1 not unpacked (7za exit code %2): %3").arg(name).arg(p.exitCode).arg(p.said)};
    case PackageApply::Problem::Conflict:
        return Outcome{Refused, QStringLiteral("conflict"), QStringLiteral("package %1 conflicts: %2").arg(name, p.detail)};
    // Both concern the new tree, not a package, so they share the return at the end, which passes
    // the detail on unchanged.
    case PackageApply::Problem::Prepare:
    case PackageApply::Problem::Save:
        break;
    }
    return Outcome{Failed, QStringLiteral("switch"), p.detail};
}

void StagedApply::writeResult(const Outcome& outcome)
{
    const char* result = outcome.code == Switched ? "switched" : outcome.code == Refused ? "refused" : "failed";
    // from and to are empty when the run ended before the installed version or the request was
    // read.
    QJsonObject o{{QStringLiteral("result"), QString::fromLatin1(result)},
                  {QStringLiteral("from"), mFrom},
                  {QStringLiteral("to"), mTo},
                  {QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
    if (outcome.code != Switched) {
        o.insert(QStringLiteral("reason"), outcome.reason);
        o.insert(QStringLiteral("code"), outcome.kind);
    }
    // Lets a reader tell which request the result answers; left out when none was read or it had
    // no id.
    if (!mRequestId.isEmpty())
        o.insert(QStringLiteral("request"), mRequestId);
    // Whole or the one before; readable by the terminal's user.
    QSaveFile file(mResultPath);
    // The calls stop at the first one that fails, so commit() is not reached and an older result
    // stays in place. The mode is set before commit(), so the file appears under its name already
    // readable. A failure here is logged and does not change the code run() returns.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(o).toJson()) < 0
        || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)
        || !file.commit())
        qCWarning(lcStaged).noquote() << "Result file" << mResultPath << "NOT written:" << file.errorString();
}
