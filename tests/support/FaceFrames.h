#ifndef FACEFRAMES_H
#define FACEFRAMES_H

#include <QImage>
#include <QList>
#include <QString>

// 320 x 240 camera frames (Format_RGB32) made from the three real faces of
// tests/data/faces: face A (astronaut.png), face B (messi5.jpg) and face C
// (grace_hopper.jpg), each spanning about 140 pixels in a frame at scale 1.
namespace FaceFrames {

enum Person { A, B, C };

// Variation of one frame: shift of the face, scale and brightness.
struct Variant
{
    int dx = 0;
    int dy = 0;
    double scale = 1.0;
    int brightness = 0;
};

// The 400 x 300 source picture of a face.
QImage source(Person face);
// One frame of the face.
QImage frame(Person face, const Variant& variant = Variant());
// The frames enrolled in the tests, and different ones for recognising.
QList<Variant> trainingVariants();
QList<Variant> testVariants();
// Both faces side by side in one frame.
QImage bothFaces();
// An even grey frame (no face).
QImage blank();
// A frame of any size holding face A (the frame scaled as a whole).
QImage sized(const QSize& size);
// Writes the frames to files in dir and gives their paths.
QStringList writeFrames(const QList<QImage>& frames, const QString& dir, const QString& prefix);

} // namespace FaceFrames

#endif // FACEFRAMES_H
