#ifndef FACEGEOMETRY_H
#define FACEGEOMETRY_H

#include "VultaraExport.h"

#include <array>

#include <opencv2/core.hpp>

// Boxes and marks derived from a detected face rectangle (x, y, w, h).
namespace FaceGeometry {

// A box given by its centre and size.
struct Box
{
    cv::Point centre;
    cv::Size size;
};

// Centre of the rectangle, 0.6 of its width, its height.
VULTARA_EXPORT Box narrowBox(const cv::Rect& face);
// The narrow box as a rectangle for cutting.
VULTARA_EXPORT cv::Rect narrowRect(const cv::Rect& face);
// Centre and size of the rectangle itself.
VULTARA_EXPORT Box fullBox(const cv::Rect& face);
// The four corners of a box's outline: centre plus or minus half the size,
// rounded to the nearest pixel with halves going to the even neighbour.
VULTARA_EXPORT std::array<cv::Point, 4> markCorners(const Box& box);
// Outlines the box on the matrix (8-connected lines, thickness 2).
VULTARA_EXPORT void drawMark(cv::Mat& frame, const Box& box, const cv::Scalar& colour);
// The narrow box cut from a frame and resized to 40 x 60 (bicubic).
VULTARA_EXPORT cv::Mat faceCrop(const cv::Mat& frame, const cv::Rect& face);

} // namespace FaceGeometry

#endif // FACEGEOMETRY_H
