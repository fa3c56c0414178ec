#include "TEVSettings.h"
#include "FileLog.h"
#include "Globals.h"
#include "LogUnit.h"

#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QVector>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

TEV_LOG_UNIT(lcSettings, "tev.settings")

namespace {
const QString MASK = QStringLiteral("********");

QVariant masked(const QString& key, const QVariant& v)
{
    return TEVSettings::secretKeys().contains(key) ? QVariant(MASK) : v;
}
} // namespace

const QStringList& TEVSettings::secretKeys()
{
    static const QStringList keys{QStringLiteral("proxy/pass"), QStringLiteral("update/token")};
    return keys;
}

QString TEVSettings::refusal(const QString& fileName, bool* empty)
{
    if (empty)
        *empty = false;
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(fileName);
    auto error = [] { return QString::fromLocal8Bit(std::strerror(errno)); };
    struct stat info;
    if (::stat(name.constData(), &info) != 0) {
        if (errno != ENOENT)
            return QStringLiteral("it cannot be read: %1").arg(error());
        struct stat link;
        return ::lstat(name.constData(), &link) == 0 ? QStringLiteral("it is a symbolic link leading nowhere")
                                                     : QString();
    }
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("it is a folder");
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("it is not a regular file (a pipe, a device or a socket)");
    const QString tooLarge = QStringLiteral("it is larger than %1 bytes").arg(maxFileSize);
    if (info.st_size > maxFileSize)
        return tooLarge;
    // Not blocking: a pipe put in its place meanwhile is not waited on.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("it cannot be read: %1").arg(error());
    QString why;
    QByteArray text(int(maxFileSize) + 1, '\0');
    qint64 got = 0;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        why = QStringLiteral("it is not a regular file (a pipe, a device or a socket)");
    } else {
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, size_t(text.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                why = QStringLiteral("it cannot be read: %1").arg(error());
            if (n <= 0)
                break;
            got += n;
        }
    }
    ::close(fd);
    if (!why.isEmpty())
        return why;
    if (got > maxFileSize)
        return tooLarge;
    text.truncate(int(got));
    if (text.contains('\0'))
        return QStringLiteral("it is no settings text (it holds NUL bytes)");
    if (empty)
        *empty = text.trimmed().isEmpty();
#else
    const QFileInfo info(fileName);
    if (info.exists() && !info.isFile())
        return QStringLiteral("it is not a regular file");
    if (info.size() > maxFileSize)
        return QStringLiteral("it is larger than %1 bytes").arg(maxFileSize);
    if (empty)
        *empty = info.exists() && info.size() == 0;
#endif
    return QString();
}

TEVSettings::TEVSettings(const QString& fileName, QSettings::Format format, QObject* parent)
    : QSettings(fileName, format, parent)
{
    setIniCodec("UTF-8"); // as an editor saves it by hand
    // Every write of the file replaces it whole (new file, then rename), so
    // a write cut short leaves the previous file.
    setAtomicSyncRequired(true);
    // The file holds the proxy password: only its owner may read it.
    QFile file(fileName);
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.close();
    restrictPermissions();
}

TEVSettings::~TEVSettings()
{
    QMutexLocker lock(&mMutex);
    QSettings::sync();
    restrictPermissions();
}

void TEVSettings::restrictPermissions()
{
    QFile file(fileName());
    if (file.exists())
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QVariant TEVSettings::value(const QString& key, const QVariant& defaultValue)
{
    QVariant result;
    bool valid = true;
    bool report = false;
    {
        QMutexLocker lock(&mMutex);
        const QVariant stored = QSettings::value(key, defaultValue);
        result = toTypeOf(stored, defaultValue, &valid);
        if (!valid) {
            const QString text = stored.toStringList().join(QLatin1Char(','));
            const auto it = mReportedInvalid.constFind(key);
            report = it == mReportedInvalid.constEnd() || it.value() != text;
            if (report)
                mReportedInvalid.insert(key, text);
        }
    }
    if (report) {
        // Named once per key and value, not on every read of it.
        const QString line = QStringLiteral("Setting %1 in %2 is not valid, the default %3 is used")
                                     .arg(key, QFileInfo(fileName()).fileName(),
                                          masked(key, defaultValue).toString());
        qCWarning(lcSettings).noquote() << "TEVSettings::value() -" << line;
        FileLog(LOG_FILE).loguj(line);
    }
    qCDebug(lcSettingsData) << "TEVSettings::value(" << key << ", " << masked(key, defaultValue) << "):"
                            << masked(key, result);
    emit onRead(key);
    return result;
}

QVariant TEVSettings::toTypeOf(const QVariant& value, const QVariant& defaultValue, bool* valid)
{
    if (valid)
        *valid = true;
    const int type = defaultValue.userType();
    if (!defaultValue.isValid() || value.userType() == type)
        return value;
    if (value.userType() == QMetaType::QString && type != QMetaType::QString && type != QMetaType::QStringList) {
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return defaultValue; // "port=": not set
        if (type == QMetaType::Bool) {
            // Any other text would read as true.
            const QString t = text.toLower();
            if (t == QLatin1String("true") || t == QLatin1String("1"))
                return true;
            if (t == QLatin1String("false") || t == QLatin1String("0"))
                return false;
            if (valid)
                *valid = false;
            return defaultValue;
        }
    }
    QVariant converted = value;
    if (converted.convert(type))
        return converted;
    if (valid)
        *valid = false;
    return defaultValue; // not a number etc.
}

void TEVSettings::setValue(const QString& key, const QVariant& value)
{
    qCDebug(lcSettingsDetail) << "TEVSettings::setValue(" << key << ", " << masked(key, value) << ")";
    {
        QMutexLocker lock(&mMutex);
        QSettings::setValue(key, value);
        // Written here, under the lock, rather than later from the event loop.
        QSettings::sync();
        restrictPermissions();
    }
    emit onWrite(key);
}

void TEVSettings::setValues(const QVariantList& keysAndValues)
{
    QVector<QPair<QString, QVariant>> values;
    for (const QVariant& item : keysAndValues) {
        const QVariantList pair = item.toList();
        const QString key = pair.value(0).toString();
        if (pair.size() != 2 || key.isEmpty()) {
            qCWarning(lcSettings) << "TEVSettings::setValues() - not a key and a value:" << item;
            continue;
        }
        values.append({key, pair.at(1)});
    }
    if (lcSettingsDetail().isDebugEnabled()) {
        for (const auto& v : qAsConst(values))
            qCDebug(lcSettingsDetail) << "TEVSettings::setValue(" << v.first << ", " << masked(v.first, v.second) << ")";
    }
    {
        QMutexLocker lock(&mMutex);
        for (const auto& v : qAsConst(values))
            QSettings::setValue(v.first, v.second);
        // One write of the whole file: QSettings writes a new file beside the
        // old one and renames it over it (atomic sync, set above).
        QSettings::sync();
        restrictPermissions();
    }
    for (const auto& v : qAsConst(values))
        emit onWrite(v.first);
}

bool TEVSettings::event(QEvent* event)
{
    if (event->type() == QEvent::UpdateRequest) {
        // QSettings' deferred write: it touches the store like any other access.
        QMutexLocker lock(&mMutex);
        return QSettings::event(event);
    }
    return QSettings::event(event);
}

void TEVSettings::syncSettings()
{
    qCDebug(lcSettingsDetail) << "TEVSettings::syncSettings()";
    QMutexLocker lock(&mMutex);
    QSettings::sync();
    restrictPermissions();
}

bool TEVSettings::syncToDisk()
{
    qCDebug(lcSettingsDetail) << "TEVSettings::syncToDisk()";
    QMutexLocker lock(&mMutex);
    QSettings::sync();
    restrictPermissions();
    // This store keeps the first write error it met for good. A new store on
    // the same file shares the changes not written yet, tries them once
    // more, and tells whether that went through.
    QSettings probe(fileName(), format());
    probe.setIniCodec("UTF-8");
    probe.setAtomicSyncRequired(true);
    probe.sync();
    if (probe.status() != QSettings::NoError)
        return false;
#ifdef Q_OS_UNIX
    // The file is written beside its place and renamed over it: the rename
    // reaches the disk with the folder.
    auto flush = [](const QString& path, int flags) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | flags);
        if (fd < 0)
            return false;
        const bool flushed = ::fsync(fd) == 0;
        ::close(fd);
        return flushed;
    };
    const QFileInfo file(fileName());
    return flush(file.absoluteFilePath(), O_NONBLOCK | O_NOCTTY) && flush(file.absolutePath(), O_DIRECTORY);
#else
    return true;
#endif
}
