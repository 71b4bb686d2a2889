/*
 * Runs the eye measurements on real samples combined with records full of extreme, negative or NaN
 * values, then with null outputs and vectors of unequal length. No result is compared: the test
 * passes when the calls return, so a stray read shows up as a crash or in a memory checker. One
 * located eye supplies the samples and the starting record for the whole test.
 */
#include "eye/EyeMeasurements.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "support/EyeFolder.h"
#include "support/LocatedEye.h"

namespace {

// Records handed in by a caller may hold anything: every eye measurement
// reads only the engine's matrices and the caller's vectors, never past them.
TEST(EyeRecordRobustness, MeasurementsOnNonsenseRecordsStayInBounds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const testsupport::LocatedEye l = testsupport::LocateEye(testsupport::NrzPrbs7Eye(0.01), 25.0, NRZ);
    const testsupport::FoldedEye& f = l.f;
    // The loop below declares a double named l that hides the located eye, so its parts are
    // reached through these references.
    const std::unique_ptr<EyeMeasurements>& eye = l.eye;
    const _MatrixMainPoints& located = l.m;

    struct Mangle {
        int partitionsX, partitionsY;
        double range, min, crossing, pointTime, pointVolt;
    };
    // The rows cover huge grids with a vanishing voltage range, negative grids with NaN, a normal
    // grid with points far outside it, and a single cell with a negative range.
    const Mangle cases[] = {
        {INT_MAX, INT_MAX, 1e-300, -1e300, 1e300, 1e300, -1e300},
        {-7, -7, 0.0, nan, nan, nan, nan},
        {180, 80, 1.0, 0.0, -5.0, -3.0, 7.0},
        {1, 1, -1.0, 2.0, 2.0, 1e9, 1e9},
    };
    for (const Mangle& c : cases) {
        // Starting from the located record keeps the slot numbers usable, so the calls get as far
        // as working with the bad values.
        _MatrixMainPoints m = located;
        m.partitionsX = c.partitionsX;
        m.partitionsY = c.partitionsY;
        // The double counts follow the integer ones, so both ways of computing a cell index are
        // strained.
        m.partitionsXd = c.partitionsX;
        m.partitionsYd = c.partitionsY;
        m.voltageRange = c.range;
        m.minVoltage = c.min;
        m.crossingTime = c.crossing;
        m.crossingLevels[0] = c.pointVolt;
        for (int s = 0; s < 4; ++s) {
            for (int k = 0; k < 4; ++k) {
                m.points[s][k] = {c.pointTime, c.pointVolt};
            }
        }
        double a = 0, b = 0, d = 0, g = 0, h = 0, i = 0, j = 0, k = 0, l = 0;
        eye->CalculateEyeAmplitudeNrz(f.times, f.volts, m, &a, &b, &d, &g);
        // The sample count claims far more than the vectors hold, so it must not be trusted as a
        // loop limit.
        eye->CalculateTopBase(f.times, f.volts, INT_MAX, m, &a, &b, &d);
        eye->CalculateCrossingNRZ(f.times, f.volts, m, 1.0, 0.0, &a, &b);
        eye->CalculateJitterNrz(f.times, f.volts, m, 25.0, 0.5, &a, &b, &d, &g);
        eye->CalculateRiseFallTime(f.times, f.volts, 0, m, 25.0, 1.0, 0.0, 0.2, 0.8, &a, &b, &d, &g, &h, &i);
        // Both ends of the int range are tried, since arithmetic on the first argument could
        // overflow in either direction.
        eye->CalculateOma(INT_MIN, f.times, f.volts, m, &a, &b);
        eye->CalculateOma(INT_MAX, f.times, f.volts, m, &a, &b);
        eye->CalculateOpticalA0(f.times, f.volts, m, a);
        eye->CalculateEyeLevelsPam4(f.times, f.volts, m, &a, &b, &d, &g);
        EyeMeasurements::CalculateEyeHeightPam4(20, f.times, f.volts, m, &a, &b, &d, &g, &h, &i, &j, &k, &l);
        EyeMeasurements::CalculateEyeWidthPam4(f.times, f.volts, m, 25.0, &a, &b, &d, &g, &h, &i, &j, &k, &l);
    }

    // Null output pointers are passed over.
    eye->CalculateEyeAmplitudeNrz(f.times, f.volts, located, nullptr, nullptr, nullptr, nullptr);
    eye->CalculateJitterNrz(f.times, f.volts, located, 25.0, 0.5, nullptr, nullptr, nullptr, nullptr);
    EyeMeasurements::CalculatePAM4EyesSkew(located, 25.0, nullptr);
    // Vectors of different lengths are read as far as both go.
    double one = 0, zero = 0, s1 = 0, s0 = 0;
    // Ten voltages against the full list of times, so a loop bounded by the times alone would run
    // past the end.
    const std::vector<double> shortVolts(f.volts.begin(), f.volts.begin() + 10);
    eye->CalculateEyeAmplitudeNrz(f.times, shortVolts, located, &one, &zero, &s1, &s0);
    SUCCEED();
}

}  // namespace
