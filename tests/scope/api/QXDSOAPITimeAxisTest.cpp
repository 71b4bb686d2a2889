// Time axis and record assembly: the equivalent-time phases and eye times,
// the pattern time base, eye centring, the time base in picoseconds and
// block averaging.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Values worked out once in Python from the defaults (fs 69.097222 MHz,
// R 10.3125 Gb/s, N 127) with the same double operations; the exact
// rational phase step is 0.17516717823438402.
constexpr double kPhaseStep = 0.175167178234384;
// One expected sample: its index i, its phase as a fraction of the pattern period, and its eye
// time in unit intervals. The two are tied by the pattern length of 127: eye is the fractional
// part of 127 x phase, so sample 1 gives 127 x 0.175167 = 22.2462 and an eye time of 0.2462.
struct PhaseRef {
    int i;
    double phase;
    double eye;
};
// The position in this table is not the sample index: kPhases[4] is sample 1000 and kPhases[5] is
// sample 16383, the last one of the default record. Tests that use a table position directly
// depend on this order.
constexpr PhaseRef kPhases[] = {
    {0, 0.0, 0.0},
    {1, 0.175167178234384, 0.24623163576676532},
    {2, 0.350334356468768, 0.49246327153353064},
    {3, 0.525501534703152, 0.7386949073002995},
    {1000, 0.16717823438398227, 0.23163576676574849},
    {16383, 0.7638810139128509, 0.012888766932064755},
};

TEST(QXDSOAPITimeAxis, DefaultTimeBaseFormsEachPhaseFromItsIndex) {
    QXDSOAPI api;
    api.CalculateXValues();
    ASSERT_EQ(api.patternPhase.size(), 16384u);
    ASSERT_EQ(api.eyeTime.size(), 32768u);
    EXPECT_EQ(api.voltage.size(), 32768u);
    EXPECT_NEAR(api.phaseStep, kPhaseStep, 1e-12);
    for (const PhaseRef& r : kPhases) {
        // Exact: an accumulated phase would differ in the last digits.
        EXPECT_EQ(api.patternPhase[r.i], r.phase) << r.i;
        // The eye times hold the record twice, the second copy one unit interval later, so an eye
        // can be drawn two intervals wide. The copy starts at the record length, here 16384.
        EXPECT_EQ(api.eyeTime[r.i], r.eye) << r.i;
        EXPECT_EQ(api.eyeTime[16384 + r.i], r.eye + 1.0) << r.i;
    }
    EXPECT_EQ(api.eyeTime[16384], 1.0);
    EXPECT_EQ(api.captureTimeBase, api.patternPhase);
    // The last phase is kept unwrapped: 16383 x 0.175167 is about 2869.76 pattern periods, while
    // patternPhase[16383] holds only the fraction 0.7639.
    EXPECT_EQ(api.lastPhase, 16383 * api.phaseStep);
    // The other time-base members, in microseconds.
    EXPECT_NEAR(api.samplePeriod, 1.0 / 69.097222, 1e-15);
    // 10.3125 Gb/s is 10312.5 symbols per microsecond, hence the factor of 1000 against the
    // configured rate.
    EXPECT_NEAR(api.unitInterval, 1.0 / 10312.5, 1e-18);
    EXPECT_NEAR(api.patternPeriod, 127.0 / 10312.5, 1e-16);
    // One sample period spans about 149.2462 unit intervals. Only the fraction 0.2462 moves the
    // sample within the eye, and it equals the eye time of sample 1.
    EXPECT_NEAR(api.uiFraction, std::fmod((1.0 / 69.097222) * 10312.5, 1.0), 1e-9);
}

TEST(QXDSOAPITimeAxis, ExplicitVectorsAreLeftAloneForNoOrTooManySamplesAndGrownWhenShort) {
    QXDSOAPI api;
    std::vector<double> phase{7.0, 8.0}, eye{9.0};
    // Beyond INT_MAX / 2 samples the doubled record has no int length.
    for (int n : {0, -5, std::numeric_limits<int>::max() / 2 + 1, std::numeric_limits<int>::max()}) {
        // A count that cannot be used returns before either vector is resized or written, so the
        // caller's old contents survive. INT_MAX / 2 + 1 is the smallest count refused for its
        // size, because twice that value is INT_MAX + 1.
        api.CalculateXValues(n, phase, eye);
        EXPECT_EQ(phase, (std::vector<double>{7.0, 8.0}));
        EXPECT_EQ(eye, (std::vector<double>{9.0}));
    }
    api.CalculateXValues(4, phase, eye);
    ASSERT_EQ(phase.size(), 4u);
    ASSERT_EQ(eye.size(), 8u);
    EXPECT_EQ(phase[1], kPhases[1].phase);
    // Index 5 is sample 1 of the second copy, which starts at the requested count of 4.
    EXPECT_EQ(eye[5], kPhases[1].eye + 1.0);

    // Longer vectors keep their size and their tail.
    std::vector<double> longPhase(6, 5.0), longEye(12, 5.0);
    // The second copy is placed by the requested count, not by the vector's size: with 2 samples,
    // eye elements 0 to 3 are written and the copy starts at element 2. Elements from 4 on are the
    // untouched tail.
    api.CalculateXValues(2, longPhase, longEye);
    EXPECT_EQ(longPhase.size(), 6u);
    EXPECT_EQ(longPhase[5], 5.0);
    EXPECT_EQ(longEye[2], 1.0);
    EXPECT_EQ(longEye[4], 5.0);
}

TEST(QXDSOAPITimeAxis, RecordLengthBeyondTheDoubledRecordLeavesTheRecord) {
    // A record length the configuration or the persistence left too long for
    // the doubled record: the record keeps what it held, nothing is thrown.
    QXDSOAPI api;
    // A small valid record comes first, so the sizes 4 and 8 checked below can only be those left
    // from before the refused lengths.
    api.recordLength = 4;
    api.CalculateXValues();
    for (int n : {std::numeric_limits<int>::max() / 2 + 1, std::numeric_limits<int>::max()}) {
        api.recordLength = n;
        EXPECT_NO_THROW(api.CalculateXValues()) << n;
        EXPECT_NO_THROW(api.InitializeVectors(n)) << n;
        EXPECT_EQ(api.patternPhase.size(), 4u);
        EXPECT_EQ(api.eyeTime.size(), 8u);
        EXPECT_EQ(api.voltage.size(), 8u);
    }
}

TEST(QXDSOAPITimeAxis, UnusableRatesGiveZeroPhases) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double fs;
        double rate;
        int patternLength;
    };
    // Each row spoils one of the three inputs and keeps the other two usable, so a check that is
    // dropped for a single input shows up here.
    const Case cases[] = {{0.0, 10.3125, 127}, {-5.0, 10.3125, 127}, {nan, 10.3125, 127}, {inf, 10.3125, 127},
                          {69.0, 0.0, 127},    {69.0, nan, 127},      {69.0, -inf, 127},  {69.0, 10.3125, 0},
                          {69.0, 10.3125, -127}};
    for (const Case& c : cases) {
        QXDSOAPI api;
        api.samplingFrequency = c.fs;
        api.configuration.dataRate = c.rate;
        api.configuration.patternLength = c.patternLength;
        std::vector<double> phase, eye;
        api.CalculateXValues(8, phase, eye);
        ASSERT_EQ(phase.size(), 8u);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(phase[i], 0.0);
            EXPECT_EQ(eye[i], 0.0);
            EXPECT_EQ(eye[8 + i], 1.0);
        }
        // The step itself falls back to 0 rather than NaN or infinity, which is why all phases
        // above are exactly 0 and the second eye copy is exactly 1.
        EXPECT_EQ(api.phaseStep, 0.0);
    }
}

TEST(QXDSOAPITimeAxis, PatternPhasesOfTheRecordLength) {
    QXDSOAPI api;
    api.recordLength = 1001;
    std::vector<double> out{3.0};
    // The output vector is resized to the record length of the object, from 1 element to 1001; no
    // count is passed.
    api.CalculateXPattern(out);
    ASSERT_EQ(out.size(), 1001u);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[3], kPhases[3].phase);
    EXPECT_EQ(out[1000], kPhases[4].phase);
}

TEST(QXDSOAPITimeAxis, TimeBaseInPicoseconds) {
    QXDSOAPI api;
    double t = 0;
    EXPECT_TRUE(api.GetTimeBase(t, 127, 10.3125, 16384));
    // 127 symbols at 10.3125 Gb/s last 12315.15 ps; divided among 16384 samples that is 0.75166 ps
    // per sample.
    EXPECT_NEAR(t, 0.751657196969697, 1e-15);
    EXPECT_FALSE(api.GetTimeBase(t, 0, 10.3125, 16384));
    EXPECT_EQ(t, 0.0);
    // A NaN rate still answers true and passes through to the result, so true alone does not
    // promise a finite step.
    EXPECT_TRUE(api.GetTimeBase(t, 127, std::numeric_limits<double>::quiet_NaN(), 16384));
    EXPECT_TRUE(std::isnan(t));
}

// A record whose voltage follows the phase, so the resampled voltages can be
// checked against the grid they land on.
void LoadRampRecord(QXDSOAPI& api, int n) {
    api.recordLength = n;
    // This call must come before the loop, since it sizes the voltages and computes the phases
    // that the loop copies.
    api.CalculateXValues();
    for (int i = 0; i < n; ++i) {
        api.voltage[i] = api.patternPhase[i];
    }
    // Drops the second copy of the voltages, so the resampling starts from one voltage per phase
    // and has to build the doubled record itself.
    api.voltage.resize(n);
}

TEST(QXDSOAPITimeAxis, PatternTimeBaseGivesPatternLengthTimesSamplesPerUi) {
    // The lengths cover no samples, a single one, far fewer than the 16383 bins, one more than the
    // bins, and about 2.4 samples per bin.
    for (int n : {0, 1, 500, 16384, 40000}) {
        QXDSOAPI api;
        LoadRampRecord(api, n);
        api.ApplyPTB();
        const int m = 127 * 129;
        EXPECT_EQ(api.recordLength, m) << n;
        ASSERT_EQ(api.patternPhase.size(), std::size_t(m));
        ASSERT_EQ(api.eyeTime.size(), std::size_t(2 * m));
        ASSERT_EQ(api.voltage.size(), std::size_t(2 * m));
        for (int i = 0; i < m; ++i) {
            // ASSERT stops at the first bad bin; EXPECT could print a failure for thousands of
            // them.
            ASSERT_GE(api.eyeTime[i], 0.0) << n << " " << i;
            ASSERT_LT(api.eyeTime[i], 1.0) << n << " " << i;
            ASSERT_EQ(api.eyeTime[m + i], api.eyeTime[i] + 1.0);
            ASSERT_EQ(api.voltage[m + i], api.voltage[i]);
        }
        if (n == 40000) {
            // Enough samples for every bin: each bin's mean lies within its bin.
            for (int j = 0; j < m; j += 997) {
                // The voltage equals the phase, so the mean of bin j must lie between j / m and (j
                // + 1) / m. For j = 997 that is 0.060856 to 0.060917; the 1e-9 allows for rounding
                // in the mean.
                EXPECT_GE(api.voltage[j], double(j) / m - 1e-9);
                EXPECT_LT(api.voltage[j], double(j + 1) / m + 1e-9);
            }
        }
    }
}

TEST(QXDSOAPITimeAxis, QamPatternTimeBaseTakesTheMeasuredChannel) {
    struct Case {
        int channel;
        int record;
    };
    // Channels 0 to 3 select the record of the same number; 7 and -1 are outside that range and
    // fall back to record 0.
    for (const Case c : {Case{2, 2}, Case{1, 1}, Case{3, 3}, Case{0, 0}, Case{7, 0}, Case{-1, 0}}) {
        QXDSOAPI api;
        // The coding has to be set before CalculateXValues, which then sizes the four channel
        // records to the record length.
        api.currentCoding = QAM4;
        api.configuration.patternLength = 4;
        api.configuration.samplesPerUi = 2;
        api.recordLength = 64;
        api.CalculateXValues();
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(api.qamRecords[k].size(), 64u);
            // Phases stay below 1, so the offset of 10 per channel keeps the value ranges apart:
            // record 2 holds 20 to 21, and a resampled voltage reveals its source.
            for (int i = 0; i < 64; ++i) api.qamRecords[k][i] = 10.0 * k + api.patternPhase[i];
        }
        api.currentChannel = c.channel;
        api.ApplyPTB();
        ASSERT_EQ(api.recordLength, 8);
        ASSERT_EQ(api.voltage.size(), 16u);
        for (int i = 0; i < 8; ++i) {
            // The channel records are resampled in place to 8 bins, and the selected one is then
            // found twice in the doubled voltages.
            EXPECT_EQ(api.voltage[i], api.qamRecords[c.record][i]) << c.channel;
            EXPECT_EQ(api.voltage[8 + i], api.voltage[i]);
        }
        EXPECT_GE(api.voltage[0], 10.0 * c.record);
        EXPECT_LT(api.voltage[0], 10.0 * c.record + 1.0);
        // Record 3 shrinks to 8 even when another channel is selected. Unlike the voltages, it is
        // not doubled.
        EXPECT_EQ(api.qamRecords[3].size(), 8u);
    }
}

TEST(QXDSOAPITimeAxis, EquallySpacedResamplingOnCallerVectors) {
    QXDSOAPI api;
    std::vector<double> phase, eye, y;
    api.CalculateXValues(3000, phase, eye);
    y.assign(3000, 0.25);
    // 3000 samples cannot fill 16383 bins, so bins without a sample need a value too; a constant
    // record makes 0.25 the only sensible one. The new length is returned and also stored in the
    // object's record length.
    EXPECT_EQ(api.EquallySpacedResampling(phase, eye, y), 127 * 129);
    EXPECT_EQ(api.recordLength, 127 * 129);
    EXPECT_EQ(y.size(), 2u * 127 * 129);
    EXPECT_EQ(y[5], 0.25);
    EXPECT_EQ(eye[127 * 129 + 5], eye[5] + 1.0);
}

TEST(QXDSOAPITimeAxis, ResetRawDataRestoresVoltagesAndPhases) {
    QXDSOAPI api;
    api.rawVoltage = {1.0, 2.0};
    api.rawPatternPhase = {0.1, 0.2};
    api.voltage = {9.0};
    api.patternPhase = {0.9};
    api.eyeTime = {0.5};
    api.ResetRawData();
    EXPECT_EQ(api.voltage, api.rawVoltage);
    EXPECT_EQ(api.patternPhase, api.rawPatternPhase);
    // Eye times have no raw copy to return to, so they keep their single element beside two
    // restored phases.
    EXPECT_EQ(api.eyeTime, std::vector<double>{0.5});
}

TEST(QXDSOAPITimeAxis, AlignXToCenterOnlyForNrzAndQam4) {
    struct Case {
        int coding;
        double in;
        double out;
    };
    // The shift is 0.5 minus the given centre of 0.3, and the result wraps into one unit interval:
    // 0.3 becomes 0.5, and 1.9 becomes 2.1, then 0.1. Other codings pass through unchanged, even
    // above 1.
    const Case cases[] = {
        {NRZ, 0.3, 0.5},  {NRZ, 1.9, 0.1},  {QAM4, 0.3, 0.5}, {QAM4, 1.9, 0.1},
        {PAM4, 0.3, 0.3}, {PAM4, 1.9, 1.9}, {QAM16, 1.9, 1.9}, {AUTO_DETECT, 0.3, 0.3},
    };
    for (const Case& c : cases) {
        QXDSOAPI api;
        api.currentCoding = c.coding;
        double t[2] = {c.in, 42.0};
        api.AlignXToCenter(1, t, 0.3);
        EXPECT_NEAR(t[0], c.out, 1e-12) << c.coding << " " << c.in;
        // The count of 1 limits the work to the first element.
        EXPECT_EQ(t[1], 42.0);

        std::vector<double> eye{c.in, 0.0, c.in, 0.0};
        // Here a count of 2 covers four elements, because eye times are doubled. The second half
        // is wrapped as well: 1.9 comes out as 0.1, not 1.1.
        api.AlignXEyeToCenter(2, eye, 0.3);
        EXPECT_NEAR(eye[0], c.out, 1e-12);
        EXPECT_NEAR(eye[2], c.out, 1e-12);
    }
}

TEST(QXDSOAPITimeAxis, SoftwareAveragingOfBlocks) {
    struct Case {
        std::vector<double> in;
        int count;
        std::vector<double> out;
    };
    // The record is cut into count blocks of size / count samples, and samples at the same place
    // in the blocks are averaged. Six samples with count 3 give blocks of 2: (1 + 3 + 5) / 3 = 3
    // and (2 + 4 + 6) / 3 = 4. Counts below 2 change nothing; more blocks than samples leave an
    // empty result.
    const Case cases[] = {
        {{1, 2, 3, 4, 5, 6}, 3, {3, 4}},
        {{1, 2, 3, 4, 5, 6}, 2, {2.5, 3.5, 4.5}},
        {{1, 2, 3, 4, 5, 6, 7}, 3, {3, 4}},  // the sample beyond the last whole block is dropped
        {{1, 2, 3, 4, 5, 6}, 1, {1, 2, 3, 4, 5, 6}},
        {{1, 2, 3, 4, 5, 6}, 0, {1, 2, 3, 4, 5, 6}},
        {{1, 2, 3, 4, 5, 6}, -2, {1, 2, 3, 4, 5, 6}},
        {{1, 2}, 3, {}},
        {{}, 2, {}},
        // Each term is divided before it is added: (0.1 + 0.1 + 0.1) / 3 would
        // give 0.10000000000000002 and (1e308 + 1e308) / 2 infinity.
        {{0.1, 0.1, 0.1}, 3, {0.1}},
        {{1e308, 1e308}, 2, {1e308}},
    };
    QXDSOAPI api;
    for (const Case& c : cases) {
        std::vector<double> v = c.in;
        api.PerformSoftwareAveraging(v, c.count);
        EXPECT_EQ(v, c.out) << c.count;
    }
}

TEST(QXDSOAPITimeAxis, MismatchedRecordVectorsAreHandledWithinBounds) {
    // Records a caller may set through SetXValues and SetYValues: voltages
    // shorter than the phases, no phases, a record length beyond both.
    struct Case {
        std::size_t phases;
        std::size_t volts;
        int recordLength;
    };
    for (const Case c : {Case{300, 0, 300}, Case{300, 10, 300}, Case{0, 50, 0}, Case{20, 20, 5000}}) {
        QXDSOAPI api;
        api.recordLength = static_cast<int>(c.phases);
        std::vector<double> phase, eye;
        api.CalculateXValues(static_cast<int>(c.phases), phase, eye);
        api.SetXValues(eye, phase);
        api.SetYValues(std::vector<double>(c.volts, 0.5));
        // The length is set after the vectors, so sorting, centring and resampling all meet the
        // mismatch, for example 5000 against 20 phases.
        api.recordLength = c.recordLength;
        api.SortYData(phase, api.voltage);
        api.AlignXEyeToCenter(c.recordLength, api.eyeTime, 0.3);
        api.ApplyPTB();
        const std::size_t m = 127 * 129;
        EXPECT_EQ(api.patternPhase.size(), m);
        EXPECT_EQ(api.eyeTime.size(), 2 * m);
        EXPECT_EQ(api.voltage.size(), 2 * m);

        std::vector<double> y(c.volts, 0.25);
        // Every phase is 0.5, so all samples share the bin from 8191 / 16383 to 8192 / 16383. The
        // record length is already 16383 from ApplyPTB, which no longer matches these vectors.
        std::vector<double> callerPhase(c.phases, 0.5), callerEye;
        EXPECT_EQ(api.EquallySpacedResampling(callerPhase, callerEye, y), int(m));
        EXPECT_EQ(y.size(), 2 * m);
    }
    // QAM channel records left empty by an earlier coding.
    QXDSOAPI qam;
    qam.recordLength = 64;
    qam.CalculateXValues();
    // The coding changes only after the time base was computed, the reverse of the order that
    // sizes the channel records.
    qam.currentCoding = QAM16;
    qam.configuration.patternLength = 4;
    qam.configuration.samplesPerUi = 2;
    qam.ApplyPTB();
    EXPECT_EQ(qam.recordLength, 8);
    EXPECT_EQ(qam.voltage.size(), 16u);
}

TEST(QXDSOAPITimeAxis, SortYDataReordersTheRecordLengthByX) {
    QXDSOAPI api;
    api.recordLength = 3;
    std::vector<double> y{10, 20, 30, 40};
    api.SortYData({0.5, 0.1, 0.3, 0.0}, y);
    // Only the first three values are sorted, by x 0.1, 0.3, 0.5. The fourth stays last although
    // its x of 0.0 is the smallest.
    EXPECT_EQ(y, (std::vector<double>{20, 30, 10, 40}));
    // Linear interpolation at x = 1.5, halfway between the points (1, 10) and (2, 20).
    EXPECT_EQ(api.InterpolateX(1.5, 1.0, 10.0, 2.0, 20.0), 15.0);
}

}  // namespace
