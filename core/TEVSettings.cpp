#include "TEVSettings.h"
#include "Globals.h"

#include <QDebug>
#include <QEvent>
#include <QFile>

namespace {
const QString PROXY_PASS_KEY = QStringLiteral("proxy/pass");
const QString MASK = QStringLiteral("********");

QVariant masked(const QString& key, const QVariant& v)
{
    return key == PROXY_PASS_KEY ? QVariant(MASK) : v;
}
} // namespace

TEVSettings::TEVSettings(const QString& fileName, QSettings::Format format, QObject* parent)
    : QSettings(fileName, format, parent)
{
    setIniCodec("UTF-8"); // as an editor saves it by hand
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
    {
        QMutexLocker lock(&mMutex);
        result = QSettings::value(key, defaultValue);
    }
    result = toTypeOf(result, defaultValue);
    if (debugLevel >= 3)
        qDebug() << "TEVSettings::value(" << key << ", " << masked(key, defaultValue) << "):"
                 << masked(key, result);
    emit onRead(key);
    return result;
}

QVariant TEVSettings::toTypeOf(const QVariant& value, const QVariant& defaultValue)
{
    if (!defaultValue.isValid() || value.userType() == defaultValue.userType())
        return value;
    QVariant converted = value;
    if (converted.convert(defaultValue.userType()))
        return converted;
    return QVariant(defaultValue.userType(), nullptr); // not a number etc.: zero of the type
}

void TEVSettings::setValue(const QString& key, const QVariant& value)
{
    if (debugLevel >= 2)
        qDebug() << "TEVSettings::setValue(" << key << ", " << masked(key, value) << ")";
    {
        QMutexLocker lock(&mMutex);
        QSettings::setValue(key, value);
        // Written here, under the lock, rather than later from the event loop.
        QSettings::sync();
        restrictPermissions();
    }
    emit onWrite(key);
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
    if (debugLevel >= 2)
        qDebug() << "TEVSettings::syncSettings()";
    QMutexLocker lock(&mMutex);
    QSettings::sync();
    restrictPermissions();
}
