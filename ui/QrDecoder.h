#ifndef QRDECODER_H
#define QRDECODER_H

#include <QImage>
#include <QObject>
#include <QString>

// Reads a QR code from a camera frame. The terminal uses zxing-cpp
// (ZxingCppQrDecoder) or, by the setting "qr/decoder", QZXing
// (ZXingQrDecoder); tests can put a scripted one in its place.
class QrDecoder : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // The decoder named by "qr/decoder": "zxing-cpp" (the default; also for an
    // unknown name, with a warning) or "qzxing".
    static QrDecoder* create(const QString& name, QObject* parent = nullptr);
    // The code's text, empty when the frame holds none.
    virtual QString decode(const QImage& frame) = 0;
};

#endif // QRDECODER_H
