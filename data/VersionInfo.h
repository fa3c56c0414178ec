#ifndef VERSIONINFO_H
#define VERSIONINFO_H

#include <QList>
#include <QString>
#include <QVariantMap>

// A software version as the cloud-management service describes it in its
// update information.
struct VersionInfo
{
    quint32 vid = 0;   // the version's id at the service; 0 = no version
    QString typ;       // software type word
    QString ver;
    QString rev;
    quint32 build = 0; // 0 = none
    QList<VersionInfo> deps;

    // Empties every field but the dependencies.
    void clear();
    // Fills the record from one object of the service's reply.
    void fromMap(const QVariantMap& map);
    static VersionInfo fromVariantMap(const QVariantMap& map);
    // "ver (build)", or ver alone without a build number.
    QString toString() const;
    // vid, ver and typ all set.
    bool isComplete() const;
};

#endif // VERSIONINFO_H
