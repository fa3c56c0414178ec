#ifndef FACEEMBEDDER_H
#define FACEEMBEDDER_H

#include "VultaraExport.h"

#include <QString>

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

// The two face networks run through OpenCV's DNN module: the 68-point
// landmark net finds the eyes and the mouth of a detected face, the face is
// cut by them into a 150 x 150 colour chip, and the recognition net maps the
// chip to a 128-d embedding in which one person's faces lie close together
// (Euclidean distance).
//
// The networks are the ONNX files the build converts from the face-api
// package's weights ("face_landmark_68.onnx", "face_recognition.onnx"). One
// object is used by one thread at a time.
class VULTARA_EXPORT FaceEmbedder
{
public:
    static const int CHIP_SIZE = 150;
    static const int DIMENSIONS = 128;

    // Loads the networks from modelDir, or from the first folder of
    // searchPath() that holds them when modelDir is empty.
    explicit FaceEmbedder(const QString& modelDir = QString());

    bool isLoaded() const { return loaded; }
    QString modelDir() const { return folder; }
    // Where the networks are looked for: "face-model" beside the program,
    // then the folder the build wrote them to.
    static QStringList searchPath();

    // The 68 landmarks of the face in the box, in frame coordinates; empty
    // when the networks are not loaded.
    std::vector<cv::Point2f> landmarks(const cv::Mat& bgr, const cv::Rect& box);
    // Where the eye and mouth landmarks (36 to 67) go in the chip.
    static std::vector<cv::Point2f> chipTemplate();
    // The 150 x 150 chip the eyes and the mouth of the landmarks put in place.
    static cv::Mat alignedChip(const cv::Mat& bgr, const std::vector<cv::Point2f>& points);
    // Landmarks, then the aligned chip; empty when the networks are not loaded.
    cv::Mat chip(const cv::Mat& bgr, const cv::Rect& box);
    // The 1 x 128 embedding (CV_32F) of a 150 x 150 BGR chip; empty on failure.
    cv::Mat embed(const cv::Mat& chip);

    // The raw outputs of the two networks for an input already at their size
    // (112 x 112 and 150 x 150 BGR): what the model test compares.
    cv::Mat rawLandmarks(const cv::Mat& square112);

private:
    bool load(const QString& dir);

    cv::dnn::Net landmarkNet;
    cv::dnn::Net recognitionNet;
    QString folder;
    bool loaded = false;
};

#endif // FACEEMBEDDER_H
