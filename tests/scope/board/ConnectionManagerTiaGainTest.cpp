// TIA gain words, gain-mode decisions and KW19 bandwidth registers of the
// board manager against the simulated legacy scope board.
#include "scope/board/ConnectionManager.h"
#include "signal/WaitClock.h"
#include "support/ManagedScopeBoard.h"
#include "support/SocketWaitRecorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <vector>

using testsupport::ManagedScopeBoard;

namespace {

// Microwatts of a power in dBm.
double Microwatts(double dBm) { return 1000 * std::pow(10, dBm / 10); }

// Gives each test its own simulated legacy board with a connected manager; the test then picks the
// front end with FrontEnd() before it calls the gain code. `waits` is declared ahead of `t`, so it
// is built first and outlives the board.
class TiaGain : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(t.Board().Listening()) << t.Board().Error();
        ASSERT_TRUE(t.Connect(7301));
        M().SetOpticalFlag(true);
    }
    // The type is stored in register 57 shifted left by four bits (type 2 is 0x20) and the manager
    // then reads it again. The records are cleared last, because that read would otherwise show up
    // in tests that expect an empty Received() list.
    void FrontEnd(int type) {
        t.Board().SetRegister(57, static_cast<uint16_t>(type << 4));
        M().RetreiveOpticalTranceiverType(true);
        t.Board().ClearWrites();
        t.Board().ClearReceived();
    }
    ConnectionManager& M() { return t.manager; }
    testsupport::SocketWaitRecorder waits;
    ManagedScopeBoard t{false};
};

}  // namespace

// Flag bits select input rows, and the result is the set of rows taken. With flags 5 and two words
// per row, row 0 (100, 101) lands in TiaGainWords(2) and row 2 (104, 105) in TiaGainWords(3);
// their third words do not come from the input.
TEST(ConnectionManagerTia, AdvancedGainLevels) {
    ConnectionManager m;
    const int levels[] = {100, 101, 102, 103, 104, 105, 106, 107};
    EXPECT_EQ(m.__SetAdvancedTIAGainLevels(levels, 5, 2), 5);
    EXPECT_EQ(std::vector<int>(m.TiaGainWords(2), m.TiaGainWords(2) + 3), (std::vector<int>{100, 101, 2481}));
    EXPECT_EQ(std::vector<int>(m.TiaGainWords(3), m.TiaGainWords(3) + 3), (std::vector<int>{104, 105, 2233}));
    EXPECT_EQ(m.TiaGainWords(4)[0], 1240);
    EXPECT_EQ(m.__SetAdvancedTIAGainLevels(levels, 15, 1), 0);
    EXPECT_EQ(m.TiaGainWords(6)[0], 819);
    // Three words per row; flags above bit 3 are dropped.
    const int three[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // 0x18 sets bits 3 and 4, of which bit 3 counts, so 8 comes back. Row 3 starts at index 3 * 3
    // = 9 and gives 10, 11 and 12.
    EXPECT_EQ(m.__SetAdvancedTIAGainLevels(three, 0x18, 3), 8);
    EXPECT_EQ(std::vector<int>(m.TiaGainWords(6), m.TiaGainWords(6) + 3), (std::vector<int>{10, 11, 12}));
    EXPECT_EQ(m.__SetAdvancedTIAGainLevels(nullptr, 1, 3), 0);
}

TEST_F(TiaGain, WordFollowsTheGainMode) {
    FrontEnd(2);
    // Register 17 takes the low eight bits of a gain word and register 18 the upper four, so these
    // two hold 0x7C1.
    t.Board().SetDaughterRegister(0, 17, 0xC1);
    t.Board().SetDaughterRegister(0, 18, 7);
    E_TIA_GAIN_MODE mode = TIA_GAIN_HIGH;
    // Registers already hold the mode-0 word: nothing written.
    M().ControlTIAGain(true, 1310, false, -3, mode, 0, NRZ, Microwatts(0), TIA_GAIN_CAL_TWO_LEVELS, -12);
    EXPECT_TRUE(t.Board().DaughterWrites().empty());
    EXPECT_EQ(mode, TIA_GAIN_HIGH);

    // Power above threshold 1: mode 1, its word 0x5D1.
    M().ControlTIAGain(true, 1310, true, -3, mode, 0, NRZ, Microwatts(0), TIA_GAIN_CAL_TWO_LEVELS, -12);
    EXPECT_EQ(mode, TIA_GAIN_LOW);
    const auto writes = t.Board().DaughterWrites();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].reg, 17);
    EXPECT_EQ(writes[0].value, 0xD1);
    EXPECT_EQ(writes[1].reg, 18);
    EXPECT_EQ(writes[1].value, 5);
    EXPECT_EQ(M().currentTiaGainWord, 0x5D1);
    int word = 0;
    EXPECT_TRUE(M().__GetAdvancedTIAGainValue(word));
    EXPECT_EQ(word, 0x5D1);
}

// With three levels, a power above threshold 1 gives low gain, one between the thresholds high
// gain and one below threshold 2 the third gain. With two levels threshold 2 is ignored, so -15
// dBm gives high gain. A power equal to a threshold keeps the mode it had, even the third gain
// under the two-level scheme.
TEST_F(TiaGain, ModeDecisionFromThePower) {
    FrontEnd(4);
    // Thresholds -3 and -12 dBm; the equal cases use powers whose dBm value
    // is exact (1000 and 100 microwatts against thresholds 0 and -10).
    struct Case {
        E_TIA_GAIN_CAL_MODE scheme;
        double threshold1, threshold2, microwatts;
        E_TIA_GAIN_MODE before, after;
    } cases[] = {
        {TIA_GAIN_CAL_THREE_LEVELS, -3, -12, Microwatts(-1), TIA_GAIN_HIGH, TIA_GAIN_LOW},
        {TIA_GAIN_CAL_THREE_LEVELS, -3, -12, Microwatts(-6), TIA_GAIN_LOW, TIA_GAIN_HIGH},
        {TIA_GAIN_CAL_THREE_LEVELS, -3, -12, Microwatts(-15), TIA_GAIN_HIGH, TIA_GAIN_THIRD},
        {TIA_GAIN_CAL_THREE_LEVELS, -3, -12, Microwatts(-12), TIA_GAIN_LOW, TIA_GAIN_LOW},
        {TIA_GAIN_CAL_THREE_LEVELS, 0, -10, 100, TIA_GAIN_LOW, TIA_GAIN_LOW},
        {TIA_GAIN_CAL_THREE_LEVELS, 0, -10, 1000, TIA_GAIN_THIRD, TIA_GAIN_THIRD},
        {TIA_GAIN_CAL_TWO_LEVELS, -3, -12, Microwatts(-15), TIA_GAIN_LOW, TIA_GAIN_HIGH},
        {TIA_GAIN_CAL_TWO_LEVELS, -3, -12, Microwatts(-1), TIA_GAIN_HIGH, TIA_GAIN_LOW},
        {TIA_GAIN_CAL_TWO_LEVELS, 0, -10, 1000, TIA_GAIN_LOW, TIA_GAIN_LOW},
        {TIA_GAIN_CAL_TWO_LEVELS, 0, -10, 1000, TIA_GAIN_THIRD, TIA_GAIN_THIRD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(10 * std::log10(c.microwatts / 1000));
        E_TIA_GAIN_MODE mode = c.before;
        M().ControlTIAGain(true, 1310, true, c.threshold1, mode, 1, NRZ, c.microwatts, c.scheme, c.threshold2);
        EXPECT_EQ(mode, c.after);
        // The words of a row do not follow the mode numbers: low gain (mode 1) is word 0 and high
        // gain (mode 0) is word 1.
        const int word = M().TiaGainWords(4)[c.after == TIA_GAIN_LOW ? 0 : c.after == TIA_GAIN_HIGH ? 1 : 2];
        EXPECT_EQ(M().currentTiaGainWord, word);
        EXPECT_EQ(t.Board().DaughterRegister(0, 17), word % 256);
        EXPECT_EQ(t.Board().DaughterRegister(0, 18), (word / 256) % 16);
    }
    // A power that is not a number changes nothing.
    E_TIA_GAIN_MODE mode = TIA_GAIN_THIRD;
    // Comparisons with NaN are false, so no threshold may pick a mode. Starting from the third
    // gain would expose a fallback to high or low gain.
    M().ControlTIAGain(true, 1310, true, -3, mode, 1, NRZ, std::nan(""), TIA_GAIN_CAL_THREE_LEVELS, -12);
    EXPECT_EQ(mode, TIA_GAIN_THIRD);
}

TEST_F(TiaGain, ReloadsTheChannelFactorsOfTheNewMode) {
    testsupport::CalibrationImage image;
    image.SetDate(2024, 3, 4, 5, 6, 7);
    image.AddArray(1, 17, {0.004});   // band 1, gain A of mode 1
    image.AddArray(1, 18, {-0.75});   // band 1, offset B of mode 1
    image.WriteTo(t.Board());
    FrontEnd(2);
    E_TIA_GAIN_MODE mode = TIA_GAIN_HIGH;
    // The switch to low gain has to load the factors of mode 1 as well as the gain word. The
    // offset is stored as -0.75 and held as 0.75.
    M().ControlTIAGain(true, 1310, true, -3, mode, 1, NRZ, Microwatts(0), TIA_GAIN_CAL_TWO_LEVELS, -12);
    EXPECT_EQ(mode, TIA_GAIN_LOW);
    EXPECT_EQ(M().CalibrationVector(1, 1), std::vector<double>{0.004});
    EXPECT_EQ(M().CalibrationVector(2, 1), std::vector<double>{0.75});
}

TEST_F(TiaGain, Kw19FrontEndUsesTheBandwidthTables) {
    FrontEnd(5);
    E_TIA_GAIN_MODE mode = TIA_GAIN_HIGH;
    M().ControlTIAGain(true, 1310, true, -3, mode, 0, NRZ, Microwatts(0), TIA_GAIN_CAL_TWO_LEVELS, -12);
    EXPECT_EQ(mode, TIA_GAIN_HIGH);
    EXPECT_TRUE(t.Board().Received().empty());

    ScopedVirtualTime time;
    // Values are split evenly among the keys, so four values for two keys make groups of two. Rate
    // 53.0 is the second high-gain key and selects 3 and 4; in the low-gain table it is the first
    // key and selects 5 and 6. Each group begins by writing 0 to its first register.
    M().bwAddresses = {80, 84, 80, 84};
    M().bwKeysHighGain = {25.0, 53.0};
    M().bwValuesHighGain = {1, 2, 3, 4};
    M().bwKeysLowGain = {53.0};
    M().bwValuesLowGain = {5, 6};
    // Mode 0 in force, then the power above threshold 1 switches to mode 1.
    M().OptimizeOpticalToElectricalBandwidth(true, -3, 0, 1310, mode, Microwatts(0), 53.0,
                                             TIA_GAIN_CAL_TWO_LEVELS, -12);
    EXPECT_EQ(mode, TIA_GAIN_LOW);
    const auto writes = t.Board().Writes();
    const std::vector<std::pair<uint16_t, uint16_t>> expected = {{80, 0}, {80, 3}, {84, 4}, {80, 0}, {80, 5}, {84, 6}};
    ASSERT_EQ(writes.size(), expected.size());
    for (size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].word, expected[i].first) << i;
        EXPECT_EQ(writes[i].value, expected[i].second) << i;
    }
    // Type 2 has a TIA word instead: the tables are not used.
    FrontEnd(2);
    // -20 dBm is below threshold 1 and would turn low gain back into high gain if this call acted
    // on it.
    M().OptimizeOpticalToElectricalBandwidth(true, -3, 0, 1310, mode, Microwatts(-20), 53.0,
                                             TIA_GAIN_CAL_TWO_LEVELS, -12);
    EXPECT_EQ(mode, TIA_GAIN_LOW);
    EXPECT_TRUE(t.Board().Received().empty());
}

TEST_F(TiaGain, Kw19RegisterGroup) {
    ScopedVirtualTime time;
    std::vector<std::pair<size_t, WaitClock::Duration>> pauses;
    std::mutex mutex;
    // Each pause is stored with the number of writes the board had received by then, which ties it
    // to a place in the sequence.
    WaitClock::SetSleep([&](WaitClock::Duration d) {
        std::lock_guard<std::mutex> lock(mutex);
        pauses.push_back({t.Board().Writes().size(), d});
    });
    const std::vector<double> keys = {25.78125, 53.125};
    const std::vector<int> addresses = {90, 84, 91, 92, 84, 93};
    const std::vector<int> values = {1, 2, 3, 0x1234, 0x15678, 6};
    // Key 53.125 comes second, so with 6 / 2 = 3 registers per key it uses entries 3 to 5 of both
    // lists. Register 92 is cleared before it is loaded, and 0x15678 goes out as 0x5678 because a
    // register holds 16 bits.
    M().ConfigureKW19BWRegisters(keys, addresses, values, 53.125);
    const auto writes = t.Board().Writes();
    const std::vector<std::pair<uint16_t, uint16_t>> expected = {{92, 0}, {92, 0x1234}, {84, 0x5678}, {93, 6}};
    ASSERT_EQ(writes.size(), expected.size());
    for (size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].word, expected[i].first) << i;
        EXPECT_EQ(writes[i].value, expected[i].second) << i;
    }
    ASSERT_EQ(pauses.size(), 3u);
    for (size_t i = 0; i < pauses.size(); ++i) {
        // Counts 2, 3 and 4 place a pause after each of the three value writes and none after the
        // clearing 0.
        EXPECT_EQ(pauses[i].first, i + 2);
        EXPECT_EQ(pauses[i].second, std::chrono::milliseconds(200));
    }
    WaitClock::Reset();

    // Already in force (register 84 compared as a 16-bit word), a key not in
    // the list, a group without 84, an address list short of the group: nothing.
    t.Board().ClearWrites();
    M().ConfigureKW19BWRegisters(keys, addresses, values, 53.125);
    M().ConfigureKW19BWRegisters(keys, addresses, values, 10.0);
    M().ConfigureKW19BWRegisters(keys, {90, 84, 91, 92, 94, 93}, values, 53.125);
    M().ConfigureKW19BWRegisters(keys, {90, 84, 91, 92, 84}, values, 53.125);
    M().ConfigureKW19BWRegisters({}, addresses, values, 53.125);
    M().ConfigureKW19BWRegisters(keys, addresses, {1}, 25.78125);
    EXPECT_TRUE(t.Board().Writes().empty());
}
