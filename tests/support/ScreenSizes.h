#ifndef SCREENSIZES_H
#define SCREENSIZES_H

#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>

class QImage;
class QQuickItem;

// The smallest and largest control and text of what a window shows now, and what does
// not meet the minimums or does not fit: every visible mouse area or text
// field (a control) and every visible text whose centre lies inside the
// window; a text is faulty when it is smaller than the minimum, elided, or
// wider than its item.
struct Sizes
{
    qreal target = 1e9;
    QString targetName;
    qreal text = 1e9;
    QString textName;
    // The largest control and text, as measured the same way.
    qreal targetMax = 0;
    QString targetMaxName;
    qreal textMax = 0;
    QString textMaxName;
    QStringList faults;
};

// The class of the item and the nearest object name up its parents.
QString describe(QQuickItem* item);
// Adds what the item and everything under it show to sizes.
void measure(QQuickItem* item, const QRectF& window, qreal minTarget, qreal minText, Sizes& sizes);

// The share of the image in its most common colour: the plain background.
qreal plainShare(const QImage& shot);
// The contrast ratio of two colours (WCAG relative luminance), 1 to 21.
qreal contrast(const QColor& a, const QColor& b);

#endif // SCREENSIZES_H
