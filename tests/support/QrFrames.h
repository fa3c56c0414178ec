#ifndef QRFRAMES_H
#define QRFRAMES_H

#include <QImage>
#include <QString>

// Camera frames holding a QR code made by Debian's qrencode.
namespace QrFrames {

// A 320 x 240 Format_RGB32 frame with the code of the UTF-8 text in its
// middle on white; a null image when qrencode cannot run.
QImage frame(const QString& text);

} // namespace QrFrames

#endif // QRFRAMES_H
