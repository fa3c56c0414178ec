#ifndef QRFRAMES_H
#define QRFRAMES_H

#include <QImage>
#include <QString>

// Camera frames holding a QR code made by Debian's qrencode.
namespace QrFrames {

// A 320 x 240 Format_RGB32 frame with the code of the UTF-8 text in its
// middle on white; a null image when qrencode cannot run.
QImage frame(const QString& text);

// The frame as the camera sees a code held up at an angle: turned by degrees
// about the vertical axis through its middle (in perspective), white around.
QImage tilted(const QImage& frame, double degrees);
// The frame turned by degrees in its own plane about its middle, white around.
QImage rotated(const QImage& frame, double degrees);
// The frame out of focus: a Gaussian blur of sigma pixels.
QImage blurred(const QImage& frame, double sigma);

} // namespace QrFrames

#endif // QRFRAMES_H
