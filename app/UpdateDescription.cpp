/*
 * Collects updates and options in three separate JSON containers and joins them only when toJson
 * is called. Setting a key again replaces its value, whereas each added update is appended, so a
 * reused builder needs clear first.
 */
#include "UpdateDescription.h"
#include "HandOverKeys.h"

#include <QJsonDocument>
#include <QJsonValue>

void UpdateDescription::addUpdate(const QString& sw, const QString& from, const QString& to, uint fromId, uint toId)
{
    QJsonObject o;
    o.insert(QLatin1String(HandOverKeys::software), sw);
    o.insert(QLatin1String(HandOverKeys::from), from);
    o.insert(QLatin1String(HandOverKeys::to), to);
    // An id of 0 means none and leaves its key out; others go as decimal strings, 7 as "7".
    if (fromId != 0)
        o.insert(QLatin1String(HandOverKeys::fromId), QString::number(fromId));
    if (toId != 0)
        o.insert(QLatin1String(HandOverKeys::toId), QString::number(toId));
    mUpdates.append(o);
}

void UpdateDescription::setOption(const QString& key, const QVariant& value)
{
    mOptions.insert(key, QJsonValue::fromVariant(value));
}

void UpdateDescription::setRunOption(const QString& key, const QVariant& value)
{
    mRun.insert(key, QJsonValue::fromVariant(value));
}

QByteArray UpdateDescription::toJson() const
{
    // Joined in a copy, so mOptions never takes in the run object and toJson can be called
    // repeatedly.
    QJsonObject options = mOptions;
    if (!mRun.isEmpty())
        options.insert(QLatin1String(HandOverKeys::run), mRun);
    QJsonObject root;
    root.insert(QLatin1String(HandOverKeys::updates), mUpdates);
    if (!options.isEmpty())
        root.insert(QLatin1String(HandOverKeys::options), options);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

void UpdateDescription::clear()
{
    mUpdates = QJsonArray();
    mOptions = QJsonObject();
    mRun = QJsonObject();
}
