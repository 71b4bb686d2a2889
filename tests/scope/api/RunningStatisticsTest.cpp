// The running statistics of the display against MathFunctions on the whole
// sequence, value after value, and how they follow a history.

#include "scope/api/RunningStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "signal/MathFunctions.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// a and b agree to 1e-12 relative (NaN with NaN, equal infinities).
::testing::AssertionResult Agree(double a, double b) {
    if ((std::isnan(a) && std::isnan(b)) || a == b || std::fabs(a - b) <= 1e-12 * std::fabs(b)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << a << " against " << b;
}

void ExpectWholeSequenceStatistics(const RunningStatistics& r, std::vector<double> v, const std::string& what) {
    const int n = static_cast<int>(v.size());
    const double mean = MathFunctions::Average(v);
    double minimum = 0.0;
    double maximum = 0.0;
    MathFunctions::MinMaxY(v, n, &minimum, &maximum);
    EXPECT_EQ(r.Count(), v.size()) << what;
    EXPECT_TRUE(Agree(r.Mean(), mean)) << what;
    EXPECT_TRUE(Agree(r.Minimum(), minimum)) << what;
    EXPECT_TRUE(Agree(r.Maximum(), maximum)) << what;
    EXPECT_TRUE(Agree(r.Deviation(), MathFunctions::GetStdVariation(v, n, mean))) << what;
}

TEST(RunningStatistics, AgreeWithTheWholeSequenceAfterEveryValue) {
    std::vector<double> slow, offset, wide;
    for (int k = 0; k < 2000; ++k) {
        slow.push_back(std::sin(0.001 * k + 3.0));
        offset.push_back(1e6 + 1e-3 * std::cos(0.37 * k));  // spread far below the mean
        wide.push_back((k % 2 ? -1.0 : 1.0) * std::pow(10.0, k % 40 - 20));
    }
    const struct {
        const char* what;
        std::vector<double> values;
    } cases[] = {
        {"slowly varying", slow},
        {"large mean, small spread", offset},
        {"forty decades of both signs", wide},
        {"constant", std::vector<double>(500, 0.25)},
        {"a NaN first value", {kNaN, 1.0, 2.0}},
        {"a NaN later", {1.0, kNaN, 3.0}},
        {"an infinity", {1.0, kInf, 2.0}},
    };
    for (const auto& c : cases) {
        RunningStatistics r;
        std::vector<double> seen;
        for (double v : c.values) {
            r.Add(v);
            seen.push_back(v);
            ExpectWholeSequenceStatistics(r, seen, c.what + (" after " + std::to_string(seen.size())));
        }
    }
}

TEST(RunningStatistics, FollowTakesAppendsAndStartsAgainOnAnotherHistory) {
    RunningStatistics r;
    std::vector<double> h;
    r.Follow(h);
    EXPECT_EQ(r.Count(), 0u);
    EXPECT_EQ(r.Mean(), 0.0);
    const std::vector<std::vector<double>> steps = {
        {1.0, 2.0, 3.0},       // appended to an empty history
        {1.0, 2.0, 3.0, 5.0},  // one more
        {},                    // cleared
        {7.0, 8.0},            // a new run
        {7.0, 9.0},            // the last value replaced
        {4.0, 4.0, 4.0, 4.0},  // replaced by a longer history
        {4.0},                 // shortened
    };
    for (const std::vector<double>& step : steps) {
        r.Follow(step);
        ExpectWholeSequenceStatistics(r, step, "history of " + std::to_string(step.size()));
    }
}

}  // namespace
