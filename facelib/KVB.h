#ifndef KVB_H
#define KVB_H

#include "VultaraExport.h"

#include <QImage>

#include <opencv2/core.hpp>

// Conversions between Qt images and OpenCV matrices, by pixel format:
// Format_RGB32 <-> CV_8UC4, Format_RGB888 <-> CV_8UC3 (red and blue exchanged),
// Format_Indexed8 <-> CV_8UC1 (grey colour table). Other formats give an
// empty matrix or a null image, with a warning. Both keep no state: any thread
// may call them at any time.
namespace KVB {

VULTARA_EXPORT cv::Mat QImageToCvMat(const QImage& image, bool clone);
// The image keeps the matrix's pixels alive for as long as it lives.
VULTARA_EXPORT QImage cvMatToQImage(const cv::Mat& matrix);

} // namespace KVB

#endif // KVB_H
