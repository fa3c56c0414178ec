#ifndef QUICKITEMS_H
#define QUICKITEMS_H

#include <QList>
#include <QString>

class QQuickItem;

// Items of a Qt Quick scene by object name, found through the visual tree
// (items a loader made have no QObject parent).
namespace QuickItems {

void collect(QQuickItem* root, const QString& name, QList<QQuickItem*>& found);
QQuickItem* find(QQuickItem* root, const QString& name);
// Waits until no state transition of the item or its ancestors runs and the
// item's position stays the same over 60 ms (a sliding page stack or panel
// strip at rest), at most timeoutMs; true when it came to rest.
bool waitUntilStill(QQuickItem* item, int timeoutMs = 5000);

} // namespace QuickItems

#endif // QUICKITEMS_H
