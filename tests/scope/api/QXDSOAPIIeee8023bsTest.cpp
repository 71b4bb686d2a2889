// PAM4 eyes by the IEEE 802.3bs method and the transition time of the
// 000333 and 333000 runs, on records laid out like the scope record.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "scope/api/RecordLayout.h"
#include "support/Waveforms.h"

namespace {

struct Record {
    std::vector<double> phase, eye, volts;
    int n() const { return static_cast<int>(phase.size()); }
};

// One pattern period of the waveform with phases i / n; eye times moved by
// shift UI (the crossings of a record whose edges start at the symbol
// boundaries lie at half the edge).
Record RecordOf(const testsupport::Waveform& w, int patternLength, double shift = 0.0) {
    Record r;
    const size_t n = w.volts.size();
    r.volts = w.volts;
    r.phase.resize(n);
    for (size_t i = 0; i < n; ++i) r.phase[i] = static_cast<double>(i) / static_cast<double>(n);
    recordlayout::BuildDoubledRecord(r.phase, r.eye, r.volts, patternLength);
    for (size_t i = 0; i < n; ++i) {
        r.eye[i] = recordlayout::Frac(r.eye[i] + shift);
        r.eye[n + i] = r.eye[i] + 1.0;
    }
    return r;
}

// PAM4 symbols from consecutive bit pairs of two periods of the ideal PRBS of
// the given period: one period of symbols. Gray coded, the 8191-symbol
// pattern holds a run of seven top-level symbols (the pattern is then
// anchored at that run); plainly coded it holds no run of seven equal
// extreme symbols (the 000333 and 333000 runs are searched).
std::vector<int> Pam4Prbs(int period, bool gray) {
    const std::string bits = PRBS::GetIdealPrbsSequenceNRZ(period);
    std::vector<int> b;
    for (int k = 0; k < 2; ++k) {
        for (char c : bits) b.push_back(c - '0');
    }
    return testsupport::BitsToPam4(b, gray);
}

testsupport::Waveform Pam4Wave(int period, int samplesPerUi, double edge, double noise = 0.0, bool gray = false) {
    testsupport::WaveformOptions o;
    o.samplesPerUi = samplesPerUi;
    o.edgeFraction = edge;
    o.noiseSigma = noise;
    return testsupport::MakePam4(Pam4Prbs(period, gray), o);
}

void ConfigurePam4(QXDSOAPI& api, int patternLength, int samplesPerUi, bool patternProcessing) {
    api.configuration.signalCoding = PAM4;
    api.configuration.patternLength = patternLength;
    api.configuration.dataRate = 26.5625;
    api.configuration.samplesPerUi = samplesPerUi;
    api.configuration.patternProcessing = patternProcessing;
}

// A constructed PAM4 eye of 40 samples with levels 0, 1, 2, 3 V: middle-eye
// crossings near 0.5 and 1.5 UI, four samples per eye at the centre time for
// the vertical bathtub, two at the eye's mid level for the horizontal one,
// and samples in no eye. Laid out as n = 20 samples of the doubled record.
void ConstructedEye(std::vector<double>& eye, std::vector<double>& volts) {
    const auto add = [&](double v, double t) {
        volts.push_back(v);
        eye.push_back(t);
    };
    add(1.3, 0.49);
    add(1.7, 0.51);
    add(1.3, 1.49);
    add(1.7, 1.51);
    for (double v : {0.1, 0.2, 0.8, 0.9}) add(v, 1.0);
    add(0.5, 0.8);
    add(0.5, 1.2);
    for (double v : {1.05, 1.25, 1.75, 1.95}) add(v, 1.0);
    add(1.5, 0.75);
    add(1.5, 1.35);
    for (double v : {2.1, 2.3, 2.7, 2.9}) add(v, 1.0);
    add(2.5, 0.8);
    add(2.5, 1.25);
    while (volts.size() < 40) add(volts.size() % 2 ? 2.0 : 3.5, 1.0);
}

TEST(QXDSOAPIIeee8023bs, EyesOnlyForAConfiguredPam4Coding) {
    std::vector<double> eye, volts;
    ConstructedEye(eye, volts);
    const int n = 20;
    double levels[4] = {0.0, 1.0, 3.0, 2.0};  // zero, one, two (the top level), three
    std::vector<double> result(21, 7.0);

    QXDSOAPI api;
    // Bathtubs in fractions of the 40 samples, the centre in fractions of 20.
    api.ieeeMeasurement.SetThresholds(1.0 / 40, 1.0 / 20);
    const std::vector<double> before = api.voltage;
    api.configuration.signalCoding = NRZ;
    EXPECT_FALSE(api.GetPam4EyesCharacteristics_IEEE802_3bs(n, eye.data(), volts.data(), levels, result.data()));
    api.configuration.signalCoding = PAM4;
    EXPECT_FALSE(api.GetPam4EyesCharacteristics_IEEE802_3bs(0, eye.data(), volts.data(), levels, result.data()));
    EXPECT_FALSE(api.GetPam4EyesCharacteristics_IEEE802_3bs(n, nullptr, volts.data(), levels, result.data()));
    EXPECT_FALSE(api.GetPam4EyesCharacteristics_IEEE802_3bs(n, eye.data(), volts.data(), nullptr, result.data()));
    EXPECT_EQ(api.voltage, before);
    EXPECT_EQ(result, std::vector<double>(21, 7.0));

    ASSERT_TRUE(api.GetPam4EyesCharacteristics_IEEE802_3bs(n, eye.data(), volts.data(), levels, result.data()));
    EXPECT_EQ(api.voltage, volts);
    EXPECT_EQ(api.eyeTime, eye);
    EXPECT_EQ(api.recordLength, n);
    // Lower, middle, upper eye: height and its two bounds, then width, left
    // and right edge; centre time; smallest height and width.
    const double expected[21] = {0.6, 0.8, 0.2,  0.5, 1.75, 1.25, 0.4, 2.7, 2.3, 0.4, 0.8,
                                 1.2, 0.6, 0.75, 1.35, 0.45, 0.8, 1.25, 1.0, 0.4, 0.4};
    for (int i = 0; i < 21; ++i) EXPECT_NEAR(result[static_cast<size_t>(i)], expected[i], 1e-6) << "result " << i;

    // Swapping the two and three entries moves the upper samples out of
    // every eye: the upper eye and the smallest height and width are not
    // measured.
    std::swap(levels[2], levels[3]);
    ASSERT_TRUE(api.GetPam4EyesCharacteristics_IEEE802_3bs(n, eye.data(), volts.data(), levels, result.data()));
    for (int i : {6, 15, 19, 20}) EXPECT_TRUE(std::isnan(result[static_cast<size_t>(i)])) << "result " << i;
}

TEST(QXDSOAPIIeee8023bs, TransitionTimeOfTheSymbolRuns) {
    const double ui = 1000.0 / 26.5625;  // ps
    const Record r16 = RecordOf(Pam4Wave(8191, 16, 1.0), 8191);
    const Record r1 = RecordOf(Pam4Wave(8191, 1, 0.0), 8191);
    const Record gray = RecordOf(Pam4Wave(8191, 16, 1.0, 0.0, true), 8191);
    const Record r127 = RecordOf(Pam4Wave(127, 16, 1.0), 127);  // holds no 000333
    const Record r508 = RecordOf(Pam4Wave(127, 4, 1.0), 127);   // 508 samples
    const struct {
        const char* what;
        const Record* record;
        int patternLength;
        int samplesPerUi;  // configured
        bool patternProcessing;
        bool measurable;
    } cases[] = {
        {"configured samples per UI", &r16, 8191, 16, true, true},
        {"anchored at the run of seven threes", &gray, 8191, 16, true, true},
        {"samples per UI from the record length", &r16, 8191, 4, false, true},
        {"one configured sample per UI", &r16, 8191, 1, true, false},
        {"one sample per UI", &r1, 8191, 16, false, false},
        {"no 000333 in the pattern", &r127, 127, 16, true, false},
        {"edge windows beyond the record", &r16, 8191, 64, true, false},
        // Refused before a reference of pattern length x samples per UI is built.
        {"a million samples per UI on 508 samples", &r508, 127, 1000000, true, false},
        {"INT_MAX samples per UI", &r508, 127, INT_MAX, true, false},
    };
    for (const auto& c : cases) {
        QXDSOAPI api;
        ConfigurePam4(api, c.patternLength, c.samplesPerUi, c.patternProcessing);
        Record copy = *c.record;
        const double t = api.GetTransitionTime_802_3bs_120E(copy.phase.data(), copy.eye.data(), copy.volts.data(),
                                                            copy.n(), false);
        EXPECT_EQ(api.voltage, c.record->volts) << c.what;
        EXPECT_EQ(api.patternPhase, c.record->phase) << c.what;
        if (!c.measurable) {
            EXPECT_TRUE(std::isnan(t)) << c.what << ": " << t;
            continue;
        }
        // A linear edge over one UI: 0.6 UI between 20 and 80 %, less at
        // most two samples for the samples that fall strictly inside.
        EXPECT_LE(t, 0.6 * ui + 1e-9) << c.what;
        EXPECT_GE(t, (0.6 - 2.0 / 16) * ui) << c.what;
        // The object form measures the record just loaded.
        EXPECT_DOUBLE_EQ(api.GetTransitionTime_802_3bs_120E(false), t) << c.what;
    }
}

TEST(QXDSOAPIIeee8023bs, TransitionTimeThroughTheReferenceReceiverAndBadArrays) {
    const double ui = 1000.0 / 26.5625;
    Record r = RecordOf(Pam4Wave(8191, 16, 0.25), 8191);
    QXDSOAPI api;
    ConfigurePam4(api, 8191, 16, true);
    const double sharp = api.GetTransitionTime_802_3bs_120E(r.phase.data(), r.eye.data(), r.volts.data(), r.n(),
                                                            false);
    const double filtered = api.GetTransitionTime_802_3bs_120E(true);
    EXPECT_LE(sharp, 0.6 * 0.25 * ui + 1e-9);
    EXPECT_GT(filtered, sharp);  // 33 GHz slows a quarter-UI edge at 26.6 GBd
    EXPECT_LT(filtered, ui);

    QXDSOAPI fresh;
    ConfigurePam4(fresh, 8191, 16, true);
    const std::vector<double> before = fresh.voltage;
    EXPECT_TRUE(std::isnan(fresh.GetTransitionTime_802_3bs_120E(r.phase.data(), r.eye.data(), r.volts.data(), 0,
                                                                false)));
    EXPECT_TRUE(std::isnan(fresh.GetTransitionTime_802_3bs_120E(r.phase.data(), r.eye.data(), r.volts.data(), -5,
                                                                false)));
    EXPECT_TRUE(std::isnan(fresh.GetTransitionTime_802_3bs_120E(nullptr, r.eye.data(), r.volts.data(), r.n(),
                                                                false)));
    EXPECT_TRUE(std::isnan(fresh.GetTransitionTime_802_3bs_120E(r.phase.data(), r.eye.data(), r.volts.data(),
                                                                1 << 30, false)));
    EXPECT_EQ(fresh.voltage, before);
}

}  // namespace
