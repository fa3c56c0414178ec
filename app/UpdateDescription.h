#ifndef UPDATEDESCRIPTION_H
#define UPDATEDESCRIPTION_H

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariant>

// Builder of the update description that the updater reads: the "updates"
// array, the "options" object and its "run" object (key names in
// HandOverKeys.h).
class UpdateDescription
{
public:
    void addUpdate(const QString& sw, const QString& from, const QString& to, uint fromId, uint toId);
    void setOption(const QString& key, const QVariant& value);
    void setRunOption(const QString& key, const QVariant& value);
    // The indented JSON document (keys sorted); "run" goes into "options"
    // and "options" into the document only when they have members.
    QByteArray toJson() const;
    void clear();

private:
    QJsonArray mUpdates;
    QJsonObject mOptions;
    QJsonObject mRun;
};

#endif // UPDATEDESCRIPTION_H
