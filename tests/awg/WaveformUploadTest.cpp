// Correction tables and the corrected waveform upload.

#include "awg/AWGCorrectionTables.h"
#include "awg/AWGModels.h"
#include "signal/FFT_IFFT.h"
#include "support/GeneratorBoardFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

using testsupport::Bytes;
using testsupport::Page;
using testsupport::DriverProbe;
using testsupport::GeneratorBoardTest;

namespace {

// A connected driver without a board: the upload only stages.
class Uploader : public DriverProbe {
public:
    // Sets the connected flag by hand, since uploads on an unconnected driver end with 3, and
    // loads the correction table before the first upload.
    Uploader() {
        connected = true;
        SetSRCValues();
    }
};

}  // namespace

TEST(CorrectionTables, GridTellingRowsEndsAndExtremes) {
    // Both tables share one frequency grid with a step of 800 MHz / 127, rounded to 0.1 Hz. Row 1
    // is 6299212.598, stored as 6299212.6, and row 3175 = 25 x 127 falls on 20 GHz exactly.
    for (const AWGCorrection::Table* t : {&AWGCorrection::Table6350(), &AWGCorrection::Table6370()}) {
        ASSERT_EQ(t->size, 7938);
        EXPECT_EQ(t->frequencies[0], 0.0);
        EXPECT_DOUBLE_EQ(t->frequencies[1], 6299212.6);
        EXPECT_DOUBLE_EQ(t->frequencies[2], 12598425.2);
        EXPECT_DOUBLE_EQ(t->frequencies[7937], 49996850393.7);
        EXPECT_DOUBLE_EQ(t->frequencies[159], 1001574803.1);
        EXPECT_DOUBLE_EQ(t->frequencies[3175], 20e9);
        for (int i = 1; i < t->size; ++i) ASSERT_GT(t->frequencies[i], t->frequencies[i - 1]);
        struct Row {
            int index;
            double frequency, gain, phase;
        };
        const Row rows[] = {
            {0, 0.0, 1.0, 0.0},
            {159, 1001574803.2, 1.024293995, 0.060449136},
            {794, 5001574803.2, 1.21090086, 0.031278808},
            {3175, 20000000000.0, 1.488697478, -0.303675477},
            {6350, 40000000000.0, 1.261765474, 0.389120067},
            {7937, 49996850393.7, 0.035889117, 0.407341248},
        };
        for (const Row& r : rows) {
            // The listed frequencies are the grid values to within 0.1 Hz
            // (1001574803.15 is listed as .2, the grid rounds it to .1).
            EXPECT_NEAR(t->frequencies[r.index], r.frequency, 0.1 + 1e-6) << r.index;
            EXPECT_DOUBLE_EQ(t->magnitudes[r.index], r.gain) << r.index;
            EXPECT_DOUBLE_EQ(t->phases[r.index], r.phase) << r.index;
        }
        auto mag = std::minmax_element(t->magnitudes, t->magnitudes + t->size);
        auto ph = std::minmax_element(t->phases, t->phases + t->size);
        EXPECT_DOUBLE_EQ(*mag.second, 2.042582424);
        EXPECT_DOUBLE_EQ(*mag.first, 0.035889117);
        EXPECT_DOUBLE_EQ(*ph.first, -0.310207246);
        EXPECT_DOUBLE_EQ(*ph.second, 0.523808041);
        // Smooth: no jump between neighbouring entries.
        for (int i = 1; i < t->size; ++i) {
            // Neighbouring rows differ by less than 0.01, so a single mistyped entry would stand
            // out here even if it lay inside the extremes checked above.
            ASSERT_LT(std::fabs(t->magnitudes[i] - t->magnitudes[i - 1]), 0.01) << i;
            ASSERT_LT(std::fabs(t->phases[i] - t->phases[i - 1]), 0.01) << i;
        }
    }
}

TEST(CorrectionTables, EveryModelGetsATableOf7938) {
    DriverProbe base;
    EXPECT_EQ(base.SetSRCValues(), 7938);
    EXPECT_EQ(base.Frequencies(), AWGCorrection::Table6370().frequencies);
    DriverProbe a, b, c;
    RV6350 rv(a);
    QX6370 qx70(b);
    QX6350 qx50(c);
    EXPECT_EQ(rv.SetSRCValues(), 7938);
    EXPECT_EQ(qx70.SetSRCValues(), 7938);
    EXPECT_EQ(qx50.SetSRCValues(), 7938);
}

TEST(WaveformUpload, ChecksComeBeforeStaging) {
    // Long enough for the largest count tried, 33720, which is one step of 120 beyond the accepted
    // maximum of 33600.
    std::vector<short> samples(33720, 1);
    struct Case {
        int channel;
        unsigned long count;
        int expected;
    };
    // Channels 1 to 4 are accepted, with counts that are multiples of 120 from 120 to 33600. The
    // rows step just outside each limit: 119 and 121 around the first multiple, 0 and 5 around the
    // channels.
    const Case cases[] = {{1, 120, 0},   {4, 33600, 0}, {1, 0, 4},   {1, 119, 4}, {1, 121, 4},
                          {1, 33720, 4}, {0, 120, 4},   {5, 120, 4}, {-3, 120, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channel << " " << c.count);
        Uploader d;
        EXPECT_EQ(d.SendAWGData(c.channel, samples.data(), c.count, 30e9, AWGHARDWARE_OSR_LOW, false), c.expected);
        // A new driver is made per case, so the number of blocks belongs to this call alone: three
        // on success and none after a refusal.
        EXPECT_EQ(d.StagedAddresses().size(), c.expected == 0 ? 3u : 0u);
    }
    Uploader d;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(d.SendAWGData(1, nullptr, 120, 30e9, AWGHARDWARE_OSR_LOW, false), 4);
    EXPECT_EQ(d.SendAWGData(1, samples.data(), 120, nan, AWGHARDWARE_OSR_LOW, false), 4);
    DriverProbe unconnected;
    EXPECT_EQ(unconnected.SendAWGData(1, samples.data(), 120, 30e9, AWGHARDWARE_OSR_LOW, false), 3);
    // Channel 9 and count 7 would each give 4 on a connected driver. The result 3 shows that the
    // connection is checked first.
    EXPECT_EQ(unconnected.SendAWGData(9, samples.data(), 7, 30e9, AWGHARDWARE_OSR_LOW, false), 3);
    EXPECT_TRUE(unconnected.StagedAddresses().empty());
}

TEST(WaveformUpload, StagesThreeBlocksAndThePendingFields) {
    Uploader d;
    // Arrays in the pending settings are indexed from 0, so channel 3 is index 2. The value 1 is
    // planted to see the upload set it back to 0.
    d.Pending().dataMode[2] = 1;
    std::vector<short> samples(240);
    // Repeats the seven values -30, -20 and so on up to 30, so the peak magnitude is 30.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<short>((i % 7) * 10 - 30);
    ASSERT_EQ(d.SendAWGData(3, samples.data(), samples.size(), 28e9, AWGHARDWARE_OSR_HIGH, false), 0);
    const uint32_t p = Page(3);
    // The samples go to the start of the channel's page, the length to offset 0xFEDE and a third
    // block to 0xFEE2.
    EXPECT_EQ(d.StagedAddresses(), (std::vector<uint32_t>{p, p + 0xFEDE, p + 0xFEE2}));
    EXPECT_EQ(d.StagedPayloads()[0].size(), 240u);
    // The length 240 is 0x00F0, sent with the high byte first.
    EXPECT_EQ(d.StagedPayloads()[1], (Bytes{0x00, 0xF0}));
    EXPECT_EQ(d.StagedPayloads()[2], (Bytes{0x00, 0x00}));
    EXPECT_EQ(d.Pending().waveformLength[2], 240);
    EXPECT_EQ(d.Pending().dataMode[2], 0);
    // The peak magnitude of the input is kept.
    int peak = 0;
    // Samples are sent with an offset of 128, so the byte for zero is 128 and a peak of 30 appears
    // as 158 or 98.
    for (uint8_t b : d.StagedPayloads()[0]) peak = std::max(peak, std::abs(int(b) - 128));
    EXPECT_EQ(peak, 30);
    // A second upload to the channel replaces the staged blocks.
    ASSERT_EQ(d.SendAWGData(3, samples.data(), 120, 28e9, AWGHARDWARE_OSR_HIGH, false), 0);
    EXPECT_EQ(d.StagedAddresses().size(), 3u);
    EXPECT_EQ(d.StagedPayloads()[0].size(), 120u);
}

TEST(WaveformUpload, AnOsrOtherThanLowAndHighOnlyRescales) {
    std::vector<short> samples(360);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<short>(std::lround(127 * std::sin(0.37 * i) * std::cos(0.011 * i)));
    Uploader d;
    ASSERT_EQ(d.SendAWGData(1, samples.data(), samples.size(), 30e9, AWGHARDWARE_OSR(2), false), 0);
    const Bytes& bytes = d.StagedPayloads()[0];
    // Without a correction the byte is the sample plus 128. One step of tolerance covers the
    // rounding in the rescaling.
    for (size_t i = 0; i < samples.size(); ++i) ASSERT_LE(std::abs(int(bytes[i]) - (samples[i] + 128)), 1) << i;
}

TEST(WaveformUpload, ZeroRecordAndSaturation) {
    Uploader d;
    std::vector<short> zeros(120, 0);
    ASSERT_EQ(d.SendAWGData(1, zeros.data(), zeros.size(), 30e9, AWGHARDWARE_OSR_LOW, false), 0);
    // A record of zeros has no peak to scale to, and it must come out as the middle code 0x80
    // throughout.
    EXPECT_EQ(d.StagedPayloads()[0], Bytes(120, 0x80));

    // Peak magnitude 128: +128 saturates to 0xFF, -128 gives 0x00.
    std::vector<short> peaks(120, 0);
    peaks[10] = 128;
    peaks[50] = -128;
    ASSERT_EQ(d.SendAWGData(2, peaks.data(), peaks.size(), 30e9, AWGHARDWARE_OSR(7), false), 0);
    // Blocks of different channels are staged one after another, three per upload. Channel 1 holds
    // 0 to 2, so the samples of channel 2 are at index 3 and those of channel 3 at index 6.
    const Bytes& b = d.StagedPayloads()[3];
    EXPECT_EQ(b[10], 0xFF);
    EXPECT_EQ(b[50], 0x00);
    EXPECT_EQ(b[0], 0x80);

    // Samples far beyond 8 bits are rescaled to their own peak and saturate.
    std::vector<short> loud(120);
    for (size_t i = 0; i < loud.size(); ++i) loud[i] = static_cast<short>(i % 2 ? 30000 : -30000);
    ASSERT_EQ(d.SendAWGData(3, loud.data(), loud.size(), 30e9, AWGHARDWARE_OSR(7), false), 0);
    const Bytes& l = d.StagedPayloads()[6];
    EXPECT_EQ(l[0], 0x00);
    EXPECT_EQ(l[1], 0xFF);
}

// With the bins on the table's grid (spacing 800 MHz / 127), two tones at the
// telling rows 1.0016 GHz and 20 GHz come out with the table's relative gain.
TEST(WaveformUpload, TwoTonesKeepTheTablesRelativeGain) {
    // A multiple of 120, as the upload demands, and of 127, so that the bin spacing lineRate / n
    // equals the table's grid step. Bin 159 then lies on row 159 and bin 3175 on row 3175, with no
    // interpolation between rows.
    const int n = 15240;                       // 120 x 127
    const double lineRate = n * 800e6 / 127;   // 96 GS/s at low OSR
    const int k1 = 159, k2 = 3175;
    std::vector<short> samples(n);
    for (int i = 0; i < n; ++i) {
        // Both tones make a whole number of periods in the record, so their energy stays in one
        // bin each. Their amplitudes add up to at most 120, which keeps the input within 8 bits.
        const double v = 60 * std::cos(2 * M_PI * k1 * i / n) + 60 * std::cos(2 * M_PI * k2 * i / n + 0.3);
        samples[i] = static_cast<short>(std::lround(v));
    }
    Uploader d;
    ASSERT_EQ(d.SendAWGData(1, samples.data(), n, lineRate, AWGHARDWARE_OSR_LOW, false), 0);
    const Bytes& bytes = d.StagedPayloads()[0];
    std::vector<std::complex<double>> in(n), out(n);
    for (int i = 0; i < n; ++i) {
        in[i] = samples[i];
        // Takes off the offset of 128 so that the output is centred on zero like the input.
        out[i] = int(bytes[i]) - 128;
    }
    ASSERT_TRUE(FFT_IFFT::Forward(in.data(), n));
    ASSERT_TRUE(FFT_IFFT::Forward(out.data(), n));
    // Only ratios between the two tones are compared, because the upload rescales the whole record
    // to its peak and the absolute gain is lost. The expected ratio is 1.024293995 / 1.488697478,
    // about 0.688.
    const double gainIn = std::abs(in[k1]) / std::abs(in[k2]);
    const double gainOut = std::abs(out[k1]) / std::abs(out[k2]);
    EXPECT_NEAR(gainOut / gainIn, 1.024293995 / 1.488697478, 2e-3);
    // The phase shift between the tones follows the table too.
    const double shiftIn = std::arg(in[k2] / in[k1]);
    const double shiftOut = std::arg(out[k2] / out[k1]);
    // The remainder folds the difference into -pi to pi, so a whole turn does not count as an
    // error. The expected shift is about -0.364 rad.
    EXPECT_NEAR(std::remainder(shiftOut - shiftIn, 2 * M_PI), -0.303675477 - 0.060449136, 5e-3);
}

TEST_F(GeneratorBoardTest, UploadWithApplyWritesTheChannelMemory) {
    ConnectDriver();
    driver_.SetSRCValues();
    std::vector<short> samples(1200);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<short>(i % 2 ? 100 : -100);
    // With the last argument true the staged blocks are also written to the board, so the
    // simulator's memory can be read and the staging list ends up empty.
    ASSERT_EQ(driver_.SendAWGData(2, samples.data(), samples.size(), 30e9, AWGHARDWARE_OSR(5), true), 0);
    const Bytes memory = sim_->GetBytes(Page(2), 1200);
    // -100 + 128 = 28 and 100 + 128 = 228.
    EXPECT_EQ(memory[0], 28);
    EXPECT_EQ(memory[1], 228);
    EXPECT_EQ(sim_->Get16(Page(2) + 0xFEDE), 1200);
    EXPECT_EQ(sim_->Get16(Page(2) + 0xFEE2), 0);
    EXPECT_TRUE(driver_.StagedAddresses().empty());
}
