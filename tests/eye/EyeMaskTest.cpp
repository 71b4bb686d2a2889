#include "eye/EyeMask.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The 13 mask coordinates in their fixed order.
struct Coordinates {
    double leftTip = 0, flatLeft = 0, flatRight = 0, rightTip = 0, innerRight = 0, innerLeft = 0;
    double tip = 0, bottom = 0, top = 0, bottomArea = 0, topArea = 0, innerBottom = 0, innerTop = 0;
};

Coordinates Hexagon() {
    Coordinates c;
    c.leftTip = 0.2;
    c.flatLeft = 0.4;
    c.flatRight = 0.6;
    c.rightTip = 0.8;
    c.tip = 0;
    c.top = 0.1;
    c.bottom = -0.1;
    return c;
}

Coordinates Rectangle() {
    Coordinates c;
    c.flatLeft = 0.3;
    c.flatRight = 0.7;
    c.top = 0.1;
    c.bottom = -0.1;
    return c;
}

struct Samples {
    std::vector<double> t, v;
    void Add(double time, double volts) {
        t.push_back(time);
        v.push_back(volts);
    }
};

int Apply(EyeMask& m, Samples& s, const Coordinates& c, double marginPercent = 0, double crossing = 0,
          double one = 0.4, double zero = -0.4) {
    int failing = -1;
    const int r = m.ApplyMaskMargin(s.t, s.v, static_cast<int>(s.t.size()), &failing, marginPercent, crossing, one,
                                    zero, c.leftTip, c.flatLeft, c.flatRight, c.rightTip, c.innerRight, c.innerLeft,
                                    c.tip, c.bottom, c.top, c.bottomArea, c.topArea, c.innerBottom, c.innerTop);
    EXPECT_EQ(r, failing);
    return r;
}

int Search(EyeMask& m, Samples& s, const Coordinates& c, double hitRatio, double* marginFound, double one = 0.4,
           double zero = -0.4) {
    int failing = -1;
    const int r = m.FindMaxMargin(s.t, s.v, static_cast<int>(s.t.size()), hitRatio, &failing, marginFound, 0.0, one,
                                  zero, c.leftTip, c.flatLeft, c.flatRight, c.rightTip, c.innerRight, c.innerLeft,
                                  c.tip, c.bottom, c.top, c.bottomArea, c.topArea, c.innerBottom, c.innerTop);
    EXPECT_EQ(r, failing);
    return r;
}

}  // namespace

TEST(EyeMask, HexagonFailsTheSamplesInsideItsLines) {
    struct Case {
        double x, y;
        bool fails;
    } cases[] = {
        {0.3, 0.04, true},   // between the tip lines, about ±0.05 at x = 0.3
        {0.3, 0.08, false},  // above the upper tip line
        {0.5, 0.09, true},   // under the flat top
        // The mask is held in single precision: exactly on the flat top, or
        // exactly on a segment boundary, passes (the tests are strict).
        {0.5, static_cast<double>(0.1f), false},
        {static_cast<double>(0.4f), 0.0, false},
        {0.7, -0.04, true},  // right segment
        {0.1, 0.0, false},   // left of the left tip
    };
    for (const Case& c : cases) {
        EyeMask m;
        Samples s;
        s.Add(c.x, c.y);
        EXPECT_EQ(Apply(m, s, Hexagon()), c.fails ? 1 : 0) << c.x << ", " << c.y;
        EXPECT_EQ(m.centralFailingPoints.size(), c.fails ? 1u : 0u);
    }

    EyeMask m;
    Samples s;
    Apply(m, s, Hexagon());
    EXPECT_EQ(m.vertexCount, 6);
    EXPECT_EQ(m.areaCount, 1);
    EXPECT_EQ(m.lineCount, 6);
    EXPECT_EQ(m.FindAreasStartPoint(3), (std::vector<float>{0.2f, 0.4f, 0.6f, 0.8f}));
    EXPECT_EQ(m.maskX, (std::vector<float>{0.2f, 0.4f, 0.6f, 0.8f, 0.6f, 0.4f}));
    EXPECT_EQ(m.maskY, (std::vector<float>{0.0f, 0.1f, 0.1f, 0.0f, -0.1f, -0.1f}));
    EXPECT_TRUE(m.failingTimes.empty());
    EXPECT_TRUE(m.failingVoltages.empty());
}

TEST(EyeMask, SignificantSamplesSpanOneUnitIntervalFromTheCrossing) {
    EyeMask m;
    Samples s;
    for (double t : {0.4999, 0.5, 1.0, 1.5, 1.5001}) s.Add(t, 0.0);
    Apply(m, s, Rectangle(), 0, 0.5);
    ASSERT_EQ(m.significantCount, 3);
    EXPECT_EQ(m.significantPoints.front().x, 0.5);
    EXPECT_EQ(m.significantPoints.back().x, 1.5);
    // Rectangle 0.8..1.2 after the crossing at 0.5: only 1.0 is inside.
    EXPECT_EQ(m.failingPoints.size(), 1u);
}

TEST(EyeMask, RelativeLevelsScaleWithTheEyeAmplitude) {
    EyeMask m;
    m.absoluteLevels = false;
    Coordinates c = Rectangle();
    c.top = 0.75;
    c.bottom = 0.25;
    Samples s;
    s.Add(0.5, 0.1);   // inside -0.2..0.2
    s.Add(0.5, 0.25);  // above
    EXPECT_EQ(Apply(m, s, c, 0, 0, 0.4, -0.4), 1);
    EXPECT_FLOAT_EQ(m.maskY[0], 0.2f);
    EXPECT_FLOAT_EQ(m.maskY[2], -0.2f);
}

TEST(EyeMask, FullMarginReachesTheCrossingsAndTheLevels) {
    EyeMask m;
    Samples s;
    s.Add(0.5, 0.35);   // inside once the flat top reaches the one level
    s.Add(0.05, 0.0);   // near the left crossing
    EXPECT_EQ(Apply(m, s, Hexagon(), 100), 2);
    ASSERT_EQ(m.marginX.size(), 6u);
    EXPECT_FLOAT_EQ(m.marginX[0], 0.0f);
    EXPECT_FLOAT_EQ(m.marginX[3], 1.0f);
    EXPECT_FLOAT_EQ(m.marginY[1], 0.4f);
    EXPECT_FLOAT_EQ(m.marginY[2], 0.4f);
    EXPECT_FLOAT_EQ(m.marginY[4], -0.4f);
    EXPECT_FLOAT_EQ(m.marginY[5], -0.4f);
    // The vertex lists at margin 0 stay as they were.
    EXPECT_FLOAT_EQ(m.maskX[0], 0.2f);

    // A negative margin shrinks the mask away from the levels; a test at margin
    // 0 leaves the moved lists of the last test in place.
    EXPECT_EQ(Apply(m, s, Hexagon(), -50), 0);
    EXPECT_FLOAT_EQ(m.marginY[1], 0.1f - 0.15f);
    Apply(m, s, Hexagon(), 0);
    EXPECT_FLOAT_EQ(m.marginY[1], 0.1f - 0.15f);
}

TEST(EyeMask, BorderAreasCatchSamplesBeyondTheLevels) {
    EyeMask m;
    Coordinates c = Rectangle();
    c.topArea = 0.5;
    c.bottomArea = -0.5;
    Samples s;
    s.Add(0.1, 0.6);    // above the top area edge, outside the polygon's x range
    s.Add(0.5, -0.55);  // below the bottom edge, inside the x range
    s.Add(0.5, 0.5);    // on the edge: passes
    s.Add(0.5, 0.0);    // central
    EXPECT_EQ(Apply(m, s, c), 3);
    EXPECT_EQ(m.vertexCount, 4);
    EXPECT_EQ(m.areaCount, 3);
    EXPECT_EQ(m.maskX.size(), 6u);
    EXPECT_FLOAT_EQ(m.maskY[4], -0.5f);
    EXPECT_FLOAT_EQ(m.maskY[5], 0.5f);
    EXPECT_EQ(m.topFailingPoints.size(), 1u);
    EXPECT_EQ(m.bottomFailingPoints.size(), 1u);
    EXPECT_EQ(m.centralFailingPoints.size(), 1u);
    EXPECT_EQ(m.failingPoints[1].y, -0.55);  // sample order kept

    // Margin 50 moves the area edges halfway towards the levels (0.45, -0.45).
    EXPECT_EQ(Apply(m, s, c, 50), 4);
    EXPECT_FLOAT_EQ(m.topBorder, 0.45f);
    EXPECT_FLOAT_EQ(m.bottomBorder, -0.45f);
}

TEST(EyeMask, DiamondSplitsAtTheFlatPoint) {
    Coordinates c;
    c.leftTip = 0.2;
    c.rightTip = 0.8;
    c.flatLeft = c.flatRight = 0.5;
    c.top = 0.2;
    c.bottom = -0.2;
    EyeMask m;
    Samples s;
    s.Add(0.45, 0.15);  // just under the left upper line (0.2 at 0.5, 0 at 0.2)
    s.Add(0.55, 0.17);  // above the right upper line
    s.Add(0.5, 0.0);    // on the split point: in no segment
    EXPECT_EQ(Apply(m, s, c), 1);
    EXPECT_EQ(m.vertexCount, 4);
    EXPECT_EQ(m.lineCount, 4);
    int segments = 1;
    m.CheckMaskAreas(segments);
    EXPECT_EQ(segments, 2);
    EXPECT_EQ(m.FindAreasStartPoint(2), (std::vector<float>{0.2f, 0.5f, 0.8f}));
}

TEST(EyeMask, TenVertexFormAndOddCoordinateSets) {
    Coordinates ten = Hexagon();
    ten.innerLeft = 0.3;
    ten.innerRight = 0.7;
    ten.innerTop = 0.08;
    ten.innerBottom = -0.08;
    EyeMask m;
    Samples s;
    s.Add(0.35, 0.08);  // under the inner-top vertex line (0.09), above the hexagon's (0.075)
    s.Add(0.5, 0.0);
    EXPECT_EQ(Apply(m, s, ten), 2);
    EXPECT_EQ(m.vertexCount, 10);
    EXPECT_EQ(m.lineCount, 10);

    // Only intermediate vertices on a fresh object: the rectangle it starts with.
    Coordinates inner;
    inner.innerRight = 0.7;
    inner.innerTop = 0.1;
    EyeMask fresh;
    EXPECT_EQ(Apply(fresh, s, inner), 0);
    EXPECT_EQ(fresh.vertexCount, 4);
    EXPECT_EQ(fresh.areaCount, 1);

    // Intermediate vertices with border areas but no tips make a rectangle of
    // two lines; the segment search must not read lines it does not have.
    Coordinates rect = Rectangle();
    rect.innerRight = 0.65;
    rect.innerLeft = 0.35;
    rect.topArea = 0.5;
    EyeMask r;
    EXPECT_EQ(Apply(r, s, rect), 2);
    EXPECT_EQ(r.lineCount, 2);

    // A rectangle of zero width has no segment and fails nothing centrally.
    Coordinates line = Rectangle();
    line.flatRight = line.flatLeft;
    EXPECT_EQ(Apply(r, s, line), 0);
}

TEST(EyeMask, BisectionWithoutFailuresClimbsTowardsFullMargin) {
    // Every test passes: low climbs from the first midpoint 0.05 by halving
    // the distance to 100; after ten tests 100 - 199.9/1024 is within 0.2.
    EyeMask m;
    Samples s;
    double found = -1;
    EXPECT_EQ(Search(m, s, Hexagon(), 0.0, &found), 0);
    EXPECT_NEAR(found, 100.0 - 199.9 / 1024, 1e-3);
}

TEST(EyeMask, BisectionFindsTheMarginWhereTheFirstSampleFails) {
    // The flat top rises by 0.003 V per percent (gap 0.3 V to the one level):
    // a sample at 0.25 V fails above 50 %.
    EyeMask m;
    Samples s;
    s.Add(0.5, 0.25);
    double found = -1;
    EXPECT_EQ(Search(m, s, Hexagon(), 0.0, &found), 0);
    EXPECT_GT(found, 49.8);
    EXPECT_LE(found, 50.0);
}

TEST(EyeMask, StepSearchStopsAtTheAllowedFailingCount) {
    // 1000 samples at a hit ratio of 0.01 allow (int)(1000·0.01·0.5) = 5
    // failures. Ten significant samples fail one by one at 10 %, 20 %, … 100 %.
    Samples s;
    for (int k = 1; k <= 10; ++k) s.Add(0.5, 0.1 + 0.003 * (10 * k) + 1e-6);
    while (s.t.size() < 1000) s.Add(1.5, 0.0);  // outside the unit interval
    EyeMask m;
    double found = -1;
    EXPECT_EQ(Search(m, s, Hexagon(), 0.01, &found), 5);
    EXPECT_GT(found, 50.0);
    EXPECT_LT(found, 60.0);
    EXPECT_EQ(m.failingPoints.size(), 5u);
    EXPECT_FLOAT_EQ(m.margin, static_cast<float>(found));
}

TEST(EyeMask, StepSearchNeverReportsAboveFullMargin) {
    // allowed = significant count: no test can fail too much; the search ends
    // once the margin has passed 100 %.
    Samples s;
    for (int k = 0; k < 10; ++k) s.Add(0.5, 0.0);
    EyeMask m;
    double found = -1;
    EXPECT_EQ(Search(m, s, Hexagon(), 2.0, &found), 10);
    EXPECT_LE(found, 100.0);
    EXPECT_GT(found, 99.0);

    // The test beyond 100 % takes part in the choice: at 199.9 % the flat top
    // (0.1 V + 0.003 V per percent) also covers the sample at 0.5 V, which
    // brings the count to the allowed 2, so 100 % is reported, with the
    // failing count of the test at 100 %.
    Samples two;
    two.Add(0.5, 0.0);
    two.Add(0.5, 0.5);
    EyeMask n;
    EXPECT_EQ(Search(n, two, Hexagon(), 2.0, &found), 1);
    EXPECT_EQ(found, 100.0);
    EXPECT_EQ(n.margin, 100.0f);
}

TEST(EyeMask, SearchRefusedForAllowedBeyondTheSignificantSamples) {
    // allowed = 500 > 10 significant samples: the initial test stands, at the
    // margin 0 of a fresh object.
    Samples s;
    for (int k = 0; k < 10; ++k) s.Add(0.5, 0.0);
    s.Add(0.5, 0.3);
    EyeMask m;
    double found = -1;
    EXPECT_EQ(Search(m, s, Hexagon(), 1.0 * 1000 / 11, &found), 10);
    EXPECT_EQ(found, 0.0);
    EXPECT_EQ(m.FindMaxMargin(-1.0f), 0);
    EXPECT_EQ(m.FindMaxMargin(12.0f), 0);
}

TEST(EyeMask, SearchHelpersPickTheFirstBestEntry) {
    EyeMask m;
    m.significantCount = 100;
    int index = -1;
    EXPECT_EQ(m.FindClosestPoint({9, 3, 4, 4, 2}, 4, index), 2);  // first with difference 0
    EXPECT_EQ(m.FindClosestPoint({9, 7, 8, 7}, 4, index), 1);     // none within: first smallest count
    EXPECT_EQ(m.FindClosestPoint({1, 3, 3}, 5, index), 1);

    index = -1;
    EXPECT_FALSE(m.CheckCalculatedMaskTest({}, 1.0f, index));
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(m.CheckCalculatedMaskTest({99.9f, 49.9f}, 49.9f, index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(m.CheckCalculatedMaskTest({99.9f, 49.9f}, 50.0f, index));
    EXPECT_EQ(index, 2);
}

TEST(EyeMask, CopyIsAFreshMask) {
    EyeMask m;
    Samples s;
    s.Add(0.5, 0.0);
    Apply(m, s, Hexagon(), 20);
    EyeMask copy(m);
    EXPECT_TRUE(copy.failingPoints.empty());
    EXPECT_TRUE(copy.maskX.empty());
    EXPECT_EQ(copy.margin, 0.0f);
    EXPECT_EQ(copy.vertexCount, 4);
}
