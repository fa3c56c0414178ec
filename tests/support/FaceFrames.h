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
// The face-accuracy set: faces from photos that Debian packages ship
// (opencv-doc, python3-skimage, python-matplotlib-data), each placed in
// 320 x 240 camera frames as a grey-surrounded picture 230 pixels high.
struct PhotoPerson
{
    QString name;
    QList<QImage> frames;  // in the order of the source's tiles or variants
};
// People shown more than once: the man of the eigenface reconstruction grid
// (20 tiles), the man of the fisherface reconstruction grid (14 tiles) and the
// woman of the Yale illumination strip (4 lightings). Empty when a package is
// missing.
QList<PhotoPerson> packagePeople();
// Single portraits of strangers (messi5.jpg, the astronaut, Grace Hopper),
// each in four frames: as it is, shifted, smaller and darker.
QList<PhotoPerson> packageStrangers();
// A region of a picture scaled to the given height and centred in a 320 x 240
// grey frame, then shifted, scaled and brightened by the variant.
QImage placed(const QImage& picture, const QRect& region, int height, const Variant& variant = Variant());

// Writes the frames to files in dir and gives their paths.
QStringList writeFrames(const QList<QImage>& frames, const QString& dir, const QString& prefix);

} // namespace FaceFrames

#endif // FACEFRAMES_H
