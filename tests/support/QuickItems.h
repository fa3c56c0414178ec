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

} // namespace QuickItems

#endif // QUICKITEMS_H
