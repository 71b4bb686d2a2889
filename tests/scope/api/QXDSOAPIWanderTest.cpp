// Crossing-wander correction: the tracking windows along the record, the
// window each sample uses, the rigid shift of a record without wander, a
// linear drift brought back to 0.5 UI, and short records.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/Waveforms.h"

namespace {

constexpr double kSwing = 0.25;
constexpr double kEdge = 0.3;  // UI of a linear transition

// A PRBS7 NRZ record on the default equivalent-time axis whose timing is
// late by drift(i) = driftUi x i / n unit intervals at sample i, with the
// symbol boundaries at eye time offsetUi.
void FillRecord(QXDSOAPI& api, double driftUi, double offsetUi) {
    api.currentCoding = NRZ;
    api.CalculateXValues();
    const int n = api.recordLength;
    const int patternLength = api.configuration.patternLength;
    if (n < patternLength) return;
    api.gaussianKernel = Filters::GetGaussianFilter(api.configuration.dataRate, 80.0, n / patternLength, n, false,
                                                    0.2, 50.0);
    const std::vector<int> bits = testsupport::PrbsPeriod(7);
    for (int i = 0; i < n; ++i) {
        // Position in symbols of the signal seen at this sample.
        double s = api.patternPhase[static_cast<size_t>(i)] * patternLength - offsetUi -
                   driftUi * i / static_cast<double>(n);
        s = std::fmod(s, patternLength);
        if (s < 0) s += patternLength;
        const int k = static_cast<int>(s);
        const double u = s - k;
        const double here = bits[static_cast<size_t>(k)] ? kSwing : -kSwing;
        const double before = bits[static_cast<size_t>((k + patternLength - 1) % patternLength)] ? kSwing : -kSwing;
        double v = here;
        if (u < kEdge / 2) {
            v = before + (here - before) * (0.5 + u / kEdge);
        } else if (u > 1.0 - kEdge / 2) {
            const double after = bits[static_cast<size_t>((k + 1) % patternLength)] ? kSwing : -kSwing;
            v = here + (after - here) * (u - (1.0 - kEdge / 2)) / kEdge;
        }
        api.voltage[static_cast<size_t>(i)] = v;
        api.voltage[static_cast<size_t>(n + i)] = v;
    }
}

// Circular mean (in UI) of the eye times of the samples near the middle
// level among samples [from, to).
double CrossingOf(const QXDSOAPI& api, int from, int to) {
    double sx = 0, cx = 0;
    int count = 0;
    for (int i = from; i < to; ++i) {
        if (std::fabs(api.voltage[static_cast<size_t>(i)]) < 0.05) {
            const double a = 2 * M_PI * api.eyeTime[static_cast<size_t>(i)];
            sx += std::sin(a);
            cx += std::cos(a);
            ++count;
        }
    }
    EXPECT_GT(count, 5);
    double t = std::atan2(sx, cx) / (2 * M_PI);
    return t < 0 ? t + 1 : t;
}

double Frac(double v) { return v - std::trunc(v); }

TEST(QXDSOAPIWander, EverySampleMovesByItsWindowCrossing) {
    // 16500 samples hold 61 windows too; samples from 16384 on use the entry
    // after the last window, which repeats it. The crossing of the short eye
    // is found wherever the symbol boundaries lie.
    struct Case {
        int n;
        double boundary;  // UI
    };
    for (const Case& cs : {Case{16384, 0.3}, Case{16500, 0.3}, Case{16384, 0.6}}) {
        const int n = cs.n;
        QXDSOAPI api;
        api.recordLength = n;
        FillRecord(api, 0.0, cs.boundary);
        const std::vector<double> eye = api.eyeTime, phase = api.patternPhase, volts = api.voltage;
        api.ApplyWander();
        EXPECT_EQ(api.windowCount, 61) << n;
        ASSERT_EQ(api.windowCrossings.size(), 62u) << n;
        EXPECT_EQ(api.windowCrossings[61], api.windowCrossings[60]) << n;
        EXPECT_EQ(api.windowCrossingMin,
                  *std::min_element(api.windowCrossings.begin(), api.windowCrossings.end()));
        EXPECT_EQ(api.windowCrossingMax,
                  *std::max_element(api.windowCrossings.begin(), api.windowCrossings.end()));
        EXPECT_EQ(api.voltage, volts) << n;
        // The crossing found in the short eye is the symbol boundary.
        EXPECT_NEAR(Frac(api.crossingTime + 1.0 - cs.boundary + 0.5) - 0.5, 0.0, 0.02) << n << " " << cs.boundary;
        for (int i = 0; i < n; ++i) {
            const size_t s = static_cast<size_t>(i);
            const int k = i < 1024 ? 0 : i / 256 - 3;
            if (i >= 16128) {
                ASSERT_EQ(k, i < 16384 ? 60 : 61);
            }
            const double c = api.windowCrossings[static_cast<size_t>(k)];
            ASSERT_EQ(api.eyeTime[s], Frac(80.5 - c + eye[s])) << i;
            ASSERT_EQ(api.patternPhase[s], Frac(80.5 - c / 127 + phase[s])) << i;
            ASSERT_EQ(api.eyeTime[s + static_cast<size_t>(n)], api.eyeTime[s] + 1.0) << i;
        }
        // Without wander every window finds the symbol boundary (to within
        // the tracker's histogram), so the record moves rigidly by 0.5 - c0.
        for (int k = 0; k < 61; ++k) {
            EXPECT_NEAR(api.windowCrossings[static_cast<size_t>(k)], cs.boundary, 0.015) << k;
            EXPECT_NEAR(CrossingOf(api, 256 * k, 256 * k + 1024), 0.5, 0.01) << k;
        }
    }
}

TEST(QXDSOAPIWander, EveryWindowCrossingIsBroughtToHalfAUnitInterval) {
    // Linear drifts over the record with the symbol boundaries at several
    // eye times. The tracker follows the crossing at the record's mid level
    // (0 V), whatever level the short eye's located points would give.
    struct Case {
        double drift, boundary;  // UI
    };
    for (const Case& cs : {Case{0.1, 0.3}, Case{0.0, 0.25}, Case{0.1, 0.25}, Case{0.1, 0.5}, Case{0.1, 0.75}}) {
        SCOPED_TRACE(testing::Message() << "drift " << cs.drift << " boundary " << cs.boundary);
        QXDSOAPI api;
        FillRecord(api, cs.drift, cs.boundary);
        // Before: the crossing moves by the drift along the record.
        const double moved = CrossingOf(api, 15360, 16384) - CrossingOf(api, 0, 1024);
        EXPECT_NEAR(Frac(moved + 1.5) - 0.5, cs.drift * 15872 / 16384, 0.01);
        api.ApplyWander();
        ASSERT_EQ(api.windowCount, 61);
        EXPECT_NEAR(api.crossingLevel, 0.0, 0.005);
        EXPECT_NEAR(api.windowCrossingMax - api.windowCrossingMin, cs.drift, 0.02);
        for (int k = 0; k < 61; ++k) {
            EXPECT_NEAR(CrossingOf(api, 256 * k, 256 * k + 1024), 0.5, 0.01) << k;
        }
    }
}

TEST(QXDSOAPIWander, ShortRecordsAreLeftUnchanged) {
    for (int n : {0, 1000, 4095}) {
        QXDSOAPI api;
        api.recordLength = n;
        FillRecord(api, 0.0, 0.2);
        const std::vector<double> eye = api.eyeTime, phase = api.patternPhase;
        api.ApplyWander();
        EXPECT_EQ(api.eyeTime, eye) << n;
        EXPECT_EQ(api.patternPhase, phase) << n;
        EXPECT_EQ(api.windowCount, 0) << n;
    }
    // A record length beyond the vectors is refused as well.
    QXDSOAPI api;
    FillRecord(api, 0.0, 0.2);
    const std::vector<double> eye = api.eyeTime;
    api.recordLength = 20000;
    api.ApplyWander();
    EXPECT_EQ(api.eyeTime, eye);
}

}  // namespace

