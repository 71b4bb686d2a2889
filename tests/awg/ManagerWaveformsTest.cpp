// qxawgmgr_* waveform generators: each frame against the builder called
// directly with the converted request, and the frame's own rules.

#include "awg/AWGManagerInstance.h"
#include "awg/WaveformBuilder.h"
#include "awg/qxawgmgrapi.h"
#include "support/GeneratorManagerFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using testsupport::ManagerHandle;

namespace {

AWGWaveformSettings Settings() { return testsupport::WaveformSettings(0.37, 100, 30.0); }

// The builder's request for Settings(), converted by hand.
inputData Request() {
    inputData in;
    in.lineRate = 28e9;
    in.osrFactor = 1.0;
    in.frequency = 0.37e9;
    in.amplitude = 100;
    in.phase = 30.0 / 180.0 * 3.141592653589793;
    in.keepLineRate = true;
    return in;
}

// The builder's output in a buffer of its own.
struct Direct {
    std::vector<double> samples = std::vector<double>(WaveformBuilder::kCapacity, 0.0);
    outputData out;
    int status = -1;
    Direct() { out.samples = samples.data(); }
};

void ExpectRecordOf(const AWGWaveformRecord& r, const Direct& d, int osr) {
    ASSERT_EQ(r.count, d.out.count);
    EXPECT_EQ(r.lineRate, d.out.lineRate * 1e-9);
    EXPECT_EQ(r.frequency, d.out.frequency * 1e-9);
    EXPECT_EQ(r.osr, osr);
    for (int i = 0; i < d.out.count; ++i) {
        ASSERT_EQ(r.samples[i], AWGManager::SaturatedSample(d.samples[i])) << i;
    }
}

struct Case {
    const char* name;
    std::function<int(AWGManagerInstance*, AWGWaveformRecord*)> frame;
    std::function<int(outputData&)> builder;
};

const int kBits[] = {1, 0, 1, 1, 0, 0, 1, 0};
const double kCustom[] = {0.5, -1.0};

std::vector<Case> Cases() {
    const AWGWaveformSettings s = Settings();
    const inputData in = Request();
    return {
        {"dampedOscillation", [=](AWGManagerInstance* h, AWGWaveformRecord* r) { return qxawgmgr_dampedOscillation(h, 3, r, 2.5, s); },
         [=](outputData& o) { return WaveformBuilder::DampedOscillation(in, o, 3, 2.5); }},
        {"distortedSine", [=](AWGManagerInstance* h, AWGWaveformRecord* r) { return qxawgmgr_distortedSine(h, r, 12.5, s); },
         [=](outputData& o) { return WaveformBuilder::DistortedSine(in, o, 12.5); }},
        {"exponentialChirp",
         [=](AWGManagerInstance* h, AWGWaveformRecord* r) { return qxawgmgr_exponentialChirp(h, r, 1.0, 2.0, s); },
         [=](outputData& o) { return WaveformBuilder::ExponentialChirp(in, o, 1e9, 2e9); }},
        {"exponentialFall", [=](AWGManagerInstance* h, AWGWaveformRecord* r) { return qxawgmgr_exponentialFall(h, r, -3, s); },
         [=](outputData& o) { return WaveformBuilder::ExponentialFall(in, o, -3); }},
        {"exponentialRise", [=](AWGManagerInstance* h, AWGWaveformRecord* r) { return qxawgmgr_exponentialRise(h, r, -2, s); },
         [=](outputData& o) { return WaveformBuilder::ExponentialRise(in, o, -2); }},
        {"gaussian", [=](AWGManagerInstance* h, AWGWaveformRecord* r) { return qxawgmgr_gaussian(h, r, 20, s); },
         [=](outputData& o) { return WaveformBuilder::Gaussian(in, o, 20); }},
        {"halfSine", [=](AWGManagerInstance* h, AWGWaveformRecord* r) { return qxawgmgr_halfSine(h, r, s); },
         [=](outputData& o) { return WaveformBuilder::HalfSine(in, o); }},
        {"haverSine", [=](AWGManagerInstance* h, AWGWaveformRecord* r) { return qxawgmgr_haverSine(h, r, s); },
         [=](outputData& o) { return WaveformBuilder::HaverSine(in, o); }},
        {"linearChirp", [=](AWGManagerInstance* h, AWGWaveformRecord* r) { return qxawgmgr_linearChirp(h, r, 0.5, 3.0, s); },
         [=](outputData& o) { return WaveformBuilder::LinearChirp(in, o, 0.5e9, 3e9); }},
        {"logarithmic", [=](AWGManagerInstance* h, AWGWaveformRecord* r) { return qxawgmgr_logarithmic(h, r, s); },
         [=](outputData& o) { return WaveformBuilder::Logarithmic(in, o); }},
        {"lorentz", [=](AWGManagerInstance* h, AWGWaveformRecord* r) { return qxawgmgr_lorentz(h, r, 15, s); },
         [=](outputData& o) { return WaveformBuilder::Lorentz(in, o, 15); }},
        {"multiTone",
         [=](AWGManagerInstance* h, AWGWaveformRecord* r) { return qxawgmgr_multiTone(h, 4, 1, r, 0.74, 90.0, s); },
         [=](outputData& o) { return WaveformBuilder::MultiTone(in, o, 4, 0.74e9, MULTITONE_NEWMAN, 1.5707963267948966); }},
        {"serialData",
         [=](AWGManagerInstance* h, AWGWaveformRecord* r) { return qxawgmgr_serialData(h, kBits, 8, r, s); },
         [=](outputData& o) { return WaveformBuilder::SerialData(in, o, const_cast<int*>(kBits), 8); }},
        {"sinc", [=](AWGManagerInstance* h, AWGWaveformRecord* r) { return qxawgmgr_sinc(h, 5, r, s); },
         [=](outputData& o) { return WaveformBuilder::Sinc(in, o, 5); }},
        {"sine", [=](AWGManagerInstance* h, AWGWaveformRecord* r) { return qxawgmgr_sine(h, r, s); },
         [=](outputData& o) { return WaveformBuilder::Sine(in, o); }},
        {"square", [=](AWGManagerInstance* h, AWGWaveformRecord* r) { return qxawgmgr_square(h, r, 30, s); },
         [=](outputData& o) { return WaveformBuilder::Square(in, o, 30); }},
        {"stairs", [=](AWGManagerInstance* h, AWGWaveformRecord* r) { return qxawgmgr_stairs(h, 6, r, s); },
         [=](outputData& o) { return WaveformBuilder::Stairs(in, o, 6); }},
        {"surgePulse", [=](AWGManagerInstance* h, AWGWaveformRecord* r) { return qxawgmgr_surgePulse(h, r, -2, -4, 40, s); },
         [=](outputData& o) { return WaveformBuilder::SurgePulse(in, o, -2, -4, 40); }},
        {"trapezoid",
         [=](AWGManagerInstance* h, AWGWaveformRecord* r) { return qxawgmgr_trapezoid(h, r, 10, 30, 20, 15, s); },
         [=](outputData& o) { return WaveformBuilder::Trapezoid(in, o, 10, 30, 20, 15); }},
        {"triangle", [=](AWGManagerInstance* h, AWGWaveformRecord* r) { return qxawgmgr_triangle(h, r, s); },
         [=](outputData& o) { return WaveformBuilder::Triangle(in, o); }},
        {"customData",
         [=](AWGManagerInstance* h, AWGWaveformRecord* r) {
             static std::vector<double> data = [] {
                 std::vector<double> v(240);
                 for (size_t i = 0; i < v.size(); ++i) v[i] = kCustom[i % 2] * static_cast<double>(i % 7);
                 return v;
             }();
             return qxawgmgr_customData(h, 1, data.data(), 240, r, 30.0);
         },
         [=](outputData& o) {
             std::vector<double> data(240);
             for (size_t i = 0; i < data.size(); ++i) data[i] = kCustom[i % 2] * static_cast<double>(i % 7);
             return WaveformBuilder::CustomData(30e9, 1.5, o, data.data(), 240);
         }},
        {"PRBSAdvanced",
         [=](AWGManagerInstance* h, AWGWaveformRecord* r) {
             AWGWaveformSettings p = s;
             p.frequency = 10.0;
             AWGPRBSAdvancedSettings a;
             std::memset(&a, 0, sizeof a);
             a.firEnable = 1;
             a.firTaps[0] = -100;
             a.firTaps[1] = 800;
             a.firTaps[2] = -100;
             a.bandwidth = 20.0;
             return qxawgmgr_PRBSAdvanced(h, 1, 0, false, r, p, a);
         },
         [=](outputData& o) {
             inputData p = in;
             p.frequency = 10e9;
             PRBSAdvInputs a;
             a.firEnable = true;
             a.firTaps[0] = -100;
             a.firTaps[1] = 800;
             a.firTaps[2] = -100;
             a.bandwidth = 20e9;
             return WaveformBuilder::PRBS(p, o, 127, true, false, a);
         }},
    };
}

}  // namespace

TEST(ManagerWaveforms, EachFrameGivesTheBuildersRecord) {
    ManagerHandle h;
    auto record = std::make_unique<AWGWaveformRecord>();
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::memset(record.get(), 0x7F, sizeof *record);
        Direct d;
        d.status = c.builder(d.out);
        ASSERT_EQ(d.status, 0);
        ASSERT_GT(d.out.count, 0);
        ASSERT_EQ(c.frame(h, record.get()), 0);
        ExpectRecordOf(*record, d, std::string(c.name) == "customData" ? 1 : 0);
        // Samples past the count keep their earlier contents.
        if (d.out.count < QXAWGMGR_MAX_SAMPLES) {
            EXPECT_EQ(record->samples[d.out.count], 0x7F7F);
        }
    }
    // The settled frequency is reported, not the requested one.
    ASSERT_EQ(qxawgmgr_sine(h, record.get(), Settings()), 0);
    EXPECT_NE(record->frequency, 0.37);
    EXPECT_NEAR(record->frequency, 0.37, 0.01);
}

TEST(ManagerWaveforms, NullInstanceThenNullRecord) {
    ManagerHandle h;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.frame(nullptr, nullptr), 5);
        EXPECT_EQ(c.frame(h, nullptr), 4);
    }
    EXPECT_EQ(qxawgmgr_PRBS(nullptr, 1, 0, false, nullptr, Settings()), 5);
    EXPECT_EQ(qxawgmgr_PRBS(h, 1, 0, false, nullptr, Settings()), 4);
    EXPECT_EQ(qxawgmgr_PRBSAdvanced(nullptr, 1, 9, false, nullptr, Settings(), AWGPRBSAdvancedSettings{}), 5);

    // A destroyed or never-created handle is no instance either, whatever the
    // record, and the record is left as it was.
    AWGManagerInstance* destroyed = qxawgmgr_createInstance();
    ASSERT_NE(destroyed, nullptr);
    qxawgmgr_destroyInstance(destroyed);
    uint64_t neverCreated = 0;  // smaller than a handle: reading one through it would overflow
    auto record = std::make_unique<AWGWaveformRecord>();
    std::memset(record.get(), 0x33, sizeof *record);
    for (AWGManagerInstance* stale : {destroyed, reinterpret_cast<AWGManagerInstance*>(&neverCreated)}) {
        for (const Case& c : Cases()) EXPECT_EQ(c.frame(stale, record.get()), 5) << c.name;
        EXPECT_EQ(qxawgmgr_PRBS(stale, 1, 0, false, record.get(), Settings()), 5);
        EXPECT_EQ(qxawgmgr_PRBSAdvanced(stale, 1, 0, false, record.get(), Settings(), AWGPRBSAdvancedSettings{}), 5);
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(record.get());
    for (size_t i = 0; i < sizeof *record; ++i) ASSERT_EQ(bytes[i], 0x33) << i;
}

TEST(ManagerWaveforms, RejectedRequestsLeaveCountZeroAndTheCallersSelector) {
    ManagerHandle h;
    auto record = std::make_unique<AWGWaveformRecord>();
    std::memset(record.get(), 0x11, sizeof *record);
    AWGWaveformSettings s = Settings();
    s.osr = 2;  // factor 0.0
    EXPECT_EQ(qxawgmgr_sine(h, record.get(), s), 4);
    EXPECT_EQ(record->osr, 2);
    EXPECT_EQ(record->count, 0);
    EXPECT_EQ(record->lineRate, 0.0);
    EXPECT_EQ(record->frequency, 0.0);
    EXPECT_EQ(record->samples[0], 0x1111);

    // An unknown pattern touches nothing.
    std::memset(record.get(), 0x22, sizeof *record);
    AWGWaveformSettings p = Settings();
    p.frequency = 10.0;
    AWGPRBSAdvancedSettings a{};
    a.bandwidth = 20;
    EXPECT_EQ(qxawgmgr_PRBSAdvanced(h, 1, 3, false, record.get(), p, a), 4);
    EXPECT_EQ(qxawgmgr_PRBS(h, 1, -1, false, record.get(), p), 4);
    const auto* bytes = reinterpret_cast<const unsigned char*>(record.get());
    for (size_t i = 0; i < sizeof *record; ++i) ASSERT_EQ(bytes[i], 0x22) << i;
}

TEST(ManagerWaveforms, SamplesSaturateAndTruncateTowardZero) {
    struct Case {
        double value;
        int16_t stored;
    };
    const Case cases[] = {{40000.0, 32767}, {-40000.0, -32768}, {-3.7, -3}, {3.7, 3}, {32767.9, 32767},
                          {-32768.5, -32768}, {0.0, 0}, {std::nan(""), 0}};
    for (const Case& c : cases) EXPECT_EQ(AWGManager::SaturatedSample(c.value), c.stored) << c.value;
    // Through a generator: an amplitude beyond the record's range.
    ManagerHandle h;
    auto record = std::make_unique<AWGWaveformRecord>();
    AWGWaveformSettings s = Settings();
    s.amplitude = 40000;
    ASSERT_EQ(qxawgmgr_sine(h, record.get(), s), 0);
    int16_t high = 0, low = 0;
    for (int64_t i = 0; i < record->count; ++i) {
        high = std::max(high, record->samples[i]);
        low = std::min(low, record->samples[i]);
    }
    EXPECT_EQ(high, 32767);
    EXPECT_EQ(low, -32768);
}

TEST(ManagerWaveforms, PrbsIsPrbsAdvancedWithTheDefaultRecord) {
    ManagerHandle h;
    auto plain = std::make_unique<AWGWaveformRecord>();
    auto advanced = std::make_unique<AWGWaveformRecord>();
    AWGWaveformSettings s = Settings();
    s.frequency = 10.0;
    AWGPRBSAdvancedSettings defaults;
    std::memset(&defaults, 0, sizeof defaults);
    defaults.bandwidth = 100.0;
    const int kinds[][2] = {{1, 0}, {1, 1}, {0, 0}};  // {modulation, pattern}
    for (const auto& kind : kinds) {
        {
            const int modulation = kind[0], pattern = kind[1];
            SCOPED_TRACE(testing::Message() << "modulation " << modulation << " pattern " << pattern);
            ASSERT_EQ(qxawgmgr_PRBS(h, modulation, pattern, true, plain.get(), s), 0);
            ASSERT_EQ(qxawgmgr_PRBSAdvanced(h, modulation, pattern, true, advanced.get(), s, defaults), 0);
            ASSERT_GT(plain->count, 0);
            ASSERT_EQ(plain->count, advanced->count);
            EXPECT_EQ(std::memcmp(plain->samples, advanced->samples, sizeof(int16_t) * plain->count), 0);
            EXPECT_EQ(plain->frequency, advanced->frequency);
        }
    }
    // Pattern 1 is PRBS9 (pattern 0, PRBS7, is compared in the frame table).
    ASSERT_EQ(qxawgmgr_PRBS(h, 1, 1, true, plain.get(), s), 0);
    Direct d;
    inputData in = Request();
    in.frequency = 10e9;
    PRBSAdvInputs none;
    none.bandwidth = 100e9;
    ASSERT_EQ(WaveformBuilder::PRBS(in, d.out, 511, true, true, none), 0);
    ExpectRecordOf(*plain, d, 0);
}

TEST(ManagerWaveforms, TouchstonePathIsReadWithinItsField) {
    ManagerHandle h;
    auto record = std::make_unique<AWGWaveformRecord>();
    AWGWaveformSettings s = Settings();
    s.frequency = 10.0;
    AWGPRBSAdvancedSettings a;
    std::memset(&a, 'x', sizeof a.sparamFile + 165);  // no NUL anywhere in the path
    std::memset(&a, 0, 165);
    a.bandwidth = 20;
    a.sparamEnable = 1;
    a.portOrder = 0;
    // The path names no file: the builder refuses it.
    EXPECT_EQ(qxawgmgr_PRBSAdvanced(h, 1, 0, false, record.get(), s, a), 4);
    EXPECT_EQ(record->count, 0);
}
