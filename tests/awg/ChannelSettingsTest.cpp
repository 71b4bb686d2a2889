// Channel setters, sample-rate filters, run state and temperature.

#include "support/GeneratorBoardFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

using testsupport::Bytes;
using testsupport::Page;
using testsupport::DriverProbe;
using testsupport::Fault;
using testsupport::GeneratorBoardTest;

namespace {

// Pairs an address with its payload so that one vector comparison checks contents, count and order
// of the queue together.
struct Staged {
    uint32_t address;
    Bytes payload;
    bool operator==(const Staged& o) const { return address == o.address && payload == o.payload; }
};

// Lets gtest print a queue in readable form when a comparison fails; it is found through
// argument-dependent lookup because it shares the namespace of Staged. The bytes are cast to int
// since uint8_t would print as a character, and the stream goes back to decimal for what follows.
std::ostream& operator<<(std::ostream& os, const Staged& s) {
    os << std::hex << "0x" << s.address << " {";
    for (uint8_t b : s.payload) os << " " << int(b);
    return os << " }" << std::dec;
}

// The driver keeps addresses and payloads in two parallel lists. Entry i of one belongs to entry i
// of the other, so both must have the same length here.
std::vector<Staged> Queue(const AWGHardware_API& d) {
    std::vector<Staged> out;
    for (size_t i = 0; i < d.StagedAddresses().size(); ++i) out.push_back({d.StagedAddresses()[i], d.StagedPayloads()[i]});
    return out;
}

}  // namespace

TEST(ChannelSetters, StageTheirBlocksAndPendingFields) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::string name;
        // Rows that expect a refusal turn the expected code into 0 and other codes into -1. The
        // loop can then ask for 0 in each row, and the empty staged list shows that the refusal
        // left the queue alone.
        std::function<int(DriverProbe&)> call;
        std::vector<Staged> staged;
        std::function<bool(const AWGConfigurationSettings&)> pending;
    };
    // For rows where the queue is the whole check and no pending field is looked at.
    auto none = [](const AWGConfigurationSettings&) { return true; };
    const uint32_t p2 = Page(2), p4 = Page(4);
    // The amplitude scale is staged less 37: 40 gives 3, 0 gives -37 = 0xFFDB, and 1 << 30 is
    // first cut to 32767 and gives 0x7FDA. The inner eye runs backwards from 255 at 0 to 0 at 100,
    // with 127.5 rounded to 128 and values outside cut to the ends. Filter amplitude 25 gives
    // 0x4000 and its complement 0xBFFF. A skew of 100 at 50 GHz is 5 UI, staged as 5 x 512 =
    // 0x0A00 and as 0x03C0; -10 gives -256 and -96.
    const std::vector<Case> cases = {
        {"enable", [](DriverProbe& d) { return d.EnableChannel(2, true, false); }, {{p2 + 0xFFFE, {0, 1}}},
         [](const AWGConfigurationSettings& s) { return s.channelEnabled[1]; }},
        {"polarity", [](DriverProbe& d) { return d.SetTXPolarity(4, true, false); }, {{p4 + 0xFFFA, {0, 1}}},
         [](const AWGConfigurationSettings& s) { return s.txPolarity[3]; }},
        {"scale40", [](DriverProbe& d) { return d.SetAmplitudeScale(2, 40, false); }, {{p2 + 0xFFFC, {0, 3}}},
         [](const AWGConfigurationSettings& s) { return s.amplitudeScale[1] == 40; }},
        {"scale0", [](DriverProbe& d) { return d.SetAmplitudeScale(2, 0, false); }, {{p2 + 0xFFFC, {0xFF, 0xDB}}},
         [](const AWGConfigurationSettings& s) { return s.amplitudeScale[1] == 0; }},
        {"scaleHuge", [](DriverProbe& d) { return d.SetAmplitudeScale(2, 1 << 30, false); },
         {{p2 + 0xFFFC, {0x7F, 0xDA}}},
         [](const AWGConfigurationSettings& s) { return s.amplitudeScale[1] == 32767; }},
        {"eyeMode", [](DriverProbe& d) { return d.SetEyeMode(2, AWGHARDWARE_SIGMODULATION(0x1234), false); },
         {{p2 + 0xFEDC, {0x12, 0x34}}},
         [](const AWGConfigurationSettings& s) { return s.signalModulation[1] == 0x1234; }},
        {"innerEye0", [](DriverProbe& d) { return d.SetInnerEye(2, 0, false); }, {{p2 + 0xFEDA, {0, 255}}}, none},
        {"innerEye100", [](DriverProbe& d) { return d.SetInnerEye(2, 100, false); }, {{p2 + 0xFEDA, {0, 0}}}, none},
        {"innerEye50", [](DriverProbe& d) { return d.SetInnerEye(2, 50, false); }, {{p2 + 0xFEDA, {0, 128}}}, none},
        {"innerEyeNegative", [](DriverProbe& d) { return d.SetInnerEye(2, -50, false); }, {{p2 + 0xFEDA, {0, 255}}},
         none},
        {"innerEyeAbove", [](DriverProbe& d) { return d.SetInnerEye(2, 300, false); }, {{p2 + 0xFEDA, {0, 0}}}, none},
        {"filterAmp25", [](DriverProbe& d) { return d.SetFilterAmplitude(2, 25, false); },
         {{p2 + 0xFEF4, {0xBF, 0xFF}}, {p2 + 0xFFF0, {0x40, 0x00}}}, none},
        {"filterAmp150", [](DriverProbe& d) { return d.SetFilterAmplitude(2, 150, false); },
         {{p2 + 0xFEF4, {0, 0}}, {p2 + 0xFFF0, {0xFF, 0xFF}}}, none},
        {"filterAmpNaN", [nan](DriverProbe& d) { return d.SetFilterAmplitude(2, nan, false) == 4 ? 0 : -1; }, {}, none},
        {"skew5UI", [](DriverProbe& d) { d.Pending().lineRate = 50e9; return d.SetLaneSkew(2, 100, false); },
         {{p2 + 0xFEF6, {0x0A, 0x00}}, {p2 + 0xFFF2, {0x03, 0xC0}}}, none},
        {"skewNegative", [](DriverProbe& d) { d.Pending().lineRate = 50e9; return d.SetLaneSkew(2, -10, false); },
         {{p2 + 0xFEF6, {0xFF, 0x00}}, {p2 + 0xFFF2, {0xFF, 0xA0}}}, none},
        {"skewTooLarge", [](DriverProbe& d) { d.Pending().lineRate = 50e9; return d.SetLaneSkew(2, 100.1, false) == 4 ? 0 : -1; },
         {}, none},
        {"skewNaN", [nan](DriverProbe& d) { d.Pending().lineRate = 50e9; return d.SetLaneSkew(2, nan, false) == 4 ? 0 : -1; },
         {}, none},
        {"skewNoRate", [](DriverProbe& d) { return d.SetLaneSkew(2, 1, false) == 1 ? 0 : -1; }, {}, none},
        {"skewNaNRate", [nan](DriverProbe& d) { d.Pending().lineRate = nan; return d.SetLaneSkew(2, 1, false) == 1 ? 0 : -1; },
         {}, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh probe for each row, so neither queued blocks nor pending fields such as the line
        // rate carry over to the next one.
        DriverProbe d;
        EXPECT_EQ(c.call(d), 0);
        EXPECT_EQ(Queue(d), c.staged);
        EXPECT_TRUE(c.pending(d.Pending()));
    }
}

TEST(ChannelSetters, ChannelOutsideOneToFourIsRefusedBeforeAnything) {
    int low[7] = {1, 0, 0, 0, 0, 0, 0};
    int high[60] = {};
    for (int channel : {0, 5, -1, 100}) {
        SCOPED_TRACE(channel);
        DriverProbe d;
        // SetLaneSkew returns 1 when there is no line rate. With a rate set, its 4 can come from
        // the channel check alone.
        d.Pending().lineRate = 50e9;
        EXPECT_EQ(d.EnableChannel(channel, true, true), 4);
        EXPECT_EQ(d.SetTXPolarity(channel, true, true), 4);
        EXPECT_EQ(d.SetAmplitudeScale(channel, 40, true), 4);
        EXPECT_EQ(d.SetEyeMode(channel, AWGHARDWARE_SIGMODULATION_NRZ, true), 4);
        EXPECT_EQ(d.SetInnerEye(channel, 10, true), 4);
        EXPECT_EQ(d.SetFilterAmplitude(channel, 10, true), 4);
        EXPECT_EQ(d.SetLaneSkew(channel, 1, true), 4);
        EXPECT_EQ(d.SendPRBSData(channel, AWGHARDWARE_PATTERNTYPE_PRBS7, true), 4);
        EXPECT_EQ(d.SetLowSRFilter(channel, low, true), 4);
        EXPECT_EQ(d.SetHighSRFilter(channel, high, true), 4);
        EXPECT_EQ(d.SetHighSRFilter(channel, AWGHARDWARE_ROLLOFF_0_5, AWGHARDWARE_PULSESHAPING_GAUSSIAN, true), 4);
        EXPECT_TRUE(d.StagedAddresses().empty());
        // SetLowSRFilter scales the caller's array in place and would have turned this 1 into 168.
        // Finding it unchanged shows that the channel is checked before the taps are touched.
        EXPECT_EQ(low[0], 1);
    }
}

TEST(ChannelSetters, PrbsPartnerChannelFollows) {
    DriverProbe d;
    // Channel 4's pattern write already staged: it is replaced and moves to the end.
    d.SendPRBSData(4, AWGHARDWARE_PATTERNTYPE_PRBS7, false);
    // Channels 2 and 4 are partners, as are 1 and 3. Channel 4 is in PRBS mode after the first
    // call, so setting channel 2 to pattern 2 stages the same pattern for channel 4. An address is
    // held once in the queue: the older 0xFEE0 block of channel 4 goes and the new one is
    // appended.
    d.SendPRBSData(2, AWGHARDWARE_PATTERNTYPE_PRBS11, false);
    const uint32_t p2 = Page(2), p4 = Page(4);
    EXPECT_EQ(Queue(d), (std::vector<Staged>{{p4 + 0xFEE2, {0, 1}},
                                             {p2 + 0xFEE0, {0, 2}},
                                             {p2 + 0xFEE2, {0, 1}},
                                             {p4 + 0xFEE0, {0, 2}}}));
    EXPECT_EQ(d.Pending().prbsPattern[3], 2);
    EXPECT_EQ(d.Pending().dataMode[1], 1);

    // Without one, only channel 3's blocks are staged, but channel 1's pending pattern changes.
    DriverProbe e;
    // With data mode 0, channel 1 is not sending PRBS, so no block is staged for it. Its pending
    // pattern still follows channel 3, while its data mode stays as it is.
    e.Pending().dataMode[0] = 0;
    e.SendPRBSData(3, AWGHARDWARE_PATTERNTYPE_PRBS9, false);
    const uint32_t p3 = Page(3);
    EXPECT_EQ(Queue(e), (std::vector<Staged>{{p3 + 0xFEE0, {0, 1}}, {p3 + 0xFEE2, {0, 1}}}));
    EXPECT_EQ(e.Pending().prbsPattern[0], 1);
    EXPECT_EQ(e.Pending().prbsPattern[2], 1);
    EXPECT_EQ(e.Pending().dataMode[2], 1);
    EXPECT_EQ(e.Pending().dataMode[0], 0);
}

TEST(SampleRateFilters, LowRateTapsAreCheckedAndNormalised) {
    struct Case {
        std::vector<int> taps;
        int expected;
        std::vector<int> after;
    };
    // Accepted taps are scaled until their magnitudes add up to 168: -10 and 30 add up to 40, so
    // the factor 4.2 gives -42 and 126. A sum of zero has nothing to scale and stays as it is,
    // without a division by zero. A single tap beyond 168 in either direction is refused and the
    // array is left unchanged.
    const std::vector<Case> cases = {
        {{168, 0, 0, 0, 0, 0, 0}, 0, {168, 0, 0, 0, 0, 0, 0}},
        {{1, 1, 0, 0, 0, 0, 0}, 0, {84, 84, 0, 0, 0, 0, 0}},
        {{1, 1, 1, 0, 0, 0, 0}, 0, {56, 56, 56, 0, 0, 0, 0}},
        {{-10, 30, 0, 0, 0, 0, 0}, 0, {-42, 126, 0, 0, 0, 0, 0}},
        {{-168, 0, 0, 0, 0, 0, 0}, 0, {-168, 0, 0, 0, 0, 0, 0}},
        {{1, 1, 1, 1, 1, 1, 1}, 0, {24, 24, 24, 24, 24, 24, 24}},
        {{0, 0, 0, 0, 0, 0, 0}, 0, {0, 0, 0, 0, 0, 0, 0}},
        {{0, 0, 0, 0, 0, 0, 169}, 4, {0, 0, 0, 0, 0, 0, 169}},
        {{-169, 0, 0, 0, 0, 0, 0}, 4, {-169, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.taps));
        DriverProbe d;
        std::vector<int> taps = c.taps;
        // The driver writes the scaled taps back into the array it is given, so the call works on
        // a copy and the row keeps its input.
        EXPECT_EQ(d.SetLowSRFilter(3, taps.data(), false), c.expected);
        EXPECT_EQ(taps, c.after);
        if (c.expected != 0) {
            EXPECT_TRUE(d.StagedAddresses().empty());
            continue;
        }
        Bytes payload;
        // The payload holds the scaled values as 16-bit two's complement, high byte first: -42
        // goes out as 0xFF, 0xD6.
        for (int t : c.after) {
            payload.push_back(static_cast<uint8_t>((t >> 8) & 0xFF));
            payload.push_back(static_cast<uint8_t>(t & 0xFF));
        }
        EXPECT_EQ(Queue(d), (std::vector<Staged>{{Page(3) + 0xFEE4, payload}, {Page(3) + 0xFEF2, {0, 1}}}));
    }
    DriverProbe d;
    EXPECT_EQ(d.SetLowSRFilter(1, nullptr, false), 4);
    EXPECT_EQ(d.SetHighSRFilter(1, static_cast<int*>(nullptr), false), 4);
}

TEST(SampleRateFilters, HighRateUserTapsAndGeneratedForm) {
    DriverProbe d;
    int taps[60];
    // Fills the taps with -30 to 29, then puts the two ends on the limits -127 and 127. Unlike the
    // low-rate taps these are not scaled, so tap 1 stays -29 = 0xFFE3 both in the payload and in
    // the caller's array. Sixty taps of two bytes make the 120 bytes.
    for (int i = 0; i < 60; ++i) taps[i] = i - 30;
    taps[0] = -127;
    taps[59] = 127;
    EXPECT_EQ(d.SetHighSRFilter(1, taps, false), 0);
    ASSERT_EQ(d.StagedAddresses().size(), 2u);
    const Bytes& p = d.StagedPayloads()[0];
    ASSERT_EQ(p.size(), 120u);
    EXPECT_EQ(d.StagedAddresses()[0], Page(1) + 0xFF72);
    EXPECT_EQ((Bytes{p[0], p[1]}), (Bytes{0xFF, 0x81}));
    EXPECT_EQ((Bytes{p[118], p[119]}), (Bytes{0x00, 0x7F}));
    EXPECT_EQ((Bytes{p[2], p[3]}), (Bytes{0xFF, 0xE3}));  // -29 unscaled
    EXPECT_EQ(taps[1], -29);
    EXPECT_EQ(d.StagedPayloads()[1], (Bytes{0, 0}));

    int bad[60] = {};
    bad[30] = 128;
    DriverProbe e;
    EXPECT_EQ(e.SetHighSRFilter(1, bad, false), 4);
    // The range is symmetric: -128 is refused as well, although it would fit a signed byte.
    bad[30] = -128;
    EXPECT_EQ(e.SetHighSRFilter(1, bad, false), 4);
    EXPECT_TRUE(e.StagedAddresses().empty());

    // The generated form after the user taps: the source control ends as {0, 1}, the taps stay queued.
    EXPECT_EQ(d.SetHighSRFilter(1, AWGHARDWARE_ROLLOFF(0x1FF02), AWGHARDWARE_PULSESHAPING_ROOT_RAISED_COSINE, false), 0);
    const uint32_t p1 = Page(1);
    auto q = Queue(d);
    // The two calls stage two and three blocks, yet four remain: the source control is written by
    // both, and the later write replaces the earlier one and moves to the end.
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[0].address, p1 + 0xFF72);
    EXPECT_EQ(q[1], (Staged{p1 + 0xFFEA, {0xFF, 0x02}}));  // low 16 bits of the code
    EXPECT_EQ(q[2], (Staged{p1 + 0xFFEC, {0x00, 0x01}}));
    EXPECT_EQ(q[3], (Staged{p1 + 0xFFEE, {0x00, 0x01}}));
}

TEST_F(GeneratorBoardTest, SetterWithApplySendsAtOnce) {
    ConnectDriver();
    EXPECT_EQ(driver_.SetAmplitudeScale(1, 40, true), 0);
    EXPECT_EQ(sim_->Get16(Page(1) + 0xFFFC), 3);
    AWGConfigurationSettings s{};
    driver_.GetActiveConfig(&s, false);
    // The board holds 3, so the read-back has to add the 37 again to arrive at 40.
    EXPECT_EQ(s.amplitudeScale[0], 40);  // read back from the board
    sim_->InjectFault(Fault::WrongAck());
    int taps[7] = {1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(driver_.SetLowSRFilter(2, taps, true), 1);
    // A failed send keeps the queue. The taps and their source control are both still staged and
    // can be sent again.
    EXPECT_EQ(driver_.StagedAddresses().size(), 2u);
}

TEST_F(GeneratorBoardTest, LoadFWWritesTheRunStateAtOnce) {
    ConnectDriver();
    struct Case {
        bool saving;
        bool rateStaged;
        uint8_t written;
    };
    for (const Case c : {Case{false, true, 1}, Case{true, false, 0}}) {
        sim_->ClearPackets();
        driver_.ClearConfiguration();
        if (c.rateStaged) {
            // Puts a line-rate block in the queue directly. LoadFW must write the run state on its
            // own and leave this block waiting, which is why one write is expected and one address
            // stays staged.
            BlockInfo b{0xA0002, 4};
            unsigned char n[4] = {0, 0, 0, 7};
            driver_.SetBlock(1, &b, n);
        }
        // Set to true beforehand so that the clearing shows. The applied flags must be false after
        // a successful write in both cases, while the pending flags are expected to stay true as
        // long as a rate is still queued.
        driver_.Applied().rateSet = true;
        driver_.Applied().powerSaving = true;
        EXPECT_EQ(driver_.LoadFW(c.saving), 0);
        auto writes = sim_->Writes();
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].blocks[0].address, 0xA0000u);
        EXPECT_EQ(writes[0].blocks[0].data, (Bytes{0, c.written}));
        EXPECT_EQ(driver_.Pending().rateSet, c.rateStaged);
        EXPECT_EQ(driver_.Pending().powerSaving, c.rateStaged);
        EXPECT_FALSE(driver_.Applied().rateSet);
        EXPECT_FALSE(driver_.Applied().powerSaving);
        EXPECT_EQ(driver_.StagedAddresses().size(), c.rateStaged ? 1u : 0u);
    }
    sim_->InjectFault(Fault::WrongAck());
    // When the write fails the flag must survive, so that the driver does not take the rate as
    // dealt with.
    driver_.Pending().rateSet = true;
    EXPECT_EQ(driver_.LoadFW(false), 1);
    EXPECT_TRUE(driver_.Pending().rateSet);
}

TEST_F(GeneratorBoardTest, PowerSavingWritesOnlyOnAChange) {
    ConnectDriver();
    struct Case {
        uint16_t runState;
        bool request;
        size_t writes;
        uint8_t written;
    };
    // Run state 0 means power saving and 1 means running. A write goes out just when the board's
    // state differs from the request: saving on a running board writes 0, leaving it on a saving
    // board writes 1.
    const Case cases[] = {{0, true, 0, 0}, {1, true, 1, 0}, {0, false, 1, 1}, {1, false, 0, 0}};
    for (const Case& c : cases) {
        sim_->Set16(0xA0000, c.runState);
        sim_->ClearPackets();
        EXPECT_EQ(driver_.SetPowerSavingMode(c.request), 0);
        auto writes = sim_->Writes();
        ASSERT_EQ(writes.size(), c.writes);
        if (c.writes) {
            EXPECT_EQ(writes[0].blocks[0].data, (Bytes{0, c.written}));
        }
    }
    // A failed read: a request to save power still writes, leaving power saving returns the read's code.
    sim_->Set16(0xA0000, 1);
    // The fault spoils one exchange, the read of the run state. The write that follows gets
    // through, which is why the register ends at 0 and the call returns 0.
    sim_->InjectFault(Fault::WrongAck());
    sim_->ClearPackets();
    EXPECT_EQ(driver_.SetPowerSavingMode(true), 0);
    EXPECT_EQ(sim_->Get16(0xA0000), 0);
    sim_->InjectFault(Fault::WrongAck());
    EXPECT_EQ(driver_.SetPowerSavingMode(false), 1);
}

TEST_F(GeneratorBoardTest, ReadTemperaturePicksTheRegisterOfTheRunState) {
    ConnectDriver();
    sim_->Set16(0x14050, 0xABCD);
    sim_->Set16(0x14052, 0x0123);
    int t = 0;
    // Run state 1 selects the register at 0x14050 and 0 the one at 0x14052. The value is taken as
    // unsigned: 0xABCD arrives as 43981 and not as a negative number.
    sim_->Set16(0xA0000, 1);
    EXPECT_EQ(driver_.ReadTemperature(&t), 0);
    EXPECT_EQ(t, 0xABCD);
    sim_->Set16(0xA0000, 0);
    EXPECT_EQ(driver_.ReadTemperature(&t), 0);
    EXPECT_EQ(t, 0x0123);
    sim_->InjectFault(Fault::WrongAck());
    EXPECT_EQ(driver_.ReadTemperature(&t), 1);
    // On a failed read the output is set to the largest int, so a caller that ignores the code
    // does not keep an old temperature.
    EXPECT_EQ(t, 2147483647);
    EXPECT_EQ(driver_.ReadTemperature(nullptr), 4);
}
