#ifndef ZXINGCPPQRDECODER_H
#define ZXINGCPPQRDECODER_H

#include "QrDecoder.h"

// zxing-cpp (Debian's libzxing-dev) restricted to the QR-code format. It reads
// codes held up at an angle, turned and a little out of focus, which QZXing
// (ZXingQrDecoder) does not. The terminal's default decoder. A frame the
// decoder does not read at once is read again turned in its plane and with
// another binarizer (a frame of 480 pixels or wider at half its size), so a
// frame without a code costs about a dozen reads.
class ZxingCppQrDecoder : public QrDecoder
{
    Q_OBJECT
public:
    using QrDecoder::QrDecoder;
    QString decode(const QImage& frame) override;
};

#endif // ZXINGCPPQRDECODER_H
