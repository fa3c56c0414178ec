#include "QuickItems.h"

#include <QDeadlineTimer>
#include <QQmlListReference>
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

namespace {
// Whether a state transition of the item or of one of its ancestors runs:
// a page that slides with a state change moves with it, also while a busy
// machine draws no frame that would move it.
bool transitionRuns(QQuickItem* item)
{
    for (QQuickItem* i = item; i; i = i->parentItem()) {
        QQmlListReference transitions(i, "transitions");
        for (int t = 0; transitions.isValid() && t < transitions.count(); ++t) {
            if (transitions.at(t)->property("running").toBool())
                return true;
        }
    }
    return false;
}
} // namespace

bool QuickItems::waitUntilStill(QQuickItem* item, int timeoutMs)
{
    if (!item)
        return false;
    QDeadlineTimer deadline(timeoutMs);
    QPointF last = item->position() + QPointF(1, 1);
    while ((last != item->position() || transitionRuns(item)) && !deadline.hasExpired()) {
        last = item->position();
        QTest::qWait(60);
    }
    return last == item->position() && !transitionRuns(item);
}
