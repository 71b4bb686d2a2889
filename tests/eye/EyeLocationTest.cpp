#include "eye/EyeMeasurements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "support/EyeFolder.h"
#include "support/Waveforms.h"

namespace {

using testsupport::FoldedEye;

std::unique_ptr<EyeMeasurements> Engine(const FoldedEye& f, E_SIGNAL_CODING coding)
{
    auto eye = std::make_unique<EyeMeasurements>();
    eye->InitializeData(f.times, f.volts, static_cast<int>(f.times.size()), 25.0, 0.2, 0.8, 20, coding, 0);
    return eye;
}

const _DataPoint* Slot(const _MatrixMainPoints& m, int field) { return m.points[m.slots[field]]; }
double Centre(const _DataPoint* p) { return (p[EYE_POINT_LEFT].x + p[EYE_POINT_RIGHT].x) * 0.5; }
double Mid(const _DataPoint* p) { return (p[EYE_POINT_BOTTOM].y + p[EYE_POINT_TOP].y) * 0.5; }

// A record with one sample at the centre of every cell of the 181 x 81 grid
// (times c/90 UI, voltages r/80 V), except the listed cells.
FoldedEye FullGridExcept(const std::set<std::pair<int, int>>& holes)
{
    FoldedEye f;
    for (int c = 0; c <= 180; ++c) {
        for (int r = 0; r <= 80; ++r) {
            if (holes.count({c, r}) == 0) {
                f.times.push_back(c / 90.0);
                f.volts.push_back(r / 80.0);
            }
        }
    }
    return f;
}

TEST(EyeLocation, NrzEyeIsLocatedWithItsCrossingAtOneUi)
{
    const FoldedEye f = testsupport::NrzPrbs7Eye(0.01);
    auto eye = Engine(f, NRZ);
    const _MatrixMainPoints m = eye->DoInitMeasurements({}, 0, {}, false, false);

    EXPECT_EQ(m.signalCoding, NRZ);
    EXPECT_EQ(m.partitionsX, 180);
    EXPECT_EQ(m.partitionsY, 80);
    EXPECT_EQ(m.minVoltage, eye->dataMin);
    EXPECT_EQ(m.voltageRange, eye->dataRange);
    EXPECT_EQ(eye->times, f.times);  // no resampling: the copies stay as stored
    EXPECT_GE(eye->bigEyeLabel, 2);
    EXPECT_GE(eye->secondEyeLabel, 2);
    EXPECT_EQ(m.slots[0], 0);
    EXPECT_EQ(m.slots[1], 1);
    EXPECT_EQ(m.slots[2] + m.slots[3], 1);

    // The main eye's four points bracket its centre, which lies at 0.5 or 1.5 UI.
    const _DataPoint* main = Slot(m, 0);
    const double tc = Centre(main);
    EXPECT_NEAR(std::fabs(tc - 1.0), 0.5, 0.03);
    EXPECT_LT(main[EYE_POINT_LEFT].x, tc);
    EXPECT_GT(main[EYE_POINT_RIGHT].x, tc);
    EXPECT_LT(main[EYE_POINT_BOTTOM].y, 0.5);
    EXPECT_GT(main[EYE_POINT_TOP].y, 0.5);
    EXPECT_NEAR(main[EYE_POINT_BOTTOM].x, tc, 0.03);

    // Left and right eyes, the crossing between them.
    const _DataPoint* left = Slot(m, 2);
    const _DataPoint* right = Slot(m, 3);
    EXPECT_NEAR(Centre(left), 0.5, 0.03);
    EXPECT_NEAR(Centre(right), 1.5, 0.03);
    EXPECT_NEAR(m.crossingTime, 1.0, 0.03);

    // Crossing-side edges at 80 % and 20 % of the height: 0.4-UI linear edges
    // leave the eyes open from about 0.12 UI on either side of the crossing.
    EXPECT_NEAR(m.leftEyeUpperEdgeTime, 0.87, 0.04);
    EXPECT_NEAR(m.leftEyeLowerEdgeTime, 0.87, 0.04);
    EXPECT_NEAR(m.rightEyeUpperEdgeTime, 1.13, 0.04);
    EXPECT_NEAR(m.rightEyeLowerEdgeTime, 1.13, 0.04);

    // The densest rows are the two rails.
    EXPECT_NEAR(m.upperEmphasisLevel, 1.0, 0.03);
    EXPECT_NEAR(m.lowerEmphasisLevel, 0.0, 0.03);
}

TEST(EyeLocation, ResamplingKeepsTheRangeOfTheStoredRecordInTheResult)
{
    testsupport::WaveformOptions o;
    o.samplesPerUi = 8;
    o.levels = {0.0, 1.0};
    const testsupport::Waveform w = testsupport::MakeNrz(testsupport::PrbsPeriod(7), o);
    const size_t n = w.volts.size();
    std::vector<double> times(n);
    std::vector<double> keys(n);
    for (size_t i = 0; i < n; ++i) {
        times[i] = static_cast<double>(i) / (127.0 * o.samplesPerUi);
        keys[i] = static_cast<double>(i);
    }
    auto eye = std::make_unique<EyeMeasurements>();
    eye->InitializeData(times, w.volts, static_cast<int>(n), 25.0, 0.2, 0.8, 20, NRZ, 0);

    // The kernel doubles every value before the resampling.
    const _MatrixMainPoints m = eye->DoInitMeasurements(keys, 127, {2.0}, false, true);
    EXPECT_EQ(m.minVoltage, 0.0);
    EXPECT_EQ(m.maxVoltage, 1.0);
    EXPECT_EQ(m.voltageRange, 1.0);
    EXPECT_GT(eye->dataMax, 1.8);
    EXPECT_EQ(eye->sampleCount, static_cast<int>(2 * (n + 20)));
    EXPECT_EQ(eye->times.size(), 2 * (n + 20));
}

struct OpeningCase {
    const char* name;
    E_SIGNAL_CODING coding;
    std::set<std::pair<int, int>> holes;
    int labelOfHoles;  // label every hole carries afterwards
    int labelCount;
};

TEST(EyeLocation, SmallOpeningsAreErasedForNrzOnly)
{
    const std::set<std::pair<int, int>> three = {{10, 10}, {10, 11}, {10, 12}};
    const std::set<std::pair<int, int>> four = {{10, 10}, {10, 11}, {10, 12}, {11, 12}};
    const std::set<std::pair<int, int>> lone = {{10, 10}};
    const OpeningCase cases[] = {
        {"NRZ three cells", NRZ, three, 0, 1},  {"NRZ four cells", NRZ, four, 2, 2},
        {"QAM4 three cells", QAM4, three, 0, 1}, {"PAM4 three cells", PAM4, three, 2, 2},
        {"NRZ lone cell", NRZ, lone, 0, 1},     {"PAM4 lone cell", PAM4, lone, 0, 2},
    };
    for (const OpeningCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto eye = Engine(FullGridExcept(c.holes), c.coding);
        eye->CalculateResultsAsMatrix();
        EXPECT_EQ(eye->labelCount, c.labelCount);
        for (const auto& cell : c.holes) {
            EXPECT_EQ(eye->hitMatrix[cell.first][cell.second], 0);
            EXPECT_EQ(eye->objectMatrix[cell.first][cell.second], c.labelOfHoles);
        }
        // A hit cell next to a filled opening borders it.
        if (c.labelOfHoles >= 2) {
            EXPECT_EQ(eye->objectMatrix[9][10], 1);
            eye->CalculateMainPoints();
            EXPECT_EQ(eye->labelCells[c.labelOfHoles], static_cast<int>(c.holes.size()));
        }
    }
}

TEST(EyeLocation, SamplesOutsideTheMatrixAndBadSettingsAreKeptInBounds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto eye = std::make_unique<EyeMeasurements>();
    const std::vector<double> t = {0.0, 2.0, 1.0, -0.1, 2.5, nan, 1.0, 0.5};
    const std::vector<double> v = {0.0, 1.0, 0.5, 0.5, 0.5, 0.5, nan, 0.25};
    // The stated count is larger than the vectors.
    eye->InitializeData(t, v, 100, 25.0, 0.2, 0.8, 20, NRZ, 0);
    eye->CalculateResultsAsMatrix();
    int hits = 0;
    for (const auto& column : eye->hitCount) {
        for (int count : column) {
            hits += count;
        }
    }
    EXPECT_EQ(hits, 4);
    EXPECT_EQ(eye->hitCount[180][80], 1);

    // Partitions beyond the fixed matrices are brought back into them.
    eye->SetNumberOfPartitions(500, 300);
    eye->CalculateResultsAsMatrix();
    EXPECT_EQ(eye->partitionsX, 180);
    EXPECT_EQ(eye->partitionsY, 80);

    // Scan fractions outside 0 ... 1 read rows of the matrix only.
    const FoldedEye f = testsupport::NrzPrbs7Eye(0.01);
    for (E_SIGNAL_CODING coding : {NRZ, PAM4}) {
        auto located = std::make_unique<EyeMeasurements>();
        located->InitializeData(f.times, f.volts, static_cast<int>(f.times.size()), 25.0, -3.0, 5.0, 20, coding, 0);
        const _MatrixMainPoints m = located->DoInitMeasurements({}, 0, {}, false, false);
        EXPECT_TRUE(std::isfinite(m.leftEyeUpperEdgeTime));
        EXPECT_TRUE(std::isfinite(m.rightEyeLowerEdgeTime));
    }
}

TEST(EyeLocation, LabellingStopsAtTheLabelTables)
{
    // NRZ: a lattice of 2 x 2 openings, more than the tables hold.
    std::set<std::pair<int, int>> holes;
    for (int c = 1; c + 1 < 180; c += 3) {
        for (int r = 1; r + 1 < 80; r += 3) {
            holes.insert({c, r});
            holes.insert({c + 1, r});
            holes.insert({c, r + 1});
            holes.insert({c + 1, r + 1});
        }
    }
    // PAM4: a checkerboard, every empty cell a lone one that still uses a label.
    std::set<std::pair<int, int>> checkerboard;
    for (int c = 0; c <= 180; ++c) {
        for (int r = 1; r < 80; ++r) {
            if ((c + r) % 2 == 0) {
                checkerboard.insert({c, r});
            }
        }
    }
    const std::pair<E_SIGNAL_CODING, std::set<std::pair<int, int>>*> cases[] = {{NRZ, &holes},
                                                                                 {PAM4, &checkerboard}};
    for (const auto& c : cases) {
        auto eye = Engine(FullGridExcept(*c.second), c.first);
        const _MatrixMainPoints m = eye->DoInitMeasurements({}, 0, {}, false, false);
        EXPECT_EQ(eye->labelCount, EyeMeasurements::kMaxLabels - 1);
        EXPECT_GE(m.partitionsX, 1);
    }
}

TEST(EyeLocation, EyeWithoutASecondOpeningCoarsensTheMatrixThreeTimes)
{
    // The first UI of the NRZ eye; the second UI is hit everywhere.
    const FoldedEye nrz = testsupport::NrzPrbs7Eye(0.01);
    FoldedEye f;
    for (size_t i = 0; i < nrz.times.size(); ++i) {
        if (nrz.times[i] < 1.0) {
            f.times.push_back(nrz.times[i]);
            f.volts.push_back(nrz.volts[i]);
        }
    }
    for (int c = 0; c <= 200; ++c) {
        for (int r = 0; r <= 150; ++r) {
            f.times.push_back(1.0 + c / 200.0);
            f.volts.push_back(r / 150.0);
        }
    }
    auto eye = Engine(f, NRZ);
    const _MatrixMainPoints m = eye->DoInitMeasurements({}, 0, {}, false, false);
    EXPECT_EQ(m.partitionsX, 165);
    EXPECT_EQ(m.partitionsY, 50);
    EXPECT_EQ(m.partitionsXd, 165.0);
    EXPECT_EQ(eye->partitionsY, 50);
    EXPECT_EQ(eye->secondEyeLabel, 0);
    EXPECT_GE(eye->bigEyeLabel, 2);
    EXPECT_NEAR(Centre(m.points[0]), 0.5, 0.03);
}

TEST(EyeLocation, EmphasisRowsAreTheDensestRowPairs)
{
    struct Case {
        std::vector<double> volts;
        double lower;
        double upper;
    };
    // Voltages r/80 of a record spanning 0 ... 1 V fall into row r.
    const Case cases[] = {
        {{}, 0.0, 80.0},  // no hits: the rows stay at the ends
        {{0.0, 1.0, 5 / 80.0, 6 / 80.0, 6 / 80.0, 70 / 80.0, 71 / 80.0, 71 / 80.0}, 5.0, 71.0},
        // Row 40 belongs to the last lower pair (39, 40) and the first upper one (39, 40).
        {{0.0, 1.0, 40 / 80.0, 40 / 80.0}, 39.0, 40.0},
    };
    for (const Case& c : cases) {
        auto eye = std::make_unique<EyeMeasurements>();
        const std::vector<double> times(c.volts.size(), 0.5);
        eye->InitializeData(times, c.volts, static_cast<int>(times.size()), 25.0, 0.2, 0.8, 20, NRZ, 0);
        eye->CalculateResultsAsMatrix();
        eye->LocateStartOfPrePostEmphasis();
        EXPECT_EQ(eye->lowerEmphasisRow, c.lower);
        EXPECT_EQ(eye->upperEmphasisRow, c.upper);
    }
}

TEST(EyeLocation, CentreCorrectionMovesEveryPointTime)
{
    auto eye = std::make_unique<EyeMeasurements>();
    eye->mainPoints.slots[3] = 3;
    eye->mainPoints.points[3][EYE_POINT_BOTTOM] = {1.2, 0.1};
    eye->mainPoints.points[3][EYE_POINT_TOP] = {1.3, 0.9};
    eye->mainPoints.points[0][EYE_POINT_LEFT] = {0.4, 0.5};
    eye->mainPoints.points[1023][EYE_POINT_RIGHT] = {1.0, -0.5};
    EXPECT_DOUBLE_EQ(eye->GetEyeCenterXInUI_UnAligned(), 1.25);

    eye->Correct_CenterX_UnAligned_Post_Shifting();
    EXPECT_DOUBLE_EQ(eye->mainPoints.points[3][EYE_POINT_BOTTOM].x, 0.95);
    EXPECT_DOUBLE_EQ(eye->mainPoints.points[3][EYE_POINT_TOP].x, 1.05);
    EXPECT_DOUBLE_EQ(eye->mainPoints.points[0][EYE_POINT_LEFT].x, 0.15);
    EXPECT_DOUBLE_EQ(eye->mainPoints.points[1023][EYE_POINT_RIGHT].x, 0.75);
    EXPECT_DOUBLE_EQ(eye->mainPoints.points[500][EYE_POINT_TOP].x, -0.25);
    EXPECT_EQ(eye->mainPoints.points[3][EYE_POINT_TOP].y, 0.9);

    // Centred on 1 UI: nothing moves.
    eye->Correct_CenterX_UnAligned_Post_Shifting();
    EXPECT_DOUBLE_EQ(eye->mainPoints.points[0][EYE_POINT_LEFT].x, 0.15);
}

TEST(EyeLocation, Pam4EyesAreOrderedAndTheirCrossingsFound)
{
    const FoldedEye f = testsupport::Pam4Eye(0.01);
    auto eye = Engine(f, PAM4);
    const _MatrixMainPoints m = eye->DoInitMeasurements({}, 0, {}, false, false);

    EXPECT_EQ(m.signalCoding, PAM4);
    EXPECT_EQ(m.slots[0], 0);
    EXPECT_EQ(m.slots[1], 3);
    EXPECT_EQ(m.slots[4], 1);
    EXPECT_EQ(m.slots[5], 2);
    EXPECT_EQ(m.slots[6], 0);
    EXPECT_EQ(m.slots[2] + m.slots[3], 3);
    EXPECT_EQ(eye->bigEyeLabel, eye->middleEyeLabel);
    EXPECT_EQ(eye->rightEyeLabel, 3);

    // Lower, middle and upper eye, all centred on 1 UI.
    const double mids[3] = {1.0 / 6.0, 0.5, 5.0 / 6.0};
    const _DataPoint* eyes[3] = {Slot(m, 5), Slot(m, 6), Slot(m, 4)};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(Mid(eyes[k]), mids[k], 0.05);
        EXPECT_NEAR(Centre(eyes[k]), 1.0, 0.03);
    }
    EXPECT_LT(eye->objectPoints[eye->lowerEyeLabel].rightRow, eye->objectPoints[eye->middleEyeLabel].rightRow);
    EXPECT_LT(eye->objectPoints[eye->middleEyeLabel].rightRow, eye->objectPoints[eye->upperEyeLabel].rightRow);

    // The second eye found beside the middle one is the half eye at the left
    // edge; the crossing between them lies at 0.5 UI.
    EXPECT_LT(Slot(m, 2)[EYE_POINT_BOTTOM].x, Slot(m, 3)[EYE_POINT_BOTTOM].x);
    EXPECT_NEAR(m.crossingTime, 0.5, 0.03);

    // Crossing levels: upper, lower, middle eye; each inside its eye and
    // nearest to that eye's mid level.
    const double levels[3] = {m.crossingLevels[1], m.crossingLevels[2], m.crossingLevels[0]};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_GT(levels[k], eyes[k][EYE_POINT_BOTTOM].y);
        EXPECT_LT(levels[k], eyes[k][EYE_POINT_TOP].y);
        for (int other = 0; other < 3; ++other) {
            if (other != k) {
                EXPECT_LT(std::fabs(levels[k] - mids[k]), std::fabs(levels[k] - mids[other]));
            }
        }
    }
}

TEST(EyeLocation, CrossingTakesSamplesWithinOnePercentOfEitherLevel)
{
    auto eye = std::make_unique<EyeMeasurements>();
    // Levels 0.3 and 0.0 V: the tolerance is 3 mV.
    const std::vector<double> t = {0.6, 0.8, 0.7, 0.0, 2.0, 1.4, 0.9};
    const std::vector<double> v = {0.302, 0.31, -0.002, 0.3, 0.0, 0.2999, 0.15};
    double time = -1.0;
    double level = -1.0;
    eye->CalculateCrossing(t, v, eye->mainPoints, 0, 0.3, 0.0, &time, &level);
    EXPECT_DOUBLE_EQ(time, 0.7 - 0.5);
    EXPECT_DOUBLE_EQ(level, (0.302 - 0.002 + 0.2999) / 3.0);

    eye->CalculateCrossing({0.5}, {0.15}, eye->mainPoints, 0, 0.3, 0.0, &time, &level);
    EXPECT_EQ(time, 0.0);
    EXPECT_EQ(level, 0.0);
}

}  // namespace

namespace {

TEST(EyeLocation, Pam4RightEdgesFollowTheRightSlotsOpeningLowerLeftTheMiddleEye)
{
    // Scan rows inside the middle eye. The right-eye slot holds the middle eye
    // at 1 UI, the left-eye slot the half eye at the left edge.
    const FoldedEye f = testsupport::Pam4Eye(0.01);
    auto eye = std::make_unique<EyeMeasurements>();
    eye->InitializeData(f.times, f.volts, static_cast<int>(f.times.size()), 25.0, 0.45, 0.55, 20, PAM4, 0);
    const _MatrixMainPoints m = eye->DoInitMeasurements({}, 0, {}, false, false);
    ASSERT_EQ(m.slots[3], 0);
    ASSERT_EQ(m.slots[2], 3);
    // The PAM4 scans run to end columns fixed at the start (the eye centres),
    // so the last cell of the scanned opening before the end sets each edge:
    // one column short of the right eye's centre (set to the column before
    // it), one column past the left eye's centre. The upper left scan accepts
    // the second eye; the lower one only the middle eye, which lies to the
    // right here, so that edge keeps the left eye's bottom time.
    const double column = 2.0 / 180.0;
    const double rightCentre = Slot(m, 3)[EYE_POINT_TOP].x;
    const double leftCentre = Slot(m, 2)[EYE_POINT_BOTTOM].x;
    EXPECT_NEAR(m.rightEyeUpperEdgeTime, rightCentre - 2 * column, 1e-9);
    EXPECT_NEAR(m.rightEyeLowerEdgeTime, rightCentre - 2 * column, 1e-9);
    EXPECT_NEAR(m.leftEyeUpperEdgeTime, leftCentre + column, 1e-9);
    EXPECT_DOUBLE_EQ(m.leftEyeLowerEdgeTime, leftCentre);
}

}  // namespace

namespace {

TEST(EyeLocation, Pam4EyesLieBetweenTheLowestAndTheHighestSamples)
{
    // Openings over columns 60 ... 120 of a fully hit matrix: the main eye in
    // the middle band, a lower one, a small upper one, a strip on row 0 (below
    // the lowest samples there) and a large one up to row 79, the highest
    // labelled row. Under a top level binned into row 80 alone the large one
    // is the upper eye; with row 80 empty above it, it lies above the highest
    // samples and is no eye.
    for (const bool openToTheTop : {false, true}) {
        SCOPED_TRACE(openToTheTop);
        std::set<std::pair<int, int>> holes;
        auto rectangle = [&holes](int r0, int r1) {
            for (int c = 60; c <= 120; ++c) {
                for (int r = r0; r <= r1; ++r) {
                    holes.insert({c, r});
                }
            }
        };
        rectangle(30, 50);
        rectangle(5, 20);
        rectangle(54, 56);
        rectangle(0, 3);
        rectangle(60, openToTheTop ? 80 : 79);
        auto eye = Engine(FullGridExcept(holes), PAM4);
        eye->CalculateResultsAsMatrix();
        eye->CalculateMainPoints();
        eye->LocatingTheBigEye();
        EXPECT_EQ(eye->bigEyeLabel, eye->objectMatrix[90][40]);
        eye->LocatingPam4Eyes();
        EXPECT_EQ(eye->lowerEyeLabel, eye->objectMatrix[90][10]);
        EXPECT_EQ(eye->middleEyeLabel, eye->objectMatrix[90][40]);
        EXPECT_EQ(eye->upperEyeLabel, eye->objectMatrix[90][openToTheTop ? 55 : 70]);
        EXPECT_EQ(eye->bigEyeLabel, eye->middleEyeLabel);
        EXPECT_EQ(eye->leftEyeLabel, eye->middleEyeLabel);
        EXPECT_EQ(eye->rightEyeLabel, 3);
    }
}

// The extreme points from their definitions, label by label: the leftmost
// and the rightmost column (the latter from column 0) with the highest and
// the lowest row in each, the lowest row and the first column that reaches
// it, the highest row (from row 0) and the first column that reaches it.
void ReferenceMainPoints(const EyeMeasurements& e, int last, std::vector<int>& cells,
                         std::vector<EyeObjectPoints>& high, std::vector<EyeObjectPoints>& low)
{
    EyeObjectPoints start;
    start.leftColumn = e.partitionsX + 1;
    start.bottomRow = e.partitionsY + 1;
    cells.assign(static_cast<size_t>(last) + 1, 0);
    high.assign(static_cast<size_t>(last) + 1, start);
    low.assign(static_cast<size_t>(last) + 1, start);
    for (int b = 0; b <= last; ++b) {
        std::vector<std::pair<int, int>> at;  // (column, row) in column order
        for (int c = 0; c < e.partitionsX; ++c) {
            for (int r = 0; r < e.partitionsY; ++r) {
                if (e.objectMatrix[c][r] == b) {
                    at.push_back({c, r});
                }
            }
        }
        cells[b] = static_cast<int>(at.size());
        if (at.empty()) {
            continue;
        }
        auto rowsOf = [&at](int column, int* lowest, int* highest) {
            *lowest = 1 << 30;
            *highest = -1;
            for (const auto& cell : at) {
                if (cell.first == column) {
                    *lowest = std::min(*lowest, cell.second);
                    *highest = std::max(*highest, cell.second);
                }
            }
        };
        EyeObjectPoints& p = high[b];
        EyeObjectPoints& q = low[b];
        int lowest = 0, highest = 0;
        p.leftColumn = q.leftColumn = at.front().first;
        rowsOf(at.front().first, &lowest, &highest);
        p.leftRow = highest;
        q.leftRow = lowest;
        const int right = at.back().first;
        rowsOf(right, &lowest, &highest);
        if (right > 0) {
            p.rightColumn = q.rightColumn = right;
            p.rightRow = highest;
            q.rightRow = lowest;
        } else {
            p.rightRow = highest;
        }
        int bottom = 1 << 30, top = 0;
        for (const auto& cell : at) {
            bottom = std::min(bottom, cell.second);
            top = std::max(top, cell.second);
        }
        p.bottomRow = bottom;
        p.bottomColumn = std::find_if(at.begin(), at.end(), [&](const auto& x) { return x.second == bottom; })->first;
        if (top > 0) {
            p.topRow = top;
            p.topColumn = std::find_if(at.begin(), at.end(), [&](const auto& x) { return x.second == top; })->first;
        }
    }
    for (int b = 2; b <= last; ++b) {
        high[b].leftRow = static_cast<int>(high[b].leftRow + low[b].leftRow) / 2;
        high[b].rightRow = static_cast<int>(high[b].rightRow + low[b].rightRow) / 2;
        high[b].bottomColumn = high[b].topColumn = static_cast<int>(high[b].leftColumn + high[b].rightColumn) / 2;
    }
}

bool SamePoints(const EyeObjectPoints& a, const EyeObjectPoints& b)
{
    return a.leftColumn == b.leftColumn && a.leftRow == b.leftRow && a.bottomColumn == b.bottomColumn &&
           a.bottomRow == b.bottomRow && a.rightColumn == b.rightColumn && a.rightRow == b.rightRow &&
           a.topColumn == b.topColumn && a.topRow == b.topRow;
}

TEST(EyeLocation, ExtremePointsAsACellByCellScanTakesThem)
{
    // Labelled matrices of real eyes (NRZ and PAM4, smaller partitions) and
    // of random labels with runs of every length, labels outside the table
    // among them.
    const FoldedEye nrz = testsupport::NrzPrbs7Eye(0.01);
    struct Case {
        E_SIGNAL_CODING coding;
        int partitionsX, partitionsY;
        bool random;
    } cases[] = {{NRZ, 180, 80, false}, {PAM4, 180, 80, false}, {NRZ, 95, 37, false},
                 {NRZ, 180, 80, true},  {PAM4, 61, 80, true}};
    unsigned seed = 12345;
    for (const Case& c : cases) {
        auto eye = Engine(nrz, c.coding);
        eye->SetNumberOfPartitions(c.partitionsX, c.partitionsY);
        eye->CalculateResultsAsMatrix();
        if (c.random) {
            eye->labelCount = 9;
            for (int col = 0; col < EyeMeasurements::kMatrixColumns; ++col) {
                for (int r = 0; r < EyeMeasurements::kMatrixRows; ++r) {
                    seed = seed * 1103515245u + 12345u;
                    // Runs: keep the cell below's label three times in four.
                    if (r > 0 && (seed >> 16) % 4 != 0) {
                        eye->objectMatrix[col][r] = eye->objectMatrix[col][r - 1];
                    } else {
                        eye->objectMatrix[col][r] = static_cast<int>((seed >> 20) % 13) - 1;  // -1 ... 11
                    }
                }
            }
        }
        const int last = std::clamp(eye->labelCount, 0, EyeMeasurements::kMaxLabels - 1);
        std::vector<int> cells;
        std::vector<EyeObjectPoints> high, low;
        ReferenceMainPoints(*eye, last, cells, high, low);
        eye->CalculateMainPoints();
        for (int b = 0; b <= last; ++b) {
            EXPECT_EQ(eye->labelCells[b], cells[b]) << c.coding << " label " << b;
            EXPECT_TRUE(SamePoints(eye->objectPoints[b], high[b])) << c.coding << " label " << b;
            EXPECT_TRUE(SamePoints(eye->objectPointsLow[b], low[b])) << c.coding << " label " << b;
        }
    }
}

TEST(EyeLocation, FillWithTheLabelOfEmptyCellsChangesNothing)
{
    auto eye = Engine(FullGridExcept({{10, 10}, {10, 11}, {11, 10}}), NRZ);
    eye->CalculateResultsAsMatrix();
    const std::vector<int32_t> before(&eye->objectMatrix[0][0], &eye->objectMatrix[0][0] + sizeof(eye->objectMatrix) / 4);
    int count = 0;
    eye->SeparateObjects(10, 10, 0, &count);  // would take the same cells without end
    EXPECT_EQ(count, 0);
    EXPECT_EQ(std::vector<int32_t>(&eye->objectMatrix[0][0], &eye->objectMatrix[0][0] + before.size()), before);
    eye->SeparateObjects(10, 10, 7, &count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(eye->objectMatrix[11][10], 7);
}

}  // namespace
