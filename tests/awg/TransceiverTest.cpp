// Line rate and transceiver: the nearest-configuration search, the range
// checks, the staged rate registers and the wait for the transceiver.

#include "signal/WaitClock.h"
#include "support/GeneratorBoardFixtures.h"

#include <gtest/gtest.h>

#include <limits>

using testsupport::Bytes;
using testsupport::DoubleBytes;
using testsupport::DriverProbe;
using testsupport::Fault;
using testsupport::GeneratorBoardTest;
using testsupport::PayloadAt;
using testsupport::Queue;
using testsupport::Staged;

namespace {

// Index of the first staged entry at `address`, -1 when none.
int IndexOf(const AWGHardware_API& d, uint32_t address) {
    const auto& a = d.StagedAddresses();
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] == address) return static_cast<int>(i);
    return -1;
}

// Factors of the transceiver configurations the tests select.
double Factor(int config) {
    switch (config) {
        case 4: return 8.378200465;
        case 5: return 8.079866865;
        case 7: return 7.480534459;
        case 9: return 7.017820898;
        case 10: return 6.858728353;
        case 24: return 5.328601044;
        case 44: return 4.530641028;
        case 48: return 4.463794899;
        default: return 0;
    }
}

// The four rate registers as SetTransceiver stages them.
std::vector<Staged> RateBlocks(int multiplier, int osr, int config, double rate) {
    return {{0xA000A, {0, static_cast<uint8_t>(multiplier == 48 ? 1 : 0)}},
            {0xA0008, {0, static_cast<uint8_t>(osr)}},
            {0xA0002, {0, 0, 0, static_cast<uint8_t>(config)}},
            {0xA0110, DoubleBytes(rate)}};
}

// The rate registers out of a driver's queue (in queue order).
std::vector<Staged> StagedRateBlocks(const AWGHardware_API& d) {
    std::vector<Staged> out;
    for (const Staged& s : Queue(d))
        if (s.address == 0xA000A || s.address == 0xA0008 || s.address == 0xA0002 || s.address == 0xA0110)
            out.push_back(s);
    return out;
}

}  // namespace

// Requests and the configuration they select with a 156.25 MHz reference
// (factors t(n) of the transceiver table; expected values worked out once
// from the table).
TEST(Transceiver, NearestConfigurationWithTheInternalReference) {
    struct Case {
        double rate;
        int config;
        int multiplier;
    };
    const Case cases[] = {
        {25e9, 10, 24},        // lowest rate accepted
        {28e9, 7, 24},         // 28.052 GHz
        {30e9, 5, 24},
        {32e9, 4, 24},         // above the largest 24 candidate
        {33e9, 48, 48},        // below the smallest 48 candidate
        {40e9, 24, 48},
        {53.125e9, 9, 48},
        {56.25e9, 7, 48},
        {65e9, 4, 48},         // highest rate accepted
        // Exactly half-way between configurations 44 and 45 at 48: the
        // earlier one stays.
        {33979804852.5, 44, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        DriverProbe d;
        d.Pending().clockSource = AWGHARDWARE_CLOCKSOURCE_INTERNAL;
        double rate = c.rate;
        ASSERT_EQ(d.SetTransceiver(&rate, AWGHARDWARE_OSR_LOW, 156.25, true, true, false, false), 0);
        EXPECT_EQ(rate, c.rate);  // autoClock keeps the request
        EXPECT_EQ(StagedRateBlocks(d), RateBlocks(c.multiplier, 0, c.config, c.rate));
        const double reference = c.rate / c.multiplier / Factor(c.config);
        EXPECT_EQ(d.Pending().referenceClock, reference);
        // The synthesiser is programmed at rate / M / t.
        EXPECT_EQ(PayloadAt(d, 0xA0100), DoubleBytes(reference));
        EXPECT_EQ(PayloadAt(d, 0x9C), (Bytes{0x01, 0xDE}));  // 478 Si5346 pairs
        // The clock-out search agrees (clock source out with the internal source).
        EXPECT_EQ(AWGHardware_API::CalculateClockValue(c.rate, AWGHARDWARE_OSR_LOW,
                                                       AWGHARDWARE_CLOCKMODE_CLOCK_SOURCE_OUT,
                                                       AWGHARDWARE_CLOCKSOURCE_INTERNAL, 1, 0, 0),
                  reference);
    }
}

TEST(Transceiver, WithoutAutoClockTheAchievedRateIsWrittenBack) {
    DriverProbe d;
    d.Pending().clockSource = AWGHARDWARE_CLOCKSOURCE_INTERNAL;
    d.Pending().referenceClock = 156.25e6;
    double rate = 28e9;
    ASSERT_EQ(d.SetTransceiver(&rate, AWGHARDWARE_OSR_HIGH, 156.25, false, false, false, false), 0);
    const double achieved = 156.25e6 * Factor(7) * 24;
    EXPECT_EQ(rate, achieved);
    EXPECT_NEAR(rate, 28.052004e9, 1e3);
    EXPECT_EQ(IndexOf(d, 0x200), -1);  // no synthesiser programming
    EXPECT_EQ(StagedRateBlocks(d), RateBlocks(24, 1, 7, achieved));
    EXPECT_EQ(d.Pending().sampleRate, achieved * 1.5);
    EXPECT_EQ(d.Pending().referenceClock, 156.25e6);

    // A reference clock still 0: every candidate is 0, the first one stays.
    DriverProbe z;
    z.Pending().clockSource = AWGHARDWARE_CLOCKSOURCE_INTERNAL;
    rate = 40e9;
    ASSERT_EQ(z.SetTransceiver(&rate, AWGHARDWARE_OSR_LOW, 156.25, false, false, false, false), 0);
    EXPECT_EQ(rate, 0.0);
    EXPECT_EQ(StagedRateBlocks(z), RateBlocks(24, 0, 4, 0.0));

    // A reference that is not a number selects nothing.
    DriverProbe n;
    n.Pending().clockSource = AWGHARDWARE_CLOCKSOURCE_INTERNAL;
    n.Pending().referenceClock = std::numeric_limits<double>::quiet_NaN();
    rate = 40e9;
    EXPECT_EQ(n.SetTransceiver(&rate, AWGHARDWARE_OSR_LOW, 156.25, false, false, false, false), 1);
    EXPECT_EQ(rate, 40e9);
    EXPECT_TRUE(n.StagedAddresses().empty());
}

TEST(Transceiver, RejectsRatesAndInputClocksOutOfRangeBeforeStaging) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        int source;
        double rate;
        double inputMHz;
        int expected;
    };
    const Case cases[] = {
        {1, 24.999e9, 156.25, 4}, {1, 65.001e9, 156.25, 4}, {1, nan, 156.25, 4},   {1, inf, 156.25, 4},
        {1, -inf, 156.25, 4},     {1, 25e9, nan, 0},        {1, 65e9, 1e6, 0},     // internal: input not checked
        {0, 40e9, 4.999, 4},      {0, 40e9, 5, 0},          {0, 40e9, 1400, 0},    {0, 40e9, 1400.001, 4},
        {2, 40e9, nan, 4},        {2, 40e9, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "source " << c.source << " rate " << c.rate << " input " << c.inputMHz);
        DriverProbe d;
        d.Pending().clockSource = c.source;
        double rate = c.rate;
        EXPECT_EQ(d.SetTransceiver(&rate, AWGHARDWARE_OSR_LOW, c.inputMHz, true, true, false, false), c.expected);
        if (c.expected != 0) {
            EXPECT_TRUE(d.StagedAddresses().empty());
            EXPECT_FALSE(d.Pending().rateSet);
        }
    }
    DriverProbe d;
    EXPECT_EQ(d.SetTransceiver(nullptr, AWGHARDWARE_OSR_LOW, 156.25, true, true, false, false), 4);
}

TEST(Transceiver, PendingRecordAndTheRepeatShortcut) {
    struct Case {
        int osr;
        double factor;
    };
    for (const Case& c : {Case{0, 1.0}, Case{1, 1.5}, Case{2, 0.0}}) {
        SCOPED_TRACE(c.osr);
        DriverProbe d;
        d.Pending().clockSource = AWGHARDWARE_CLOCKSOURCE_EXTERNAL;
        double rate = 53.125e9;
        const auto osr = static_cast<AWGHARDWARE_OSR>(c.osr);
        ASSERT_EQ(d.SetTransceiver(&rate, osr, 100, false, true, false, false), 0);
        const AWGConfigurationSettings p = d.Pending();
        EXPECT_TRUE(p.rateSet);
        EXPECT_TRUE(p.powerSaving);
        EXPECT_EQ(p.lineRate, 53.125e9);
        EXPECT_EQ(p.osr, c.osr);
        EXPECT_EQ(p.sampleRate, 53.125e9 * c.factor);
        EXPECT_EQ(p.clockSourceFrequency, 100e6);  // kept by the synthesiser programming
        EXPECT_EQ(p.referenceClock, 53.125e9 / 48 / Factor(9));

        // The same request again: nothing staged.
        d.ClearConfiguration();
        d.Pending() = p;
        rate = 53.125e9;
        EXPECT_EQ(d.SetTransceiver(&rate, osr, 100, false, true, false, false), 0);
        EXPECT_TRUE(d.StagedAddresses().empty());
        // Any change, or force, stages again.
        EXPECT_EQ(d.SetTransceiver(&rate, osr, 100, true, true, false, false), 0);
        EXPECT_FALSE(d.StagedAddresses().empty());
        d.ClearConfiguration();
        d.Pending() = p;
        EXPECT_EQ(d.SetTransceiver(&rate, osr, 101, false, true, false, false), 0);
        EXPECT_FALSE(d.StagedAddresses().empty());
    }

    // Without autoClock the achieved rate reaches the caller also on the early return.
    DriverProbe d;
    d.Pending().clockSource = AWGHARDWARE_CLOCKSOURCE_INTERNAL;
    d.Pending().referenceClock = 156.25e6;
    d.Pending().clockSourceFrequency = 156.25e6;
    double rate = 28e9;
    ASSERT_EQ(d.SetTransceiver(&rate, AWGHARDWARE_OSR_LOW, 156.25, false, false, false, false), 0);
    const double achieved = rate;
    const AWGConfigurationSettings p = d.Pending();
    d.ClearConfiguration();
    d.Pending() = p;
    rate = 28e9;
    EXPECT_EQ(d.SetTransceiver(&rate, AWGHARDWARE_OSR_LOW, 156.25, false, false, false, false), 0);
    EXPECT_EQ(rate, achieved);
    EXPECT_TRUE(d.StagedAddresses().empty());
}

TEST(Transceiver, StagingOrderWithClockOutAndReapply) {
    DriverProbe d;
    d.Pending().clockSource = AWGHARDWARE_CLOCKSOURCE_INTERNAL;
    d.Pending().clockMode = AWGHARDWARE_CLOCKMODE_CLOCK_SOURCE_OUT;
    for (int i = 0; i < 4; ++i) d.Pending().dataMode[i] = 0;
    double rate = 28e9;
    ASSERT_EQ(d.SetTransceiver(&rate, AWGHARDWARE_OSR_LOW, 156.25, true, true, false, true), 0);
    std::vector<uint32_t> order;
    for (uint32_t a : d.StagedAddresses())
        if (a < 0x20000 || a >= 0xA0000) order.push_back(a);
    // Synthesiser, its pair count and frequency, rate registers, clock out.
    EXPECT_EQ(order, (std::vector<uint32_t>{0x200, 0xCAA, 0x9C, 0xA0100, 0xA000A, 0xA0008, 0xA0002, 0xA0110,
                                            0xA0108}));
    // The clock output in clock-source-out mode follows the new rate.
    EXPECT_EQ(PayloadAt(d, 0xA0108), DoubleBytes(28e9 / 24 / Factor(7)));
    // Reapply: four channel registers per channel at the end.
    EXPECT_EQ(d.StagedAddresses().size(), order.size() + 16);
    EXPECT_EQ(d.StagedAddresses().back(), testsupport::Page(4) + 0xFFFE);
}

TEST_F(GeneratorBoardTest, SetTransceiverAppliesAndTheBoardReportsTheRate) {
    ConnectDriver();
    driver_.Pending().clockSource = AWGHARDWARE_CLOCKSOURCE_INTERNAL;
    double rate = 56.25e9;
    ASSERT_EQ(driver_.SetTransceiver(&rate, AWGHARDWARE_OSR_HIGH, 156.25, true, true, true, true), 0);
    EXPECT_TRUE(driver_.StagedAddresses().empty());
    EXPECT_EQ(sim_->Get16(0xA000A), 1);
    EXPECT_EQ(sim_->Get16(0xA0008), 1);
    EXPECT_EQ(sim_->GetBytes(0xA0002, 4), (Bytes{0, 0, 0, 7}));
    EXPECT_EQ(sim_->GetDouble(0xA0110), 56.25e9);
    // Read back: the board reports the rate set once the index was written.
    EXPECT_TRUE(driver_.Applied().rateSet);
    EXPECT_EQ(driver_.Applied().lineRate, 56.25e9);
    EXPECT_EQ(driver_.Applied().sampleRate, 56.25e9 * 1.5);
}

TEST_F(GeneratorBoardTest, WaitForSetTransceiverPollsTheBusyBytes) {
    ConnectDriver();
    testsupport::CheckBusyPolls(
        *sim_,
        {
            {0, 1000, 0, 1},
            {2, 1000, 0, 3},
            {100, 500, 2, 6},  // reads at 0, 100, ..., 500 ms
            {100, 0, 2, 1},
        },
        [&](int n) { sim_->ScriptTransceiverBusyReads(n, 0x80); },
        [&](int ms) { return driver_.WaitForSetTransceiver(ms); }, 0xA0006, 2);
    // Only the second byte tells: a non-zero first byte is idle.
    sim_->ScriptTransceiverBusyReads(0);
    sim_->SetBytes(0xA0006, {0xFF, 0});
    EXPECT_EQ(driver_.WaitForSetTransceiver(1000), 0);
    sim_->InjectFault(Fault::WrongAck());
    EXPECT_EQ(driver_.WaitForSetTransceiver(1000), 1);
}
