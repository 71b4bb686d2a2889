// The measurement dispatcher: which steps a flag block runs, the eye steps
// (heights, widths, transition times, TDEC), and the PAM4 and optical steps
// (level mismatch, extinction ratio, optical power, outer OMA and TDECQ).

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "eye/EyeMeasurements.h"
#include "support/ScopeRecords.h"
#include "support/Waveforms.h"

namespace {

using A = QXDSOAPI::ActivationParams;
using R = QXDSOAPI::MeasurementResults;
// Value a result field holds until a step stores something in it. The tests compare against it
// exactly, so it has to stay an ordinary number; a NaN would make the equality checks on
// unmeasured fields fail.
constexpr double kMarker = QXDSOAPI::kNotMeasured;

// Both codings share 64 samples per UI and linear edges over half a UI. Only PAM4 sets a noise
// level here; NRZ keeps the default of the options.
testsupport::Waveform Record(E_SIGNAL_CODING coding, std::vector<double> levels) {
    testsupport::WaveformOptions o;
    o.samplesPerUi = 64;
    o.symbolRateGBd = 10.3125;
    o.levels = levels;
    o.edgeFraction = 0.5;
    if (coding == PAM4) {
        // One percent of the outer swing: levels 0 to 0.3 V give a sigma of 0.003 V.
        o.noiseSigma = 0.01 * (levels.back() - levels.front());
        // PRBS7 repeats after 127 bits, an odd number that can't be split into two-bit symbols.
        // Two periods, 254 bits, give 127 whole symbols, so PAM4 and NRZ records both have a
        // pattern length of 127.
        return testsupport::MakePam4(testsupport::BitsToPam4(testsupport::PrbsBits(7, 254)), o);
    }
    return testsupport::MakeNrz(testsupport::PrbsPeriod(7), o);
}

// An initialised record on the pattern time base: NRZ 0 / 0.4 V, or PAM4
// 0, 0.1, 0.2, 0.3 V.
void Prepare(QXDSOAPI& api, E_SIGNAL_CODING coding) {
    const std::vector<double> levels =
        coding == PAM4 ? std::vector<double>{0.0, 0.1, 0.2, 0.3} : std::vector<double>{0.0, 0.4};
    testsupport::LoadScopeRecord(api, coding, Record(coding, levels));
    // The time base comes first, since the clean reference and the initialisation below work on
    // the record it prepares.
    api.ApplyPTB();
    // Built for the 127 symbols of both record kinds. The SNDR and steady-state voltage
    // calculations take this reference as an input next to the record.
    api.cleanReference = api.prepareCleanReferenceForAlignmentAndPAM4Measurements(127, false);
    // Initialisation already fills some result fields. Tests that plant their own levels or
    // samples therefore do so after Prepare, and tests that look for untouched fields take their
    // snapshot after it.
    api.InitializeMeasurements(QXDSOAPI::LOCK_CHECK_LOCKED);
}

// Clears the flags held by the object and copies the cleared block, so the returned block carries
// the listed flags and no leftovers. The listed flags are set in the copy alone; they take effect
// when the block is passed to DoRequiredMeasurements.
A Block(QXDSOAPI& api, std::initializer_list<bool A::*> flags) {
    api.ClearAllFlags();
    A block = api.requested;
    for (bool A::*f : flags) block.*f = true;
    return block;
}

// Whether a record is optical is a connection parameter, not part of the configuration. Tests that
// also use Prepare call this first, so that initialisation already sees an optical input.
void MakeOptical(QXDSOAPI& api) {
    QXDSO::ConnectionParams params;
    params.optical = true;
    api.UpdateConnectionParams(params);
}

// One row of the step table. Fields in measured must leave the marker, fields in untouched must
// keep the value they had before the dispatch, which need not be the marker. A field in neither
// list isn't checked.
struct StepCase {
    const char* name;
    E_SIGNAL_CODING coding;
    std::vector<bool A::*> flags;
    std::vector<double R::*> measured;
    std::vector<double R::*> untouched;
    bool optical = false;
};

// Each row gives a flag block and the fields it may and may not change. Rows without flags matter
// too: on an optical record the average power, and for NRZ the OMA, are stored without being
// requested.
TEST(QXDSOAPIDispatcher, FlagBlocksRunExactlyTheirSteps) {
    const std::vector<StepCase> cases = {
        {"vrms alone", NRZ, {&A::vrms}, {&R::vrms}, {&R::eyeHeight, &R::jitterP2P, &R::snr, &R::riseTimeEye,
                                                    &R::verticalEyeClosure, &R::steadyStateVoltage}},
        {"steady-state voltage alone passes the pattern gate", PAM4, {&A::steadyStateVoltage},
         {&R::steadyStateVoltage}, {&R::vrms, &R::eyeHeight, &R::sndr, &R::pam4Hmid}},
        {"rise and fall from the eye", NRZ, {&A::riseTimeEye},
         {&R::riseTimeEye, &R::fallTimeEye, &R::riseTimeEyeStartX, &R::riseTimeEyeEndX, &R::fallTimeEyeStartX,
          &R::fallTimeEyeEndX},
         {&R::jitterP2P, &R::eyeHeight}},
        {"transition times are two-level only", PAM4, {&A::riseTimeEye}, {}, {&R::riseTimeEye, &R::fallTimeEye}},
        {"snr", NRZ, {&A::snr}, {&R::snr}, {&R::eyeHeight}},
        {"nrz eye height", NRZ, {&A::eyeHeight}, {&R::eyeHeight, &R::eyeHeightTop, &R::eyeHeightBase},
         {&R::eyeWidth, &R::pam4Vmid, &R::vrms}},
        {"nrz jitter", NRZ, {&A::jitterP2P}, {&R::jitterP2P, &R::jitterRms, &R::jitterStartX, &R::jitterEndX,
                                              &R::eyeWidth},
         {&R::eyeHeight}},
        {"vertical eye closure measures the height first", NRZ, {&A::verticalEyeClosure},
         {&R::eyeHeight, &R::verticalEyeClosure}, {&R::jitterP2P}},
        {"electrical TDEC is not measured", NRZ, {&A::tdec}, {}, {&R::tdec, &R::oma}},
        {"pam4 widths", PAM4, {&A::eyeWidth},
         {&R::pam4Hupp, &R::pam4Hmid, &R::pam4Hlow, &R::pam4HuppStartX, &R::pam4HlowEndX}, {&R::eyeWidth,
                                                                                            &R::jitterP2P}},
        {"pam4 heights", PAM4, {&A::eyeHeight},
         {&R::pam4Vupp, &R::pam4Vmid, &R::pam4Vlow, &R::pam4VuppTop, &R::pam4VlowBase, &R::eyeHeight},
         {&R::pam4Hmid}},
        {"snr is two-level only", PAM4, {&A::snr}, {}, {&R::snr}},
        {"sndr is four-level only", NRZ, {&A::sndr}, {}, {&R::sndr}},
        {"pam4 level mismatch", PAM4, {&A::pam4Rlm}, {&R::pam4Rlm, &R::pam4LevelSpacingRatio}, {&R::eyeHeight}},
        {"level mismatch is four-level only", NRZ, {&A::pam4Rlm}, {}, {&R::pam4Rlm}},
        {"nothing runs the optical steps on an electrical record", NRZ, {}, {},
         {&R::aop, &R::oma, &R::er, &R::aopMeasured}},
        {"optical NRZ TDEC", NRZ, {&A::tdec}, {&R::tdec, &R::oma, &R::er, &R::aop}, {&R::eyeHeight}, true},
        {"TDEC is NRZ only", QAM4, {&A::tdec}, {&R::oma, &R::aop}, {&R::tdec}, true},
        {"optical four-level records have no OMA step", PAM4, {}, {&R::aop, &R::aopDbm},
         {&R::oma, &R::er, &R::tdec}, true},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        QXDSOAPI api;
        if (c.optical) MakeOptical(api);
        Prepare(api, c.coding);
        // Taken between initialisation and dispatch, so that a field set by Prepare isn't mistaken
        // for the work of a step.
        const R before = api.results;
        // Block takes an initializer list, which can't be made from the row's vector, so the flags
        // are added one by one to an empty block.
        A block = Block(api, {});
        for (bool A::*f : c.flags) block.*f = true;
        // A row whose flag doesn't fit its coding, such as snr on PAM4, still returns true: a
        // skipped step is no failure.
        EXPECT_TRUE(api.DoRequiredMeasurements(block));
        for (double R::*f : c.measured) {
            // Shows that the step stored something, not that the value is right; a NaN would pass
            // as well. The values themselves are checked in the tests further down.
            EXPECT_NE(api.results.*f, kMarker);
        }
        for (double R::*f : c.untouched) {
            EXPECT_EQ(api.results.*f, before.*f);
        }
        // Only a block with a flag of the pattern steps gets past step 14
        // and takes the pattern main points.
        const bool patternStep = std::any_of(c.flags.begin(), c.flags.end(), [](bool A::*f) {
            return f == &A::verticalEyeClosure || f == &A::sndr || f == &A::steadyStateVoltage;
        });
        // The flag decides, not the outcome: the NRZ row with sndr expects the main points to be
        // taken although no SNDR is stored for two levels.
        EXPECT_EQ(api.patternMainPoints.waveform.empty(), !patternStep);
    }
}

// Requesting the eye height on PAM4 also re-centres the decision thresholds. Each becomes the
// middle of its own eye opening, and the crossing level follows the middle eye.
TEST(QXDSOAPIDispatcher, Pam4EyeHeightIsTheSmallestAndMovesTheThresholds) {
    QXDSOAPI api;
    Prepare(api, PAM4);
    api.DoRequiredMeasurements(Block(api, {&A::eyeHeight}));
    const R& r = api.results;
    EXPECT_EQ(api.GetEyeHeight(), std::min({r.pam4Vupp, r.pam4Vmid, r.pam4Vlow}));
    // Neighbouring levels are 0.1 V apart, so even the smallest of the three eyes must be open by
    // more than half that spacing.
    EXPECT_GT(api.GetEyeHeight(), 0.05);
    EXPECT_EQ(api.GetCrossingY(), (r.pam4VmidTop + r.pam4VmidBase) / 2.0);
    // The middle eye lies between 0.1 V and 0.2 V, hence a centre near 0.15 V.
    EXPECT_NEAR(api.GetCrossingY(), 0.15, 0.01);
    // The thresholds aren't stored in order of voltage: index 0 is the upper eye, 1 the lower and
    // 2 the middle.
    EXPECT_EQ(api.locatedEye.crossingLevels[0], (r.pam4VuppTop + r.pam4VuppBase) / 2.0);
    EXPECT_EQ(api.locatedEye.crossingLevels[1], (r.pam4VlowTop + r.pam4VlowBase) / 2.0);
    EXPECT_EQ(api.locatedEye.crossingLevels[2], api.GetCrossingY());
}

TEST(QXDSOAPIDispatcher, VerticalEyeClosureAndEyeSkew) {
    QXDSOAPI electrical;
    Prepare(electrical, NRZ);
    electrical.DoRequiredMeasurements(Block(electrical, {&A::verticalEyeClosure}));
    const R& e = electrical.results;
    // The closure flag brings the eye height with it, as the formula needs both. An amplitude of
    // 0.4 V with a height of 0.38 V would give 20 log10(1.0526), about 0.45 dB.
    EXPECT_DOUBLE_EQ(e.verticalEyeClosure, 20.0 * std::log10(e.eyeAmplitude / e.eyeHeight));
    EXPECT_GE(e.verticalEyeClosure, 0.0);
    // Below 1 dB means the eye height is more than 0.891 of the amplitude, which the NRZ record
    // must reach.
    EXPECT_LT(e.verticalEyeClosure, 1.0);

    // Optical: against the OMA of the optical step, in 10 log10.
    QXDSOAPI optical;
    QXDSO::ConnectionParams params;
    params.optical = true;
    optical.UpdateConnectionParams(params);
    Prepare(optical, NRZ);
    optical.DoRequiredMeasurements(Block(optical, {&A::verticalEyeClosure}));
    const R& o = optical.results;
    // The closure of an optical record is referred to the OMA, so the optical step has to run
    // before the closure step even though no flag asks for it.
    EXPECT_NE(o.oma, kMarker);
    // Starts as the eye height, which remains the value used below if the call leaves it alone.
    double a0 = o.eyeHeight;
    optical.eyeMeasurements.CalculateOpticalA0(optical.eyeTime, optical.voltage, optical.locatedEye, a0);
    const double expected = 10.0 * std::log10(o.oma / a0);
    // A negative ratio makes the logarithm NaN, and NaN never equals itself, so that outcome needs
    // its own comparison.
    EXPECT_TRUE(o.verticalEyeClosure == expected || (std::isnan(expected) && std::isnan(o.verticalEyeClosure)));
    EXPECT_NE(o.verticalEyeClosure, kMarker);

    QXDSOAPI pam4;
    Prepare(pam4, PAM4);
    pam4.DoRequiredMeasurements(Block(pam4, {&A::verticalEyeClosure, &A::pam4EyeSkew}));
    const R& p = pam4.results;
    // For four levels the closure is formed from the amplitude and height of all three eyes, so
    // this single flag must also have filled those six fields.
    EXPECT_DOUBLE_EQ(p.verticalEyeClosure, EyeMeasurements::CalculateVerticalEyeClosurePam4(
                                               false, p.pam4AVupp, p.pam4Vupp, p.pam4AVmid, p.pam4Vmid, p.pam4AVlow,
                                               p.pam4Vlow));
    for (double skew : p.pam4EyeSkew) EXPECT_NE(skew, kMarker);
}

TEST(QXDSOAPIDispatcher, NrzEyeWidthAndJitterMakeOneUnitInterval) {
    QXDSOAPI api;
    Prepare(api, NRZ);
    api.DoRequiredMeasurements(Block(api, {&A::eyeWidth}));
    // 1000 / 10.3125 GBd is a unit interval of 96.97 ps. Width and jitter split it between them,
    // so the width flag alone must store both, and their sum holds to rounding.
    EXPECT_NEAR(api.GetEyeWidth() + api.GetJitterP2P(), 1000.0 / 10.3125, 1e-9);
    EXPECT_GT(api.GetEyeWidth(), 0.5 * 1000.0 / 10.3125);
    // Edge positions are reported with the crossing at 0.5 UI.
    for (double x : {api.GetJitterStartX(), api.GetJitterEndX()}) {
        // Positions are fractions of one UI in a half-open range: 1.0 would already be position 0
        // of the next interval.
        EXPECT_GE(x, 0.0);
        EXPECT_LT(x, 1.0);
    }
}

TEST(QXDSOAPIDispatcher, TransitionTimesOutsideOneUnitIntervalAreStoredAsZero) {
    QXDSOAPI api;
    Prepare(api, NRZ);
    api.DoRequiredMeasurements(Block(api, {&A::riseTimeEye, &A::fallTimeEye}));
    // Linear edges over half a UI: 20 % to 80 % takes 0.3 UI.
    const double ui = 1000.0 / 10.3125;
    // 0.3 UI is 29.09 ps here, and the tolerance of 0.05 UI is 4.85 ps.
    EXPECT_NEAR(api.results.riseTimeEye, 0.3 * ui, 0.05 * ui);
    EXPECT_NEAR(api.results.fallTimeEye, 0.3 * ui, 0.05 * ui);
    EXPECT_LT(api.results.riseTimeEyeStartX, api.results.riseTimeEyeEndX);

    // An upper reference level no sample reaches leaves the engine one empty
    // band (median 0): the rise time comes out above one UI and the fall time
    // negative. Both are stored as 0.
    api.configuration.nrzWindowEnd = 1.5;
    // Runs on the same object, whose fields still hold the valid times from above. Reading 0
    // afterwards shows that an out-of-range result overwrites the old one instead of leaving it in
    // place.
    api.DoRequiredMeasurements(Block(api, {&A::riseTimeEye}));
    EXPECT_EQ(api.results.riseTimeEye, 0.0);
    EXPECT_EQ(api.results.fallTimeEye, 0.0);
}

TEST(QXDSOAPIDispatcher, RiseAndFallTimesFromTheEyeAreTheirOwnEdges) {
    // Rising edges over half a UI, falling edges over 0.4 UI: 20 % to 80 %
    // takes 0.3 UI up and 0.24 UI down.
    testsupport::WaveformOptions o;
    o.samplesPerUi = 64;
    o.symbolRateGBd = 10.3125;
    o.levels = {0.0, 0.4};
    o.edgeFraction = 0.5;
    testsupport::Waveform wave = testsupport::MakeNrz(testsupport::PrbsPeriod(7), o);
    o.edgeFraction = 0.4;
    // Same symbols and same sample grid as the first waveform, differing only in edge length, so
    // samples can be exchanged index by index.
    const testsupport::Waveform falling = testsupport::MakeNrz(testsupport::PrbsPeriod(7), o);
    const size_t symbols = wave.symbols.size();
    for (size_t k = 0; k < symbols; ++k) {
        // True when symbol k is lower than its predecessor, that is, when it begins with a falling
        // edge. Adding symbols - 1 before the modulo lets symbol 0 compare with the last one, 126
        // of 127, without an unsigned underflow.
        if (wave.symbols[k] < wave.symbols[(k + symbols - 1) % symbols]) {
            for (size_t i = k * 64; i < (k + 1) * 64; ++i) wave.volts[i] = falling.volts[i];
        }
    }
    QXDSOAPI api;
    // Loaded directly, because Prepare would build its own record with equal edges. The clean
    // reference is left out, as the edge times are taken from the eye.
    testsupport::LoadScopeRecord(api, NRZ, wave);
    api.ApplyPTB();
    api.InitializeMeasurements(QXDSOAPI::LOCK_CHECK_LOCKED);
    api.DoRequiredMeasurements(Block(api, {&A::riseTimeEye}));
    const double ui = 1000.0 / 10.3125;
    // The two expected times differ by 0.06 UI and the tolerance is 0.02 UI, so swapped or
    // averaged edges would fail.
    EXPECT_NEAR(api.GetRiseTimeEye(), 0.3 * ui, 0.02 * ui);
    EXPECT_NEAR(api.GetFallTimeEye(), 0.24 * ui, 0.02 * ui);
    // Each edge's start and end positions span its own time.
    EXPECT_NEAR(api.GetRiseTimeEyeEndX() - api.GetRiseTimeEyeStartX(), api.GetRiseTimeEye() / ui, 1e-9);
    EXPECT_NEAR(api.GetFallTimeEyeEndX() - api.GetFallTimeEyeStartX(), api.GetFallTimeEye() / ui, 1e-9);
}

TEST(QXDSOAPIDispatcher, MaskTestThenMarginSearchKeepsTheSearchCount) {
    QXDSOAPI api;
    Prepare(api, NRZ);
    // A hexagon in volts inside the 0 ... 0.4 V eye: tips 0.2 and 0.8 UI from
    // the crossing at 0.2 V, flat from 0.35 to 0.65 UI between 0.12 and
    // 0.28 V; grown by 90 % at the fixed margin it reaches into the edges,
    // and the search finds a margin with no failing sample.
    api.ConfigureMaskMeasurements(false, 0.0, 90, 0.2, 0.35, 0.65, 0.8, 0.0, 0.0, false, 0.2, 0.12, 0.28, 0.0, 0.0,
                                  0.0, 0.0, false);
    // Clears the results before each run, so a count or margin can't carry over from the previous
    // one. Returns the failing count and the margin as a pair for comparison.
    auto run = [&](std::initializer_list<bool A::*> flags) {
        api.ClearAllMeasurements();
        api.DoRequiredMeasurements(Block(api, flags));
        return std::make_pair(api.results.failingPointsCount, api.results.maskMargin);
    };
    const auto fixed = run({&A::maskTest});
    EXPECT_TRUE(api.eyeMask.absoluteLevels);
    EXPECT_EQ(fixed.second, 90.0);
    EXPECT_GT(fixed.first, 0);
    // Stops the test here if no sample was counted, since the next check divides by this number.
    ASSERT_GT(api.eyeMask.significantCount, 0);
    EXPECT_DOUBLE_EQ(api.results.maskHitRatio,
                     static_cast<double>(fixed.first) / static_cast<double>(api.eyeMask.significantCount));
    const auto search = run({&A::maskMarginSearch});
    EXPECT_EQ(search.first, 0);
    EXPECT_NE(search.second, 90.0);
    EXPECT_EQ(api.results.maskHitRatio, 0.0);
    // Both: the fixed test first, the search second; the search's count stays.
    EXPECT_EQ(run({&A::maskTest, &A::maskMarginSearch}), search);

    // With flag 20 the coordinates are taken relative to the levels.
    run({&A::maskTest, &A::maskRelative});
    EXPECT_FALSE(api.eyeMask.absoluteLevels);
    // Mask steps are two-level only.
    api.configuration.signalCoding = PAM4;
    run({&A::maskTest, &A::maskMarginSearch});
    // After a run without mask steps the count reads 0, while margin and hit ratio keep the
    // marker. A count of 0 alone therefore doesn't prove that a mask was tested.
    EXPECT_EQ(api.results.failingPointsCount, 0);
    EXPECT_EQ(api.results.maskMargin, kMarker);
    EXPECT_EQ(api.results.maskHitRatio, kMarker);
    // No sample tested: no hit ratio.
    api.configuration.signalCoding = NRZ;
    api.eyeTime.clear();
    api.voltage.clear();
    run({&A::maskTest});
    EXPECT_EQ(api.results.failingPointsCount, 0);
    // Zero failing out of zero tested samples is 0 / 0, a NaN. This differs from the marker, which
    // means that the mask steps didn't run at all.
    EXPECT_TRUE(std::isnan(api.results.maskHitRatio));
}

TEST(QXDSOAPIDispatcher, Pam4LevelMismatchFromTheFourLevels) {
    struct Case {
        double l0, l1, l2, l3, spacing, rlm;
    };
    // For levels 0, 0.9, 2.1, 3 the ideal spacing is 1 and the smallest is 0.9, a spacing ratio of
    // 0.9. Around the middle of 1.5 the inner levels sit at 0.6 / 1.5 = 0.4 of the half swing, and
    // the mismatch is the smaller of 3 x 0.4 and 2 - 3 x 0.4, which is 0.8.
    for (const Case c : {Case{0, 1, 2, 3, 1.0, 1.0}, Case{0, 0.9, 2.1, 3, 0.9, 0.8}}) {
        QXDSOAPI api;
        api.configuration.signalCoding = PAM4;
        // Has to come before the levels are planted, as it would erase them. No record is loaded:
        // this step needs nothing but the four levels.
        api.ClearAllMeasurements();
        // Rising voltage: zero, one, three, two.
        api.results.zeroLevel = c.l0;
        api.results.oneLevel = c.l1;
        // The third level in voltage goes into threeLevel and the highest into twoLevel, matching
        // the Gray order 00, 01, 11, 10.
        api.results.threeLevel = c.l2;
        api.results.twoLevel = c.l3;
        api.DoRequiredMeasurements(Block(api, {&A::pam4Rlm}));
        EXPECT_NEAR(api.results.pam4LevelSpacingRatio, c.spacing, 1e-12);
        EXPECT_NEAR(api.results.pam4Rlm, c.rlm, 1e-12);
        // Without flag 39, 44 or 40 the outer OMA levels are 0.
        EXPECT_EQ(api.GetOuterOmaLevelOne(), 0.0);
        EXPECT_EQ(api.GetOuterOmaLevelZero(), 0.0);
        EXPECT_EQ(api.results.outerOma, QXDSOAPI::kNotMeasured);
    }
}

TEST(QXDSOAPIDispatcher, SndrAndSteadyStateVoltageFromOneFitAreTheSeparateCalls) {
    // The dispatcher fits the record once for both; each value must be what
    // its own public call gives on the same record, bit for bit, and a flag
    // left off leaves its field alone.
    struct Case {
        const char* name;
        std::vector<bool A::*> flags;
        bool sndr, steadyStateVoltage;
    };
    const std::vector<Case> cases = {
        {"sndr alone", {&A::sndr}, true, false},
        {"steady-state voltage alone", {&A::steadyStateVoltage}, false, true},
        {"both", {&A::sndr, &A::steadyStateVoltage}, true, true},
        {"both with the random noise measured", {&A::sndr, &A::steadyStateVoltage, &A::noiseDecomposition}, true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QXDSOAPI api;
        Prepare(api, PAM4);
        // Serves as input for the separate calls and as proof that the dispatcher didn't alter the
        // samples; equality bit for bit would mean nothing on a changed record.
        const std::vector<double> record = api.voltage;
        const R before = api.results;
        A block = Block(api, {});
        for (bool A::*f : c.flags) block.*f = true;
        ASSERT_TRUE(api.DoRequiredMeasurements(block));
        ASSERT_EQ(api.voltage, record);
        const R& r = api.results;

        const int spu = api.configuration.samplesPerUi;
        const int symbols = api.configuration.patternLength;
        const bool doubledQ = api.configuration.doubledQPattern;
        EyeMeasurements eye;
        double sndr = 0.0, steadyStateVoltage = 0.0;
        // Takes the random noise as the dispatcher left it. Without the noise step that is still
        // the marker, so both sides work with the same input in every row.
        eye.CalculateSNDR_IEEE(spu, symbols, record, api.cleanReference, r.rnRms, false, doubledQ, sndr);
        eye.CalculateSteadyStateVoltage_IEEE(spu, symbols, record, api.cleanReference, false, doubledQ,
                                             steadyStateVoltage);
        // Two infinities compare equal, so the equality checks below could pass without a usable
        // value; these checks rule that out first.
        ASSERT_TRUE(std::isfinite(sndr));
        ASSERT_TRUE(std::isfinite(steadyStateVoltage));
        EXPECT_EQ(r.sndr, c.sndr ? sndr : before.sndr);
        EXPECT_EQ(r.steadyStateVoltage, c.steadyStateVoltage ? steadyStateVoltage : before.steadyStateVoltage);
        // With the noise step the SNDR took a measured noise, not the marker.
        if (c.flags.size() == 3) {
            EXPECT_NE(r.rnRms, kMarker);
        }
    }
}

TEST(QXDSOAPIDispatcher, OpticalExtinctionRatioWithAndWithoutTheCorrectionFactor) {
    struct Case {
        double factor;
        double er;
    };
    // Levels 2 and 1 give 10 log10(2) = 3.0103 dB. With the factor 10 the expected 3.9794 dB is a
    // linear ratio of 2.5, which equals 2 / (1 - 0.10 x 2).
    for (const Case c : {Case{0.0, 3.0103}, Case{10.0, 3.9794}}) {
        QXDSOAPI api;
        MakeOptical(api);
        Prepare(api, NRZ);
        api.configuration.erCorrection = false;
        api.configuration.erCorrectionFactor = c.factor;
        // Planted after Prepare, whose initialisation would otherwise replace them with the levels
        // of the record.
        api.results.oneLevel = 2.0;
        api.results.zeroLevel = 1.0;
        api.DoRequiredMeasurements(Block(api, {}));
        EXPECT_NEAR(api.results.er, c.er, 5e-5) << c.factor;
        EXPECT_GT(api.results.oma, 0.0);
        // Dividing by 1000 turns microwatts into milliwatts, the reference of dBm.
        EXPECT_NEAR(api.results.omaDbm, 10.0 * std::log10(api.results.oma / 1000.0), 1e-12);
    }
}

TEST(QXDSOAPIDispatcher, AverageOpticalPowerOfTheRecordAndOfTheBoardManager) {
    QXDSOAPI api;
    MakeOptical(api);
    Prepare(api, NRZ);
    // A constant record makes the average exact: 500 uW is 0.5 mW, or -3.0103 dBm. The length is
    // kept so that the samples still match their eye times.
    api.voltage.assign(api.voltage.size(), 500.0);
    // The power reported by the board is kept apart from the one calculated from the record. A
    // different value, 250 uW or -6.0206 dBm, shows up any mix-up of the two.
    api.connectionManager.lastAop = 250.0;
    api.DoRequiredMeasurements(Block(api, {}));
    EXPECT_DOUBLE_EQ(api.results.aop, 500.0);
    EXPECT_NEAR(api.results.aopDbm, -3.0103, 5e-5);
    EXPECT_EQ(api.results.aopMeasured, 250.0);
    EXPECT_NEAR(api.results.aopMeasuredDbm, -6.0206, 5e-5);
}

TEST(QXDSOAPIDispatcher, TdecqOnlyWithTheActivePatternProcessingSwitch) {
    for (bool processing : {false, true}) {
        SCOPED_TRACE(processing);
        QXDSOAPI api;
        Prepare(api, PAM4);
        api.configuration.samplesPerUi = 129;
        api.activePatternProcessing = processing;
        const R before = api.results;
        // The same flag has two effects: the outer OMA and its levels are stored in both passes,
        // while TDECQ and its companion values also need the processing switch.
        api.DoRequiredMeasurements(Block(api, {&A::tdecq}));
        EXPECT_NE(api.results.outerOma, kMarker);
        EXPECT_NE(api.results.outerOmaLevelOne, kMarker);
        EXPECT_NE(api.results.outerOmaLevelZero, kMarker);
        EXPECT_EQ(api.results.er, kMarker);  // flag 44 not set
        if (!processing) {
            EXPECT_EQ(api.results.tdecq, kMarker);
            EXPECT_EQ(api.results.tdecqCeq, before.tdecqCeq);
            continue;
        }
        EXPECT_NE(api.results.tdecq, kMarker);
        for (double R::*f : {&R::tdecqCeq, &R::tdecqSigmaLeft, &R::tdecqSigmaRight, &R::tdecqScopeNoise}) {
            EXPECT_NE(api.results.*f, before.*f);
        }
        // TDECQ works from results of the same run, so outer OMA and crossing position must be
        // settled before its parameters are filled.
        EXPECT_EQ(api.tdecqParams.oma, api.results.outerOma);
        EXPECT_EQ(api.tdecqParams.eyeStart, api.results.crossingX);
    }
}

TEST(QXDSOAPIDispatcher, Pam4ExtinctionRatioFromTheOuterLevels) {
    QXDSOAPI api;
    Prepare(api, PAM4);
    // With 0.3 and -0.03 the ratio is -10. The expected 10 dB is 10 log10 of its magnitude, so a
    // slightly negative zero level still yields a finite result.
    api.results.twoLevel = 0.3;
    api.results.zeroLevel = -0.03;
    api.DoRequiredMeasurements(Block(api, {&A::extinctionRatio}));
    EXPECT_NEAR(api.results.er, 10.0, 1e-12);
    EXPECT_NE(api.results.outerOma, kMarker);
}

}  // namespace

namespace {

TEST(QXDSOAPIDispatcher, EveryFlagOnAnEmptyOrUninitialisedRecordIsSafe) {
    A all;
    // Sets the flags by index through pointers to members, so the block doesn't depend on their
    // names.
    for (int i = 0; i < 54; ++i) all.*QXDSOAPI::ActivationFlag(i) = true;
    for (E_SIGNAL_CODING coding : {AUTO_DETECT, NRZ, PAM4, QAM4, QAM16}) {
        for (bool optical : {false, true}) {
            SCOPED_TRACE(testing::Message() << coding << optical);
            QXDSOAPI api;
            if (optical) MakeOptical(api);
            api.configuration.signalCoding = coding;
            api.activePatternProcessing = true;
            api.patternPhase.clear();
            api.eyeTime.clear();
            api.voltage.clear();
            api.ClearAllMeasurements();
            // Having nothing to measure isn't an error: the call returns true for each coding,
            // electrical and optical, with all three record vectors empty.
            EXPECT_TRUE(api.DoRequiredMeasurements(all));
            // A short host record that was never initialised.
            api.patternPhase.assign(10, 0.5);
            // The lengths 10, 7 and 13 differ on purpose for this check: a step that took its
            // bound from one vector and indexed another would run past an end. Results of the
            // first call aren't cleared in between.
            api.eyeTime.assign(7, 0.5);
            api.voltage.assign(13, 0.1);
            EXPECT_TRUE(api.DoRequiredMeasurements(all));
        }
    }
}

}  // namespace
