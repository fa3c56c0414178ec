/*
 * Integer-pixel geometry that turns a detected face rectangle into a centred box or a cutting
 * rectangle, outlines a box on a frame and cuts the resized face picture, keeping no state between
 * calls.
 */
#include "FaceGeometry.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

namespace {
int truncated(double v)
{
    // Fractions are dropped towards zero: a face at x 10 with width 25 has its centre at 22.5,
    // which becomes 22.
    return int(std::trunc(v));
}
} // namespace

FaceGeometry::Box FaceGeometry::narrowBox(const cv::Rect& face)
{
    return Box{cv::Point(truncated(face.x + 0.5 * face.width), truncated(face.y + 0.5 * face.height)),
               cv::Size(truncated(0.6 * face.width), face.height)};
}

cv::Rect FaceGeometry::narrowRect(const cv::Rect& face)
{
    // Leaving out a fifth on the left keeps the middle: x 100 and width 200 give 140 to 260.
    return cv::Rect(truncated(face.x + 0.2 * face.width), face.y, truncated(0.6 * face.width), face.height);
}

FaceGeometry::Box FaceGeometry::fullBox(const cv::Rect& face)
{
    return Box{cv::Point(truncated(face.x + 0.5 * face.width), truncated(face.y + 0.5 * face.height)),
               cv::Size(face.width, face.height)};
}

std::array<cv::Point, 4> FaceGeometry::markCorners(const Box& box)
{
    const double hw = box.size.width / 2.0;
    const double hh = box.size.height / 2.0;
    const double cx = box.centre.x;
    const double cy = box.centre.y;
    // cvRound rounds halves to the even neighbour.
    return {cv::Point(cvRound(cx - hw), cvRound(cy - hh)), cv::Point(cvRound(cx + hw), cvRound(cy - hh)),
            cv::Point(cvRound(cx + hw), cvRound(cy + hh)), cv::Point(cvRound(cx - hw), cvRound(cy + hh))};
}

void FaceGeometry::drawMark(cv::Mat& frame, const Box& box, const cv::Scalar& colour)
{
    const auto corners = markCorners(box);
    // The modulo joins the last corner to the first and closes the outline.
    for (size_t i = 0; i < corners.size(); ++i)
        cv::line(frame, corners[i], corners[(i + 1) % corners.size()], colour, 2, cv::LINE_8, 0);
}

cv::Mat FaceGeometry::faceCrop(const cv::Mat& frame, const cv::Rect& face)
{
    // A face may reach past the frame, and cutting outside it would throw.
    const cv::Rect cut = narrowRect(face) & cv::Rect(0, 0, frame.cols, frame.rows);
    cv::Mat crop;
    if (cut.area() <= 0)
        return crop;
    cv::resize(frame(cut), crop, cv::Size(40, 60), 0, 0, cv::INTER_CUBIC);
    return crop;
}
