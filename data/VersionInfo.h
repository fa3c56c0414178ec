#ifndef VERSIONINFO_H
#define VERSIONINFO_H

#include <QList>
#include <QString>
#include <QVariantMap>

// A software version as the cloud-management service lists it: id at the
// service, type word, version and revision texts, build number and the
// dependencies the service names.
struct VersionInfo
{
    uint vid = 0;
    QString typ;
    QString ver;
    QString rev;
    uint build = 0;
    QList<VersionInfo> deps;

    // vid and build 0, texts empty; the dependencies stay.
    void clear();
    // From one object of the service's reply; every non-empty object of "deps" in order.
    static VersionInfo fromMap(const QVariantMap& map);
    // "ver (build)" when there is a build number, else the version alone.
    QString displayText() const;
    // vid not 0, ver and typ not empty.
    bool isComplete() const;
};

#endif // VERSIONINFO_H
