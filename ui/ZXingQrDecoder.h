#ifndef ZXINGQRDECODER_H
#define ZXINGQRDECODER_H

#include "QrDecoder.h"

class QZXing;

// QZXing restricted to the QR-code format; decodes the whole frame, without
// size limit or smoothing.
class ZXingQrDecoder : public QrDecoder
{
    Q_OBJECT
public:
    explicit ZXingQrDecoder(QObject* parent = nullptr);
    QString decode(const QImage& frame) override;

private:
    QZXing* mDecoder = nullptr;
};

#endif // ZXINGQRDECODER_H
