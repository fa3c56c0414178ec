// The terminal's QR decoding at an idle door, and what it costs the GUI thread.
//
// Code-free pictures (a door camera's scene, 20 of them, at 320 x 240 and
// 640 x 480): the decoder the terminal makes (zxing-cpp with its retries for
// held-up codes) against one plain read of zxing-cpp with the same hints,
// alternating. Target: at most 3 plain reads per picture.
//
// The GUI thread's work per camera picture: the QR reader taking the picture
// and handling what its worker sends back, while the worker decodes all the
// time (pictures come faster than it reads them), against the same picture
// decoded on the calling thread, as the GUI thread did before. The GUI side
// is timed in its own processor time, so a loaded machine cannot swell it.
// Target: under 1 ms per picture.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "AlternatingPair.h"
#include "RunLength.h"
#include "QrDecoder.h"
#include "QrFrames.h"
#include "QrReader.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScopedPointer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <vector>

namespace {

const int SCENES = 20;
const QString CARD = QStringLiteral("DF0D864870");

std::vector<QImage> scenes320;
std::vector<QImage> scenes640;
QrDecoder* decoder = nullptr;
QrReader* reader = nullptr;
size_t next = 0;
bool misread = false;  // a code-free picture gave a text

const QImage& picture(const std::vector<QImage>& scenes) { return scenes[next % scenes.size()]; }

bool decodeScene(const std::vector<QImage>& scenes)
{
    const QString text = decoder->decode(picture(scenes));
    misread = misread || !text.isEmpty();
    return true;
}

// One read of zxing-cpp with the terminal's hints, after the same conversion to grey.
bool plainRead(const std::vector<QImage>& scenes)
{
    const QImage grey = picture(scenes).convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    hints.setBinarizer(ZXing::Binarizer::LocalAverage);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    misread = misread || result.isValid();
    return true;
}

qint64 threadNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The GUI thread's work for one picture: the hand-over and the results that
// came back meanwhile (each of which hands the waiting picture on).
double guiPerPicture()
{
    const qint64 before = threadNs();
    reader->read(picture(scenes320));
    QCoreApplication::processEvents();
    const double us = (threadNs() - before) / 1000.0;
    ++next;
    return us;
}

double decodeOnThisThread()
{
    const qint64 before = threadNs();
    decodeScene(scenes320);
    ++next;
    return (threadNs() - before) / 1000.0;
}

const AlternatingPair idle320 =
        AlternatingPair("code-free 320x240 picture / one plain read", AlternatingPair::atMost(3))
                .a([] { return decodeScene(scenes320); }, 1, [] { ++next; })
                .aCheck([] { return !misread; })
                .b([] { return plainRead(scenes320); })
                .bCheck([] { return !misread; })
                .rounds(5);
const AlternatingPair idle640 =
        AlternatingPair("code-free 640x480 picture / one plain read", AlternatingPair::atMost(3))
                .a([] { return decodeScene(scenes640); }, 1, [] { ++next; })
                .aCheck([] { return !misread; })
                .b([] { return plainRead(scenes640); })
                .bCheck([] { return !misread; })
                .rounds(5);
const AlternatingPair gui =
        AlternatingPair("GUI thread per picture: QR reader / decoding on the GUI thread",
                        AlternatingPair::atMost(0, 1000))
                .aMeasure(guiPerPicture)
                .bMeasure(decodeOnThisThread);

void BM_Idle320(benchmark::State& state) { idle320.run(state); }
void BM_Idle640(benchmark::State& state) { idle640.run(state); }
void BM_GuiPerPicture(benchmark::State& state) { gui.run(state); }

BENCHMARK(BM_Idle320)->Unit(benchmark::kMicrosecond)->UseManualTime()->Apply(RunLength::atLeastMillis<2000>);
BENCHMARK(BM_Idle640)->Unit(benchmark::kMicrosecond)->UseManualTime()->Apply(RunLength::atLeastMillis<2000>);
BENCHMARK(BM_GuiPerPicture)->Unit(benchmark::kMicrosecond)->UseManualTime()->Apply(RunLength::iterations<400>);

} // namespace

int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    for (int i = 0; i < SCENES; ++i) {
        scenes320.push_back(QrFrames::scene(QSize(320, 240), i));
        scenes640.push_back(QrFrames::scene(QSize(640, 480), i));
    }
    QScopedPointer<QrDecoder> own(QrDecoder::create(QStringLiteral("zxing-cpp")));
    decoder = own.data();
    // The reader's worker has a decoder of its own.
    QrReader qr(QrDecoder::create(QStringLiteral("zxing-cpp")));
    reader = &qr;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%d code-free scenes a size; the QR reader dropped %d pictures it had no time for\n", SCENES,
                qr.dropped());
    const bool allDone = AlternatingPair::printSummary();
    benchmark::Shutdown();
    reader = nullptr;
    return allDone ? 0 : 1;
}
