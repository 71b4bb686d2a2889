/*
 * Checks the resampling of a record through its spectrum, and AlignEye, which shifts the crossing
 * to 0 UI. Sines with whole cycles per record are used because they can be rebuilt exactly on
 * another grid, so the output can be compared with a sine computed directly. The resampling call
 * replaces both vectors in place: y gets the new samples and x the phases worked out from its
 * first value and the number of symbols. Later tests cover refused input, changes of length in
 * both directions and alignment combined with half records.
 */
#include "eye/EyeMeasurements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr double kPi = 3.141592653589793;

// A whole number of cycles makes the record periodic, so its energy stays in one frequency bin and
// resampling brings no leakage.
std::vector<double> Sine(int n, int cycles, double phase = 0.0)
{
    std::vector<double> y(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        y[static_cast<size_t>(i)] = std::sin(2 * kPi * cycles * i / n + phase);
    }
    return y;
}

// GoogleTest builds a new fixture for each test, so no engine state carries over.
class EyeResampling : public ::testing::Test {
protected:
    std::unique_ptr<EyeMeasurements> eye = std::make_unique<EyeMeasurements>();
};

TEST_F(EyeResampling, ZeroPaddingGivesTheSameSineOnAFinerGrid)
{
    std::vector<double> x(64, 0.0);
    std::vector<double> y = Sine(64, 5, 0.3);
    // After the symbol count, the flags are align, sort by keys, half record and zero padding; the
    // last number is how many points to add. Here 64 + 16 = 80.
    ASSERT_TRUE(eye->interpolatefreqdomain_optimized(x, y, {}, 1, false, false, false, true, 16));
    ASSERT_EQ(y.size(), 80u);
    ASSERT_EQ(x.size(), 80u);
    const std::vector<double> expected = Sine(80, 5, 0.3);
    for (size_t i = 0; i < 80; ++i) {
        EXPECT_NEAR(y[i], expected[i], 1e-5) << i;
        // With one symbol and a start phase of 0 the phases are simply i / 80.
        EXPECT_DOUBLE_EQ(x[i], i / 80.0);
    }
}

TEST_F(EyeResampling, HalfRecordBuildsTwoUnitIntervals)
{
    std::vector<double> y = Sine(50, 3);
    std::vector<double> second = Sine(50, 3);
    y.insert(y.end(), second.begin(), second.end());
    // Only the start phase matters for the result: 0.25 is the offset in the expected phases
    // below.
    std::vector<double> x(100, 0.25);
    // Half of the 100 samples are transformed, and 50 + 14 = 64 points come out per half.
    ASSERT_TRUE(eye->interpolatefreqdomain_optimized(x, y, {}, 127, false, false, true, true, 14));
    const size_t m = 64;
    ASSERT_EQ(y.size(), 2 * m);
    ASSERT_EQ(x.size(), 2 * m);
    const std::vector<double> expected = Sine(64, 3);
    for (size_t i = 0; i < m; ++i) {
        EXPECT_NEAR(y[i], expected[i], 1e-5);
        EXPECT_EQ(y[m + i], y[i]);
        // The record spans 127 symbols, so neighbouring samples are almost two UI apart before
        // folding. For i = 1: 127 / 64 + 0.25 = 2.234, which folds to 0.234.
        EXPECT_DOUBLE_EQ(x[i], std::fmod(i * 127.0 / m + 0.25, 1.0));
        // The second half repeats the first exactly, one UI later.
        EXPECT_EQ(x[m + i], x[i] + 1.0);
    }
}

TEST_F(EyeResampling, TruncationKeepsOddRecordsAndDropsTheNyquistBinOfEvenOnes)
{
    std::vector<double> odd = Sine(63, 4);
    std::vector<double> x(63, 0.0);
    const std::vector<double> original = odd;
    // With nothing to add and an odd length there is no bin at N/2, so truncation has nothing to
    // remove.
    ASSERT_TRUE(eye->interpolatefreqdomain_optimized(x, odd, {}, 1, false, false, false, false, 0));
    ASSERT_EQ(odd.size(), 63u);
    for (size_t i = 0; i < 63; ++i) {
        EXPECT_NEAR(odd[i], original[i], 1e-5);
        EXPECT_DOUBLE_EQ(x[i], i / 63.0);
    }

    std::vector<double> even = Sine(64, 4);
    for (size_t i = 0; i < 64; ++i) {
        // Alternating signs are the fastest component an even record can hold. The output must be
        // the sine alone.
        even[i] += (i % 2 == 0) ? 0.5 : -0.5;  // the component at bin N/2
    }
    std::vector<double> xe(64, 0.0);
    ASSERT_TRUE(eye->interpolatefreqdomain_optimized(xe, even, {}, 1, false, false, false, false, 0));
    const std::vector<double> expected = Sine(64, 4);
    for (size_t i = 0; i < 64; ++i) {
        EXPECT_NEAR(even[i], expected[i], 1e-5);
    }
}

TEST_F(EyeResampling, SortsByTheAcquisitionKeys)
{
    const std::vector<double> sorted = Sine(16, 1);
    // Stored in reverse order, keys telling the true order.
    std::vector<double> y(sorted.rbegin(), sorted.rend());
    std::vector<double> keys(16);
    for (int i = 0; i < 16; ++i) {
        // The first stored sample is the last in time and gets key 15, so ascending keys restore
        // the sine.
        keys[static_cast<size_t>(i)] = 15 - i;
    }
    std::vector<double> x(16, 0.0);
    ASSERT_TRUE(eye->interpolatefreqdomain_optimized(x, y, keys, 1, false, true, false, true, 0));
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_NEAR(y[i], sorted[i], 1e-5);
    }
}

TEST_F(EyeResampling, RefusesInputItCannotUse)
{
    std::vector<double> x = {0.5};
    std::vector<double> y;
    EXPECT_FALSE(eye->interpolatefreqdomain_optimized(x, y, {}, 1, false, false, false, true, 4));
    // A refused call must leave the caller's vectors as they were.
    EXPECT_EQ(x, std::vector<double>{0.5});

    std::vector<double> noX;
    std::vector<double> someY = {1, 2, 3};
    EXPECT_FALSE(eye->interpolatefreqdomain_optimized(noX, someY, {}, 1, false, false, false, true, 4));
    EXPECT_EQ(someY.size(), 3u);

    // Too few keys to sort by, a half record of one sample, no output points.
    std::vector<double> x4(4, 0.0);
    std::vector<double> y4 = {1, 2, 3, 4};
    EXPECT_FALSE(eye->interpolatefreqdomain_optimized(x4, y4, {1, 2}, 1, false, true, false, true, 0));
    std::vector<double> y1 = {1};
    // Half of one sample is zero samples, so nothing is left to transform.
    EXPECT_FALSE(eye->interpolatefreqdomain_optimized(x4, y1, {}, 1, false, false, true, true, 0));
    // 4 - 4 leaves no output points.
    EXPECT_FALSE(eye->interpolatefreqdomain_optimized(x4, y4, {}, 1, false, false, false, true, -4));
    // y4 has been through two refused calls by now and must still hold its first values.
    EXPECT_EQ(y4, (std::vector<double>{1, 2, 3, 4}));
}

TEST_F(EyeResampling, ShrinkingAndStretchingStayInsideTheSpectrum)
{
    // Zero-padding towards fewer points, truncating towards more.
    std::vector<double> x(64, 0.0);
    std::vector<double> y = Sine(64, 2);
    // The mode and the direction of the length change disagree on purpose: 64 - 40 = 24 points
    // with padding, and 9 + 40 = 49 with truncation below.
    ASSERT_TRUE(eye->interpolatefreqdomain_optimized(x, y, {}, 1, false, false, false, true, -40));
    EXPECT_EQ(y.size(), 24u);
    std::vector<double> x2(9, 0.0);
    std::vector<double> y2 = Sine(9, 1);
    ASSERT_TRUE(eye->interpolatefreqdomain_optimized(x2, y2, {}, 1, false, false, false, false, 40));
    EXPECT_EQ(y2.size(), 49u);
    // Only finite values are required, which would reveal reads of memory outside the spectrum in
    // many cases but says nothing about the shape.
    for (double v : y2) {
        EXPECT_TRUE(std::isfinite(v));
    }
}

TEST_F(EyeResampling, AlignFoldsTheCrossingToZero)
{
    // One UI of a rising edge centred at 0.3 UI, given twice.
    std::vector<double> y(40);
    std::vector<double> x(40);
    for (int i = 0; i < 20; ++i) {
        const double t = i / 20.0;
        x[static_cast<size_t>(i)] = t;
        // The steep tanh passes through 0 V at t = 0.3, so a sample lies right on the crossing.
        y[static_cast<size_t>(i)] = std::tanh((t - 0.3) * 40.0);
        x[static_cast<size_t>(i + 20)] = t + 1.0;
        y[static_cast<size_t>(i + 20)] = y[static_cast<size_t>(i)];
    }
    ASSERT_TRUE(eye->interpolatefreqdomain_optimized(x, y, {}, 1, true, false, true, true, 0));
    ASSERT_EQ(x.size(), y.size());
    for (size_t i = 0; i < 20; ++i) {
        // Phases that fall below 0 after the shift must wrap back into the range from 0 up to, but
        // not including, 1.
        EXPECT_GE(x[i], 0.0);
        EXPECT_LT(x[i], 1.0);
        EXPECT_DOUBLE_EQ(x[i + 20], x[i] + 1.0);
    }
}

TEST_F(EyeResampling, AlignedHalfRecordFoldsEverySampleOfThePeriod)
{
    // Four symbols -1, +1, +1, -1 at 8 samples each (odd sample count after
    // dropping none: N = 33 keeps every bin), the two transitions passing
    // through 0 at samples 8 and 24. With periodSymbols 4 sample i sits at
    // phase fmod(i * 4 / 33 + 0.3, 1).
    const int n = 33;
    // The samples from 9 to 23 are high and the rest low. The zeros at 8 and 24 are the only
    // samples on the crossing level.
    std::vector<double> period(static_cast<size_t>(n), -1.0);
    for (int i = 9; i < 24; ++i) {
        period[static_cast<size_t>(i)] = 1.0;
    }
    period[8] = 0.0;
    period[24] = 0.0;
    std::vector<double> y = period;
    y.insert(y.end(), period.begin(), period.end());
    std::vector<double> x(static_cast<size_t>(2 * n), 0.3);
    ASSERT_TRUE(eye->interpolatefreqdomain_optimized(x, y, {}, 4, true, false, true, true, 0));
    ASSERT_EQ(x.size(), static_cast<size_t>(2 * n));
    ASSERT_EQ(y.size(), static_cast<size_t>(2 * n));

    // The crossing (mean time of the two zero samples) moves to 0 UI; every
    // sample of the period keeps its own phase, shifted by that crossing.
    const double t8 = std::fmod(8 * 4.0 / n + 0.3, 1.0);
    const double t24 = std::fmod(24 * 4.0 / n + 0.3, 1.0);
    // The phases are 0.2697 and 0.2091, so the crossing lies at 0.2394 UI.
    const double c = (t8 + t24) / 2.0;
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        const double phase = std::fmod(i * 4.0 / n + 0.3, 1.0);
        // Adding 1 before fmod keeps the argument positive. Sample 0 has phase 0.3 and moves to
        // about 0.0606.
        EXPECT_NEAR(x[static_cast<size_t>(i)], std::fmod(phase + 1.0 - c, 1.0), 1e-12);
        EXPECT_GE(x[static_cast<size_t>(i)], 0.0);
        EXPECT_LT(x[static_cast<size_t>(i)], 1.0);
        EXPECT_DOUBLE_EQ(x[static_cast<size_t>(n + i)], x[static_cast<size_t>(i)] + 1.0);
        EXPECT_NEAR(y[static_cast<size_t>(i)], period[static_cast<size_t>(i)], 1e-5);
    }
}

TEST(EyeAlign, StraddledCrossingKeepsItsTimes)
{
    // The crossing samples lie on both sides of the UI boundary. A plain mean would give 0.5, but
    // taken across the boundary they centre on 0, so no shift is due. The second half starts as
    // zeros and is filled with the first half plus one UI.
    std::vector<double> times = {0.96, 0.98, 0.02, 0.04, 0.5, 0.0, 0.0, 0.0, 0.0, 0.0};
    const std::vector<double> voltages = {0.0, 0.0, 0.0, 0.0, 1.0, -1.0, 0, 0, 0, 0};
    EyeMeasurements::AlignEye(times, voltages);
    const double expected[] = {0.96, 0.98, 0.02, 0.04, 0.5};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(times[i], expected[i], 1e-12);
        EXPECT_NEAR(times[i + 5], expected[i] + 1.0, 1e-12);
    }
}

TEST(EyeAlign, CentresTheCrossingAtZero)
{
    std::vector<double> times = {0.2, 0.3, 0.4, 0.7, 0, 0, 0, 0};
    const std::vector<double> voltages = {-1.0, 0.0, 1.0, 1.0, 0, 0, 0, 0};
    EyeMeasurements::AlignEye(times, voltages);
    // The sample at 0 V has time 0.3, so everything shifts by -0.3: 0.7 becomes 0.4, and 0.2 wraps
    // round to 0.9.
    EXPECT_NEAR(times[1], 0.0, 1e-12);
    EXPECT_NEAR(times[0], 0.9, 1e-12);
    EXPECT_NEAR(times[3], 0.4, 1e-12);
    EXPECT_NEAR(times[5], 1.0, 1e-12);

    // No sample in the band: nothing changes.
    std::vector<double> untouched = {0.2, 0.6, 0.0, 0.0};
    // The two 0 V values lie in the second half, which is not searched for the crossing.
    EyeMeasurements::AlignEye(untouched, {-1.0, 1.0, 0.0, 0.0});
    EXPECT_EQ(untouched, (std::vector<double>{0.2, 0.6, 0.0, 0.0}));
}

}  // namespace
