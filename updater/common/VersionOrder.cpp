#include "VersionOrder.h"

#include <QList>
#include <QStringList>

namespace {
// The parts of a version, trailing zero parts dropped. False for no version.
// QVersionNumber is not used: its small-version storage reads the length
// byte through another member of a union than the one written, and GCC 12
// at -O3 folds that read so that every short version parses as none.
bool parse(const QString& text, QList<qulonglong>* parts)
{
    parts->clear();
    const QStringList items = text.split(QLatin1Char('.'));
    for (const QString& item : items) {
        if (item.isEmpty() || item.size() > 18)
            return false;
        for (const QChar c : item)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        parts->append(item.toULongLong());
    }
    while (!parts->isEmpty() && parts->last() == 0)
        parts->removeLast();
    return true;
}
} // namespace

bool VersionOrder::isVersion(const QString& text)
{
    QList<qulonglong> parts;
    return parse(text, &parts);
}

int VersionOrder::compare(const QString& a, const QString& b)
{
    QList<qulonglong> pa;
    QList<qulonglong> pb;
    if (!parse(a, &pa) || !parse(b, &pb))
        return a.compare(b);
    for (int i = 0; i < qMin(pa.size(), pb.size()); ++i)
        if (pa.at(i) != pb.at(i))
            return pa.at(i) < pb.at(i) ? -1 : 1;
    // With the zeros at the end dropped, a shorter one is the lower ("1.9" < "1.9.1").
    return pa.size() == pb.size() ? 0 : pa.size() < pb.size() ? -1 : 1;
}
