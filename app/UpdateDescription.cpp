#include "UpdateDescription.h"

#include <QJsonDocument>
#include <QJsonValue>

void UpdateDescription::addUpdate(const QString& sw, const QString& from, const QString& to, uint fromId, uint toId)
{
    QJsonObject o;
    o.insert(QStringLiteral("sw"), sw);
    o.insert(QStringLiteral("from"), from);
    o.insert(QStringLiteral("to"), to);
    if (fromId != 0)
        o.insert(QStringLiteral("fromId"), QString::number(fromId));
    if (toId != 0)
        o.insert(QStringLiteral("toId"), QString::number(toId));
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
    QJsonObject options = mOptions;
    if (!mRun.isEmpty())
        options.insert(QStringLiteral("run"), mRun);
    QJsonObject root;
    root.insert(QStringLiteral("updates"), mUpdates);
    if (!options.isEmpty())
        root.insert(QStringLiteral("options"), options);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

void UpdateDescription::clear()
{
    mUpdates = QJsonArray();
    mOptions = QJsonObject();
    mRun = QJsonObject();
}
