// The face library's image conversions and face geometry.
#include "FaceGeometry.h"
#include "KVB.h"

#include <QtTest>

#include <opencv2/imgproc.hpp>

namespace {
// Pixels that differ from place to place, so a swapped or shifted row shows.
QImage patterned(QImage::Format format, int width, int height)
{
    QImage image(width, height, format);
    // The colour table is deliberately not grey: entry 100 is (100, 155, 50). roundTrip() can
    // therefore tell whether an index or a colour was carried over.
    if (format == QImage::Format_Indexed8) {
        QVector<QRgb> table;
        for (int i = 0; i < 256; ++i)
            table << qRgb(i, 255 - i, i / 2);
        image.setColorTable(table);
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // For an indexed image setPixel takes a table index, otherwise a colour. At x = 40, y
            // = 6 the index is (280 + 78) % 256 = 102 and the colour is (200, 54, 46), three
            // different channels, so a red and blue swap is noticed.
            if (format == QImage::Format_Indexed8)
                image.setPixel(x, y, uint((x * 7 + y * 13) % 256));
            else
                image.setPixel(x, y, qRgb((x * 5) % 256, (y * 9) % 256, (x + y) % 256));
        }
    }
    return image;
}
} // namespace

// Images go from QImage to cv::Mat and back with pixel, size and format checks, then the face
// rectangles are tested as plain numbers and finally on drawn or cropped frames. None of it needs
// a cascade or a real face.
class TestFaceImage : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void unhandledFormats();
    void imageOutlivesItsMatrix();
    void geometry_data();
    void geometry();
    void markIsDrawnAtTheCorners();
    void cropIsFortyBySixty();
};

// The odd widths force row padding, because QImage aligns its rows to four bytes: 41 RGB888 pixels
// take 123 bytes in a row of 124, and 13 take 39 in a row of 40. Code that treats the pixels as
// one unbroken block shifts from the second row on.
void TestFaceImage::roundTrip_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("clone");
    QTest::addColumn<int>("matType");
    QTest::newRow("RGB32 640") << int(QImage::Format_RGB32) << 640 << true << CV_8UC4;
    QTest::newRow("RGB32 41 shared") << int(QImage::Format_RGB32) << 41 << false << CV_8UC4;
    QTest::newRow("RGB888 41") << int(QImage::Format_RGB888) << 41 << true << CV_8UC3;
    QTest::newRow("RGB888 13 unclone") << int(QImage::Format_RGB888) << 13 << false << CV_8UC3;
    QTest::newRow("Indexed8 41") << int(QImage::Format_Indexed8) << 41 << true << CV_8UC1;
    QTest::newRow("Indexed8 13 shared") << int(QImage::Format_Indexed8) << 13 << false << CV_8UC1;
}

void TestFaceImage::roundTrip()
{
    QFETCH(int, format);
    QFETCH(int, width);
    QFETCH(bool, clone);
    QFETCH(int, matType);
    const int height = 7;
    const QImage image = patterned(QImage::Format(format), width, height);
    // Expected for this one combination only; announcing it for the other rows would fail them,
    // since the message would not come.
    if (format == QImage::Format_RGB888 && !clone)
        QTest::ignoreMessage(QtWarningMsg,
                             "KVB::QImageToCvMat() - Conversion requires cloning since we use a temporary QImage");
    // The image is declared before the matrix and outlives it, which the rows without cloning need
    // if the matrix uses the image's own pixels.
    const cv::Mat mat = KVB::QImageToCvMat(image, clone);
    QCOMPARE(mat.type(), matType);
    QCOMPARE(mat.cols, width);
    QCOMPARE(mat.rows, height);
    // Pixels in OpenCV's order (blue, green, red), row padding skipped.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (matType == CV_8UC1) {
                QCOMPARE(int(mat.at<uchar>(y, x)), image.pixelIndex(x, y));
            } else {
                const QRgb p = image.pixel(x, y);
                // Stepping by the channel count serves three and four channels alike; the fourth
                // byte of a four-channel pixel is not compared.
                const uchar* px = mat.ptr<uchar>(y) + x * mat.channels();
                QCOMPARE(int(px[0]), qBlue(p));
                QCOMPARE(int(px[1]), qGreen(p));
                QCOMPARE(int(px[2]), qRed(p));
            }
        }
    }
    const QImage back = KVB::cvMatToQImage(mat);
    QCOMPARE(back.size(), image.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (matType == CV_8UC1) {
                QCOMPARE(back.pixelIndex(x, y), image.pixelIndex(x, y));
                // The matrix carries indices without their colour table, so the way back gives
                // greys: index 102 returns as (102, 102, 102), whatever colour the table had for
                // it.
                QCOMPARE(back.pixel(x, y), qRgb(image.pixelIndex(x, y), image.pixelIndex(x, y), image.pixelIndex(x, y)));
            } else {
                QCOMPARE(back.pixel(x, y), image.pixel(x, y));
            }
        }
    }
    QCOMPARE(int(back.format()), matType == CV_8UC1 ? int(QImage::Format_Indexed8) : format);
}

void TestFaceImage::unhandledFormats()
{
    // The number in the text is Qt's own value of the format, 5 for Format_ARGB32. The one in the
    // matrix message below is OpenCV's type, 2 for CV_16UC1. The comparison is with the exact
    // text.
    QTest::ignoreMessage(QtWarningMsg, "KVB::QImageToCvMat() - QImage format not handled in switch: 5");
    QVERIFY(KVB::QImageToCvMat(QImage(8, 8, QImage::Format_ARGB32), true).empty());
    QTest::ignoreMessage(QtWarningMsg, "KVB::cvMatToQImage() - cv::Mat image type not handled in switch: 2");
    QVERIFY(KVB::cvMatToQImage(cv::Mat(4, 4, CV_16UC1, cv::Scalar(7))).isNull());
    QVERIFY(KVB::cvMatToQImage(cv::Mat()).isNull());
}

void TestFaceImage::imageOutlivesItsMatrix()
{
    QImage image;
    {
        cv::Mat grey(60, 40, CV_8UC1);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 40; ++x)
                grey.at<uchar>(y, x) = uchar(x + y);
        image = KVB::cvMatToQImage(grey);
        cv::Mat colour(10, 10, CV_8UC4, cv::Scalar(1, 2, 3, 255));
        const QImage c = KVB::cvMatToQImage(colour);
        colour.release();
        // OpenCV keeps blue first, so the scalar (1, 2, 3) is red 3, green 2, blue 1. The matrix
        // has been released by now, so the image must hold its own pixels.
        QCOMPARE(c.pixel(9, 9), qRgb(3, 2, 1));
    }
    // Other matrices take the memory the first one had.
    std::vector<cv::Mat> churn(20, cv::Mat(60, 40, CV_8UC1, cv::Scalar(200)));
    QCOMPARE(image.size(), QSize(40, 60));
    QVERIFY(image.isGrayscale());
    // The fill was x + y, so column 10 of row 20 holds 30 and the last pixel 39 + 59 = 98. The
    // later matrices are filled with 200, a value the pattern does not reach, so an image still
    // reading the old memory would show it.
    QCOMPARE(image.pixelIndex(10, 20), 30);
    QCOMPARE(image.pixel(39, 59), qRgb(98, 98, 98));
}

void TestFaceImage::geometry_data()
{
    QTest::addColumn<QRect>("face");
    QTest::addColumn<QPoint>("centre");
    QTest::addColumn<QRect>("cut");
    QTest::addColumn<QList<QPoint>>("corners");
    QTest::newRow("100x100 at 100,50") << QRect(100, 50, 100, 100) << QPoint(150, 100) << QRect(120, 50, 60, 100)
                                       << QList<QPoint>{{120, 50}, {180, 50}, {180, 150}, {120, 150}};
    // Centre 12,12 and size 15 x 25: every corner lies on a half, which goes to the even side.
    QTest::newRow("halves to even") << QRect(0, 0, 25, 25) << QPoint(12, 12) << QRect(5, 0, 15, 25)
                                    << QList<QPoint>{{4, 0}, {20, 0}, {20, 24}, {4, 24}};
    // Six tenths of 33 is 19.8, cut to 19, and the centre 3 + 16.5 is cut to 19. The corners lie
    // at 19 - 9.5 = 9.5 and 28.5, which go to the even 10 and 28. The cut rectangle starts at 9,
    // not 10, so it is not simply the box of the corners.
    QTest::newRow("odd width truncates") << QRect(3, 7, 33, 41) << QPoint(19, 27) << QRect(9, 7, 19, 41)
                                         << QList<QPoint>{{10, 6}, {28, 6}, {28, 48}, {10, 48}};
}

// Checks that the narrow box, the cut rectangle, the full box and the corners agree for one face:
// the same centre, the same narrow width and the full height. The corners are compared in order,
// clockwise from the top left.
void TestFaceImage::geometry()
{
    QFETCH(QRect, face);
    QFETCH(QPoint, centre);
    QFETCH(QRect, cut);
    QFETCH(QList<QPoint>, corners);
    const cv::Rect r(face.x(), face.y(), face.width(), face.height());
    const FaceGeometry::Box narrow = FaceGeometry::narrowBox(r);
    QCOMPARE(QPoint(narrow.centre.x, narrow.centre.y), centre);
    QCOMPARE(narrow.size.height, face.height());
    const cv::Rect n = FaceGeometry::narrowRect(r);
    QCOMPARE(QRect(n.x, n.y, n.width, n.height), cut);
    QCOMPARE(narrow.size.width, cut.width());
    const FaceGeometry::Box full = FaceGeometry::fullBox(r);
    QCOMPARE(QPoint(full.centre.x, full.centre.y), centre);
    QCOMPARE(full.size, cv::Size(face.width(), face.height()));
    const auto got = FaceGeometry::markCorners(narrow);
    QList<QPoint> gotList;
    for (const cv::Point& p : got)
        gotList << QPoint(p.x, p.y);
    QCOMPARE(gotList, corners);
}

void TestFaceImage::markIsDrawnAtTheCorners()
{
    cv::Mat frame(240, 320, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    // The mark's fourth channel is 0 while the frame's is 255, and the comparisons below include
    // it, so a pixel counts as marked only if the whole colour was written.
    FaceGeometry::drawMark(frame, FaceGeometry::narrowBox(cv::Rect(100, 50, 100, 100)), cv::Scalar(0, 255, 0, 0));
    const cv::Vec4b green(0, 255, 0, 0);
    // Mat::at takes the row first: (50, 120) is the corner at x = 120, y = 50.
    QVERIFY(frame.at<cv::Vec4b>(50, 120) == green);
    QVERIFY(frame.at<cv::Vec4b>(150, 180) == green);
    QVERIFY(frame.at<cv::Vec4b>(100, 120) == green);   // left edge
    QVERIFY(frame.at<cv::Vec4b>(100, 150) != green);   // inside stays
    QVERIFY(frame.at<cv::Vec4b>(40, 150) != green);    // outside stays
}

void TestFaceImage::cropIsFortyBySixty()
{
    cv::Mat frame(240, 320, CV_8UC1, cv::Scalar(50));
    // Brightens exactly the narrow box of the face used next, 60 x 100 from (120, 50), so the
    // middle of the crop must read 200.
    frame(cv::Rect(120, 50, 60, 100)).setTo(cv::Scalar(200));
    const cv::Mat crop = FaceGeometry::faceCrop(frame, cv::Rect(100, 50, 100, 100));
    QCOMPARE(crop.cols, 40);
    QCOMPARE(crop.rows, 60);
    QCOMPARE(int(crop.at<uchar>(30, 20)), 200);
    // A face reaching out of the frame is cut at the frame's edge.
    const cv::Mat edge = FaceGeometry::faceCrop(frame, cv::Rect(280, 200, 100, 100));
    // The narrow box would span x = 300 to 360, and the frame ends at 320 and 240, so 20 x 40
    // pixels remain. They are still scaled to the fixed crop width. A face wholly outside gives an
    // empty matrix.
    QCOMPARE(edge.cols, 40);
    QVERIFY(FaceGeometry::faceCrop(frame, cv::Rect(400, 300, 50, 50)).empty());
}

QTEST_MAIN(TestFaceImage)
#include "tst_faceimage.moc"
