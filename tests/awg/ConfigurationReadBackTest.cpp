// Reading the active configuration back from the board and decoding it.

#include "support/GeneratorBoardFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using testsupport::Bytes;
using testsupport::Page;
using testsupport::DriverProbe;
using testsupport::Fault;
using testsupport::GeneratorBoardSim;
using testsupport::GeneratorBoardTest;

TEST_F(GeneratorBoardTest, ReadBackRequestIsTwentyFourBlocksInOrder) {
    ConnectDriver();
    AWGConfigurationSettings s{};
    ASSERT_EQ(driver_.GetActiveConfig(&s, true), 0);
    auto reads = sim_->Reads();
    ASSERT_GE(reads.size(), 1u);
    const auto& blocks = reads[0].blocks;
    ASSERT_EQ(blocks.size(), 24u);
    std::vector<std::pair<uint32_t, uint32_t>> expected = {{0xA0100, 24}, {0xA0008, 6}, {0xA0000, 2}, {0x1404, 2}};
    for (int c = 1; c <= 4; ++c) {
        expected.push_back({Page(c) + 0xFEDC, 8});
        expected.push_back({Page(c) + 0xFFFA, 6});
        expected.push_back({Page(c) + 0xFEE4, 14});
        expected.push_back({Page(c) + 0xFEF4, 4});
        expected.push_back({Page(c) + 0xFFF0, 4});
    }
    uint32_t total = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].address, expected[i].first) << i;
        EXPECT_EQ(blocks[i].length, expected[i].second) << i;
        total += blocks[i].length;
    }
    EXPECT_EQ(total, 178u);
}

TEST_F(GeneratorBoardTest, ReadBackDecodesTheRegisters) {
    // Channel-independent registers and channel 2's page.
    sim_->SetDouble(0xA0100, 156.25e6);
    sim_->SetDouble(0xA0108, 100e6);
    sim_->SetDouble(0xA0110, 50e9);
    sim_->Set16(0xA0008, 0);
    sim_->Set16(0xA000C, 1);
    sim_->Set16(0xA0000, 1);
    const uint32_t p = Page(2);
    sim_->Set16(p + 0xFEDC, 1);
    sim_->Set16(p + 0xFEDE, 0xFFFF);
    sim_->Set16(p + 0xFEE0, 2);
    sim_->Set16(p + 0xFEE2, 1);
    sim_->Set16(p + 0xFFFA, 1);
    sim_->Set16(p + 0xFFFC, 3);
    sim_->Set16(p + 0xFFFE, 1);
    for (int t = 0; t < 7; ++t) sim_->Set16(p + 0xFEE4 + 2 * t, static_cast<uint16_t>(t - 3));
    sim_->Set16(p + 0xFEF4, 0);
    sim_->Set16(p + 0xFEF6, 0xFE00);  // -512: one unit interval
    sim_->Set16(p + 0xFFF0, 0x1234);
    sim_->Set16(p + 0xFFF2, 0x0100);
    ConnectDriver();
    AWGConfigurationSettings s{};
    ASSERT_EQ(driver_.GetActiveConfig(&s, true), 0);
    EXPECT_EQ(s.referenceClock, 156.25e6);
    EXPECT_EQ(s.clockOut, 100e6);
    EXPECT_EQ(s.lineRate, 50e9);
    EXPECT_EQ(s.sampleRate, 50e9);
    EXPECT_EQ(s.osr, 0);
    EXPECT_TRUE(s.rateSet);
    EXPECT_FALSE(s.powerSaving);
    EXPECT_EQ(s.signalModulation[1], 1);
    EXPECT_EQ(s.waveformLength[1], 65535);
    EXPECT_EQ(s.prbsPattern[1], 2);
    EXPECT_EQ(s.dataMode[1], 1);
    EXPECT_TRUE(s.txPolarity[1]);
    EXPECT_EQ(s.amplitudeScale[1], 40);
    EXPECT_TRUE(s.channelEnabled[1]);
    for (int t = 0; t < 7; ++t) EXPECT_EQ(s.lowFilterTaps[1][t], t - 3);
    EXPECT_DOUBLE_EQ(s.filterAmplitude[1], 100.0);
    EXPECT_DOUBLE_EQ(s.laneSkew[1], -20.0);
    // Channel 1's page is empty: zero registers, scale 37, amplitude 100 % at low OSR.
    EXPECT_EQ(s.amplitudeScale[0], 37);
    EXPECT_FALSE(s.channelEnabled[0]);
    EXPECT_DOUBLE_EQ(s.filterAmplitude[0], 100.0);
    EXPECT_EQ(s.laneSkew[0], 0.0);
}

TEST_F(GeneratorBoardTest, ReadBackDecodingTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        uint16_t osr;
        double lineRate;
        uint16_t ampLow, ampHigh, skewLow, skewHigh;
        uint16_t source, modeCode;
        double keptSourceHz;
        double sampleRate, amplitude, skew;
        int clockSource, clockMode, divider;
        double sourceHz;
    };
    const Case cases[] = {
        // OSR 1: high-OSR encodings, 1.5 x line rate.
        {"osr1", 1, 40e9, 0, 65535, 0, 0xFF40, 1, 6, 0, 60e9, 100.0, -25.0, 1, 1, 1, 156.25e6},
        // OSR 0 with amplitude register 65535: 0 %.
        {"osr0", 0, 40e9, 65535, 0, 256, 0, 0, 4, 0, 40e9, 0.0, 12.5, 0, 0, 2, 156.25e6},
        // Any other OSR: no sample rate, amplitudes and skews 0.
        {"osr2", 2, 40e9, 100, 100, 100, 100, 1, 5, 0, 0.0, 0.0, 0.0, 1, 0, 4, 156.25e6},
        // A line rate of 0 or not finite gives skews of 0.
        {"rate0", 0, 0.0, 0, 0, 512, 0, 1, 0, 0, 0.0, 100.0, 0.0, 1, 0, 8, 156.25e6},
        {"rateNaN", 1, nan, 0, 0, 0, 192, 1, 3, 0, nan, 0.0, 0.0, 1, 0, 1, 156.25e6},
        // External source, clock source out, nothing kept: the clock output.
        {"extOut", 0, 30e9, 0, 0, 0, 0, 0, 1, 0, 30e9, 100.0, 0.0, 0, 2, 1, 75e6},
        {"extOut2", 0, 30e9, 0, 0, 0, 0, 2, 2, 0, 30e9, 100.0, 0.0, 2, 2, 1, 75e6},
        // A frequency kept by the driver wins.
        {"kept", 0, 30e9, 0, 0, 0, 0, 0, 1, 10e6, 30e9, 100.0, 0.0, 0, 2, 1, 10e6},
        // A source value of 3 or more reads as INTERNAL.
        {"source3", 0, 30e9, 0, 0, 0, 0, 3, 9, 0, 30e9, 100.0, 0.0, 1, 0, 1, 156.25e6},
        {"source3kept", 0, 30e9, 0, 0, 0, 0, 7, 9, 20e6, 30e9, 100.0, 0.0, 1, 0, 1, 20e6},
    };
    ConnectDriver();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim_->Set16(0xA0008, c.osr);
        sim_->SetDouble(0xA0110, c.lineRate);
        sim_->SetDouble(0xA0108, 75e6);
        sim_->Set16(Page(3) + 0xFEF4, c.ampLow);
        sim_->Set16(Page(3) + 0xFEF6, c.skewLow);
        sim_->Set16(Page(3) + 0xFFF0, c.ampHigh);
        sim_->Set16(Page(3) + 0xFFF2, c.skewHigh);
        sim_->Set16(0x1400, c.source);
        sim_->Set16(0x1402, 0x5555);  // between the two words: not read as either
        sim_->Set16(0x1404, c.modeCode);
        driver_.Pending().clockSourceFrequency = c.keptSourceHz;
        AWGConfigurationSettings s{};
        s.clockDivider = 99;
        ASSERT_EQ(driver_.GetActiveConfig(&s, true), 0);
        if (std::isnan(c.sampleRate)) {
            EXPECT_TRUE(std::isnan(s.sampleRate));
        } else {
            EXPECT_DOUBLE_EQ(s.sampleRate, c.sampleRate);
        }
        EXPECT_NEAR(s.filterAmplitude[2], c.amplitude, 1e-9);
        EXPECT_NEAR(s.laneSkew[2], c.skew, 1e-9);
        EXPECT_EQ(s.clockSource, c.clockSource);
        EXPECT_EQ(s.clockMode, c.clockMode);
        EXPECT_EQ(s.clockDivider, c.divider);
        EXPECT_EQ(s.clockSourceFrequency, c.sourceHz);
    }
}

TEST_F(GeneratorBoardTest, FailedReadGivesTheDefaults) {
    ConnectDriver();
    AWGConfigurationSettings s;
    std::memset(&s, 0x5A, sizeof s);
    const int32_t divider = s.clockDivider;
    sim_->InjectFault(Fault::WrongAck());
    EXPECT_EQ(driver_.GetActiveConfig(&s, true), 1);
    EXPECT_FALSE(s.rateSet);
    EXPECT_FALSE(s.powerSaving);
    EXPECT_EQ(s.lineRate, 0.0);
    EXPECT_EQ(s.sampleRate, 0.0);
    EXPECT_EQ(s.referenceClock, 0.0);
    EXPECT_EQ(s.clockOut, 0.0);
    EXPECT_EQ(s.osr, -1);
    EXPECT_EQ(s.clockMode, 2);
    EXPECT_EQ(s.clockSource, 1);
    EXPECT_EQ(s.clockSourceFrequency, 156.25e6);
    EXPECT_EQ(s.clockDivider, divider);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.dataMode[i], -1);
        EXPECT_EQ(s.signalModulation[i], -1);
        EXPECT_EQ(s.prbsPattern[i], -1);
        EXPECT_EQ(s.amplitudeScale[i], 0);
        EXPECT_EQ(s.waveformLength[i], 0);
        EXPECT_FALSE(s.channelEnabled[i]);
        EXPECT_FALSE(s.txPolarity[i]);
        for (int t = 0; t < 7; ++t) EXPECT_EQ(s.lowFilterTaps[i][t], 0);
    }
    // Only the 24-block request went out: the clock registers are not read.
    EXPECT_EQ(sim_->Reads().size(), 1u);
}

TEST_F(GeneratorBoardTest, ClockReadBackFailureLeavesInternalSourceOut) {
    ConnectDriver();
    sim_->Set16(0x1400, 0);
    sim_->Set16(0x1404, 6);
    sim_->InjectFault(Fault::WrongAck(), 1);  // the clock read fails
    AWGConfigurationSettings s{};
    s.clockDivider = 4;
    EXPECT_EQ(driver_.GetActiveConfig(&s, true), 0);
    EXPECT_EQ(s.clockMode, 2);
    EXPECT_EQ(s.clockSource, 1);
    EXPECT_EQ(s.clockDivider, 4);
}

TEST(ConfigurationReadBack, WithoutTheBoardCopiesThePendingRecord) {
    DriverProbe d;
    d.Pending().lineRate = 33e9;
    d.Pending().prbsPattern[3] = 2;
    AWGConfigurationSettings s{};
    EXPECT_EQ(d.GetActiveConfig(&s, false), 0);
    EXPECT_EQ(std::memcmp(&s, &d.Pending(), sizeof s), 0);
    EXPECT_EQ(d.GetActiveConfig(nullptr, false), 4);
    EXPECT_EQ(sizeof(AWGConfigurationSettings), 352u);
}
