// The QR decoders on frames made at test time with qrencode, the way a code
// held up to the camera looks: tilted, turned and a little out of focus.
#include "QrDecoder.h"
#include "QrFrames.h"
#include "ZXingQrDecoder.h"
#include "ZxingCppQrDecoder.h"

#include <QDir>
#include <QtTest>

namespace {

// What the camera sees: the code tilted about the vertical axis, then turned
// in its plane, then blurred.
QImage held(const QString& text, double tilt, double turn, double sigma)
{
    QImage f = QrFrames::frame(text);
    if (f.isNull())
        return f;
    if (tilt != 0)
        f = QrFrames::tilted(f, tilt);
    if (turn != 0)
        f = QrFrames::rotated(f, turn);
    if (sigma > 0)
        f = QrFrames::blurred(f, sigma);
    return f;
}

const QStringList TEXTS{QStringLiteral("DF0D864870"), QStringLiteral("12~Ľubomír~Šťastný-Žilinský")};

} // namespace

class TestQrDecoder : public QObject
{
    Q_OBJECT

private slots:
    void heldCodes_data()
    {
        QTest::addColumn<double>("tilt");
        QTest::addColumn<double>("turn");
        QTest::addColumn<double>("sigma");
        QTest::newRow("tilted 40°, turned 30°") << 40.0 << 30.0 << 0.0;
        QTest::newRow("tilted 40°, turned 45°") << 40.0 << 45.0 << 0.0;
        QTest::newRow("tilted -40°, turned 30°") << -40.0 << 30.0 << 0.0;
        QTest::newRow("tilted -40°, turned 45°") << -40.0 << 45.0 << 0.0;
        QTest::newRow("blurred 1.5 px") << 0.0 << 0.0 << 1.5;
        QTest::newRow("turned 30°, blurred 1.5 px") << 0.0 << 30.0 << 1.5;
        QTest::newRow("turned 135°, blurred 1.5 px") << 0.0 << 135.0 << 1.5;
    }

    // The default decoder reads every frame; QZXing reads none of them, so the
    // frames tell the two apart.
    void heldCodes()
    {
        QFETCH(double, tilt);
        QFETCH(double, turn);
        QFETCH(double, sigma);
        QScopedPointer<QrDecoder> byDefault(QrDecoder::create(QStringLiteral("zxing-cpp")));
        ZXingQrDecoder qzxing;
        const QString dir = QStringLiteral(QT_TESTCASE_BUILDDIR) + "/qr-frames";
        QDir().mkpath(dir);
        for (const QString& text : TEXTS) {
            const QImage frame = held(text, tilt, turn, sigma);
            QVERIFY2(!frame.isNull(), "qrencode runs");
            QCOMPARE(frame.size(), QSize(320, 240));
            frame.save(QStringLiteral("%1/%2-%3-%4-%5.png").arg(dir, text.left(2)).arg(tilt).arg(turn).arg(sigma));
            QCOMPARE(byDefault->decode(frame), text);
            QCOMPARE(qzxing.decode(frame), QString());
        }
    }

    // A card held up upright or turned, tilted away by 0 to 45 degrees about
    // either axis, at both camera sizes: the default decoder reads at least
    // 19 of 20 frames of each, and never a wrong text. QZXing is measured
    // alongside for the record.
    void tiltedCards_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("axis");
        QTest::addColumn<double>("turn");
        for (const QSize& size : {QSize(320, 240), QSize(640, 480)}) {
            for (const Qt::Axis axis : {Qt::XAxis, Qt::YAxis}) {
                for (const double turn : {0.0, 15.0}) {
                    QTest::addRow("%dx%d, tilted about %s, %s", size.width(), size.height(),
                                  axis == Qt::XAxis ? "the horizontal (top away)" : "the vertical",
                                  turn == 0 ? "upright" : "turned 15°")
                            << size << int(axis) << turn;
                }
            }
        }
    }

    void tiltedCards()
    {
        QFETCH(QSize, size);
        QFETCH(int, axis);
        QFETCH(double, turn);
        const QString card = TEXTS.first();
        QScopedPointer<QrDecoder> byDefault(QrDecoder::create(QStringLiteral("zxing-cpp")));
        ZXingQrDecoder qzxing;
        QStringList readByDefault;
        QStringList readByQzxing;
        QStringList faults;
        for (int tilt = 0; tilt <= 45; tilt += 5) {
            int read = 0;
            int qzxingRead = 0;
            for (int variant = 0; variant < 20; ++variant) {
                const QImage frame = QrFrames::held(card, size, tilt, Qt::Axis(axis), turn, variant);
                QVERIFY2(!frame.isNull(), "qrencode runs");
                const QString text = byDefault->decode(frame);
                if (text == card)
                    ++read;
                else if (!text.isEmpty())
                    faults << QStringLiteral("tilt %1, frame %2: wrong text %3").arg(tilt).arg(variant).arg(text);
                const QString other = qzxing.decode(frame);
                if (other == card)
                    ++qzxingRead;
                else if (!other.isEmpty())
                    faults << QStringLiteral("QZXing, tilt %1, frame %2: wrong text %3").arg(tilt).arg(variant).arg(other);
            }
            readByDefault << QStringLiteral("%1°:%2").arg(tilt).arg(read);
            readByQzxing << QStringLiteral("%1°:%2").arg(tilt).arg(qzxingRead);
            if (read < 19)
                faults << QStringLiteral("tilt %1: %2 of 20 frames read").arg(tilt).arg(read);
        }
        qInfo("MEASURED: zxing-cpp frames read of 20: %s", qPrintable(readByDefault.join(' ')));
        qInfo("MEASURED: QZXing frames read of 20: %s", qPrintable(readByQzxing.join(' ')));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // A card code of 4-pixel modules held up in front of a door camera, at
    // both of its sizes, upright and turned 45 and 90 degrees in its plane,
    // tilted away by 0 to 45 degrees: the decoder the terminal makes reads at
    // least 18 of 20 frames in every cell, and never a wrong text.
    void cardInScene_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("turn");
        for (const QSize& size : {QSize(320, 240), QSize(640, 480)}) {
            for (const double turn : {0.0, 45.0, 90.0})
                QTest::addRow("%dx%d, turned %g°", size.width(), size.height(), turn) << size << turn;
        }
    }

    void cardInScene()
    {
        QFETCH(QSize, size);
        QFETCH(double, turn);
        const QString card = TEXTS.first();
        QScopedPointer<QrDecoder> decoder(QrDecoder::create(QStringLiteral("zxing-cpp")));
        QStringList table;
        QStringList faults;
        for (const Qt::Axis axis : {Qt::YAxis, Qt::XAxis}) {
            for (int tilt = 0; tilt <= 45; tilt += 15) {
                int read = 0;
                for (int variant = 0; variant < 20; ++variant) {
                    const QImage frame = QrFrames::inScene(card, size, 4, tilt, axis, turn, variant);
                    QVERIFY2(!frame.isNull(), "qrencode runs");
                    const QString text = decoder->decode(frame);
                    if (text == card)
                        ++read;
                    else if (!text.isEmpty())
                        faults << QStringLiteral("tilt %1, frame %2: wrong text %3").arg(tilt).arg(variant).arg(text);
                }
                table << QStringLiteral("%1%2°:%3").arg(axis == Qt::YAxis ? "v" : "h").arg(tilt).arg(read);
                if (read < 18)
                    faults << QStringLiteral("tilted %1° about the %2 axis: %3 of 20 frames read")
                                      .arg(tilt)
                                      .arg(axis == Qt::YAxis ? "vertical" : "horizontal")
                                      .arg(read);
            }
        }
        qInfo("MEASURED: frames read of 20 (v: tilted about the vertical axis, h: the horizontal): %s",
              qPrintable(table.join(' ')));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // The same scenes with nobody holding a card up: nothing is read.
    void nothingInACodeFreeScene()
    {
        QScopedPointer<QrDecoder> decoder(QrDecoder::create(QStringLiteral("zxing-cpp")));
        for (const QSize& size : {QSize(320, 240), QSize(640, 480)}) {
            for (int variant = 0; variant < 20; ++variant)
                QCOMPARE(decoder->decode(QrFrames::scene(size, variant)), QString());
        }
    }

    void nothingInABlankOrNullFrame()
    {
        ZxingCppQrDecoder decoder;
        QImage blank(320, 240, QImage::Format_RGB32);
        blank.fill(Qt::white);
        QCOMPARE(decoder.decode(blank), QString());
        QCOMPARE(decoder.decode(QImage()), QString());
        QImage grey(320, 240, QImage::Format_Grayscale8);
        grey.fill(128);
        QCOMPARE(decoder.decode(grey), QString());
    }

    // Frames of other formats read the same (the camera may give RGB888).
    void otherFormats()
    {
        const QImage frame = held(TEXTS.first(), 40, 30, 0);
        ZxingCppQrDecoder decoder;
        for (QImage::Format f : {QImage::Format_RGB888, QImage::Format_ARGB32, QImage::Format_Grayscale8})
            QCOMPARE(decoder.decode(frame.convertToFormat(f)), TEXTS.first());
    }

    void decoderBySetting_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("zxingCpp");
        QTest::addColumn<bool>("warns");
        QTest::newRow("zxing-cpp") << "zxing-cpp" << true << false;
        QTest::newRow("qzxing") << "qzxing" << false << false;
        QTest::newRow("unknown") << "zbar" << true << true;
    }

    void decoderBySetting()
    {
        QFETCH(QString, name);
        QFETCH(bool, zxingCpp);
        QFETCH(bool, warns);
        if (warns)
            QTest::ignoreMessage(QtWarningMsg, "qr/decoder: unknown decoder zbar - using zxing-cpp");
        QObject parent;
        QrDecoder* d = QrDecoder::create(name, &parent);
        QCOMPARE(d->parent(), &parent);
        QCOMPARE(qobject_cast<ZxingCppQrDecoder*>(d) != nullptr, zxingCpp);
        QCOMPARE(qobject_cast<ZXingQrDecoder*>(d) != nullptr, !zxingCpp);
    }
};

QTEST_MAIN(TestQrDecoder)
#include "tst_qrdecoder.moc"
