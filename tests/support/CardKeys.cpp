/*
 * Sends made-up key events straight to a window; sendEvent() delivers them synchronously, so the
 * window has been handed the whole badge when typeBadge() returns.
 */
#include "CardKeys.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

namespace CardKeys {

void strokeKey(QWindow* window, int qtKey, quint32 nativeKey, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier, 0, nativeKey, 0, text);
    QGuiApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::NoModifier, 0, nativeKey, 0, text);
    QGuiApplication::sendEvent(window, &release);
}

void strokeDigit(QWindow* window, QChar digit)
{
    // '7' becomes Qt::Key_7 with native key 0x37, as X11 digit symbols equal their character
    // codes. Only '0' to '9' fit this sum.
    strokeKey(window, Qt::Key_0 + (digit.unicode() - '0'), digit.unicode(), QString(digit));
}

void strokeReturn(QWindow* window)
{
    strokeKey(window, Qt::Key_Return, 0xFF0D, QStringLiteral("\r"));
}

void typeBadge(QWindow* window, const QString& digits, bool enter)
{
    for (const QChar c : digits)
        strokeDigit(window, c);
    if (enter)
        strokeReturn(window);
}

} // namespace CardKeys
