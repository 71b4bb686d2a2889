// Pattern-lock validation: locked and unlocked records, the bin and band
// grids per pattern length, the global binning of the first bins x symbols
// samples, the switch that turns the test off and unusable inputs.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <random>

#include "support/ScopeRecords.h"
#include "support/Waveforms.h"

namespace {

std::vector<double> UniformValues(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> v(n);
    for (double& x : v) x = u(gen);
    return v;
}

// A PRBS7 NRZ period on the default equivalent-time axis (16384 samples).
struct LockedRecord {
    std::vector<double> phase;
    std::vector<double> volts;
};

LockedRecord MakeLockedPrbs7(double edgeFraction) {
    QXDSOAPI api;
    api.CalculateXValues();
    testsupport::WaveformOptions options;
    options.samplesPerUi = 64;
    options.edgeFraction = edgeFraction;
    const testsupport::Waveform wave = testsupport::MakeNrz(testsupport::PrbsPeriod(7), options);
    LockedRecord r;
    r.phase = api.patternPhase;
    r.volts = testsupport::VoltsAtPhases(wave, r.phase);
    return r;
}

TEST(QXDSOAPIPatternLock, ConstantRecordIsLockedAfterAllRounds) {
    QXDSOAPI api;
    const std::vector<double> x = UniformValues(4000, 1);
    EXPECT_TRUE(api.ValidatePatternLock(x, std::vector<double>(4000, 0.3), 127, false));
}

TEST(QXDSOAPIPatternLock, LockedPrbs7IsLockedAndTheSameVoltagesAtRandomPhasesAreNot) {
    for (double edge : {0.0, 0.3}) {
        const LockedRecord r = MakeLockedPrbs7(edge);
        QXDSOAPI api;
        EXPECT_TRUE(api.ValidatePatternLock(r.phase, r.volts, 127, false)) << edge;
        EXPECT_FALSE(api.ValidatePatternLock(UniformValues(r.phase.size(), 7), r.volts, 127, false)) << edge;

        // The record form reads the record members with the configured length.
        api.patternPhase = r.phase;
        api.voltage = r.volts;
        EXPECT_TRUE(api.ValidatePatternLock()) << edge;
        EXPECT_TRUE(api.ValidatePatternLock(r.phase, r.volts)) << edge;
    }
}

TEST(QXDSOAPIPatternLock, SwitchedOffOrUnusableInputIsNeverLocked) {
    const LockedRecord r = MakeLockedPrbs7(0.0);
    QXDSOAPI api;
    api.configuration.lockValidationOff = true;
    EXPECT_FALSE(api.ValidatePatternLock(r.phase, r.volts, 127, false));
    EXPECT_FALSE(api.ValidatePatternLock(r.phase, std::vector<double>(r.phase.size(), 1.0), 127, false));
    api.patternPhase = r.phase;
    api.voltage = r.volts;
    EXPECT_FALSE(api.ValidatePatternLock());

    QXDSOAPI fresh;
    EXPECT_FALSE(fresh.ValidatePatternLock({}, r.volts, 127, false));
    EXPECT_FALSE(fresh.ValidatePatternLock(r.phase, {}, 127, false));
    EXPECT_FALSE(fresh.ValidatePatternLock(r.phase, r.volts, 0, false));
    EXPECT_FALSE(fresh.ValidatePatternLock(r.phase, r.volts, -127, false));
    // A shorter y bins only the common length: the first 100 samples of a
    // locked record still read as locked.
    const std::vector<double> head(r.volts.begin(), r.volts.begin() + 100);
    EXPECT_TRUE(fresh.ValidatePatternLock(r.phase, head, 127, false));
}

// Two samples 0.96 symbol apart around the centre, at 0.0 and 0.1 of a 0..1
// range: one band of seven, two bands of sixteen.
TEST(QXDSOAPIPatternLock, BandCountFollowsThePatternLength) {
    struct Case {
        int n;
        bool flag;
        bool passes;  // true: sixteen bands keep the two samples apart
    };
    const Case cases[] = {{128, false, true}, {254, false, false}, {127, false, false}, {128, true, false},
                          {130, false, true}, {1022, false, false}};
    for (const Case& c : cases) {
        QXDSOAPI api;
        const double centre = 0.5;
        const std::vector<double> x{centre - 0.48 / c.n, centre + 0.48 / c.n, 0.0, 0.99};
        const std::vector<double> y{0.0, 0.1, 1.0, 1.0};
        EXPECT_EQ(api.CheckPatternXValue(x, y, c.n, centre, 0.0, 1.0, c.flag), c.passes) << c.n;
        // Samples on the window's edges are outside it.
        const std::vector<double> edges{centre - 0.5 / c.n, centre + 0.5 / c.n};
        EXPECT_TRUE(api.CheckPatternXValue(edges, {0.0, 0.0}, c.n, centre, 0.0, 1.0, c.flag)) << c.n;
    }
}

// Only the first bins x symbols samples are binned: a record constant over
// exactly that many samples, then random, is locked; one sample fewer lets a
// random sample into the binning and the record is not locked.
TEST(QXDSOAPIPatternLock, OnlyTheFirstBinsTimesSymbolsSamplesAreBinned) {
    struct Case {
        int n;
        int binsPerSymbol;
    };
    for (const Case& c : {Case{128, 8}, Case{254, 7}, Case{127, 7}}) {
        const size_t total = 65536;
        const std::vector<double> x = UniformValues(total, 11);
        std::vector<double> y = UniformValues(total, 12);
        const size_t b = static_cast<size_t>(c.binsPerSymbol) * c.n;
        std::vector<double> locked = y;
        std::fill(locked.begin(), locked.begin() + static_cast<long>(b), 0.5);
        QXDSOAPI api;
        EXPECT_TRUE(api.ValidatePatternLock(x, locked, c.n, false)) << c.n;
        // The random samples from 7 x n on enter the binning with 8 bins per
        // symbol: not locked.
        std::vector<double> shorter = y;
        std::fill(shorter.begin(), shorter.begin() + static_cast<long>(7 * c.n), 0.5);
        EXPECT_EQ(api.ValidatePatternLock(x, shorter, c.n, false), c.binsPerSymbol == 7) << c.n;
    }
}

}  // namespace
