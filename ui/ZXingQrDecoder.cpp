/*
 * Hands the frame to a QZXing object that lives as long as its parent, the decoder.
 */
#include "ZXingQrDecoder.h"

#include <QZXing.h>

ZXingQrDecoder::ZXingQrDecoder(QObject* parent)
    : QrDecoder(parent)
    , mDecoder(new QZXing(this))
{
    mDecoder->setDecoder(QZXing::DecoderFormat_QR_CODE);
}

QString ZXingQrDecoder::decode(const QImage& frame)
{
    return mDecoder->decodeImage(frame, -1, -1, false);
}
