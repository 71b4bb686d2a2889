// Board pass-through operations of the scope API against the simulated
// legacy scope board (127.0.0.10:6653): identity and serial decoding, the
// clock divider and PLL switch, the lock test, the calibration date, the
// console number input and the connection discipline; calibration at an
// explicit address with two boards (127.0.43.1 and 127.0.43.2, port 6653).

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "signal/WaitClock.h"
#include "support/CalibrationImage.h"
#include "support/ManagedScopeBoard.h"
#include "support/ScopeApiBoard.h"
#include "support/TempFolder.h"

using testsupport::CalibrationImage;
using testsupport::LegacyRegisterWords;
using testsupport::RegisterWrite;
using testsupport::ScopeBoardUnderTest;

namespace {

constexpr uint16_t kWrite = 0x8000;

// Packs a command word: the register in the low 11 bits, the device number above them. Word(1,
// 264) is 2048 + 264 = 2312 and Word(3, 2) is 6146. A register of 2048 or more would spill into
// the device bits. A bare number such as 257 in the tests therefore means device 0.
uint16_t Word(int device, int reg) { return static_cast<uint16_t>((device << 11) | reg); }

// Gives each test its own simulated board, API object and virtual clock. The API object is pointed
// at the board but not connected, so a test that works on the caller's connection must open it
// itself, and the connection counts start from zero.
class ApiBoard : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // against a board that is not listening.
        ASSERT_TRUE(Board().Listening()) << Board().Error();
        api.UpdateConnectionParams(testsupport::LegacyScopeRecord());
    }
    testsupport::BoardSimBase& Board() { return *sim.board; }
    // No connection is left open: an access on the caller's connection fails.
    void ExpectDisconnected() {
        unsigned short v = 0;
        EXPECT_FALSE(api.BoardRegisterAccess(0, 0, 20, &v));
    }
    // Empties both logs so that the next step can count its own traffic. The virtual clock is not
    // touched: time.Slept() keeps adding up over the whole test, so a later step has to compare
    // with a value saved beforehand.
    void Reset() {
        Board().ClearReceived();
        Board().ClearWrites();
    }
    // Members are destroyed in reverse order, so the API object goes away while the simulated
    // board it talks to still exists.
    ScopeBoardUnderTest sim{false};
    QXDSOAPI api;
    ScopedVirtualTime time;
};

}  // namespace

TEST_F(ApiBoard, BoardIdDecodingKeepsTheStoredIdForZero) {
    const struct {
        uint16_t raw;
        // The first two raw words are the id itself: 0x1304 is 4868. The third is decoded by
        // bytes: 0x4A is 74 and 0x07 is 7, and 74 * 100 + 7 gives 7407.
        int id;
    } cases[] = {{0x1304, 4868}, {0x1F07, 7943}, {0x4A07, 7407}};
    for (const auto& c : cases) {
        // The id comes from register 20 of device 1 here, not of device 0, which the revision test
        // below sets.
        Board().SetRegister(Word(1, 20), c.raw);
        EXPECT_EQ(api.GetBoardId(), c.id) << c.raw;
        EXPECT_EQ(api.connectionManager.boardId, c.id);
        ExpectDisconnected();
    }
    Board().SetRegister(Word(1, 20), 0);
    EXPECT_EQ(api.GetBoardId(), 0);
    // The 7407 is left over from the last case of the loop. A zero read is returned to the caller
    // but does not replace the stored id, so reordering the cases changes this expectation.
    EXPECT_EQ(api.connectionManager.boardId, 7407);
}

TEST_F(ApiBoard, SerialNumberFromRegisters21To25) {
    const struct {
        uint16_t r25;
        // Register 21 supplies the lowest 16 bits and register 24 the highest, so 1, 2, 3, 4 give
        // 0x0004000300020001. Register 25 decides whether these words are used: with 21 instead of
        // 20 in it the same four words yield 198306130531, and the call still reports success.
        unsigned long long serial;
    } cases[] = {{20, (4ULL << 48) | (3ULL << 32) | (2ULL << 16) | 1ULL}, {21, 198306130531ULL}};
    for (const auto& c : cases) {
        Board().SetRegisters({{21, 1}, {22, 2}, {23, 3}, {24, 4}, {25, c.r25}});
        unsigned long long serial = 0;
        EXPECT_TRUE(api.ReadSerialNumber(&serial));
        EXPECT_EQ(serial, c.serial);
    }
    EXPECT_FALSE(api.ReadSerialNumber(nullptr));
    ExpectDisconnected();
}

TEST_F(ApiBoard, ClockDividerOnlyOnItsBoards) {
    // The id is stored by hand, so the call decides on it without reading the board; the single
    // logged write below is the complete set of writes.
    api.connectionManager.boardId = 7301;
    const struct {
        double f;
        uint16_t divider;
        // The frequency is divided in place by the chosen divider: 1200 takes divider 4 and
        // becomes 300, 2000 takes 8 and becomes 250, and 800 takes 1 and stays.
        double after;
    } cases[] = {{800, 1, 800}, {1200, 4, 300}, {2000, 8, 250}, {1600, 4, 400}};
    for (const auto& c : cases) {
        Reset();
        // The call overwrites its argument, so it gets a copy and the table keeps the input.
        double f = c.f;
        EXPECT_TRUE(api.SetClkDivider(&f));
        EXPECT_DOUBLE_EQ(f, c.after);
        const std::vector<RegisterWrite> w = Board().Writes();
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(w[0].word, 257);
        EXPECT_EQ(w[0].value, c.divider);
        ExpectDisconnected();
    }
    // A board id without this divider is refused before anything is sent, and the caller's
    // frequency keeps its value. 7302 shows that a neighbouring id does not count as 7301, and 0
    // stands for an id not yet known.
    for (int other : {7318, 7302, 0}) {
        Reset();
        api.connectionManager.boardId = other;
        double f = 1200;
        EXPECT_FALSE(api.SetClkDivider(&f));
        EXPECT_EQ(f, 1200);
        EXPECT_TRUE(Board().Received().empty());
    }
}

TEST_F(ApiBoard, PllSwitchWritesOfEachCase) {
    const struct {
        bool a, b;
        // Expected word and value pairs in sending order. With b set, one write to register 258
        // carries 2 or 0 depending on a. With b clear, device 3 is written first, with values that
        // differ in bit 12 alone (0xDE35 against 0xCE35), and a set adds registers 262 and 263.
        std::vector<std::pair<uint16_t, uint16_t>> writes;
    } cases[] = {
        {true, true, {{258, 2}}},
        {true, false, {{Word(3, 2), 0xDE35}, {262, 258}, {263, 0}}},
        {false, true, {{258, 0}}},
        {false, false, {{Word(3, 2), 0xCE35}}},
    };
    api.connectionManager.boardId = 7301;
    for (const auto& c : cases) {
        Reset();
        EXPECT_TRUE(api.switchBetweenTIPLL_DSPPLL(c.a, c.b));
        const std::vector<RegisterWrite> w = Board().Writes();
        // The size check is fatal because the loop below indexes both lists with the same i.
        ASSERT_EQ(w.size(), c.writes.size());
        for (size_t i = 0; i < w.size(); ++i) {
            EXPECT_EQ(w[i].word, c.writes[i].first);
            EXPECT_EQ(w[i].value, c.writes[i].second);
        }
        ExpectDisconnected();
    }
    Reset();
    api.connectionManager.boardId = 7318;
    EXPECT_FALSE(api.switchBetweenTIPLL_DSPPLL(true, true));
    EXPECT_TRUE(Board().Received().empty());
}

TEST_F(ApiBoard, LockTestRoundsAndPauses) {
    bool l1 = true, l2 = true;
    // With zero rounds there is nothing to poll: the result is false and no command goes out.
    EXPECT_FALSE(api.GetLocksStatus(l1, l2, false, 0, 100));
    EXPECT_TRUE(Board().Received().empty());

    // Bit 0 on device 1 alone: the second read of the first round.
    Board().SetRegisters({{264, 0xFFFE}, {Word(1, 264), 1}});
    // 0xFFFE on device 0 has all bits but bit 0 set and must not count as a lock, so the poll goes
    // on to device 1. Its 1 gives the lock, and the call returns at once, setting both flags and
    // leaving out the pause.
    EXPECT_TRUE(api.GetLocksStatus(l1, l2, false, 10, 100));
    EXPECT_TRUE(l1 && l2);
    EXPECT_EQ(LegacyRegisterWords(Board().Received()), (std::vector<uint16_t>{264, Word(1, 264)}));
    EXPECT_EQ(time.Slept(), std::chrono::milliseconds(0));
    ExpectDisconnected();

    Reset();
    Board().SetRegister(Word(1, 264), 0);
    // Without a lock the poll runs its full length: 20 reads at two a round are 10 rounds, and 10
    // pauses of 100 ms make the 1000 ms, so the last round is followed by a pause too. Nothing was
    // slept before, so the total belongs to this call.
    EXPECT_FALSE(api.GetSilabLock(false));
    EXPECT_EQ(time.Slept(), std::chrono::milliseconds(1000));
    EXPECT_EQ(LegacyRegisterWords(Board().Received()).size(), 20u);

    // On the caller's connection nothing is opened: without one the poll
    // ends at once, however many rounds were asked for.
    Reset();
    const auto slept = time.Slept();
    // Both flags start as true so that finding them false shows that the call itself cleared them.
    l1 = l2 = true;
    EXPECT_FALSE(api.GetLocksStatus(l1, l2, true, 1000, 100));
    EXPECT_FALSE(l1 || l2);
    EXPECT_TRUE(Board().Received().empty());
    EXPECT_EQ(time.Slept(), slept);
}

TEST_F(ApiBoard, CalibrationDateFieldsAndRange) {
    const struct {
        int year, month, day, hour;
        // A month of 13, the year 2101, day 0 and hour 24 are each enough to make a date invalid.
        bool valid;
    } cases[] = {{2006, 13, 1, 0, false}, {2024, 6, 30, 23, true}, {2101, 1, 1, 0, false}, {2024, 2, 0, 0, false},
                 {2024, 2, 1, 24, false}};
    for (const auto& c : cases) {
        CalibrationImage image;
        image.SetDate(c.year, c.month, c.day, c.hour, 59, 58, 1);
        image.WriteTo(Board());
        tm date = {};
        // The fields are filled in even when the date is refused: month 13 returns false and still
        // leaves tm_mon at 12. A caller must go by the return value, not by the contents of the
        // struct. The struct follows the C convention, with years from 1900 and months from 0.
        EXPECT_EQ(api.GetCalibrationDate(date), c.valid) << c.year << "-" << c.month;
        EXPECT_EQ(date.tm_year, c.year - 1900);
        EXPECT_EQ(date.tm_mon, c.month - 1);
        EXPECT_EQ(date.tm_mday, c.day);
        EXPECT_EQ(date.tm_hour, c.hour);
        EXPECT_EQ(date.tm_min, 59);
        EXPECT_EQ(date.tm_sec, 58);
        EXPECT_EQ(date.tm_isdst, 1);
        ExpectDisconnected();
    }
}

TEST_F(ApiBoard, PassThroughsConvertAndDisconnect) {
    // The legacy board answers register 16 with one byte.
    Board().SetRegisters({{16, 210}, {9, 57}, {20, 7318}, {31, 0}});
    EXPECT_EQ(api.GetTemperature(), 210);
    EXPECT_DOUBLE_EQ(api.GetFirmwareRev(), 5.7);
    EXPECT_TRUE(api.GetIsNewSiLab());  // register 20 below 10000
    // 0x4A07 is 18951, above the limit, so the answer now depends on register 31: 0 gives false
    // and 2 gives true.
    Board().SetRegister(20, 0x4A07);
    EXPECT_FALSE(api.GetIsNewSiLab());
    Board().SetRegister(31, 2);
    EXPECT_TRUE(api.GetIsNewSiLab());
    // The legacy board reports no FPGA revision.
    EXPECT_EQ(api.GetFPGARev(), 0.0);
    Reset();
    EXPECT_TRUE(api.SetBW(2, 0x800));
    const std::vector<RegisterWrite> w = Board().Writes();
    ASSERT_EQ(w.size(), 1u);
    // The first argument of SetBW ends up in the device bits: 2 gives the word 2 * 2048 + 29 =
    // 4125, and the second argument is written unchanged.
    EXPECT_EQ(w[0].word, Word(2, 29));
    EXPECT_EQ(w[0].value, 0x800);
    unsigned short v = 0x77;
    // A first argument of 1 writes the value and 0 reads into it. Unlike BoardRegisterAccess, this
    // call makes its own connection and closes it again.
    EXPECT_TRUE(api.AccessBoardRegister(1, 0, 40, &v));
    EXPECT_EQ(Board().Register(40), 0x77);
    EXPECT_FALSE(api.AccessBoardRegister(0, 0, 40, nullptr));
    ExpectDisconnected();
}

TEST_F(ApiBoard, PlaybackContactsNoBoard) {
    QXDSO::ConnectionParams p = testsupport::LegacyScopeRecord();
    p.playback = true;
    api.UpdateConnectionParams(p);
    unsigned short v = 0;
    EXPECT_FALSE(api.AccessBoardRegister(0, 0, 20, &v));
    EXPECT_EQ(api.GetBoardId(), 0);
    EXPECT_EQ(api.GetTemperature(), 0);
    bool l1 = false, l2 = false;
    // In playback the lock test reports both locks as present, whereas the register access fails
    // and the id and temperature come back as 0. Code that waits for a lock can therefore go on
    // without a board.
    EXPECT_TRUE(api.GetLocksStatus(l1, l2, false, 10, 100));
    EXPECT_TRUE(l1 && l2);
    EXPECT_TRUE(api.GetSilabLock(true));
    // Counting connections is stricter than looking at received commands: a connection opened and
    // closed without sending anything would show here as well.
    EXPECT_EQ(Board().Server().ConnectionsAccepted(), 0u);
}

TEST_F(ApiBoard, CallsWithoutABoardFailCleanly) {
    QXDSO::ConnectionParams p = testsupport::LegacyScopeRecord();
    std::strcpy(p.address, "127.0.0.254");
    api.UpdateConnectionParams(p);
    unsigned short v = 0;
    EXPECT_FALSE(api.AccessBoardRegister(0, 0, 20, &v));
    unsigned long long serial = 0;
    EXPECT_TRUE(api.ReadSerialNumber(&serial));  // every register read as 0: 0 == 0 / 5
    EXPECT_EQ(serial, 0u);
    tm date = {};
    EXPECT_FALSE(api.GetCalibrationDate(date));
    EXPECT_FALSE(api.InitializeEEPROM());
    EXPECT_FALSE(api.SetBW(0, 0x800));
    EXPECT_EQ(api.SendBinaryData_(nullptr, 0, 1), 0);
    // A connection that cannot be made ends the lock poll at once.
    bool l1 = true, l2 = true;
    const auto slept = time.Slept();
    // This check and the one on the slept time are fatal for a reason: the last call asks for the
    // largest int number of rounds and would practically not return if a failed connection did not
    // end the poll.
    ASSERT_FALSE(api.GetLocksStatus(l1, l2, false, 1000, 100));
    EXPECT_FALSE(l1 || l2);
    ASSERT_EQ(time.Slept(), slept);
    EXPECT_FALSE(api.GetLocksStatus(l1, l2, false, std::numeric_limits<int>::max(), 100));
}

TEST_F(ApiBoard, ExplicitAddressCalibrationRefusesLongAddresses) {
    // Writing through &tooLong[0] gives the mutable, zero-terminated char pointer that the call
    // takes; 256 characters need 257 bytes with the terminator.
    std::string tooLong(256, '1');
    double a = 0, b = 0;
    EXPECT_FALSE(api.ReadScopeCalibration(&tooLong[0], 0, false, 0, TIA_GAIN_HIGH, a, b));
    EXPECT_FALSE(api.WriteScopeCalibration(&tooLong[0], 0, false, 0, TIA_GAIN_HIGH, 1.0, 0.0));
    // From here the address is the fixture's own board, so a call that failed to refuse channel 8
    // or gain mode 3 before connecting would raise the connection count checked below.
    char address[] = "127.0.0.10";
    EXPECT_FALSE(api.ReadScopeCalibration(address, 8, false, 0, TIA_GAIN_HIGH, a, b));
    EXPECT_FALSE(api.ReadScopeCalibration(address, 0, false, 0, static_cast<E_TIA_GAIN_MODE>(3), a, b));
    EXPECT_FALSE(api.WriteScopeCalibration(nullptr, 0, false, 0, TIA_GAIN_HIGH, 1.0, 0.0));
    EXPECT_EQ(Board().Server().ConnectionsAccepted(), 0u);
    // The stored record keeps its address.
    EXPECT_STREQ(api.connectionParams.address, testsupport::kLegacyScopeBoardAddress);
}

TEST(QXDSOAPIConsoleInput, SkipsEmptyLinesAndGivesZeroAtTheEnd) {
    QXDSOAPI api;
    std::istringstream input("\n\n3.5\nabc\n");
    // Console input is replaced by the string for three calls. The old buffer has to be put back
    // before input is destroyed, and the flags cleared, because reaching the end of the text
    // leaves std::cin in a failed state for later readers.
    std::streambuf* saved = std::cin.rdbuf(input.rdbuf());
    const double first = api.ReadDoubleValue();
    // Copied now because the next call overwrites inputLine.
    const std::string firstLine = api.inputLine;
    const double second = api.ReadDoubleValue();
    const double third = api.ReadDoubleValue();
    std::cin.rdbuf(saved);
    std::cin.clear();
    EXPECT_EQ(first, 3.5);
    EXPECT_EQ(firstLine, "3.5");
    // A line that is not a number gives 0, the same value as the end of input, so the result alone
    // does not tell them apart. The end of input leaves inputLine at the last line read, here
    // "abc".
    EXPECT_EQ(second, 0.0);
    EXPECT_EQ(api.inputLine, "abc");
    EXPECT_EQ(third, 0.0);
}

TEST(QXDSOAPIThresholds, SettersOfAopAndTiaThresholds) {
    QXDSOAPI api;
    // The call reports failure for a count of zero, yet threshold detection is on afterwards.
    EXPECT_FALSE(api.SetDetectionThredholds(0, {}));
    EXPECT_TRUE(api.configuration.tiaDetectionThresholds);
    // A marker value: passing one threshold must leave the second one as it was.
    api.configuration.tiaGainThreshold2 = -7;
    EXPECT_TRUE(api.SetDetectionThredholds(1, {-8}));
    EXPECT_EQ(api.configuration.tiaGainThreshold1, -8);
    EXPECT_EQ(api.configuration.tiaGainThreshold2, -7);
    EXPECT_TRUE(api.SetDetectionThredholds(2, {-9}));  // only what the vector holds is read
    EXPECT_EQ(api.configuration.tiaGainThreshold1, -9);
    EXPECT_EQ(api.configuration.tiaGainThreshold2, -7);
    EXPECT_TRUE(api.SetDetectionThredholds(2, {-9, -12}));
    EXPECT_EQ(api.configuration.tiaGainThreshold2, -12);

    // NaN makes the call return false, but it is what the configuration holds afterwards, with the
    // threshold switch on. Choosing a range by hand through SetAOPControl turns that switch off
    // again.
    EXPECT_FALSE(api.SetAOPDetectionThreshold(std::nan("")));
    EXPECT_TRUE(std::isnan(api.configuration.aopDetectionThreshold));
    EXPECT_TRUE(api.configuration.aopThresholdSwitch);
    EXPECT_TRUE(api.SetAOPControl(true));
    EXPECT_TRUE(api.configuration.aopRange);
    EXPECT_FALSE(api.configuration.aopThresholdSwitch);

    EXPECT_FALSE(api.SetTIAGainControl(static_cast<E_TIA_GAIN_MODE>(3)));
    // Choosing a gain mode by hand ends threshold detection, just as SetAOPControl does for the
    // optical range.
    EXPECT_TRUE(api.SetTIAGainControl(TIA_GAIN_LOW));
    EXPECT_FALSE(api.configuration.tiaDetectionThresholds);
    EXPECT_EQ(api.GetHighGainStatus(), 1);
    bool range = false;
    EXPECT_FALSE(api.DetectAOPControl(8, range));
    double out[2] = {};
    EXPECT_FALSE(api.GetMeasuredAOP(0, out));  // not optical
    EXPECT_FALSE(api.GetCurrentAopMeasuredDBm(2, out));
}

TEST_F(ApiBoard, CalibrationBlocksAtTheirBoardsAddress) {
    testsupport::Bytes block;
    for (int i = 0; i < 32; ++i) {
        // Halves are exact in binary, so the values read back can be compared without a tolerance.
        // 32 doubles of 8 bytes fill the 256-byte block.
        const testsupport::Bytes b = testsupport::LittleEndianDouble(i + 0.5);
        block.insert(block.end(), b.begin(), b.end());
    }
    double out[32] = {};
    api.connectionManager.boardId = 0;
    EXPECT_FALSE(api.GetCalibration(2, out, 16));
    EXPECT_TRUE(Board().Received().empty());
    for (int board : {7318, 7324}) {
        SCOPED_TRACE(board);
        // For arguments 2 and 16 the block lies at 2 * 256 + 16 = 528. Board 7324 keeps it 0x10000
        // higher, at 66064.
        const uint32_t address = 2 * 256 + 16 + (board == 7324 ? 0x10000 : 0);
        Board().SetImage(address, block);
        api.connectionManager.boardId = board;
        // Cleared so that values from the previous board cannot satisfy the comparison.
        std::fill(std::begin(out), std::end(out), 0.0);
        EXPECT_TRUE(api.GetCalibration(2, out, 16));
        for (int i = 0; i < 32; ++i) EXPECT_EQ(out[i], i + 0.5) << i;
        // Overwrites the block just read, so that a read for 7324 at the address used by 7318
        // would find 0xFF bytes instead of the expected values.
        Board().SetImage(address, testsupport::Bytes(256, 0xFF));
        ExpectDisconnected();
    }
}

TEST_F(ApiBoard, OpticalPowerAndTiaGainOnTheCallersConnection) {
    QXDSO::ConnectionParams p = testsupport::LegacyScopeRecord();
    p.optical = true;
    p.wavelength = 1310;
    api.UpdateConnectionParams(p);
    // Front-end type 2 with the power in register 58.
    Board().SetRegisters({{57, (2 << 4) | (1 << 3)}, {58, 500}});
    api.connectionManager.boardId = 7301;
    ASSERT_TRUE(api.OpenConnection());
    api.connectionManager.RetreiveOpticalTranceiverType(true);
    ASSERT_EQ(api.connectionManager.OpticalFrontEndType(), 2);

    EXPECT_TRUE(api.SetAOPControl(false));  // no threshold: the uncalibrated code itself
    double out[2] = {};
    EXPECT_TRUE(api.GetMeasuredAOP(0, out));
    EXPECT_EQ(out[0], 500.0);
    // The second output is the power in dBm, with 1000 as the 0 dBm reference: 10 * log10(500 /
    // 1000) is about -3.01.
    EXPECT_DOUBLE_EQ(out[1], 10 * std::log10(0.5));
    EXPECT_EQ(api.measuredAop, 500.0);
    EXPECT_FALSE(api.GetMeasuredAOP(8, out));

    bool range = true;
    EXPECT_TRUE(api.DetectAOPControl(1, range));
    EXPECT_EQ(api.configuration.aopRange, range);

    E_TIA_GAIN_MODE mode = TIA_GAIN_THIRD;
    // Switched off first, so that finding it on afterwards shows that the detection call turned it
    // on.
    api.configuration.tiaDetectionThresholds = false;
    EXPECT_TRUE(api.DetectTIAGainControl(0, mode));
    EXPECT_TRUE(api.configuration.tiaDetectionThresholds);
    EXPECT_EQ(api.configuration.tiaGainMode, mode);
    // Closes the connection opened by this test; the later ExpectDisconnected would fail if it
    // were still open.
    api.connectionManager.Disconnect();

    int levels[8] = {1500, 1990, 2490, 0, 0, 0, 0, 0};
    EXPECT_TRUE(api.SetTIAGainDefaultLevels(levels));
    EXPECT_EQ(api.connectionManager.TiaGainWords(2)[0], 1500);
    EXPECT_FALSE(api.SetTIAGainDefaultLevels(nullptr));

    // The read-back form opens and closes its own connection.
    int word = -1;
    mode = api.configuration.tiaGainMode;
    EXPECT_TRUE(api.GetTIAGainControl(0, &word, mode));
    EXPECT_EQ(word, api.connectionManager.currentTiaGainWord);
    EXPECT_EQ(mode, api.configuration.tiaGainMode);
    ExpectDisconnected();
    EXPECT_FALSE(api.GetTIAGainControl(0, nullptr, mode));

    // Powers of 1000 and 100 convert to 0 and -10 dBm. With a count of 2 the third output keeps
    // its initial zero.
    api.connectionManager.aopPerChannel[0] = 1000;
    api.connectionManager.aopPerChannel[1] = 100;
    double dBm[8] = {};
    EXPECT_TRUE(api.GetCurrentAopMeasuredDBm(2, dBm));
    EXPECT_DOUBLE_EQ(dBm[0], 0.0);
    EXPECT_DOUBLE_EQ(dBm[1], -10.0);
    EXPECT_EQ(dBm[2], 0.0);
}

// Calibration at an explicit address works on that board alone: the object's
// board manager, calibration store and identity stay those of its own board.
TEST(QXDSOAPIExplicitAddressCalibration, OtherBoardOwnImageAndTheStoredBoardUntouched) {
    ScopedVirtualTime time;
    using testsupport::CommandBoardSim;
    // Both boards listen on the same port, so they need different loopback addresses.
    CommandBoardSim stored(CommandBoardSim::Kind::ScopeBoard, "127.0.43.1", 6653);
    CommandBoardSim other(CommandBoardSim::Kind::ScopeBoard, "127.0.43.2", 6653);
    ASSERT_TRUE(stored.Listening()) << stored.Error();
    ASSERT_TRUE(other.Listening()) << other.Error();
    // The stored board: 4 channels (7318), gain A (id 1) and offset B (id 2)
    // of channels 0 and 2. The other board: 1 channel (7301), its packets in
    // another order.
    struct Array {
        unsigned channel;
        uint16_t id;
        double value;
    };
    // Loads one board with its image and identity. Each array holds a single value, which is why
    // the calibration vectors compared below have one element.
    const auto prepare = [](CommandBoardSim& board, int id, std::initializer_list<Array> arrays) {
        CalibrationImage image;
        for (const Array& x : arrays) image.AddArray(x.channel, x.id, {x.value});
        image.WriteTo(board);
        board.SetRegisters({{20, testsupport::RawBoardId(id)}, {31, 0}});
    };
    prepare(stored, 7318, {{0, 1, 2.0}, {0, 2, 0.5}, {2, 1, 3.0}, {2, 2, 0.25}});
    prepare(other, 7301, {{1, 1, 7.0}, {1, 2, 0.75}, {0, 1, 5.0}, {0, 2, 1.5}});

    QXDSOAPI api;
    testsupport::TempFolder folder;
    const std::string cache = folder / "cache.txt";
    api.SetCalibrationPath(cache);
    ASSERT_TRUE(api.ConnectToDSO("127.0.43.1", false, 0, false));
    ASSERT_TRUE(api.InitializeConnection());
    // The cache bytes, the connection record and the packet list are copied before the other board
    // is touched. They are what the state is compared with later, whereas m is a reference and
    // shows the live state.
    const std::string cached = testsupport::ReadFileBytes(cache);
    ASSERT_FALSE(cached.empty());
    const QXDSO::ConnectionParams record = api.connectionParams;
    ConnectionManager& m = api.connectionManager;
    ASSERT_EQ(m.CalibrationVector(1, 2), std::vector<double>{3.0});
    const QXDSO::EEpromPacketList image = m.CalibrationStore().Packets();

    char address[] = "127.0.43.2";
    double gain = 0, offset = 0;
    EXPECT_TRUE(api.ReadScopeCalibration(address, 0, false, 0, TIA_GAIN_HIGH, gain, offset));
    // The packets for channel 1 come first in the other board's image, so getting 5.0 and 1.5
    // shows that the lookup goes by channel and id, not by position.
    EXPECT_EQ(gain, 5.0);
    EXPECT_EQ(offset, 1.5);
    EXPECT_TRUE(api.WriteScopeCalibration(address, 0, false, 0, TIA_GAIN_HIGH, 6.0, 1.25));
    const struct {
        int channel;
        double gain, offset;
    } written[] = {{0, 6.0, 1.25}, {1, 7.0, 0.75}};  // channel 1 of the other board is intact
    for (const auto& w : written) {
        EXPECT_TRUE(api.ReadScopeCalibration(address, w.channel, false, 0, TIA_GAIN_HIGH, gain, offset));
        EXPECT_EQ(gain, w.gain) << w.channel;
        EXPECT_EQ(offset, w.offset) << w.channel;
    }
    EXPECT_EQ(stored.ImageBytesWritten(), 0u);

    // The object still knows its own board, store and factors.
    EXPECT_EQ(m.boardId, 7318);
    EXPECT_EQ(m.Hardware().Settings().channels, 4);
    EXPECT_STREQ(m.Params().address, "127.0.43.1");
    EXPECT_STREQ(api.connectionParams.address, record.address);
    EXPECT_EQ(api.connectionParams.connectionType, record.connectionType);
    EXPECT_EQ(m.CalibrationStore().CalibrationPath(), cache);
    EXPECT_EQ(testsupport::ReadFileBytes(cache), cached);  // the object's cache file: its own board's image
    EXPECT_TRUE(m.CalibrationStore().IsLoaded());
    EXPECT_EQ(m.CalibrationStore().Packets(), image);
    EXPECT_EQ(m.CalibrationVector(1, 0), std::vector<double>{2.0});

    // A channel-2 capture goes to the stored board with its factors.
    api.configuration.recordFactor = 1;
    api.configuration.patternLength = 127;
    api.configuration.dataRate = 10.0;
    // Set by hand and marked valid, to match the 99.9 MHz of the generator below.
    api.samplingFrequency = 99.9;
    api.samplingFrequencyValid = true;
    testsupport::PatternGenerator g;
    g.enabled = true;
    g.prbsOrder = 7;
    g.rateGbps = 10.0;
    g.samplingMHz = 99.9;
    // The generator skips two codes, which is why the comparison starts at g.Code(2 + i).
    g.dropped = 2;
    stored.SetPatternGenerator(g);
    other.ClearReceived();
    // Taken after all explicit-address calls, so any later contact with the other board changes
    // the count.
    const size_t otherConnections = other.Server().ConnectionsAccepted();
    ASSERT_TRUE(api.OpenConnection());
    std::vector<double> phase, eye, out(1024);
    ASSERT_EQ(api.GetMeasurementData(2, 512, phase, eye, out.data()), 1);
    m.Disconnect();
    // The gain multiplies and the offset is subtracted: with the stored board's 3.0 and 0.25 for
    // channel 2, a code of 100 gives 299.75.
    for (size_t i = 0; i < 512; ++i) ASSERT_DOUBLE_EQ(out[i], g.Code(2 + i, 2, false) * 3.0 - 0.25) << i;

    // A gain change reloads the factors from the stored board.
    const size_t storedConnections = stored.Server().ConnectionsAccepted();
    // Picks the mode that is not in force, so the call is a real change whatever mode was set
    // before.
    EXPECT_TRUE(api.SetTIAGainControl(api.configuration.tiaGainMode == TIA_GAIN_HIGH ? TIA_GAIN_LOW : TIA_GAIN_HIGH));
    EXPECT_GT(stored.Server().ConnectionsAccepted(), storedConnections);
    EXPECT_EQ(other.Server().ConnectionsAccepted(), otherConnections);
    EXPECT_TRUE(other.Received().empty());
    EXPECT_EQ(m.CalibrationVector(1, 2), std::vector<double>{3.0});
}

// A calibration written at the stored board's own address is what that
// board's store answers afterwards, not the image it held before
// (127.0.43.130).
TEST(QXDSOAPIExplicitAddressCalibration, WriteAtTheStoredBoardsAddressIsNotAnsweredFromTheOldImage) {
    // Without and with a calibration cache file: the file, whose date a
    // write into existing packets leaves as it was, must not answer with the
    // values from before the write.
    for (const bool withCache : {false, true}) {
        SCOPED_TRACE(withCache ? "cache file" : "no cache file");
        ScopedVirtualTime time;
        using testsupport::CommandBoardSim;
        // The simulator lives for one pass of the loop, so the second pass can listen at the same
        // address with a fresh image.
        CommandBoardSim board(CommandBoardSim::Kind::ScopeBoard, "127.0.43.130", 6653);
        ASSERT_TRUE(board.Listening()) << board.Error();
        CalibrationImage image;
        image.AddArray(0, 1, {2.0});
        image.AddArray(0, 2, {0.5});
        image.WriteTo(board);
        board.SetRegisters({{20, testsupport::RawBoardId(7318)}, {31, 0}});
        testsupport::TempFolder folder;
        QXDSOAPI api;
        // The path is set before the first load, so the image holding the old values 2.0 and 0.5
        // is what the cache starts from.
        if (withCache) api.SetCalibrationPath(folder / "cache.txt");
        ASSERT_TRUE(api.ConnectToDSO("127.0.43.130", false, 0, false));
        ASSERT_TRUE(api.InitializeConnection());
        char address[] = "127.0.43.130";
        ASSERT_TRUE(api.WriteScopeCalibration(address, 0, false, 0, TIA_GAIN_HIGH, 6.0, 1.25));
        // The factors in force change only when they are loaded again: a gain
        // change reloads them from the store, which gives the board's new ones.
        EXPECT_EQ(api.connectionManager.CalibrationVector(1, 0), std::vector<double>{2.0});
        EXPECT_TRUE(
            api.SetTIAGainControl(api.configuration.tiaGainMode == TIA_GAIN_HIGH ? TIA_GAIN_LOW : TIA_GAIN_HIGH));
        EXPECT_EQ(api.connectionManager.CalibrationVector(1, 0), std::vector<double>{6.0});
        EXPECT_EQ(api.connectionManager.CalibrationVector(2, 0), std::vector<double>{1.25});
        // A new connection of the object loads the image again: the cache
        // file, where there is one, holds the written values too.
        ASSERT_TRUE(api.InitializeConnection());
        EXPECT_EQ(api.connectionManager.CalibrationVector(1, 0), std::vector<double>{6.0});
    }
}
