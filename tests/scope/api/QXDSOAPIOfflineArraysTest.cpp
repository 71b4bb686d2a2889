// Measurements of records the host holds: each operation against its
// precondition, the flags it requests and its output layout, the target BER
// of the by-BER forms, which record vectors are replaced, the attenuation of
// the optical forms, a dispatcher that fails, the caller's own levels,
// crossing and edges measured after another record, and the refusal of an
// object never configured.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "support/ScopeRecords.h"
#include "support/ScriptedDispatcher.h"
#include "support/Waveforms.h"

namespace {

using A = QXDSOAPI::ActivationParams;
using R = QXDSOAPI::MeasurementResults;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kUntouched = -12345.0;

using testsupport::FlagsOf;
using testsupport::ScriptedApi;

// The caller's copy of a record in the record layout; an emptied vector is
// handed as a null array.
struct Arrays {
    std::vector<double> eye, volts, phase;
    int n = 0;
    static double* Ptr(std::vector<double>& v) { return v.empty() ? nullptr : v.data(); }
    double* E() { return Ptr(eye); }
    double* V() { return Ptr(volts); }
    double* P() { return Ptr(phase); }
};

Arrays ArraysOf(const QXDSOAPI& api) {
    return {api.eyeTime, api.voltage, api.patternPhase, api.recordLength};
}

// An NRZ PRBS7 record (16 samples per UI, a little noise) held by a
// configured api (its Gaussian kernel built) and handed to the caller as
// arrays; the object's record is then emptied so a loaded record shows.
Arrays NrzRecord(QXDSOAPI& api) {
    testsupport::LoadPrbs7Record(api, 16, 0.005);
    testsupport::BuildRecordKernel(api);
    Arrays a = ArraysOf(api);
    api.eyeTime.clear();
    api.voltage.clear();
    api.patternPhase.clear();
    return a;
}

// The PRBS7 waveform of the coding: NRZ of one period, PAM4 from the bit
// pairs of two periods.
testsupport::Waveform Prbs7Wave(E_SIGNAL_CODING coding, const testsupport::WaveformOptions& o) {
    return coding == PAM4 ? testsupport::MakePam4(testsupport::BitsToPam4(testsupport::PrbsBits(7, 254)), o)
                          : testsupport::MakeNrz(testsupport::PrbsPeriod(7), o);
}

Arrays Pam4Record(QXDSOAPI& api) {
    testsupport::WaveformOptions o;
    o.samplesPerUi = 16;
    o.edgeFraction = 0.3;
    o.noiseSigma = 0.005;
    testsupport::LoadScopeRecord(api, PAM4, Prbs7Wave(PAM4, o));
    api.currentCoding = PAM4;
    Arrays a = ArraysOf(api);
    api.eyeTime.clear();
    api.voltage.clear();
    api.patternPhase.clear();
    return a;
}

void SetOptical(QXDSOAPI& api, bool optical) {
    QXDSO::ConnectionParams p;
    p.optical = optical;
    api.UpdateConnectionParams(p);
}

bool SameValue(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (a != a && b != b); }

enum class Need { Nothing, Optical, WorkingNrz, Pam4, NrzOptical, Pam4Optical };

using Call = std::function<bool(QXDSOAPI&, Arrays&, double*)>;

struct Case {
    const char* name;
    Need need;
    bool pam4Record;
    Call call;
    std::set<int> flags;
    std::vector<double R::*> layout;  // out[i] = results.*layout[i]; null: checked elsewhere
    bool familyB;
};

const QXDSOAPI::TDECQMEASPARAMS kTdecq = {true, 0.002, 0.001, true, false, 7};

std::vector<Case> Cases() {
    return {
        {"GetJitterProfile", Need::Nothing, false,
         [](QXDSOAPI& api, Arrays& a, double* out) {
             return api.GetJitterProfile(a.E(), a.V(), a.P(), a.n, out, false);
         },
         {15, 16}, {&R::jitterRms, &R::jitterP2P}, false},
        {"GetNoiseProfile", Need::Nothing, false,
         [](QXDSOAPI& api, Arrays& a, double* out) {
             return api.GetNoiseProfile(a.E(), a.V(), a.P(), a.n, out, false);
         },
         {22}, {&R::dn, &R::rnRms}, false},
        {"GetOMA", Need::Optical, false,
         [](QXDSOAPI& api, Arrays& a, double* out) {
             return api.GetOMA(a.E(), a.V(), a.P(), a.n, out, false);
         },
         {38, 41}, {&R::oma, &R::omaDbm}, false},
        {"GetOuterOMA", Need::Optical, true,
         [](QXDSOAPI& api, Arrays& a, double* out) {
             return api.GetOuterOMA(a.E(), a.V(), a.P(), a.n, out, false);
         },
         {39}, {&R::outerOma, &R::outerOmaLevelOne, &R::outerOmaLevelZero}, false},
        {"GetER", Need::Optical, false,
         [](QXDSOAPI& api, Arrays& a, double* out) {
             return api.GetER(a.E(), a.V(), a.P(), a.n, out, false);
         },
         {44}, {&R::er}, false},
        {"GetEyeHeight", Need::Nothing, false,
         [](QXDSOAPI& api, Arrays& a, double* out) {
             return api.GetEyeHeight(a.E(), a.V(), a.P(), a.n, out, 0.0, false);
         },
         {9}, {&R::eyeHeight}, false},
        {"GetEyeWidth", Need::Nothing, false,
         [](QXDSOAPI& api, Arrays& a, double* out) {
             return api.GetEyeWidth(a.E(), a.V(), a.P(), a.n, out, 0.0, false);
         },
         {11}, {&R::eyeWidth}, false},
        {"GetRiseTime", Need::WorkingNrz, false,
         [](QXDSOAPI& api, Arrays& a, double* out) {
             return api.GetRiseTime(a.E(), a.V(), a.P(), a.n, out, false);
         },
         {5}, {&R::riseTimeEye}, false},
        {"GetFallTime", Need::WorkingNrz, false,
         [](QXDSOAPI& api, Arrays& a, double* out) {
             return api.GetFallTime(a.E(), a.V(), a.P(), a.n, out, false);
         },
         {6}, {&R::fallTimeEye}, false},
        {"GetRiseFallTimes", Need::WorkingNrz, false,
         [](QXDSOAPI& api, Arrays& a, double* out) {
             return api.GetRiseFallTimes(a.E(), a.V(), a.P(), a.n, out, false);
         },
         {5, 6}, {&R::riseTimeEye, &R::fallTimeEye}, false},
        {"GetAOP", Need::Optical, false,
         [](QXDSOAPI& api, Arrays& a, double* out) {
             return api.GetAOP(a.E(), a.V(), a.P(), a.n, out, false);
         },
         {}, {&R::aop, &R::aopDbm}, false},
        {"GetVrms", Need::Nothing, false,
         [](QXDSOAPI& api, Arrays& a, double* out) {
             return api.GetVrms(a.P(), a.V(), a.n, out);
         },
         {26}, {&R::vrms}, false},
        {"GetPam4EyesCharacteristics", Need::Pam4, true,
         [](QXDSOAPI& api, Arrays& a, double* out) {
             return api.GetPam4EyesCharacteristics(a.n, a.P(), a.E(), a.V(), true, out);
         },
         {9, 11},
         {&R::pam4Vlow, &R::pam4VlowTop, &R::pam4VlowBase, &R::pam4Vmid, &R::pam4VmidTop, &R::pam4VmidBase,
          &R::pam4Vupp, &R::pam4VuppTop, &R::pam4VuppBase, &R::pam4Hlow, &R::pam4HlowStartX, &R::pam4HlowEndX,
          &R::pam4Hmid, &R::pam4HmidStartX, &R::pam4HmidEndX, &R::pam4Hupp, &R::pam4HuppStartX, &R::pam4HuppEndX,
          nullptr},
         true},
        {"GetPam4OpticalEyesCharacteristics", Need::Pam4Optical, true,
         [](QXDSOAPI& api, Arrays& a, double* out) {
             return api.GetPam4OpticalEyesCharacteristics(a.n, a.P(), a.E(), a.V(), true,
                                                          kTdecq, out);
         },
         {39, 40, 42, 44},
         {&R::outerOmaLevelOne, &R::outerOmaLevelZero, &R::aop, nullptr, &R::er, &R::outerOma, &R::tdecq,
          &R::tdecqCeq, &R::tdecqScopeNoise, &R::tdecqSigmaLeft, &R::tdecqSigmaRight},
         true},
        {"GetNRZOpticalEyesCharacteristics", Need::NrzOptical, false,
         [](QXDSOAPI& api, Arrays& a, double* out) {
             return api.GetNRZOpticalEyesCharacteristics(a.n, a.P(), a.E(), a.V(), true,
                                                         out);
         },
         {38, 41, 42, 44}, {&R::oma, &R::er, &R::aop}, true},
    };
}

// Puts api into the state that fails (met false) or meets the precondition.
void Prepare(QXDSOAPI& api, Need need, bool met) {
    switch (need) {
    case Need::Nothing:
        break;
    case Need::Optical:
        SetOptical(api, met);
        break;
    case Need::WorkingNrz:
        api.currentCoding = met ? NRZ : PAM4;
        break;
    case Need::Pam4:
        if (!met) api.configuration.signalCoding = NRZ;
        break;
    case Need::NrzOptical:
    case Need::Pam4Optical:
        // Unmet by the connection; the coding tests follow separately.
        SetOptical(api, met);
        break;
    }
}

TEST(QXDSOAPIOfflineArrays, EveryOperationAgainstItsPreconditionFlagsAndLayout) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        for (bool met : {false, true}) {
            if (!met && c.need == Need::Nothing) continue;
            QXDSOAPI api;
            Arrays a = c.pam4Record ? Pam4Record(api) : NrzRecord(api);
            Prepare(api, c.need, met);
            api.recordLength = 99;
            double out[24];
            std::fill(std::begin(out), std::end(out), kUntouched);
            if (!met) {
                EXPECT_FALSE(c.call(api, a, out));
                EXPECT_TRUE(api.voltage.empty());
                EXPECT_TRUE(api.eyeTime.empty());
                EXPECT_EQ(api.recordLength, 99);
                EXPECT_EQ(out[0], kUntouched);
                continue;
            }
            api.selected = A{};  // the host's selection
            ASSERT_TRUE(c.call(api, a, out));
            EXPECT_EQ(FlagsOf(api.requested), c.flags);
            EXPECT_TRUE(FlagsOf(api.selected).empty());
            for (size_t i = 0; i < c.layout.size(); ++i) {
                if (c.layout[i] != nullptr) {
                    EXPECT_TRUE(SameValue(out[i], api.results.*c.layout[i])) << "out " << i;
                }
            }
            EXPECT_EQ(out[c.layout.size()], kUntouched);
            EXPECT_EQ(api.recordLength, a.n);
            EXPECT_EQ(api.voltage, a.volts);
            if (std::string(c.name) != "GetVrms") {
                EXPECT_EQ(api.eyeTime, a.eye);
            }
            EXPECT_EQ(api.patternPhase, a.phase);
        }
    }
}

TEST(QXDSOAPIOfflineArrays, BadArraysAreRefusedBeforeAnythingIsCopied) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        QXDSOAPI api;
        Arrays good = c.pam4Record ? Pam4Record(api) : NrzRecord(api);
        Prepare(api, c.need, true);
        for (int variant = 0; variant < 5; ++variant) {
            Arrays a = good;
            if (variant == 0) a.n = 0;
            if (variant == 1) a.n = -3;
            if (variant == 2) a.n = std::numeric_limits<int>::max() / 2 + 1;
            if (variant == 3) a.volts.clear();
            if (variant == 4) a.phase.clear();
            double out[24];
            std::fill(std::begin(out), std::end(out), kUntouched);
            EXPECT_FALSE(c.call(api, a, out)) << "variant " << variant;
            EXPECT_TRUE(api.voltage.empty()) << "variant " << variant;
            EXPECT_EQ(out[0], kUntouched);
        }
        double* none = nullptr;
        Arrays a = good;
        EXPECT_FALSE(c.call(api, a, none));
        EXPECT_TRUE(api.voltage.empty());
    }
}

TEST(QXDSOAPIOfflineArrays, AFailingDispatcherLeavesOutAsItWas) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        ScriptedApi api;
        Arrays a = c.pam4Record ? Pam4Record(api) : NrzRecord(api);
        Prepare(api, c.need, true);
        api.fail = true;
        double out[24];
        std::fill(std::begin(out), std::end(out), kUntouched);
        EXPECT_FALSE(c.call(api, a, out));
        EXPECT_EQ(api.runs, 1);
        EXPECT_EQ(out[0], kUntouched);
        EXPECT_EQ(api.voltage.size(), a.volts.size());  // the record is replaced all the same
    }
}

TEST(QXDSOAPIOfflineArrays, TargetBerOfTheHeightAndWidth) {
    const struct {
        bool width;
        double ber;
        bool accepted;
        int flag;
        double target;  // both copies afterwards
    } cases[] = {
        {false, -1.0, true, 9, 0.001}, {false, kNaN, true, 9, 0.001}, {false, 0.0, true, 9, 0.001},
        {false, 1.0, true, 10, 1.0},   {false, 1.5, false, -1, 0.001}, {true, 1e-12, true, 12, 1e-12},
        {true, -1.0, true, 11, 0.001}, {true, 1.5, false, -1, 0.001},
    };
    for (const auto& c : cases) {
        QXDSOAPI api;
        Arrays a = NrzRecord(api);
        api.configuration.totalJitterTargetBer = 0.001;
        api.totalJitterBer = 0.001;
        api.results.eyeHeightByBer = 5.0;  // not reset by the new target
        double out[2] = {kUntouched, kUntouched};
        const bool ok = c.width
                            ? api.GetEyeWidth(a.E(), a.V(), a.P(), a.n, out, c.ber, false)
                            : api.GetEyeHeight(a.E(), a.V(), a.P(), a.n, out, c.ber, false);
        SCOPED_TRACE(std::string(c.width ? "width" : "height") + " at BER " + std::to_string(c.ber));
        EXPECT_EQ(ok, c.accepted);
        EXPECT_EQ(api.configuration.totalJitterTargetBer, c.target);
        EXPECT_EQ(api.totalJitterBer, c.target);
        if (!c.accepted) {
            EXPECT_TRUE(api.voltage.empty());
            EXPECT_EQ(out[0], kUntouched);
            continue;
        }
        EXPECT_EQ(FlagsOf(api.requested), std::set<int>{c.flag});
        const double expected = c.flag == 9    ? api.results.eyeHeight
                                : c.flag == 10 ? api.results.eyeHeightByBer
                                : c.flag == 11 ? api.results.eyeWidth
                                               : api.results.eyeWidthByBer;
        EXPECT_TRUE(SameValue(out[0], expected));
        EXPECT_EQ(out[1], kUntouched);
    }
}

TEST(QXDSOAPIOfflineArrays, WhichRecordVectorsAreReplaced) {
    QXDSOAPI api;
    Arrays a = NrzRecord(api);
    SetOptical(api, true);
    double oma[2];
    ASSERT_TRUE(api.GetOMA(a.E(), a.V(), a.P(), a.n, oma, false));
    const _MatrixMainPoints located = api.locatedEye;

    // A second record: AOP with skipUpdate replaces the voltages only and
    // keeps the eye located before.
    Arrays b = a;
    for (double& v : b.volts) v += 0.5;
    for (double& e : b.eye) e = 0.25;
    for (double& p : b.phase) p = 0.75;
    double out[2];
    ASSERT_TRUE(api.GetAOP(b.E(), b.V(), b.P(), b.n, out, true));
    EXPECT_EQ(api.voltage, b.volts);
    EXPECT_EQ(api.eyeTime, a.eye);
    EXPECT_EQ(api.patternPhase, a.phase);
    EXPECT_EQ(std::memcmp(&api.locatedEye, &located, sizeof located), 0);
    EXPECT_TRUE(SameValue(out[0], api.results.aop));

    // VRMS never locates the eye again.
    api.locatedEye.crossingTime = 123.0;
    ASSERT_TRUE(api.GetVrms(b.P(), b.V(), b.n, out));
    EXPECT_EQ(api.patternPhase, b.phase);
    EXPECT_EQ(api.eyeTime, a.eye);
    EXPECT_EQ(api.locatedEye.crossingTime, 123.0);

    // Family B with update false still replaces all three and the length.
    api.configuration.signalCoding = NRZ;
    api.recordLength = 7;
    double three[3];
    ASSERT_TRUE(api.GetNRZOpticalEyesCharacteristics(a.n, a.P(), a.E(), a.V(), false, three));
    EXPECT_EQ(api.eyeTime, a.eye);
    EXPECT_EQ(api.patternPhase, a.phase);
    EXPECT_EQ(api.voltage, a.volts);
    EXPECT_EQ(api.recordLength, a.n);
    EXPECT_EQ(api.locatedEye.crossingTime, 123.0);

    // With the update the eye is located on the record again.
    ASSERT_TRUE(api.GetNRZOpticalEyesCharacteristics(a.n, a.P(), a.E(), a.V(), true, three));
    EXPECT_NE(api.locatedEye.crossingTime, 123.0);
}

TEST(QXDSOAPIOfflineArrays, OpticalFormsAddTheAttenuationBackToThePowers) {
    const double factor = std::pow(10.0, 3.0 / 10.0);  // 3 dB on an optical input
    {
        QXDSOAPI api;
        Arrays a = NrzRecord(api);
        api.configuration.signalCoding = NRZ;
        SetOptical(api, true);
        api.connectionManager.attenuation = 3.0;
        double out[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
        ASSERT_TRUE(api.GetNRZOpticalEyesCharacteristics(a.n, a.P(), a.E(), a.V(), true,
                                                         out));
        EXPECT_NEAR(api.voltage[10], a.volts[10] / factor, 1e-15);
        EXPECT_TRUE(SameValue(out[0], api.results.oma * factor));
        EXPECT_TRUE(SameValue(out[1], api.results.er));
        EXPECT_DOUBLE_EQ(out[2], api.results.aop * factor);
        EXPECT_EQ(out[3], kUntouched);
        EXPECT_NEAR(api.results.aop * factor, [&] {
            double s = 0;
            for (int i = 0; i < a.n; ++i) s += a.volts[static_cast<size_t>(i)];
            return s / a.n;
        }(), 1e-9);
    }
    {
        QXDSOAPI api;
        Arrays a = Pam4Record(api);
        SetOptical(api, true);
        api.connectionManager.attenuation = 3.0;
        double out[12];
        std::fill(std::begin(out), std::end(out), kUntouched);
        ASSERT_TRUE(api.GetPam4OpticalEyesCharacteristics(a.n, a.P(), a.E(), a.V(), true,
                                                          kTdecq, out));
        EXPECT_DOUBLE_EQ(out[2], api.results.aop * factor);
        EXPECT_DOUBLE_EQ(out[3], 10.0 * std::log10(out[2] / 1000.0));
        EXPECT_TRUE(SameValue(out[5], api.results.outerOma * factor));
        EXPECT_TRUE(SameValue(out[4], api.results.er));
        EXPECT_EQ(out[11], kUntouched);
        EXPECT_TRUE(api.tdecqParams.thresholdAdjust);
        EXPECT_EQ(api.tdecqParams.scopeNoise, 0.002);
        EXPECT_EQ(api.tdecqParams.noiseToRemove, 0.001);
        EXPECT_TRUE(api.tdecqParams.optionFlag);
        EXPECT_FALSE(api.tdecqParams.subtractNoise);
        EXPECT_EQ(api.tdecqParams.equalizerLength, 7);
    }
}

TEST(QXDSOAPIOfflineArrays, CodingsOfTheEyeForms) {
    QXDSOAPI api;
    Arrays a = NrzRecord(api);
    double out[24];
    // A fresh object works in NRZ: the eye rise time passes its coding test;
    // never configured, it has no Gaussian kernel to locate the eye with.
    QXDSOAPI fresh;
    EXPECT_TRUE(fresh.GetRiseTime(a.E(), a.V(), a.P(), a.n, out, true));
    EXPECT_FALSE(fresh.GetRiseTime(a.E(), a.V(), a.P(), a.n, out, false));
    // The PAM4 forms need the configured PAM4 coding; the optical NRZ form NRZ.
    SetOptical(api, true);
    api.configuration.signalCoding = NRZ;
    EXPECT_FALSE(api.GetPam4EyesCharacteristics(a.n, a.P(), a.E(), a.V(), true, out));
    EXPECT_FALSE(api.GetPam4OpticalEyesCharacteristics(a.n, a.P(), a.E(), a.V(), true,
                                                       kTdecq, out));
    api.configuration.signalCoding = PAM4;
    api.currentCoding = PAM4;
    EXPECT_FALSE(api.GetNRZOpticalEyesCharacteristics(a.n, a.P(), a.E(), a.V(), true, out));
    EXPECT_FALSE(api.GetRiseTime(a.E(), a.V(), a.P(), a.n, out, false));
    EXPECT_TRUE(api.voltage.empty());
}

TEST(QXDSOAPIOfflineArrays, RightEyeTimeOfThePam4Form) {
    QXDSOAPI api;
    Arrays a = Pam4Record(api);
    double out[20];
    std::fill(std::begin(out), std::end(out), kUntouched);
    ASSERT_TRUE(api.GetPam4EyesCharacteristics(a.n, a.P(), a.E(), a.V(), true, out));
    const int slot = api.locatedEye.slots[3];
    ASSERT_GE(slot, 0);
    EXPECT_DOUBLE_EQ(out[18], (api.locatedEye.points[slot][1].x + api.locatedEye.points[slot][3].x) / 2);
    EXPECT_EQ(out[19], kUntouched);
    // A located eye that names no valid right-eye slot: NaN.
    for (int bad : {-1, kEyeSlotCount}) {
        api.locatedEye.slots[3] = bad;
        ASSERT_TRUE(api.GetPam4EyesCharacteristics(a.n, a.P(), a.E(), a.V(), false, out));
        EXPECT_TRUE(std::isnan(out[18])) << bad;
    }
}

// The PRBS7 eye at 10.3125 GBd, 64 samples per UI with linear edges over
// half a UI and no noise, on the pattern time base, as arrays: NRZ of 0.2 /
// 0.8 V, PAM4 of 0.2, 0.4, 0.6 and 0.8 V.
Arrays KnownRecord(E_SIGNAL_CODING coding) {
    testsupport::WaveformOptions o;
    o.samplesPerUi = 64;
    o.symbolRateGBd = 10.3125;
    o.levels = coding == PAM4 ? std::vector<double>{0.2, 0.4, 0.6, 0.8} : std::vector<double>{0.2, 0.8};
    o.edgeFraction = 0.5;
    QXDSOAPI source;
    testsupport::LoadScopeRecord(source, coding, Prbs7Wave(coding, o));
    source.ApplyPTB();
    return ArraysOf(source);
}

// What an object held before the caller's record arrives.
struct Start {
    const char* what;
    std::function<void(QXDSOAPI&)> before;
};

std::vector<Start> StartsBefore(E_SIGNAL_CODING coding) {
    const bool pam4 = coding == PAM4;
    return {
        {"a configured object never initialised, holding a record of other levels",
         [=](QXDSOAPI& api) {
             testsupport::WaveformOptions o;
             o.levels = pam4 ? std::vector<double>{-1.0, 1.0, 3.0, 5.0} : std::vector<double>{-1.0, 5.0};
             testsupport::LoadScopeRecord(api, coding, Prbs7Wave(coding, o));
         }},
        {pam4 ? "an object initialised on a 0 to 0.3 V record" : "an object initialised on a 0 / 0.4 V record",
         [=](QXDSOAPI& api) {
             if (pam4) {
                 testsupport::LoadInitialisedPam4Record(api);
             } else {
                 testsupport::LoadInitialisedNrzRecord(api);
             }
         }},
    };
}

// A form that locates the eye on the caller's KnownRecord, and what it must
// report there: that record's own levels, crossing and edges.
struct OnTheRecord {
    const char* name;
    E_SIGNAL_CODING coding;
    std::function<void(QXDSOAPI&, Arrays&)> callAndCheck;
};

std::vector<OnTheRecord> FormsOnTheKnownRecord() {
    const double ui = 1000.0 / 10.3125;  // ps
    const double er = 10.0 * std::log10(4.0);  // both records: outer levels 0.8 / 0.2 V
    return {
        {"GetEyeHeight", NRZ,
         [](QXDSOAPI& api, Arrays& a) {
             double out[1] = {};
             ASSERT_TRUE(api.GetEyeHeight(a.E(), a.V(), a.P(), a.n, out, 0.0, false));
             EXPECT_NEAR(out[0], 0.6, 0.01);
         }},
        {"GetER", NRZ,
         [=](QXDSOAPI& api, Arrays& a) {
             double out[1] = {};
             ASSERT_TRUE(api.GetER(a.E(), a.V(), a.P(), a.n, out, false));
             EXPECT_NEAR(out[0], er, 0.05);
         }},
        {"GetRiseTime", NRZ,
         [=](QXDSOAPI& api, Arrays& a) {
             // A linear edge over half a UI: 0.3 UI from 20 to 80 %.
             double out[1] = {};
             ASSERT_TRUE(api.GetRiseTime(a.E(), a.V(), a.P(), a.n, out, false));
             EXPECT_NEAR(out[0], 0.3 * ui, 0.03 * ui);
         }},
        {"GetJitterProfile", NRZ,
         [=](QXDSOAPI& api, Arrays& a) {
             // No jitter: the peak-to-peak is the eye grid's resolution.
             double out[2] = {};
             ASSERT_TRUE(api.GetJitterProfile(a.E(), a.V(), a.P(), a.n, out, false));
             EXPECT_LT(out[1], 0.03 * ui);
         }},
        {"GetNRZOpticalEyesCharacteristics", NRZ,
         [=](QXDSOAPI& api, Arrays& a) {
             double out[3] = {};
             ASSERT_TRUE(api.GetNRZOpticalEyesCharacteristics(a.n, a.P(), a.E(), a.V(), true, out));
             EXPECT_NEAR(out[0], 0.6, 0.01);  // OMA
             EXPECT_NEAR(out[1], er, 0.05);
             EXPECT_NEAR(out[2], 0.5, 0.01);  // AOP
             // The levels and crossing the measurements start from are the record's.
             EXPECT_NEAR(api.results.oneLevel, 0.8, 0.01);
             EXPECT_NEAR(api.results.zeroLevel, 0.2, 0.01);
             EXPECT_NEAR(api.results.crossingY, 0.5, 0.02);
         }},
        {"CheckMask", NRZ,
         [](QXDSOAPI& api, Arrays& a) {
             // A mask relative to the record's levels: a rectangle over 30 to
             // 70 % of the eye between 0.35 and 0.65 UI holds no sample;
             // border areas 5 % beyond the levels hold none, border areas 5 %
             // inside them take the samples at both levels.
             for (const double area : {-0.05, 0.05}) {
                 SCOPED_TRACE(area);
                 double out[8];
                 std::fill(std::begin(out), std::end(out), kUntouched);
                 ASSERT_TRUE(api.CheckMask(a.E(), a.V(), a.P(), a.n, false, 0.0, 0, 0.0, 0.35, 0.65, 0.0, 0.0, 0.0,
                                           true, 0.0, 0.3, 0.7, area, 1.0 - area, 0.0, 0.0, false, out, false));
                 EXPECT_GT(out[6], 0.0);        // samples tested
                 EXPECT_EQ(out[4], 0.0);        // central
                 EXPECT_EQ(out[3] > 0, area > 0);  // top
                 EXPECT_EQ(out[5] > 0, area > 0);  // bottom
             }
         }},
        {"GetPam4EyesCharacteristics", PAM4,
         [](QXDSOAPI& api, Arrays& a) {
             double out[19] = {};
             ASSERT_TRUE(api.GetPam4EyesCharacteristics(a.n, a.P(), a.E(), a.V(), true, out));
             // Height, top and base of the lower, middle and upper eyes.
             const double eyes[9] = {0.2, 0.4, 0.2, 0.2, 0.6, 0.4, 0.2, 0.8, 0.6};
             for (int i = 0; i < 9; ++i) EXPECT_NEAR(out[i], eyes[i], 0.01) << "out " << i;
         }},
        {"GetPam4OpticalEyesCharacteristics", PAM4,
         [=](QXDSOAPI& api, Arrays& a) {
             double out[11] = {};
             ASSERT_TRUE(api.GetPam4OpticalEyesCharacteristics(a.n, a.P(), a.E(), a.V(), true, kTdecq, out));
             double sum = 0.0;
             for (int i = 0; i < a.n; ++i) sum += a.volts[static_cast<size_t>(i)];
             EXPECT_NEAR(out[2], sum / a.n, 1e-9);  // AOP
             EXPECT_NEAR(out[4], er, 0.05);
         }},
        {"GetPAM4RLM", PAM4,
         [](QXDSOAPI& api, Arrays& a) {
             double out[2] = {};
             ASSERT_TRUE(api.GetPAM4RLM(a.n, a.P(), a.E(), a.V(), true, out));
             EXPECT_NEAR(api.results.zeroLevel, 0.2, 0.01);
             EXPECT_NEAR(api.results.oneLevel, 0.4, 0.01);
             EXPECT_NEAR(api.results.threeLevel, 0.6, 0.01);
             EXPECT_NEAR(api.results.twoLevel, 0.8, 0.01);
             EXPECT_NEAR(out[0], 1.0, 0.01);
             EXPECT_NEAR(out[1], 1.0, 0.01);
         }},
        {"GetPAM4RLM with the host's levels", PAM4,
         [](QXDSOAPI& api, Arrays& a) {
             double levels[4] = {0.0, 0.9, 3.0, 2.1};
             double out[2] = {};
             ASSERT_TRUE(api.GetPAM4RLM(a.n, a.P(), a.E(), a.V(), true, levels, out));
             EXPECT_NEAR(out[0], 0.8, 1e-12);
             EXPECT_NEAR(out[1], 0.9, 1e-12);
             // The host's levels are reported; the crossing left for later
             // measurements is the record's: its upper eye crosses halfway
             // between 0.6 and 0.8 V.
             EXPECT_EQ(api.results.oneLevel, 0.9);
             EXPECT_NEAR(api.results.crossingY, 0.7, 0.01);
         }},
    };
}

TEST(QXDSOAPIOfflineArrays, TheCallersRecordIsMeasuredNotTheOneInitialisedBefore) {
    for (const OnTheRecord& form : FormsOnTheKnownRecord()) {
        SCOPED_TRACE(form.name);
        Arrays a = KnownRecord(form.coding);
        for (const Start& start : StartsBefore(form.coding)) {
            SCOPED_TRACE(start.what);
            QXDSOAPI api;
            start.before(api);
            SetOptical(api, true);
            form.callAndCheck(api, a);
        }
    }
}

// The forms beyond the table above that locate the eye on the caller's
// record again.
std::vector<Case> MoreFormsThatLocateTheEye() {
    return {
        {"CheckMask", Need::Nothing, false,
         [](QXDSOAPI& api, Arrays& a, double* out) {
             return api.CheckMask(a.E(), a.V(), a.P(), a.n, false, 0.0, 0, 0.0, 0.35, 0.65, 0.0, 0.0, 0.0, false, 0.0,
                                  -0.1, 0.1, 0.0, 0.0, 0.0, 0.0, false, out, false);
         },
         {}, {}, false},
        {"GetPAM4RLM", Need::Pam4, true,
         [](QXDSOAPI& api, Arrays& a, double* out) { return api.GetPAM4RLM(a.n, a.P(), a.E(), a.V(), true, out); },
         {}, {}, false},
        {"GetPAM4RLM with the host's levels", Need::Pam4, true,
         [](QXDSOAPI& api, Arrays& a, double* out) {
             double levels[4] = {0.0, 1.0, 3.0, 2.0};
             return api.GetPAM4RLM(a.n, a.P(), a.E(), a.V(), true, levels, out);
         },
         {}, {}, false},
        {"GetPAM4EyeSkew", Need::Pam4, true,
         [](QXDSOAPI& api, Arrays& a, double* out) { return api.GetPAM4EyeSkew(a.n, a.P(), a.E(), a.V(), true, out); },
         {}, {}, false},
    };
}

TEST(QXDSOAPIOfflineArrays, AnObjectNeverConfiguredRefusesEveryFormThatLocatesTheEye) {
    std::vector<Case> forms = Cases();
    // The VRMS never locates the eye.
    forms.erase(std::remove_if(forms.begin(), forms.end(),
                               [](const Case& c) { return std::string(c.name) == "GetVrms"; }),
                forms.end());
    for (Case& c : MoreFormsThatLocateTheEye()) forms.push_back(std::move(c));
    for (const Case& c : forms) {
        SCOPED_TRACE(c.name);
        QXDSOAPI configured;
        Arrays a = c.pam4Record ? Pam4Record(configured) : NrzRecord(configured);
        // Never configured: the same codings and connection, no Gaussian kernel.
        QXDSOAPI fresh;
        fresh.configuration.signalCoding = configured.configuration.signalCoding;
        fresh.currentCoding = configured.currentCoding;
        Prepare(fresh, c.need, true);
        Prepare(configured, c.need, true);
        double out[24];
        std::fill(std::begin(out), std::end(out), kUntouched);
        EXPECT_FALSE(c.call(fresh, a, out));
        EXPECT_EQ(out[0], kUntouched);
        EXPECT_TRUE(c.call(configured, a, out));
    }
}

}  // namespace
