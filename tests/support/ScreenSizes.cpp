/*
 * Walks the visual tree of a shown window and records in one Sizes object the extremes of its
 * controls and texts and a line for each fault. The measure function calls itself for the
 * children, so the same object gathers the whole tree, while describe names the item behind each
 * record. All sizes are taken in scene coordinates, so scaling by parents counts. Separately,
 * plainShare and contrast judge pixels and colours.
 */
#include "ScreenSizes.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QQuickItem>

#include <cmath>

// The class is that of the item itself, but the name may come from a parent: an unnamed text
// inside "gateBut" reads "QQuickText in gateBut". The item must not be null.
QString describe(QQuickItem* item)
{
    QString text;
    for (QQuickItem* i = item; i && text.isEmpty(); i = i->parentItem()) {
        if (!i->objectName().isEmpty())
            text = i->objectName();
    }
    return QStringLiteral("%1 in %2").arg(QString::fromLatin1(item->metaObject()->className()), text);
}

void measure(QQuickItem* item, const QRectF& window, qreal minTarget, qreal minText, Sizes& sizes)
{
    // Returning here skips the children too: a hidden or fully transparent item hides everything
    // under it.
    if (!item || !item->isVisible() || item->opacity() == 0)
        return;
    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // Clipped away: a panel of the strip outside its viewport.
    bool shown = window.contains(r.center());
    // Each clipping ancestor must contain the centre; the first one that does not ends the walk.
    for (QQuickItem* p = item->parentItem(); p && shown; p = p->parentItem()) {
        if (p->clip())
            shown = p->mapRectToScene(QRectF(0, 0, p->width(), p->height())).contains(r.center());
    }
    // A control: a mouse area, or a text field that takes input.
    const bool control = item->inherits("QQuickMouseArea")
                         || (item->inherits("QQuickTextInput") && !item->property("readOnly").toBool());
    if (shown && control && item->isEnabled()) {
        // The shorter side decides: an area of 200 x 30 counts as 30.
        const qreal side = qMin(r.width(), r.height());
        if (side < sizes.target) {
            sizes.target = side;
            sizes.targetName = describe(item);
        }
        if (side > sizes.targetMax) {
            sizes.targetMax = side;
            sizes.targetMaxName = describe(item);
        }
        // Half a pixel of slack absorbs rounding from scaling: with a minimum of 48, 47.5 passes
        // and 47.4 is a fault.
        if (side < minTarget - 0.5)
            sizes.faults << QStringLiteral("control %1 is %2x%3").arg(describe(item)).arg(r.width()).arg(r.height());
    }
    if (shown && item->inherits("QQuickText") && !item->property("text").toString().trimmed().isEmpty()) {
        // The height on the scene over the item's own gives the scale: a 20 px font in an item
        // drawn at half size counts as 10 px. An item without height keeps its plain font size.
        const qreal scale = r.height() / qMax<qreal>(1, item->height());
        const qreal px = item->property("font").value<QFont>().pixelSize() * (item->height() > 0 ? scale : 1);
        if (px < sizes.text) {
            sizes.text = px;
            sizes.textName = describe(item) + " \"" + item->property("text").toString().left(30) + "\"";
        }
        if (px > sizes.textMax) {
            sizes.textMax = px;
            sizes.textMaxName = describe(item) + " \"" + item->property("text").toString().left(30) + "\"";
        }
        if (px < minText - 0.5)
            sizes.faults << QStringLiteral("text %1 \"%2\" is %3 px").arg(describe(item), item->property("text").toString()).arg(px);
        if (item->property("truncated").toBool())
            sizes.faults << QStringLiteral("text %1 \"%2\" is elided").arg(describe(item), item->property("text").toString());
        const qreal contentWidth = item->property("contentWidth").toReal();
        // Both widths are in the item's own coordinates, so no scale is applied here.
        if (contentWidth > item->width() + 1)
            sizes.faults << QStringLiteral("text %1 \"%2\" is %3 wide in %4").arg(describe(item), item->property("text").toString())
                                    .arg(contentWidth).arg(item->width());
        // Shown beyond the control it labels.
        QQuickItem* parent = item->parentItem();
        if (parent && parent->inherits("QQuickItem") && parent->width() > 0 && item->width() > 0) {
            const QRectF p = parent->mapRectToScene(QRectF(0, 0, parent->width(), parent->height()));
            // The drawn span is laid out from the centre: centre 100, content width 80 and scale
            // 0.5 give 80 to 120. That holds only for centred text, hence the alignment check
            // below.
            const qreal left = r.center().x() - contentWidth / 2 * scale;
            const qreal right = r.center().x() + contentWidth / 2 * scale;
            if (item->property("horizontalAlignment").toInt() == Qt::AlignHCenter && (left < p.left() - 1 || right > p.right() + 1))
                sizes.faults << QStringLiteral("text %1 \"%2\" runs out of its item").arg(describe(item), item->property("text").toString());
        }
    }
    const auto children = item->childItems();
    // Children are visited even when this item is not shown itself, since they may lie outside its
    // bounds.
    for (QQuickItem* child : children)
        measure(child, window, minTarget, minText, sizes);
}

qreal plainShare(const QImage& shot)
{
    // One 32-bit value a pixel lets the lines below be read as QRgb.
    const QImage image = shot.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    int most = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            most = qMax(most, ++counts[line[x]]);
    }
    // A null image counts as wholly plain, which also avoids dividing by zero.
    return image.isNull() ? 1.0 : qreal(most) / (image.width() * image.height());
}

qreal contrast(const QColor& a, const QColor& b)
{
    auto luminance = [](const QColor& c) {
        auto channel = [](qreal v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const qreal la = luminance(a), lb = luminance(b);
    // The order of the colours does not matter: black and white give 1.05 / 0.05 = 21, equal
    // colours 1.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}
