#ifndef SCRIPTEDQRDECODER_H
#define SCRIPTEDQRDECODER_H

#include "QrDecoder.h"

#include <QSemaphore>
#include <QStringList>

// A QR decoder that reads the next text of its list from every frame
// (empty once the list is used up). It notes the frame's text "frame" (as
// set by QImage::setText) of every frame it reads in frames. With gated set,
// each read first waits for a release of gate: a decoder as slow as the test
// wants. It may read on another thread: its fields are for the test to read
// once the reads are over.
class ScriptedQrDecoder : public QrDecoder
{
    Q_OBJECT
public:
    using QrDecoder::QrDecoder;
    QStringList texts;
    int calls = 0;
    QStringList frames;
    bool gated = false;
    QSemaphore gate;
    QString decode(const QImage& frame) override
    {
        if (gated)
            gate.acquire();
        frames << frame.text(QStringLiteral("frame"));
        return texts.value(calls++);
    }
};

#endif // SCRIPTEDQRDECODER_H
