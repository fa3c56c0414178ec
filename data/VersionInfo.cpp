#include "VersionInfo.h"

#include <QVariantList>

void VersionInfo::clear()
{
    vid = 0;
    build = 0;
    typ.clear();
    ver.clear();
    rev.clear();
}

void VersionInfo::fromMap(const QVariantMap& map)
{
    vid = map.value(QStringLiteral("vid")).toUInt();
    typ = map.value(QStringLiteral("typ")).toString();
    ver = map.value(QStringLiteral("ver")).toString();
    rev = map.value(QStringLiteral("rev")).toString();
    build = map.value(QStringLiteral("build")).toUInt();
    deps.clear();
    const QVariantList list = map.value(QStringLiteral("deps")).toList();
    for (const QVariant& element : list) {
        const QVariantMap m = element.toMap();
        if (element.type() == QVariant::Map && !m.isEmpty())
            deps.append(fromVariantMap(m));
    }
}

VersionInfo VersionInfo::fromVariantMap(const QVariantMap& map)
{
    VersionInfo v;
    v.fromMap(map);
    return v;
}

QString VersionInfo::toString() const
{
    return build != 0 ? QStringLiteral("%1 (%2)").arg(ver).arg(build) : ver;
}

bool VersionInfo::isComplete() const
{
    return vid != 0 && !ver.isEmpty() && !typ.isEmpty();
}
