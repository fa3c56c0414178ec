#ifndef CARDKEYS_H
#define CARDKEYS_H

#include <QString>

class QWindow;

// Key strokes as a keyboard-wedge badge reader types them on an X11 keyboard:
// a press and a release per key, carrying the native virtual key (the X11 key
// symbol) that the card-reader window decides on.
namespace CardKeys {

// One key: press and release with the given Qt key, native virtual key and text.
void strokeKey(QWindow* window, int qtKey, quint32 nativeKey, const QString& text);
// A main-row digit "0"-"9".
void strokeDigit(QWindow* window, QChar digit);
// The Return key (X11 key symbol 0xFF0D).
void strokeReturn(QWindow* window);
// A whole badge: its digits, then Return when enter is set.
void typeBadge(QWindow* window, const QString& digits, bool enter = true);

} // namespace CardKeys

#endif // CARDKEYS_H
