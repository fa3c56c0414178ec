/*
 * Turns one decoded object of a reply, nested dependencies included, into a version record, and
 * answers how it is shown and whether it is usable.
 */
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

VersionInfo VersionInfo::fromMap(const QVariantMap& map)
{
    VersionInfo v;
    // Missing or unconvertible numbers become 0, which isComplete() refuses for vid.
    v.vid = map.value(QStringLiteral("vid")).toUInt();
    v.typ = map.value(QStringLiteral("typ")).toString();
    v.ver = map.value(QStringLiteral("ver")).toString();
    v.rev = map.value(QStringLiteral("rev")).toString();
    v.build = map.value(QStringLiteral("build")).toUInt();
    const QVariantList deps = map.value(QStringLiteral("deps")).toList();
    for (const QVariant& d : deps) {
        const QVariantMap m = d.toMap();
        // Entries that are no map are dropped; the others recurse, level by level.
        if (d.type() == QVariant::Map && !m.isEmpty())
            v.deps.append(fromMap(m));
    }
    return v;
}

QString VersionInfo::displayText() const
{
    return build != 0 ? QStringLiteral("%1 (%2)").arg(ver).arg(build) : ver;
}

bool VersionInfo::isComplete() const
{
    return vid != 0 && !ver.isEmpty() && !typ.isEmpty();
}
