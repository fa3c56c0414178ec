#ifndef ZXINGCPPQRDECODER_H
#define ZXINGCPPQRDECODER_H

#include "QrDecoder.h"
#include "QrFinderScan.h"

// zxing-cpp (Debian's libzxing-dev) restricted to the QR-code format. It reads
// codes held up at an angle, turned and a little out of focus, which QZXing
// (ZXingQrDecoder) does not. The terminal's default decoder. A frame the
// decoder does not read at once, but where a quick scan (QrFinderScan) sees
// a finder pattern, is read again turned in its plane and with another
// binarizer, at the camera's size unless its modules are large enough to
// halve it; a frame without a code costs one read and the scan.
class ZxingCppQrDecoder : public QrDecoder
{
    Q_OBJECT
public:
    using QrDecoder::QrDecoder;
    QString decode(const QImage& frame) override;

private:
    QrFinderScan mScan;
};

#endif // ZXINGCPPQRDECODER_H
