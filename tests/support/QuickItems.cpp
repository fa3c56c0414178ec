#include "QuickItems.h"

#include <QDeadlineTimer>
#include <QQuickItem>
#include <QTest>

void QuickItems::collect(QQuickItem* root, const QString& name, QList<QQuickItem*>& found)
{
    if (!root)
        return;
    if (root->objectName() == name)
        found << root;
    const auto children = root->childItems();
    for (QQuickItem* child : children)
        collect(child, name, found);
}

QQuickItem* QuickItems::find(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> found;
    collect(root, name, found);
    return found.value(0);
}

bool QuickItems::waitUntilStill(QQuickItem* item, int timeoutMs)
{
    if (!item)
        return false;
    QDeadlineTimer deadline(timeoutMs);
    QPointF last = item->position() + QPointF(1, 1);
    while (last != item->position() && !deadline.hasExpired()) {
        last = item->position();
        QTest::qWait(60);
    }
    return last == item->position();
}
