// The QR reader: the camera's pictures are decoded on its worker thread, the
// newest first, and the thread that hands them over never waits for it.
#include "QrReader.h"
#include "ScriptedQrDecoder.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <ctime>

namespace {

QImage picture(int n)
{
    QImage p(320, 240, QImage::Format_RGB32);
    p.fill(Qt::white);
    p.setText(QStringLiteral("frame"), QString::number(n));
    return p;
}

// Processor time of the calling thread.
qint64 threadNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

class TestQrReader : public QObject
{
    Q_OBJECT

private slots:
    // Pictures that come while the decoder is busy wait one at a time: the
    // newest replaces the one that waited, and is read next.
    void readsTheNewestPictureAndDropsTheRest()
    {
        auto* decoder = new ScriptedQrDecoder;
        decoder->gated = true;
        decoder->texts = QStringList{QString(), QStringLiteral("A1B2C3D4")};
        QrReader reader(decoder);
        QCOMPARE(reader.decoder(), decoder);
        QCOMPARE(decoder->thread() == QThread::currentThread(), false);
        QSignalSpy decoded(&reader, &QrReader::decoded);
        for (int n = 1; n <= 6; ++n)
            reader.read(picture(n));
        reader.read(QImage());
        QVERIFY(reader.isBusy());
        decoder->gate.release(2);
        QTRY_VERIFY(!reader.isBusy());
        QCOMPARE(decoded.count(), 2);
        QCOMPARE(decoded.at(0).at(0).toString(), QString());
        QCOMPARE(decoded.at(1).at(0).toString(), QStringLiteral("A1B2C3D4"));
        QCOMPARE(decoder->frames, (QStringList{"1", "6"}));
        QCOMPARE(reader.dropped(), 4);

        // Idle again: the next picture goes straight to the worker.
        reader.read(picture(7));
        decoder->gate.release();
        QTRY_COMPARE(decoded.count(), 3);
        QCOMPARE(decoder->frames.last(), QStringLiteral("7"));
    }

    // Handing a picture over costs the caller next to nothing, however long
    // the decoder takes: under a millisecond of the caller's processor time
    // for the worst of 200 hand-overs (its own time, so that a loaded
    // machine that preempts it does not count).
    void handingOverNeverWaitsForTheDecoder()
    {
        auto* decoder = new ScriptedQrDecoder;
        decoder->gated = true;
        QrReader reader(decoder);
        const QImage p = picture(0);
        qint64 worstNs = 0;
        for (int i = 0; i < 200; ++i) {
            const qint64 before = threadNs();
            reader.read(p);
            worstNs = qMax(worstNs, threadNs() - before);
            if (i % 20 == 0)
                decoder->gate.release();
        }
        qInfo("MEASURED: worst hand-over %.3f ms", worstNs / 1e6);
        QVERIFY2(worstNs < 1000000, qPrintable(QString::number(worstNs)));
        decoder->gate.release(1000);
        QTRY_VERIFY(!reader.isBusy());
    }

    // A reader ends while the decoder is still on a picture: it waits for it
    // and drops its result.
    void endsWhileReading()
    {
        auto* decoder = new ScriptedQrDecoder;
        decoder->gated = true;
        decoder->texts = QStringList{QStringLiteral("X")};
        auto* reader = new QrReader(decoder);
        QSignalSpy decoded(reader, &QrReader::decoded);
        reader->read(picture(1));
        decoder->gate.release();
        delete reader;
        QCoreApplication::processEvents();
        QCOMPARE(decoded.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestQrReader)
#include "tst_qrreader.moc"
