/*
 * Tests eye samples against a polygon mask inside one unit interval and, when the mask has outer
 * areas, against a top and a bottom border. FindSignificantMaskPoints keeps the samples of that
 * interval; IdentifyMaskType picks the shape and has CalculateLines place the vertices, widen them
 * by the margin and turn the edges into slopes and intercepts. CheckforFailingPoints then cuts the
 * mask into time segments and compares each kept sample with the upper and lower line of its
 * segment. The steps share their data through members, so origin, levels, geometry and margin must
 * be set before the lines are calculated, and both lines and samples must be ready before the
 * check.
 */
#include "eye/EyeMask.h"

#include <algorithm>
#include <cmath>

EyeMask::EyeMask() { Reset(); }

// A copy takes nothing from its source: it starts in the same default state as a newly built
// object.
EyeMask::EyeMask(const EyeMask&) { Reset(); }

// Assignment clears the target instead of copying the other mask; self-assignment leaves the
// object as it is.
EyeMask& EyeMask::operator=(const EyeMask& other) {
    if (this != &other) Reset();
    return *this;
}

EyeMask::~EyeMask() {}

void EyeMask::Reset() {
    absoluteLevels = true;
    failingTimes.clear();
    failingVoltages.clear();
    failingPoints.clear();
    centralFailingPoints.clear();
    bottomFailingPoints.clear();
    topFailingPoints.clear();
    aboveTop = false;
    significantCount = 0;
    // A fresh object holds the rectangle at margin 0, so a first test whose
    // mask type keeps the previous one, and a first search, read defined values.
    areaCount = 1;
    vertexCount = 4;
    maskX.clear();
    maskY.clear();
    marginX.clear();
    marginY.clear();
    oneLevel = zeroLevel = 0.0f;
    significantPoints.clear();
    originTime = 0.0f;
    topBorder = bottomBorder = 0.0f;
    hasTips = hasAreas = hasInnerVertices = false;
    lineCount = 2;
    margin = 0.0f;
    slopes.clear();
    intercepts.clear();
    leftTipX = flatLeftX = flatRightX = rightTipX = innerRightX = innerLeftX = 0.0;
    tipY = bottomY = topY = bottomAreaY = topAreaY = innerBottomY = innerTopY = 0.0;
    leftExtent = rightExtent = topGap = bottomGap = bottomAreaGap = topAreaGap = 0.0f;
    dxLeft = dxRight = dyTop = dyBottom = dyBottomArea = dyTopArea = 0.0f;
}

// Relative values are fractions of the span from zero level to one level: with levels 0.1 and 0.5,
// y = 0.75 gives 0.75 * 0.4 + 0.1 = 0.4. Absolute values pass through unchanged.
float EyeMask::AdjustYforOptical(double y, bool absolute) {
    if (absolute) return static_cast<float>(y);
    const float span = oneLevel - zeroLevel;
    return static_cast<float>(((y * 100) * static_cast<double>(span)) / 100 + zeroLevel);
}

// Keeps the samples from originTime to originTime + 1, both ends included. Surplus entries of the
// longer vector are ignored, and a NaN time fails both comparisons and is dropped.
void EyeMask::FindSignificantMaskPoints(std::vector<double> times, std::vector<double> voltages) {
    significantPoints.clear();
    const double start = originTime;
    const double end = originTime + 1.0f;
    const size_t n = std::min(times.size(), voltages.size());
    for (size_t i = 0; i < n; ++i)
        if (start <= times[i] && times[i] <= end) significantPoints.push_back({times[i], voltages[i]});
    significantCount = static_cast<int>(significantPoints.size());
}

// Derives the vertex count from the geometry flags, then sizes the vertex vectors to vertexCount +
// areaCount - 1. Three areas thus add two entries behind the polygon for the borders (a hexagon
// gets 6 + 2 = 8), and CalculateLines recognises a mask with areas by that extra length.
void EyeMask::IdentifyMaskType() {
    const int flatVertices = flatLeftX != flatRightX ? 6 : 4;
    if (hasTips) {
        vertexCount = hasInnerVertices ? 10 : flatVertices;
        areaCount = hasAreas ? 3 : 1;
    } else if (hasAreas) {
        vertexCount = 4;
        areaCount = 3;
    } else if (!hasInnerVertices) {
        vertexCount = 4;
        areaCount = 1;
    }
    // No tips, no areas, only intermediate vertices: the previous type stays.
    maskX.assign(vertexCount + areaCount - 1, 0.0f);
    maskY.assign(vertexCount + areaCount - 1, 0.0f);
    CalculateLines(maskX, maskY);
}

// Vertices run from the left along the upper side and back along the lower side. The line pairing
// in CheckforFailingPoints depends on this order.
void EyeMask::CalculateLines(std::vector<float>& x, std::vector<float>& y) {
    const double t = originTime;
    auto X = [t](double offset) { return static_cast<float>(t + offset); };
    auto Y = [this](double v) { return AdjustYforOptical(v, absoluteLevels); };

    enum Form { Ten, Hexagon, Diamond, Rectangle } form;
    if (vertexCount == 10)
        form = Ten;
    else if (vertexCount == 6)
        form = Hexagon;
    else
        form = hasTips ? Diamond : Rectangle;
    // Any count other than 10 or 6 becomes 4, so the border entries below sit directly behind the
    // polygon.
    vertexCount = form == Ten ? 10 : form == Hexagon ? 6 : 4;
    if (x.size() < static_cast<size_t>(vertexCount)) x.resize(vertexCount, 0.0f);
    if (y.size() < static_cast<size_t>(vertexCount)) y.resize(vertexCount, 0.0f);

    switch (form) {
        case Ten: {
            const float xs[10] = {X(leftTipX),   X(innerLeftX), X(flatLeftX),  X(flatRightX), X(innerRightX),
                                  X(rightTipX),  X(innerRightX), X(flatRightX), X(flatLeftX),  X(innerLeftX)};
            const float ys[10] = {Y(tipY),         Y(innerTopY), Y(topY),    Y(topY),    Y(innerTopY),
                                  Y(tipY),         Y(innerBottomY), Y(bottomY), Y(bottomY), Y(innerBottomY)};
            std::copy(xs, xs + 10, x.begin());
            std::copy(ys, ys + 10, y.begin());
            lineCount = 10;
            break;
        }
        case Hexagon: {
            const float xs[6] = {X(leftTipX), X(flatLeftX), X(flatRightX), X(rightTipX), X(flatRightX), X(flatLeftX)};
            const float ys[6] = {Y(tipY), Y(topY), Y(topY), Y(tipY), Y(bottomY), Y(bottomY)};
            std::copy(xs, xs + 6, x.begin());
            std::copy(ys, ys + 6, y.begin());
            lineCount = 6;
            break;
        }
        case Diamond: {
            // The side corners sit halfway between top and bottom; tipY is not used for this
            // shape.
            const double mid = (topY - bottomY) * 0.5 + bottomY;
            const float xs[4] = {X(leftTipX), X(0.5), X(rightTipX), X(0.5)};
            const float ys[4] = {Y(mid), Y(topY), Y(mid), Y(bottomY)};
            std::copy(xs, xs + 4, x.begin());
            std::copy(ys, ys + 4, y.begin());
            lineCount = 4;
            break;
        }
        case Rectangle: {
            const float xs[4] = {X(flatLeftX), X(flatRightX), X(flatRightX), X(flatLeftX)};
            const float ys[4] = {Y(topY), Y(topY), Y(bottomY), Y(bottomY)};
            std::copy(xs, xs + 4, x.begin());
            std::copy(ys, ys + 4, y.begin());
            // Only the top and bottom edges become lines. The vertical sides have no finite slope
            // and act through the time bounds instead.
            lineCount = 2;
            break;
        }
    }

    const size_t bottomEntry = vertexCount, topEntry = vertexCount + 1;
    // Without the two extra entries the borders keep their earlier values, which is why the check
    // consults them only when areaCount is 3.
    const bool withAreas = x.size() > topEntry && y.size() > topEntry;
    if (withAreas) {
        x[bottomEntry] = X(0.0);
        y[bottomEntry] = Y(bottomAreaY);
        x[topEntry] = X(0.0);
        y[topEntry] = Y(topAreaY);
        topBorder = y[topEntry];
        bottomBorder = y[bottomEntry];
    }

    slopes.assign(lineCount, 0.0);
    intercepts.assign(lineCount, 0.0);

    // With no margin the nominal polygon is used directly. The dx and dy members may still hold
    // shifts from an earlier margin, so FindAreasStartPoint ignores them in this case.
    if (margin == 0.0f) {
        CalculateLineCoefficients(x, y);
        return;
    }

    // Equal tip positions mean there are no side tips to measure from, so the flat corners give
    // the distances to the interval's edges.
    if (leftTipX != rightTipX) {
        leftExtent = static_cast<float>(leftTipX);
        rightExtent = static_cast<float>(std::fabs(1 - rightTipX));
    } else {
        leftExtent = static_cast<float>(flatLeftX);
        rightExtent = static_cast<float>(std::fabs(1 - flatRightX));
    }
    // The gaps are taken between converted levels, so they are in the unit of the samples, not in
    // fractions.
    topGap = std::fabs(oneLevel - Y(topY));
    bottomGap = std::fabs(Y(bottomY) - zeroLevel);
    bottomAreaGap = std::fabs(Y(bottomAreaY) - zeroLevel);
    topAreaGap = std::fabs(Y(topAreaY) - oneLevel);
    const float m = margin;
    // The margin is a percentage of the free distance: a left tip at 0.25 with margin 20 moves by
    // 0.25 * 20 / 100 = 0.05 to 0.20. At 100 it reaches the interval's edge, and a negative margin
    // shrinks the mask.
    dxLeft = leftExtent * m / 100.0f;
    dxRight = rightExtent * m / 100.0f;
    dyTop = topGap * m / 100.0f;
    dyBottom = bottomGap * m / 100.0f;
    dyBottomArea = bottomAreaGap * m / 100.0f;
    dyTopArea = topAreaGap * m / 100.0f;

    marginX = x;
    marginY = y;
    switch (form) {
        case Ten:
            // Only the two tips move in time; the inner and flat corners move vertically.
            // FindAreasStartPoint relies on this and shifts just the tips for this shape.
            marginX[0] -= dxLeft;
            marginX[5] += dxRight;
            for (int i = 1; i <= 4; ++i) marginY[i] += dyTop;
            for (int i = 6; i <= 9; ++i) marginY[i] -= dyBottom;
            break;
        case Hexagon:
            marginX[0] -= dxLeft;
            marginX[3] += dxRight;
            marginY[1] += dyTop;
            marginY[2] += dyTop;
            marginY[4] -= dyBottom;
            marginY[5] -= dyBottom;
            break;
        case Diamond:
            marginX[0] -= dxLeft;
            marginX[2] += dxRight;
            marginY[1] += dyTop;
            marginY[3] -= dyBottom;
            break;
        case Rectangle:
            // Without tips the corners themselves move sideways, two on each side, as well as up
            // or down.
            marginX[0] -= dxLeft;
            marginX[3] -= dxLeft;
            marginX[1] += dxRight;
            marginX[2] += dxRight;
            marginY[0] += dyTop;
            marginY[1] += dyTop;
            marginY[2] -= dyBottom;
            marginY[3] -= dyBottom;
            break;
    }
    if (withAreas) {
        // The borders move inwards, bottom up and top down, so a positive margin tightens them
        // just as it enlarges the polygon.
        marginY[bottomEntry] += dyBottomArea;
        marginY[topEntry] -= dyTopArea;
        topBorder = marginY[topEntry];
        bottomBorder = marginY[bottomEntry];
    }
    CalculateLineCoefficients(marginX, marginY);
}

// Fits y = slope * x + intercept through the end points of each line. A line whose vertices are
// not in the vectors keeps its present coefficients.
void EyeMask::CalculateLineCoefficients(std::vector<float> x, std::vector<float> y) {
    const int n = lineCount;
    if (n <= 0) return;
    if (slopes.size() < static_cast<size_t>(n)) slopes.resize(n, 0.0);
    if (intercepts.size() < static_cast<size_t>(n)) intercepts.resize(n, 0.0);
    const size_t vertices = std::min(x.size(), y.size());

    auto line = [&](int i, size_t a, size_t b) {
        if (a >= vertices || b >= vertices) return;
        const float slope = (y[b] - y[a]) / (x[b] - x[a]);
        slopes[i] = slope;
        intercepts[i] = y[a] - x[a] * static_cast<double>(slope);
    };
    if (n == 2) {
        line(0, 0, 1);
        line(1, 2, 3);
        return;
    }
    // The last line closes the polygon back to vertex 0. Wrapping at lineCount rather than at the
    // vector's end keeps the two border entries out of the polygon.
    for (int i = 0; i < n; ++i) line(i, i, i + 1 < n ? i + 1 : 0);
}

void EyeMask::CheckMaskAreas(int& segments) {
    // A diamond has two segments, one on each side of its apex. Returning here also skips the
    // deduction for coinciding flat corners below.
    if (lineCount == 4) {
        segments += 1;
        return;
    }
    if (lineCount > 3) {
        for (int i = 1; i < lineCount / 2 && static_cast<size_t>(i) < slopes.size(); ++i)
            if (slopes[i] != slopes[i - 1]) segments += 1;
    }
    if (flatLeftX == flatRightX) segments -= 1;
}

// Returns segments + 1 ascending time bounds for an ordered mask. A hexagon with tips at 0.25 and
// 0.75, flat corners at 0.4 and 0.6, origin 0 and no margin gives 0.25, 0.4, 0.6, 0.75. A tip or
// inner position of 0 counts as not set and adds no bound.
std::vector<float> EyeMask::FindAreasStartPoint(int segments) {
    if (segments < 0) segments = 0;
    std::vector<float> bounds(static_cast<size_t>(segments) + 1, 0.0f);
    size_t filled = 0;
    const double t = originTime;
    const bool moved = margin != 0.0f;
    auto add = [&](double x) {
        if (filled < bounds.size()) bounds[filled++] = static_cast<float>(x);
    };
    // Neighbouring lines with different slopes; lines the polygon lacks count as equal.
    auto differ = [this](size_t a, size_t b) {
        return a < slopes.size() && b < slopes.size() && slopes[a] != slopes[b];
    };

    if (leftTipX != 0 && leftTipX != 0.5) add(t + leftTipX - (moved ? dxLeft : 0.0f));
    if (innerLeftX != 0 && differ(1, 0)) add(t + innerLeftX);
    if (flatLeftX != flatRightX) {
        // Four vertices with separate flat corners form the rectangle, the one shape whose flat
        // corners shift in time with the margin.
        if (vertexCount == 4 && moved) {
            add(t + flatLeftX - dxLeft);
            add(t + flatRightX + dxRight);
        } else {
            add(t + flatLeftX);
            add(t + flatRightX);
        }
    } else if (vertexCount == 4) {
        add(t + flatRightX);
    }
    if (innerRightX != 0 && differ(3, 4)) add(t + innerRightX);
    if (rightTipX != 0) add(t + rightTipX + (moved ? dxRight : 0.0f));
    return bounds;
}

// Both comparisons are strict, so a point exactly on an edge passes.
bool EyeMask::CheckPointCentralMask(_DataPoint p, double upperSlope, double upperIntercept, double lowerSlope,
                                    double lowerIntercept) {
    return lowerSlope * p.x + lowerIntercept < p.y && p.y < upperSlope * p.x + upperIntercept;
}

// Writes the side only when the point fails, so the caller's flag otherwise keeps its earlier
// value. A point on a border passes.
bool EyeMask::CheckPointBordersMask(_DataPoint p, bool& above) {
    if (p.y > topBorder) {
        above = true;
        return true;
    }
    if (p.y < bottomBorder) {
        above = false;
        return true;
    }
    return false;
}

// Rebuilds the failing lists from the kept samples on each call, so repeated checks do not
// accumulate.
int EyeMask::CheckforFailingPoints() {
    failingPoints.clear();
    centralFailingPoints.clear();
    bottomFailingPoints.clear();
    topFailingPoints.clear();

    int segments = 1;
    CheckMaskAreas(segments);
    const std::vector<float> bounds = FindAreasStartPoint(segments);
    const int usable = std::max(0, static_cast<int>(bounds.size()) - 1);
    const int lines = std::min(lineCount, static_cast<int>(std::min(slopes.size(), intercepts.size())));

    for (const _DataPoint& p : significantPoints) {
        bool inside = false;
        for (int j = 0; j < usable; ++j) {
            if (bounds[j] < p.x && p.x < bounds[j + 1]) {
                // Upper line j and lower line lineCount - 1 - j span the same time range: in a
                // hexagon 0 pairs with 5, 1 with 4 and 2 with 3; in a rectangle 0 pairs with 1.
                const int lower = lineCount - 1 - j;
                if (j < lines && lower >= 0 && lower < lines)
                    inside = CheckPointCentralMask(p, slopes[j], intercepts[j], slopes[lower], intercepts[lower]);
                break;
            }
        }
        // A point inside the polygon is counted once, as central, and is not tested against the
        // borders.
        if (inside) {
            failingPoints.push_back(p);
            centralFailingPoints.push_back(p);
        } else if (areaCount == 3 && CheckPointBordersMask(p, aboveTop)) {
            failingPoints.push_back(p);
            (aboveTop ? topFailingPoints : bottomFailingPoints).push_back(p);
        }
    }
    // This is the number of samples tested, not of failures; the failures are the entries of
    // failingPoints.
    return significantCount;
}
