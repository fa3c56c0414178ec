#ifndef QRDECODER_H
#define QRDECODER_H

#include <QImage>
#include <QObject>
#include <QString>

// Reads a QR code from a camera frame. The terminal uses QZXing
// (ZXingQrDecoder); tests can put a scripted one in its place.
class QrDecoder : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // The code's text, empty when the frame holds none.
    virtual QString decode(const QImage& frame) = 0;
};

#endif // QRDECODER_H
