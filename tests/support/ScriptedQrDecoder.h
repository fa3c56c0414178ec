#ifndef SCRIPTEDQRDECODER_H
#define SCRIPTEDQRDECODER_H

#include "QrDecoder.h"

#include <QStringList>

// A QR decoder that reads the next text of its list from every frame
// (empty once the list is used up).
class ScriptedQrDecoder : public QrDecoder
{
    Q_OBJECT
public:
    using QrDecoder::QrDecoder;
    QStringList texts;
    int calls = 0;
    QString decode(const QImage&) override { return texts.value(calls++); }
};

#endif // SCRIPTEDQRDECODER_H
