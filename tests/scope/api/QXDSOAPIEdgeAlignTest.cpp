// Edge alignment of step records: edge to sample 99, gain and offset to the
// reference, plateau mean 1000, falling edges, wrap-around windows, candidate
// thinning, window sizes per board and the records that stay unaligned.

#include "scope/api/QXDSOAPI.h"
#include "scope/api/StepEdge.h"

#include <gtest/gtest.h>

#include <cmath>

#include "signal/FFT_IFFT.h"

namespace {

constexpr int kSamples = 4096;
constexpr int kRamp = 40;  // samples of the linear rise

constexpr int kHigh = 1500;  // samples at the high level
constexpr int kFall = 1000;  // samples of the slow way back, too gentle to be an edge

// A step whose rise starts at sample start (taken circularly), from low to
// high over kRamp samples, then high, then slowly back to low.
std::vector<double> RampStep(int n, int start, double low, double high) {
    std::vector<double> v(static_cast<size_t>(n), low);
    for (int k = 0; k < kRamp + kHigh + kFall; ++k) {
        double level = high;
        if (k < kRamp) {
            level = low + (high - low) * k / kRamp;
        } else if (k >= kRamp + kHigh) {
            level = high - (high - low) * (k - kRamp - kHigh) / kFall;
        }
        v[static_cast<size_t>((start + k) % n)] = level;
    }
    return v;
}

std::vector<double> Identity(int n) {
    std::vector<double> k(static_cast<size_t>(n), 0.0);
    k[0] = 1.0;
    return k;
}

// An object with a ramp reference (rise from sample 0 on) and the identity
// as step kernel.
void Prepare(QXDSOAPI& api, int boardId = -1) {
    api.connectionManager.boardId = boardId;
    api.tdrReference = RampStep(kSamples, 0, 0.1, 0.6);
    api.tdrKernel = Identity(kSamples);
}

double PlateauMean(const QXDSOAPI& api, const std::vector<double>& r) {
    double sum = 0;
    for (int i = api.tdrWindowBounds[0]; i < api.tdrWindowBounds[0] + api.tdrWindowBounds[1]; ++i) {
        sum += r[static_cast<size_t>(i)];
    }
    return sum / api.tdrWindowBounds[1];
}

// The first sample of the rise: the first index after which the record leaves
// its low level.
int RiseStart(const std::vector<double>& r) {
    const double low = r[10];
    for (size_t i = 10; i + 1 < r.size(); ++i) {
        if (r[i + 1] - low > 1.0) return static_cast<int>(i);
    }
    return -1;
}

TEST(QXDSOAPIEdgeAlign, WithoutReferenceTheRecordIsUntouched) {
    QXDSOAPI api;
    api.tdrKernel = Identity(kSamples);
    const std::vector<double> original = RampStep(kSamples, 500, -0.2, 0.3);
    std::vector<double> r = original;
    api.AlignByEdge(r);
    EXPECT_EQ(r, original);
}

TEST(QXDSOAPIEdgeAlign, StepEdgeGoesToSample99WithPlateauMean1000) {
    struct Case {
        int start;
        int board;
    };
    // Edges inside the record and across its end (windows that wrap around
    // sample 0), on the three window sizes.
    for (const Case& c : {Case{500, -1}, Case{500, 7318}, Case{500, 7328}, Case{2500, -1}, Case{kSamples - 20, -1},
                          Case{5, 7318}}) {
        QXDSOAPI api;
        Prepare(api, c.board);
        std::vector<double> r = RampStep(kSamples, c.start, -0.2, 0.3);
        api.AlignByEdge(r);
        ASSERT_EQ(r.size(), static_cast<size_t>(kSamples));
        EXPECT_NEAR(PlateauMean(api, r), 1000.0, 1e-6) << c.start;
        // Flat before sample 99, the rise from 99 on, the high level 1000
        // from the end of the rise.
        EXPECT_NEAR(r[50], r[99], 1e-3) << c.start;
        EXPECT_GT(r[100], r[99] + 1.0) << c.start;
        EXPECT_NEAR(r[99 + kRamp], 1000.0, 1e-2) << c.start;
        EXPECT_EQ(RiseStart(r), 99) << c.start;
    }
}

TEST(QXDSOAPIEdgeAlign, SmoothingUsesTheStepKernel) {
    QXDSOAPI api;
    Prepare(api);
    std::vector<double> kernel(kSamples, 0.0);
    kernel[0] = 0.5;
    kernel[1] = 0.25;
    kernel[kSamples - 1] = 0.25;
    api.tdrKernel = kernel;
    // Only a falling edge in a steadily declining stretch: no fit with a
    // non-negative gain, the record stays smoothed and unaligned.
    std::vector<double> falling(kSamples);
    for (int i = 0; i < kSamples; ++i) {
        double v = i < 2000 ? -0.0002 * i : -0.9 + 0.9 * (i - 2000) / (kSamples - 2000);
        if (i >= 700 && i < 2000) v -= i < 700 + kRamp ? 0.5 * (i - 700) / kRamp : 0.5;
        falling[static_cast<size_t>(i)] = v;
    }
    std::vector<double> r = falling;
    api.AlignByEdge(r);
    const std::vector<double> smoothed = FFT_IFFT::CircConv_Optimized(falling, kernel, kSamples);
    EXPECT_EQ(r, smoothed);
}

// A reference whose rise starts d samples into its window matches the record
// at a window start d samples before the record's edge candidate: reachable
// while d is within the board's search half-width, and the edge then lands at
// sample 99 + d. One sample further the exact fit is out of reach.
TEST(QXDSOAPIEdgeAlign, SearchReachesTheBoardsHalfWidth) {
    struct Case {
        int board, rise;
        bool reachable;
    };
    const Case cases[] = {{-1, 100, true},   {-1, 101, false},  {7318, 200, true},
                          {7318, 201, false}, {7328, 80, true}, {7328, 81, false}};
    for (const Case& c : cases) {
        QXDSOAPI api;
        Prepare(api, c.board);
        api.tdrReference = RampStep(kSamples, c.rise, 0.1, 0.6);
        std::vector<double> r = RampStep(kSamples, 500, -0.2, 0.3);
        api.AlignByEdge(r);
        EXPECT_NEAR(PlateauMean(api, r), 1000.0, 1e-6) << c.board << " " << c.rise;
        EXPECT_EQ(RiseStart(r) == 99 + c.rise, c.reachable) << c.board << " " << c.rise << " " << RiseStart(r);
    }
}

TEST(QXDSOAPIEdgeAlign, InvertedEdgeNeverWins) {
    QXDSOAPI api;
    Prepare(api);
    // A falling edge at 700 and a smaller rising one at 2500.
    std::vector<double> r(kSamples, 0.0);
    for (int i = 0; i < kSamples; ++i) {
        const double fall = i < 700 ? 1.0 : (i < 700 + kRamp ? 1.0 - double(i - 700) / kRamp : 0.0);
        const double rise = i < 2500 ? 0.0 : (i < 2500 + kRamp ? 0.5 * double(i - 2500) / kRamp : 0.5);
        r[static_cast<size_t>(i)] = fall + rise;
    }
    api.AlignByEdge(r);
    EXPECT_EQ(RiseStart(r), 99);
    EXPECT_NEAR(PlateauMean(api, r), 1000.0, 1e-6);
}

TEST(QXDSOAPIEdgeAlign, UnusableSettingsLeaveTheRecordSmoothed) {
    struct Case {
        const char* what;
        int plateauStart, plateauLength, board;
        size_t referenceLength;
    };
    const Case cases[] = {
        {"plateau length 0", 1200, 0, -1, kSamples},
        {"plateau past the end", 4000, 200, -1, kSamples},
        {"negative plateau start", -1, 200, -1, kSamples},
        {"reference shorter than the window", 1200, 200, 7318, 200},
    };
    for (const Case& c : cases) {
        QXDSOAPI api;
        Prepare(api, c.board);
        api.tdrWindowBounds[0] = c.plateauStart;
        api.tdrWindowBounds[1] = c.plateauLength;
        api.tdrReference.resize(c.referenceLength);
        std::vector<double> kernel = Identity(kSamples);
        kernel[0] = 0.5;
        kernel[1] = 0.5;
        api.tdrKernel = kernel;
        const std::vector<double> original = RampStep(kSamples, 500, -0.2, 0.3);
        std::vector<double> r = original;
        api.AlignByEdge(r);
        EXPECT_EQ(r, FFT_IFFT::CircConv_Optimized(original, kernel, kSamples)) << c.what;
    }
    // The 200-sample reference serves the 160-sample window of other boards.
    {
        QXDSOAPI api;
        Prepare(api);
        api.tdrReference.resize(200);
        std::vector<double> r = RampStep(kSamples, 500, -0.2, 0.3);
        api.AlignByEdge(r);
        EXPECT_EQ(RiseStart(r), 99);
    }
    // More than 600 edges after thinning (one every 60 samples): smoothed only.
    {
        QXDSOAPI api;
        Prepare(api);
        const int n = 40000;
        std::vector<double> kernel(n, 0.0);
        kernel[0] = kernel[1] = 0.5;
        api.tdrKernel = kernel;
        std::vector<double> square(n);
        for (int i = 0; i < n; ++i) square[static_cast<size_t>(i)] = (i / 60) % 2 ? 0.3 : -0.2;
        ASSERT_GT(stepedge::Candidates(FFT_IFFT::CircConv_Optimized(square, kernel, n)).size(), 600u);
        std::vector<double> r = square;
        api.AlignByEdge(r);
        EXPECT_EQ(r, FFT_IFFT::CircConv_Optimized(square, kernel, n));
    }
    // Without any step (and without a kernel, which leaves the record as it
    // is): unchanged.
    QXDSOAPI api;
    Prepare(api);
    api.tdrKernel.clear();
    std::vector<double> flat(kSamples, 0.25);
    api.AlignByEdge(flat);
    EXPECT_EQ(flat, std::vector<double>(kSamples, 0.25));
    std::vector<double> empty;
    api.AlignByEdge(empty);
    EXPECT_TRUE(empty.empty());
}

TEST(QXDSOAPIEdgeAlign, CandidatesAreThinnedBelowFiftySamples) {
    auto steps = [](std::vector<int> at) {
        std::vector<double> r(3000, 0.0);
        double level = 0.0;
        size_t next = 0;
        for (size_t i = 0; i < r.size(); ++i) {
            if (next < at.size() && static_cast<int>(i) == at[next] + 1) {
                level += 1.0;
                ++next;
            }
            r[i] = level;
        }
        return r;
    };
    struct Case {
        std::vector<int> edges;
        std::vector<int> kept;
    };
    const Case cases[] = {
        {{500, 549, 1500}, {500, 1500}},
        {{500, 550, 1500}, {500, 550, 1500}},
        {{500, 549}, {500, 549}},  // two candidates are never thinned
        // The walk removes 530, then compares 600 with 560 (which moved into
        // place) and removes 600; the next pass keeps 560, 60 after 500.
        {{500, 530, 560, 600, 2000}, {500, 560, 2000}},
        {{100, 120, 140, 160, 180}, {100, 180}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stepedge::Candidates(steps(c.edges)), c.kept) << c.edges.size();
    }
    EXPECT_TRUE(stepedge::Candidates({}).empty());
    EXPECT_TRUE(stepedge::Candidates({1.0}).empty());
    EXPECT_TRUE(stepedge::Candidates(std::vector<double>(10, 2.0)).empty());
    // Small steps below a tenth of the largest are no candidates.
    std::vector<double> r = steps({1000});
    r[200] += 0.09;
    EXPECT_EQ(stepedge::Candidates(r), std::vector<int>{1000});
}

TEST(QXDSOAPIEdgeAlign, WindowSizesFollowTheBoard) {
    struct Case {
        int board, length, halfSearch;
    };
    for (const Case& c : {Case{7318, 300, 200}, Case{7328, 110, 80}, Case{7301, 160, 100}, Case{-1, 160, 100}}) {
        const stepedge::Window w = stepedge::WindowFor(c.board);
        EXPECT_EQ(w.length, c.length) << c.board;
        EXPECT_EQ(w.halfSearch, c.halfSearch) << c.board;
    }
}

}  // namespace
