#include "QrFinderScan.h"

#include <cmath>
#include <vector>

namespace {

// A pixel is dark when it is this much darker than the mean around it: the
// sensor's noise and a plain wall stay light.
const int CONTRAST = 10;
// A picture full of patterns (a printed page) is looked at no further than this.
const int MAX_CANDIDATES = 40;
const int BLOCK = 8;

// Run lengths dark, light, dark, light, dark in the proportions 1:1:3:1:1,
// each within about half a module (blur and perspective widen and narrow the
// runs), the middle one well longer than each of the others.
bool finderProportions(const int runs[5])
{
    const int total = runs[0] + runs[1] + runs[2] + runs[3] + runs[4];
    if (total < 7)
        return false;
    const double module = total / 7.0;
    const double slack = 0.5 * module + 0.5;
    for (const int i : {0, 1, 3, 4}) {
        if (std::abs(runs[i] - module) > slack || 5 * runs[i] > 3 * runs[2])
            return false;
    }
    return std::abs(runs[2] - 3 * module) < 1.2 * module + 0.5;
}

// Pixels of the block span [first, first + BLOCK) within [0, size).
int spanOf(int first, int size)
{
    return qMin(size, first + BLOCK) - first;
}

} // namespace

// Marks the dark pixels of the picture: each judged against the mean of the
// blocks of BLOCK x BLOCK pixels around its own, over about a sixteenth of
// the picture's width each way.
void QrFinderScan::markDark(const QImage& grey)
{
    const int w = grey.width();
    const int h = grey.height();
    const int bw = (w + BLOCK - 1) / BLOCK;
    const int bh = (h + BLOCK - 1) / BLOCK;
    const int reach = qMax(2, w / 16 / BLOCK);
    // Sums of the blocks, then their running sums over the grid.
    const size_t stride = size_t(bw + 1);
    mSums.assign(stride * size_t(bh + 1), 0);
    for (int y = 0; y < h; ++y) {
        const uchar* line = grey.constScanLine(y);
        quint32* row = &mSums[size_t(y / BLOCK + 1) * stride + 1];
        for (int bx = 0; bx < bw; ++bx) {
            quint32 sum = 0;
            const int end = bx * BLOCK + spanOf(bx * BLOCK, w);
            for (int x = bx * BLOCK; x < end; ++x)
                sum += line[x];
            row[bx] += sum;
        }
    }
    for (size_t by = 1; by <= size_t(bh); ++by) {
        for (size_t bx = 1; bx <= size_t(bw); ++bx) {
            const size_t i = by * stride + bx;
            mSums[i] += mSums[i - 1] + mSums[i - stride] - mSums[i - stride - 1];
        }
    }
    mThresholds.resize(size_t(bw) * size_t(bh));
    for (int by = 0; by < bh; ++by) {
        const int top = qMax(0, by - reach);
        const int bottom = qMin(bh, by + reach + 1);
        const int rows = qMin(h, bottom * BLOCK) - top * BLOCK;
        for (int bx = 0; bx < bw; ++bx) {
            const int left = qMax(0, bx - reach);
            const int right = qMin(bw, bx + reach + 1);
            const int columns = qMin(w, right * BLOCK) - left * BLOCK;
            const quint32 sum = mSums[size_t(bottom) * stride + size_t(right)] - mSums[size_t(bottom) * stride + size_t(left)]
                    - mSums[size_t(top) * stride + size_t(right)] + mSums[size_t(top) * stride + size_t(left)];
            mThresholds[size_t(by) * size_t(bw) + size_t(bx)] = int(sum / quint32(rows * columns)) - CONTRAST;
        }
    }
    mDark.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uchar* line = grey.constScanLine(y);
        const int* limits = &mThresholds[size_t(y / BLOCK) * size_t(bw)];
        quint8* out = &mDark[size_t(y) * size_t(w)];
        for (int x = 0; x < w; ++x)
            out[x] = line[x] < limits[x / BLOCK];
    }
}

namespace {

struct Mask
{
    const std::vector<quint8>& dark;
    int w;
    int h;
    bool at(int x, int y) const { return dark[size_t(y) * size_t(w) + size_t(x)] != 0; }
};

// The same pattern down the column x through the dark pixel (x, y): its
// middle row, or -1.
double columnCentre(const Mask& m, int x, int y, int rowTotal)
{
    const int limit = rowTotal * 2;
    int up[3] = {0, 0, 0};  // centre, light, outer dark: from y upwards
    int down[3] = {0, 0, 0};
    int yy = y;
    for (int part = 0; part < 3; ++part) {
        const bool dark = part != 1;
        while (yy >= 0 && m.at(x, yy) == dark && up[part] <= limit) {
            ++up[part];
            --yy;
        }
    }
    yy = y + 1;
    for (int part = 0; part < 3; ++part) {
        const bool dark = part != 1;
        while (yy < m.h && m.at(x, yy) == dark && down[part] <= limit) {
            ++down[part];
            ++yy;
        }
    }
    const int runs[5] = {up[2], up[1], up[0] + down[0], down[1], down[2]};
    if (!finderProportions(runs))
        return -1;
    const int total = runs[0] + runs[1] + runs[2] + runs[3] + runs[4];
    if (total < 0.4 * rowTotal || total > 2.5 * rowTotal)
        return -1;
    return y - up[0] + 1 + (up[0] + down[0]) / 2.0;
}

void note(QVector<QrFinderScan::Finder>& found, const QPointF& centre, double module)
{
    for (QrFinderScan::Finder& f : found) {
        const QPointF d = f.centre - centre;
        if (std::abs(d.x()) < 3.5 * f.module && std::abs(d.y()) < 3.5 * f.module) {
            f.centre = (f.centre * f.rows + centre) / (f.rows + 1);
            f.module = (f.module * f.rows + module) / (f.rows + 1);
            ++f.rows;
            return;
        }
    }
    found.append({centre, module, 1});
}

// Three patterns placed as in one code: modules of about one size, two of
// them at least 7 modules from the corner one and at most about a hundred,
// at an angle there that perspective and a turn can make of a right angle.
bool oneCode(const QrFinderScan::Finder& corner, const QrFinderScan::Finder& b, const QrFinderScan::Finder& c)
{
    const double low = qMin(corner.module, qMin(b.module, c.module));
    const double high = qMax(corner.module, qMax(b.module, c.module));
    if (high > 2 * low)
        return false;
    const double module = (corner.module + b.module + c.module) / 3;
    const QPointF u = b.centre - corner.centre;
    const QPointF v = c.centre - corner.centre;
    const double lu = std::hypot(u.x(), u.y());
    const double lv = std::hypot(v.x(), v.y());
    if (qMin(lu, lv) < 7 * module || qMax(lu, lv) > 100 * module || qMax(lu, lv) > 2.5 * qMin(lu, lv))
        return false;
    const double cosine = (u.x() * v.x() + u.y() * v.y()) / (lu * lv);
    return std::abs(cosine) < 0.65;  // between about 50 and 130 degrees
}

} // namespace

QVector<QrFinderScan::Finder> QrFinderScan::find(const QImage& grey)
{
    QVector<Finder> found;
    if (grey.isNull() || grey.format() != QImage::Format_Grayscale8)
        return found;
    markDark(grey);
    const std::vector<quint8>& dark = mDark;
    const Mask m{dark, grey.width(), grey.height()};
    std::vector<int>& starts = mStarts;
    std::vector<int>& lengths = mLengths;
    // Every other row: the middle of a pattern is three modules high.
    for (int y = 0; y < m.h; y += 2) {
        starts.clear();
        lengths.clear();
        const quint8* line = &dark[size_t(y) * size_t(m.w)];
        for (int x = 0; x < m.w; ++x) {
            if (x == 0 || line[x] != line[x - 1]) {
                starts.push_back(x);
                lengths.push_back(0);
            }
            ++lengths.back();
        }
        // Runs alternate: the first dark run is the first or the second.
        for (size_t i = line[0] ? 0 : 1; i + 4 < lengths.size(); i += 2) {
            const int runs[5] = {lengths[i], lengths[i + 1], lengths[i + 2], lengths[i + 3], lengths[i + 4]};
            if (!finderProportions(runs))
                continue;
            const int total = runs[0] + runs[1] + runs[2] + runs[3] + runs[4];
            const int x = starts[i + 2] + runs[2] / 2;
            const double cy = columnCentre(m, x, y, total);
            if (cy >= 0)
                note(found, QPointF(starts[i + 2] + runs[2] / 2.0, cy), total / 7.0);
        }
    }
    QVector<Finder> seen;
    for (const Finder& f : found) {
        if (f.rows >= 2 && seen.size() < MAX_CANDIDATES)
            seen.append(f);
    }
    // Only patterns that make a code with two others count.
    QVector<bool> inCode(seen.size(), false);
    for (int a = 0; a < seen.size(); ++a) {
        for (int b = 0; b < seen.size(); ++b) {
            for (int c = b + 1; c < seen.size(); ++c) {
                if (a != b && a != c && oneCode(seen[a], seen[b], seen[c]))
                    inCode[a] = inCode[b] = inCode[c] = true;
            }
        }
    }
    QVector<Finder> codes;
    for (int i = 0; i < seen.size(); ++i) {
        if (inCode[i])
            codes.append(seen[i]);
    }
    return codes;
}
