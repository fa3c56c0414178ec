#ifndef VERSIONORDER_H
#define VERSIONORDER_H

#include <QString>

// The order of versions as the update service's lists give it: dot-separated
// decimal numbers compared part by part ("2.10" after "2.9", "4.3.11.04" is
// 4.3.11.4), trailing zero parts ignored ("1.9", "1.9.0" and "1.9.0.0" are
// one version). The only comparison of versions in the updater. Static, any
// thread.
class VersionOrder
{
public:
    // Dot-separated numbers of ASCII digits ("1.9.0", "4.3.11.04"); no sign,
    // no empty part, no other character.
    static bool isVersion(const QString& text);
    // Below 0 when a is before b, 0 when they are one version, above 0 after.
    // When either is no version: the texts' order.
    static int compare(const QString& a, const QString& b);
    static bool less(const QString& a, const QString& b) { return compare(a, b) < 0; }
    static bool same(const QString& a, const QString& b) { return compare(a, b) == 0; }
};

#endif // VERSIONORDER_H
