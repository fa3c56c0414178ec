#ifndef QRFINDERSCAN_H
#define QRFINDERSCAN_H

#include <QImage>
#include <QPointF>
#include <QVector>

#include <vector>

// A quick look for the finder patterns of a QR code (the nested squares in
// three of its corners) in a grey picture: dark, light, dark, light, dark in
// the proportions 1:1:3:1:1 along a row, and again down the column through
// its middle, each pixel judged against the mean of the square around it;
// and three of them placed as the corners of one code.
// It also finds the patterns of a code held at a slant, which the decoder's
// own search misses, and costs a fraction of one read: the decoder makes its
// costly retries only on a picture where it found one. It keeps its buffers
// from one picture to the next; one thread at a time.
class QrFinderScan
{
public:
    struct Finder
    {
        QPointF centre;
        double module = 0;  // pixels per module, along the rows
        int rows = 0;       // rows it was seen on
    };

    // The patterns seen on at least two rows that make a code with two
    // others (none: no code to look for). grey: Format_Grayscale8.
    QVector<Finder> find(const QImage& grey);

private:
    void markDark(const QImage& grey);

    std::vector<quint32> mSums;
    std::vector<int> mThresholds;
    std::vector<quint8> mDark;
    std::vector<int> mStarts;
    std::vector<int> mLengths;
};

#endif // QRFINDERSCAN_H
