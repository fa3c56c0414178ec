#ifndef TEXTFOLDING_H
#define TEXTFOLDING_H

#include <QString>

// The people list and the event-kind list are compared with the attendance
// server through md5Hex(toAscii(text)); both sides must fold and hash alike.

// Compatibility decomposition (NFKD), then only the UTF-16 units below 128
// are kept; a U+0000 ends the text.
QString toAscii(const QString& text);

// MD5 of the Latin-1 bytes of the text (up to the first zero byte) as 32
// lower-case hexadecimal digits.
QString md5Hex(const QString& text);

#endif // TEXTFOLDING_H
