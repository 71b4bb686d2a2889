// Measurement getters: the getter table walked getter by getter (which
// values run the dispatcher, with exactly which flags), a fresh value kept
// for the next call, the getters with their own rules, and the channel time
// difference.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/ScopeRecords.h"
#include "support/Waveforms.h"

namespace {

using A = QXDSOAPI::ActivationParams;
// Results hold exactly this number while unmeasured, and the getters look for it by exact
// comparison.
constexpr double kMarker = QXDSOAPI::kNotMeasured;

// Records every block the dispatcher receives; measures only when asked to.
class RecordingApi : public QXDSOAPI {
public:
    // The block is stored before anything runs, so a request counts even if nothing gets measured.
    // With measure off, the results stay as they were and the getter finds the marker again.
    bool DoRequiredMeasurements(ActivationParams flags) override {
        calls.push_back(flags);
        return measure ? QXDSOAPI::DoRequiredMeasurements(flags) : true;
    }
    std::vector<ActivationParams> calls;
    bool measure = false;
};

// Reads the block through ActivationFlag, so the numbers in the returned set are the same ones the
// getter table lists in its flags.
std::set<int> SetFlags(const A& block) {
    std::set<int> flags;
    for (int i = 0; i < 54; ++i) {
        if (block.*QXDSOAPI::ActivationFlag(i)) flags.insert(i);
    }
    return flags;
}

// Fills a block completely, so that a flag left standing after a call, or carried over into a
// request, shows up in SetFlags.
A AllFlags() {
    A block;
    for (int i = 0; i < 54; ++i) block.*QXDSOAPI::ActivationFlag(i) = true;
    return block;
}

TEST(QXDSOAPIGetters, FlagNumbersFollowTheActivationRecord) {
    // A new block holds the defaults: flags 0 to 13, 15 to 17 and 22 to 36.
    std::set<int> defaults;
    // The loop ends at 36, so flags 37 to 53 are expected to be clear. Of the 37 numbers visited,
    // 14 and 18 to 21 drop out, which leaves 32 defaults.
    for (int i = 0; i <= 36; ++i) {
        if (i != 14 && (i < 18 || i > 21)) defaults.insert(i);
    }
    EXPECT_EQ(SetFlags(A{}), defaults);
    EXPECT_EQ(QXDSOAPI::ActivationFlag(26), &A::vrms);
    EXPECT_EQ(QXDSOAPI::ActivationFlag(45), &A::prbsValidation);
    EXPECT_EQ(QXDSOAPI::ActivationFlag(53), &A::pam4EyeSkew);
    // A number outside 0 to 53, on either side, still yields a usable member pointer, so callers
    // get no null to test for.
    EXPECT_EQ(QXDSOAPI::ActivationFlag(54), &A::unused37);
    EXPECT_EQ(QXDSOAPI::ActivationFlag(-1), &A::unused37);
    // Flag i is the i-th bool of the block: every position names its own
    // member, in declaration order.
    static_assert(sizeof(A) == 54, "one byte per flag");
    const A block;
    // With 54 one-byte flags and no padding, the distance of a member from the start of the block
    // equals its flag number. A member inserted in the middle would shift every number after it.
    const char* base = reinterpret_cast<const char*>(&block);
    for (int i = 0; i < 54; ++i) {
        EXPECT_EQ(reinterpret_cast<const char*>(&(block.*QXDSOAPI::ActivationFlag(i))) - base, i) << i;
    }
}

TEST(QXDSOAPIGetters, TheMarkerRunsTheDispatcherOnceWithTheListedFlagsAndNothingElseDoes) {
    // The two nextafter values are the closest doubles on either side of the marker, so a
    // comparison with a tolerance would fail here. NaN and -1.0, the construction value, also
    // count as values to return as they are.
    const double others[] = {std::numeric_limits<double>::quiet_NaN(), -1.0, 0.0, 0.25,
                             std::nextafter(kMarker, 0.0), std::nextafter(kMarker, 1.0)};
    // An unknown name gives {-1}, which matches no expected set, so a getter missing from the
    // table fails instead of passing as one without flags.
    auto flagsOf = [](const std::string& name) {
        for (const QXDSOAPI::OnDemandGetter& g : QXDSOAPI::OnDemandGetters()) {
            if (name == g.name) return std::set<int>(g.flags.begin(), g.flags.end());
        }
        return std::set<int>{-1};
    };
    // The loop below takes its expected flags from the table itself. These three literal sets tie
    // the table to fixed numbers.
    EXPECT_EQ(flagsOf("GetEyeWidthByBER"), (std::set<int>{12, 15}));
    EXPECT_EQ(flagsOf("GetPam4HuppBER"), (std::set<int>{12, 11}));
    EXPECT_EQ(flagsOf("GetAopMeasuredDBm"), (std::set<int>{43}));
    for (const QXDSOAPI::OnDemandGetter& g : QXDSOAPI::OnDemandGetters()) {
        SCOPED_TRACE(g.name);
        RecordingApi api;
        api.ClearAllMeasurements();
        for (double v : others) {
            api.results.*g.field = v;
            // Both blocks are refilled before each call, so a getter that clears or replaces the
            // selection without measuring is noticed.
            api.selected = AllFlags();
            api.requested = AllFlags();
            const double got = (api.*g.getter)();
            // NaN compares unequal to itself, so it needs its own check.
            if (std::isnan(v)) {
                EXPECT_TRUE(std::isnan(got));
            } else {
                EXPECT_EQ(got, v);
            }
            EXPECT_TRUE(api.calls.empty()) << v;
            EXPECT_EQ(SetFlags(api.selected).size(), 54u);
        }

        api.results.*g.field = kMarker;
        api.selected = AllFlags();
        api.requested = AllFlags();
        EXPECT_EQ((api.*g.getter)(), kMarker);  // the recorder measures nothing
        // Stops the test here if there was no call, since calls[0] is read next.
        ASSERT_EQ(api.calls.size(), 1u);
        EXPECT_EQ(SetFlags(api.calls[0]), std::set<int>(g.flags.begin(), g.flags.end()));
        // Both blocks were full before the call. The request still held just the listed flags, and
        // afterwards both are empty, so an on-demand run neither adds the old selection nor
        // restores it.
        EXPECT_TRUE(SetFlags(api.selected).empty());
        EXPECT_TRUE(SetFlags(api.requested).empty());
    }
}

TEST(QXDSOAPIGetters, PlainGettersReturnTheirFieldAndNeverMeasure) {
    for (const QXDSOAPI::PlainGetter& g : QXDSOAPI::PlainGetters()) {
        SCOPED_TRACE(g.name);
        RecordingApi api;
        // Construction value, then the marker after a clear, then a value.
        EXPECT_EQ((api.*g.getter)(), -1.0);
        api.ClearAllMeasurements();
        EXPECT_EQ((api.*g.getter)(), kMarker);
        api.results.*g.field = 0.125;
        EXPECT_EQ((api.*g.getter)(), 0.125);
        // The marker was read above without causing a request, which is what separates these
        // getters from the on-demand ones.
        EXPECT_TRUE(api.calls.empty());
    }
}

TEST(QXDSOAPIGetters, EveryGetterNamesItsOwnField) {
    std::vector<double QXDSOAPI::MeasurementResults::*> fields;
    // Pointers to members can be compared for equality but have no order, so a vector with
    // std::count takes the place of a set.
    auto add = [&](const char* name, double QXDSOAPI::MeasurementResults::*field) {
        EXPECT_EQ(std::count(fields.begin(), fields.end(), field), 0) << name;
        fields.push_back(field);
    };
    for (const auto& g : QXDSOAPI::OnDemandGetters()) add(g.name, g.field);
    // Both tables feed the same vector, so a field shared between an on-demand and a plain getter
    // is caught too.
    for (const auto& g : QXDSOAPI::PlainGetters()) add(g.name, g.field);
}

TEST(QXDSOAPIGetters, AFreshValueIsKeptAndAMissingOneIsAskedForAgain) {
    RecordingApi api;
    api.measure = true;
    testsupport::LoadInitialisedNrzRecord(api);
    const double vrms = api.GetVRMS();
    EXPECT_NE(vrms, kMarker);
    EXPECT_GT(vrms, 0.1);
    EXPECT_EQ(api.GetVRMS(), vrms);
    // Two calls but one request: the second found a value other than the marker.
    EXPECT_EQ(api.calls.size(), 1u);

    // TDEC is never measured on an electrical front end: every call asks.
    api.calls.clear();
    EXPECT_EQ(api.GetTDEC(), kMarker);
    EXPECT_EQ(api.GetTDEC(), kMarker);
    EXPECT_EQ(api.calls.size(), 2u);
    // The selection is empty after an on-demand run.
    EXPECT_TRUE(SetFlags(api.selected).empty());
}

TEST(QXDSOAPIGetters, SndrAlsoRequestsTheNoiseWhileItIsUnmeasured) {
    RecordingApi api;
    api.ClearAllMeasurements();
    // After the clear both sndr and rnRms hold the marker, so flag 22 for the noise joins flag 24.
    api.GetSNDR();
    ASSERT_EQ(api.calls.size(), 1u);
    EXPECT_EQ(SetFlags(api.calls[0]), (std::set<int>{22, 24}));

    // With the noise present only flag 24 remains. The recorder measured nothing, so sndr still
    // holds the marker and the getter asks again.
    api.results.rnRms = 0.002;
    api.GetSNDR();
    ASSERT_EQ(api.calls.size(), 2u);
    EXPECT_EQ(SetFlags(api.calls[1]), (std::set<int>{24}));

    api.results.sndr = 31.0;
    EXPECT_EQ(api.GetSNDR(), 31.0);
    EXPECT_EQ(api.calls.size(), 2u);
}

TEST(QXDSOAPIGetters, FailingPointsAndPrbsValidationFollowTheirOwnRules) {
    RecordingApi api;
    api.ClearAllMeasurements();
    // After a clear the count reads 0 and not the marker.
    EXPECT_EQ(api.GetFailingPointsCount(), 0.0);
    api.results.failingPointsCount = 17;
    EXPECT_EQ(api.GetFailingPointsCount(), 17.0);

    api.samplingLock = false;
    EXPECT_EQ(api.GetPRBSValidation(), PATTERN_INVALID);
    EXPECT_TRUE(api.calls.empty());

    // With the sampling lock it validates on every call.
    api.samplingLock = true;
    api.GetPRBSValidation();
    api.GetPRBSValidation();
    ASSERT_EQ(api.calls.size(), 2u);
    for (const A& block : api.calls) EXPECT_EQ(SetFlags(block), (std::set<int>{45}));
}

TEST(QXDSOAPIGetters, TimeDifferenceIsTheDelayWrappedAndConvertedWithThePhaseLength) {
    const int m = 128;
    // The fixed seed repeats the same noise in every run. Noise matches itself only when the shift
    // is right, so each delay has one clear answer.
    std::mt19937 gen(5);
    std::normal_distribution<double> normal;
    std::vector<double> a(m);
    for (double& v : a) v = normal(gen);
    // b is a delayed by s samples.
    auto delayed = [&](int s) {
        std::vector<double> b(m);
        // The remainder of a negative number is negative in C++, hence the added m. For i = 0 and
        // s = 11, -11 becomes 117, so b[0] is a[117].
        for (int i = 0; i < m; ++i) b[static_cast<size_t>(i)] = a[static_cast<size_t>(((i - s) % m + m) % m)];
        return b;
    };
    QXDSOAPI api;
    api.patternPhase.assign(1000, 0.0);  // n = 1000, not the record length m
    // 127 symbols at 10.3125 GBd last about 12315 ps, which spread over 1000 phases gives 12.315
    // ps per sample. Dividing by the 128 samples of the record would give about 96.2 ps.
    const double ps = 1000.0 * 127 / (1000 * 10.3125);  // one sample
    struct Case {
        int delay;
        double samples;
    };
    // A delay of exactly half the record stays positive, and anything longer wraps to a negative
    // one: 64 gives 64, 65 gives 65 - 128 = -63, and 127 gives -1.
    for (const Case c : {Case{m / 2, m / 2.0}, Case{m / 2 + 1, m / 2.0 + 1 - m}, Case{0, 0.0}, Case{1, 1.0},
                         Case{11, 11.0}, Case{m - 1, -1.0}}) {
        EXPECT_NEAR(api.CalculateTimeDifference(a, delayed(c.delay)), c.samples * ps, 1e-9) << c.delay;
    }

    const QXDSOAPI::MeasurementResults before = api.results;
    // Records of unequal length and empty records give NaN, and the stored result stays untouched.
    EXPECT_TRUE(std::isnan(api.CalculateTimeDifference(a, std::vector<double>(a.begin(), a.end() - 1))));
    EXPECT_TRUE(std::isnan(api.CalculateTimeDifference({}, {})));
    EXPECT_EQ(api.results.timeDifferenceIQX, before.timeDifferenceIQX);
    EXPECT_EQ(api.patternPhase.size(), 1000u);
}

}  // namespace
