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

// One of a run of camera frames of the given size showing a card with the
// code of the text, held at arm's length: the code is about a third of the
// frame's width when it faces the camera. It is turned by turn degrees in
// its own plane, then tilted away by tilt degrees about the horizontal
// (Qt::XAxis: top away) or the vertical axis (Qt::YAxis), in perspective.
// Frames of one run differ as a hand and a camera make them: the card a
// little off the middle and nearer or further, the paper's grey, a slight
// blur and sensor noise; the same variant always gives the same frame.
// A null image when qrencode cannot run.
QImage held(const QString& text, QSize size, double tilt, Qt::Axis axis, double turn, int variant);

// What a door camera sees with nobody at it: a wall with a gradient of
// light, a door and furniture, posters with lines of print, blinds, at times
// a person's dark shape; blurred a little (the lens's blur is 0.4 to 0.9
// pixels at either size), with sensor noise. The same variant always gives
// the same frame.
QImage scene(QSize size, int variant);
// A card with the code of the text held up in that scene (the scene of the
// same variant): modulePx pixels a module when it faces the camera, turned
// and tilted as for held(), and a little off the middle. A null image when
// qrencode cannot run.
QImage inScene(const QString& text, QSize size, double modulePx, double tilt, Qt::Axis axis, double turn,
               int variant);

} // namespace QrFrames

#endif // QRFRAMES_H
