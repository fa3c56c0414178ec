/*
 * Converts by laying a header of one library over the other's pixels, so that a copy is made only
 * where the caller asks for it or the pixels have to change. An image made from a matrix owns a
 * heap copy of the matrix header, which Qt hands to releaseMatrix when the last user of the pixels
 * is gone.
 */
#include "KVB.h"
#include "LogUnit.h"

#include <QDebug>
#include <QVector>

TEV_LOG_UNIT(lcConvert, "vultara.convert")

namespace {

const QVector<QRgb>& greyTable()
{
    // Built once on first use; C++ makes this initialisation thread-safe.
    static const QVector<QRgb> table = [] {
        QVector<QRgb> t(256);
        for (int i = 0; i < 256; ++i)
            t[i] = qRgb(i, i, i);
        return t;
    }();
    return table;
}

void releaseMatrix(void* info)
{
    delete static_cast<cv::Mat*>(info);
}

// An image over the matrix's pixels that holds a reference to them.
QImage imageOver(const cv::Mat& matrix, QImage::Format format)
{
    // Copying a cv::Mat copies its header and raises the reference count, not the pixels.
    auto* keep = new cv::Mat(matrix);
    // The const pointer selects Qt's read-only constructor, so the image copies the pixels before
    // writing and the matrix stays unchanged.
    return QImage(static_cast<const uchar*>(keep->data), keep->cols, keep->rows, int(keep->step), format, releaseMatrix, keep);
}

} // namespace

cv::Mat KVB::QImageToCvMat(const QImage& image, bool clone)
{
    switch (image.format()) {
    case QImage::Format_RGB32: {
        // Without cloning, the matrix is valid only while the image's pixels live.
        cv::Mat mat(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                    size_t(image.bytesPerLine()));
        return clone ? mat.clone() : mat;
    }
    case QImage::Format_RGB888: {
        if (!clone)
            qCWarning(lcConvert) << "KVB::QImageToCvMat() - Conversion requires cloning since we use a temporary QImage";
        const QImage swapped = image.rgbSwapped();
        cv::Mat mat(swapped.height(), swapped.width(), CV_8UC3, const_cast<uchar*>(swapped.constBits()),
                    size_t(swapped.bytesPerLine()));
        // The swapped image dies with this block, so its pixels are copied whatever clone says.
        return mat.clone();
    }
    case QImage::Format_Indexed8: {
        cv::Mat mat(image.height(), image.width(), CV_8UC1, const_cast<uchar*>(image.constBits()),
                    size_t(image.bytesPerLine()));
        return clone ? mat.clone() : mat;
    }
    default:
        qCWarning(lcConvert) << "KVB::QImageToCvMat() - QImage format not handled in switch:" << int(image.format());
        return cv::Mat();
    }
}

QImage KVB::cvMatToQImage(const cv::Mat& matrix)
{
    if (matrix.empty())
        return QImage();
    switch (matrix.type()) {
    case CV_8UC4:
        return imageOver(matrix, QImage::Format_RGB32);
    case CV_8UC3:
        return imageOver(matrix, QImage::Format_RGB888).rgbSwapped();
    case CV_8UC1: {
        QImage image = imageOver(matrix, QImage::Format_Indexed8);
        image.setColorTable(greyTable());
        return image;
    }
    default:
        qCWarning(lcConvert) << "KVB::cvMatToQImage() - cv::Mat image type not handled in switch:" << matrix.type();
        return QImage();
    }
}
