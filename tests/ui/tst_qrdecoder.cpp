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
