#include "QuickItems.h"

#include <QQuickItem>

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
