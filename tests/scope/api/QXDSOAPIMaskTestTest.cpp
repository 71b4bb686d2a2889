// The mask test in one call: output layout of both forms, the boundary lines
// and the failures of each mask part, the failing-point lists and the
// selection that remains.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "support/ScopeRecords.h"
#include "support/ScriptedDispatcher.h"
#include "support/Waveforms.h"

namespace {

using testsupport::FlagsOf;
constexpr double kUntouched = -777.0;

// Mask coordinates c1 to c13: six times in UI from the crossing, then volts.
struct Mask {
    double c[13];
};

bool RecordForm(QXDSOAPI& api, const Mask& m, double* out) {
    const double* c = m.c;
    return api.CheckMask(false, 0.0, 5, c[0], c[1], c[2], c[3], c[4], c[5], false, c[6], c[7], c[8], c[9], c[10],
                         c[11], c[12], false, out, false);
}

bool ArrayForm(QXDSOAPI& api, std::vector<double> eye, std::vector<double> volts, std::vector<double> phase, int n,
               const Mask& m, double* out) {
    const double* c = m.c;
    return api.CheckMask(eye.data(), volts.data(), phase.data(), n, false, 0.0, 5, c[0], c[1], c[2], c[3], c[4],
                         c[5], false, c[6], c[7], c[8], c[9], c[10], c[11], c[12], false, out, false);
}

TEST(QXDSOAPIMaskTest, PartsAndBoundaryLinesOfTheMask) {
    // leftTip, flatLeft, flatRight, rightTip, innerRight, innerLeft (UI from
    // the crossing); tip, bottom, top, bottomArea, topArea, innerBottom,
    // innerTop (V).
    const struct {
        const char* what;
        Mask mask;
        double lines;
        bool central, top, bottom;  // failures expected in that part
    } cases[] = {
        {"central rectangle", {{0, 0.35, 0.65, 0, 0, 0, 0, 0.12, 0.28, 0, 0, 0, 0}}, 4, false, false, false},
        {"rectangle with both areas", {{0, 0.35, 0.65, 0, 0, 0, 0, 0.12, 0.28, 0.05, 0.35, 0, 0}}, 6, false, true,
         true},
        {"hexagon", {{0.2, 0.35, 0.65, 0.8, 0, 0, 0.2, 0.12, 0.28, 0, 0, 0, 0}}, 6, false, false, false},
        {"rectangle over the levels", {{0, 0.35, 0.65, 0, 0, 0, 0, -0.05, 0.45, 0, 0, 0, 0}}, 4, true, false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QXDSOAPI api;
        testsupport::LoadInitialisedNrzRecord(api);
        const std::vector<double> eye = api.eyeTime, volts = api.voltage, phase = api.patternPhase;
        const int n = api.recordLength;
        double out[9];
        std::fill(std::begin(out), std::end(out), kUntouched);
        ASSERT_TRUE(RecordForm(api, c.mask, out));
        EXPECT_EQ(out[0], 5.0);  // the fixed margin
        EXPECT_EQ(out[0], api.results.maskMargin);
        EXPECT_EQ(out[2], out[3] + out[4] + out[5]);
        EXPECT_EQ(out[2], api.results.failingPointsCount);
        EXPECT_EQ(out[3] > 0, c.top);
        EXPECT_EQ(out[4] > 0, c.central);
        EXPECT_EQ(out[5] > 0, c.bottom);
        // The samples the mask engine examined (one UI from the crossing).
        EXPECT_EQ(out[6], api.eyeMask.significantCount);
        EXPECT_GT(out[6], 0.0);
        EXPECT_DOUBLE_EQ(out[1], out[2] / out[6]);
        EXPECT_EQ(out[7], c.lines);
        EXPECT_EQ(out[8], kUntouched);
        // Only the mask flag remains selected, with the any-eye flag the
        // dependency rule derives from it.
        EXPECT_EQ(FlagsOf(api.selected), (std::set<int>{0, 18}));

        // The array form on the same record reports the first seven again
        // and leaves the caller's eighth alone.
        double arrays[9];
        std::fill(std::begin(arrays), std::end(arrays), kUntouched);
        ASSERT_TRUE(ArrayForm(api, eye, volts, phase, n, c.mask, arrays));
        EXPECT_TRUE(std::equal(out, out + 7, arrays));
        EXPECT_EQ(arrays[7], kUntouched);
        EXPECT_EQ(api.voltage, volts);
        EXPECT_EQ(api.recordLength, n);
    }
}

TEST(QXDSOAPIMaskTest, RefusalsAndTheFailingPointLists) {
    const Mask rect = {{0, 0.35, 0.65, 0, 0, 0, 0, 0.12, 0.28, 0, 0, 0, 0}};
    testsupport::ScriptedApi api;
    testsupport::LoadInitialisedNrzRecord(api);
    const std::vector<double> eye = api.eyeTime, volts = api.voltage, phase = api.patternPhase;
    double out[8];
    std::fill(std::begin(out), std::end(out), kUntouched);
    EXPECT_FALSE(RecordForm(api, rect, nullptr));
    EXPECT_FALSE(ArrayForm(api, eye, volts, phase, 0, rect, out));
    EXPECT_FALSE(ArrayForm(api, eye, volts, phase, -1, rect, out));
    EXPECT_EQ(api.runs, 0);
    api.fail = true;
    EXPECT_FALSE(RecordForm(api, rect, out));
    EXPECT_FALSE(ArrayForm(api, eye, volts, phase, api.recordLength, rect, out));
    EXPECT_EQ(api.runs, 2);
    EXPECT_EQ(out[0], kUntouched);
    // The mask definition stays all the same.
    EXPECT_EQ(api.maskCoordinates[1], 0.35);
    EXPECT_EQ(FlagsOf(api.selected), (std::set<int>{0, 18}));

    api.fail = false;
    ASSERT_TRUE(RecordForm(api, rect, out));
    std::vector<double> times = {1.0, 2.0}, values = {3.0};
    EXPECT_EQ(api.ReadMaskFailingPoints(times, values), 0);
    EXPECT_TRUE(times.empty());
    EXPECT_TRUE(values.empty());
}

}  // namespace
