// Board manager object, connection, identity, scope mode and optical power
// reading against the simulated scope boards.
#include "scope/board/ConnectionManager.h"
#include "signal/WaitClock.h"
#include "support/ManagedScopeBoard.h"
#include "support/SocketWaitRecorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using testsupport::Bytes;
using testsupport::ManagedScopeBoard;

namespace {

// Bit 15 of a register word on the wire marks a write; without it the word is a read.
constexpr uint16_t kWrite = 0x8000;
// Device 3 with register 33 gives 6144 + 33 = 6177.
uint16_t Word(int device, int reg) { return static_cast<uint16_t>((device << 11) | reg); }

// Register words the legacy board was asked to read, in order.
std::vector<uint16_t> LegacyReads(const Bytes& received) {
    std::vector<uint16_t> words;
    for (uint16_t word : testsupport::LegacyRegisterWords(received)) {
        if (!(word & kWrite)) words.push_back(word);
    }
    return words;
}

// Records every pause together with the number of register writes the board
// had seen when it began.
class PauseLog {
public:
    // Installs a sleep hook that notes the pause and returns without waiting. The hook holds a
    // pointer to this object, so the log must stay where it is for as long as the hook is set.
    explicit PauseLog(testsupport::BoardSimBase& board) : board_(board) {
        WaitClock::SetSleep([this](WaitClock::Duration d) {
            // The lock allows the hook to run on another thread than the one calling Pauses().
            std::lock_guard<std::mutex> lock(mutex_);
            pauses_.push_back({board_.Writes().size(), d});
        });
    }
    // Takes the hook out again; a later pause would otherwise call into a destroyed object.
    ~PauseLog() { WaitClock::Reset(); }
    struct Pause {
        size_t writesBefore;
        WaitClock::Duration length;
    };
    // Returns a copy made under the lock, so the caller can go through it while further pauses
    // arrive.
    std::vector<Pause> Pauses() {
        std::lock_guard<std::mutex> lock(mutex_);
        return pauses_;
    }

private:
    // Held by reference and asked at each pause, so the board must outlive the log.
    testsupport::BoardSimBase& board_;
    std::mutex mutex_;
    std::vector<Pause> pauses_;
};

// Adds nothing to the shared fixture except a suite name of its own. The parameter is false for
// the legacy board and true for the SoC board.
class ManagerOnBoard : public testsupport::ManagedScopeBoardTest {};

}  // namespace

TEST(ConnectionManager, NewManagerKnowsNoBoard) {
    ConnectionManager m;
    // -1 stands for no board and, below, for no connection type, because 0 is already a valid
    // type.
    EXPECT_EQ(m.boardId, -1);
    EXPECT_EQ(m.Params().connectionType, -1);
    EXPECT_EQ(m.Params().address[0], '\0');
    EXPECT_EQ(m.signalCoding, 1);
    EXPECT_EQ(m.OpticalFrontEndType(), 0);
    EXPECT_TRUE(m.CmaFilter().empty());
    EXPECT_EQ(m.TiaGainWords(2)[0], 1489);
    EXPECT_EQ(m.TiaGainWords(6)[2], 2457);
    // A front-end type without gain words gives a null pointer, so callers have to check before
    // indexing.
    EXPECT_EQ(m.TiaGainWords(5), nullptr);
    // Disconnecting without a connection counts as success.
    EXPECT_TRUE(m.Disconnect());
}

TEST(ConnectionManager, ConnectByAddressPicksThePortAndKeepsTheFlagsOnFailure) {
    testsupport::SocketWaitRecorder waits;
    testsupport::CommandBoardSim legacy{testsupport::CommandBoardSim::Kind::ScopeBoard};
    ASSERT_TRUE(legacy.Listening()) << legacy.Error();
    legacy.SetRegister(20, 7318);

    ConnectionManager m;
    ASSERT_TRUE(m.Connect(std::string(testsupport::kLegacyScopeBoardAddress), false));
    EXPECT_EQ(m.Params().connectionType, 0);
    EXPECT_EQ(m.boardId, 7318);
    EXPECT_EQ(m.Hardware().Settings().channels, 4);
    m.Disconnect();

    // Nothing listens on port 7 of the legacy board's address.
    EXPECT_FALSE(m.Connect(std::string(testsupport::kLegacyScopeBoardAddress), true));
    // The failed attempt still stores the type and address it was given, so Soc() now describes
    // the board that was asked for.
    EXPECT_EQ(m.Params().connectionType, 1);
    EXPECT_TRUE(m.Soc());
    EXPECT_STREQ(m.Params().address, testsupport::kLegacyScopeBoardAddress);

    // An address that does not fit the record is refused, not cut.
    EXPECT_FALSE(m.Connect(std::string(256, '1'), false));
    // The refused call asked for the legacy type. Soc() still being true shows that the record was
    // not touched, not even its type.
    EXPECT_TRUE(m.Soc());
    EXPECT_STREQ(m.Params().address, testsupport::kLegacyScopeBoardAddress);
    QXDSO::ConnectionParams unterminated;
    // Fills the whole array and leaves no terminator, so a plain string copy would run past its
    // end.
    std::memset(unterminated.address, '1', sizeof unterminated.address);
    unterminated.connectionType = 0;
    EXPECT_FALSE(m.Connect(unterminated, true));
    EXPECT_FALSE(m.ReadDeskewingValsForCMA(unterminated));
    EXPECT_TRUE(m.Soc());
    EXPECT_STREQ(m.Params().address, testsupport::kLegacyScopeBoardAddress);
}

TEST_P(ManagerOnBoard, IdentityReadsFourRegistersInOrder) {
    // 0x1234 is taken at its plain value 4660, while 0x2A05, plain 10757, is turned into 4205.
    // Register 31 at 0 or 2 means extended reading and at 1 does not. The marker is set for 50 in
    // register 30, but not for 49 or 0.
    struct Case {
        uint16_t raw;
        uint16_t reg31;
        uint16_t reg30;
        int id;
        bool extended;
        bool marker;
    } cases[] = {
        {0x1234, 0, 50, 4660, true, true},
        {0x2A05, 2, 0, 4205, true, false},
        {0x2A05, 1, 49, 4205, false, false},
        {0, 0, 0, 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        t->Board().SetRegisters({{20, c.raw}, {31, c.reg31}, {30, c.reg30}, {12, 11}});
        // Connects without reading the identity and then clears the received bytes, so the traffic
        // examined below comes from GetBoardId alone.
        ASSERT_TRUE(t->manager.Connect(t->Params(), false));
        t->Board().ClearReceived();
        EXPECT_EQ(t->manager.GetBoardId(), c.id);
        EXPECT_EQ(t->manager.boardId, c.id);
        EXPECT_EQ(t->manager.ExtendedRead(), c.extended);
        EXPECT_EQ(t->manager.Register30Marker(), c.marker);
        EXPECT_EQ(t->manager.boardRevision, 11);
        if (!GetParam()) {
            // The order is register 30, the id in 20, the revision in 12 and finally 31. The check
            // is limited to the legacy board, whose byte stream the helper decodes.
            EXPECT_EQ(LegacyReads(t->Board().Received()), (std::vector<uint16_t>{30, 20, 12, 31}));
        }
        t->manager.Disconnect();
    }
}

TEST_P(ManagerOnBoard, ConnectWithIdentitySelectsTheBoardSettings) {
    ASSERT_TRUE(t->Connect(7304));
    EXPECT_EQ(t->manager.boardId, 7304);
    EXPECT_EQ(t->manager.Hardware().Settings().boardId, 7304);
    EXPECT_EQ(t->manager.Hardware().Settings().soc, GetParam());
    EXPECT_EQ(t->manager.Soc(), GetParam());
    // Without identity reading nothing is read.
    t->manager.boardId = 1;
    // The id was set to 1 by hand just before. It would be overwritten if connecting with false
    // still read the board.
    ASSERT_TRUE(t->manager.Connect(t->Params(), false));
    EXPECT_EQ(t->manager.boardId, 1);
    EXPECT_TRUE(t->Board().Writes().empty());
}

TEST_P(ManagerOnBoard, ScopeModeSwitch) {
    ScopedVirtualTime time;
    ASSERT_TRUE(t->Connect(7318));
    // Created after connecting, so only pauses of the mode switch are recorded.
    PauseLog pauses(t->Board());
    const bool result = t->manager.SetBoardInDSOMode();
    const int channelRegister = GetParam() ? 33 : 32;
    // Register 565 is cleared first, then the channel register on devices 0 to 3. On the SoC board
    // those words are 33, 2081, 4129 and 6177.
    std::vector<std::pair<uint16_t, uint16_t>> expected = {{565, 0}};
    for (int d = 0; d < 4; ++d) expected.push_back({Word(d, channelRegister), 0});
    const auto writes = t->Board().Writes();
    ASSERT_EQ(writes.size(), expected.size());
    for (size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].word, expected[i].first) << i;
        EXPECT_EQ(writes[i].value, expected[i].second) << i;
    }
    const auto p = pauses.Pauses();
    if (GetParam()) {
        // The SoC board takes capture mode 0 and needs no pauses.
        EXPECT_TRUE(result);
        EXPECT_TRUE(p.empty());
        const Bytes rx = t->Board().Received();
        ASSERT_GE(rx.size(), 2u);
        // The capture mode command is the last thing sent, so its code and the mode 0 are the
        // final two bytes received.
        EXPECT_EQ(rx[rx.size() - 2], 0x09);
        EXPECT_EQ(rx.back(), 0x00);
    } else {
        // The legacy board has no capture mode command.
        EXPECT_FALSE(result);
        ASSERT_EQ(p.size(), 4u);
        for (size_t i = 0; i < p.size(); ++i) {
            // The first pause begins after two writes, register 565 and the channel register of
            // device 0, and the last after all five. So each channel write is followed by a pause,
            // and 565 alone is not.
            EXPECT_EQ(p[i].writesBefore, i + 2);
            EXPECT_EQ(p[i].length, std::chrono::milliseconds(100));
        }
    }

    // A board that needs no switch: true, no traffic.
    ASSERT_TRUE(t->Connect(1234));
    EXPECT_TRUE(t->manager.SetBoardInDSOMode());
    EXPECT_TRUE(t->Board().Received().empty());
}

TEST_P(ManagerOnBoard, FrontEndTypeAndPowerRangeRegister) {
    ASSERT_TRUE(t->Connect(7301));
    t->manager.SetOpticalFlag(true);
    for (int type = 0; type < 8; ++type) {
        SCOPED_TRACE(type);
        // The type lies in bits 4 to 6 and the register flag in bit 3. 0x81 sets the neighbouring
        // bits 0 and 7, which must be masked out: type 3 gives 0xB9 and must still read as 3.
        t->Board().SetRegister(57, static_cast<uint16_t>((type << 4) | 0x8 | 0x81));
        t->manager.RetreiveOpticalTranceiverType(true);
        EXPECT_EQ(t->manager.OpticalFrontEndType(), type);
        EXPECT_EQ(t->manager.AopRegisterFlag(), 1);
        // Type 1 can be read but has no range to switch. That is why the limit is 1 here and 2 for
        // activateAop.
        EXPECT_EQ(t->manager.IsAopReadingAvailable(true), type >= 1);
        EXPECT_FALSE(t->manager.IsAopReadingAvailable(false));
        for (bool range : {false, true}) {
            t->Board().ClearWrites();
            EXPECT_EQ(t->manager.activateAop(range), type >= 2);
            const auto writes = t->Board().Writes();
            if (type >= 2) {
                ASSERT_EQ(writes.size(), 1u);
                EXPECT_EQ(writes[0].word, 59);
                // The register is inverted against the argument: true writes 0 and false writes 1.
                EXPECT_EQ(writes[0].value, range ? 0 : 1);
            } else {
                EXPECT_TRUE(writes.empty());
            }
        }
    }
    // Without the read flag nothing is read or changed.
    t->Board().ClearReceived();
    t->manager.RetreiveOpticalTranceiverType(false);
    EXPECT_TRUE(t->Board().Received().empty());
    // Type 7 is left from the last pass of the loop.
    EXPECT_EQ(t->manager.OpticalFrontEndType(), 7);

    // A board without a power reading never writes register 59.
    ASSERT_TRUE(t->Connect(7318));
    t->manager.RetreiveOpticalTranceiverType(true);
    EXPECT_FALSE(t->manager.activateAop(false));
    EXPECT_TRUE(t->Board().Writes().empty());
}

TEST_P(ManagerOnBoard, PowerReadingWithRangeControl) {
    ASSERT_TRUE(t->Connect(7301));
    t->manager.SetOpticalFlag(true);
    // Front-end type 2 without the register flag: the code is in register 45.
    t->Board().SetRegisters({{57, 2 << 4}, {45, 100}, {58, 7}});
    t->manager.RetreiveOpticalTranceiverType(true);
    EXPECT_DOUBLE_EQ(t->manager.ReadAOP(), 100);
    // Channel 0 calibration: range 1 (slope 20, offset 5), range 2 (slope 30, offset 7).
    t->manager.CalibrationVector(3, 0) = {20};
    t->manager.CalibrationVector(4, 0) = {5};
    t->manager.CalibrationVector(5, 0) = {30};
    t->manager.CalibrationVector(6, 0) = {7};

    // 100 x 10 = 1000 microwatts = 0 dBm.
    struct Case {
        double threshold;
        bool flagBefore;
        bool flagAfter;
    } cases[] = {{0.0, true, true}, {0.0, false, false}, {3.0, false, true}, {-3.0, true, false}};
    // Power below the threshold sets the flag and power above it clears it; at exactly the
    // threshold the flag keeps its value, as the first two cases show. The returned power already
    // uses the new flag: range 1 gives 100 x 20 + 5 = 2005, range 2 gives 100 x 30 + 7 = 3007.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.threshold);
        bool flag = c.flagBefore;
        const double p = t->manager.ReadAOP(true, 10, 0, true, c.threshold, flag, 0, 25.0);
        EXPECT_EQ(flag, c.flagAfter);
        EXPECT_DOUBLE_EQ(p, c.flagAfter ? 100 * 20 + 5 : 100 * 30 + 7);
    }
    bool flag = false;
    // Without range control the given slope and offset give the power.
    EXPECT_DOUBLE_EQ(t->manager.ReadAOP(true, 10, 1, false, 0, flag, 0, 25.0), 1001);
    // No calibration for the channel: slope and offset 0.
    EXPECT_DOUBLE_EQ(t->manager.ReadAOP(true, 10, 1, true, 0, flag, 1, 25.0), 0);
    // A power that is not a number reads 0.
    EXPECT_EQ(t->manager.ReadAOP(true, std::nan(""), 0, false, 0, flag, 0, 25.0), 0);
    // Not available on an electrical input.
    EXPECT_EQ(t->manager.ReadAOP(false, 10, 0, false, 0, flag, 0, 25.0), 0);

    // Front-end type 5 reads register 58 with the flag and doubles the code.
    t->Board().SetRegister(57, (5 << 4) | 0x8);
    t->manager.RetreiveOpticalTranceiverType(true);
    EXPECT_DOUBLE_EQ(t->manager.ReadAOP(), 14);
}

TEST_P(ManagerOnBoard, DaughterCardPairs) {
    ASSERT_TRUE(t->Connect(7301));
    unsigned short value = 0xAB;
    ASSERT_TRUE(t->manager.AccessDaughterCardRegister(1, 17, &value));
    // The connection type picks the pair: SoC boards use (35, 36).
    const int pair = GetParam() ? 1 : 0;
    EXPECT_EQ(t->Board().DaughterRegister(pair, 17), 0xAB);
    // The value is placed in the pair that the connection type would not pick, so it can be found
    // only if the last argument of the next access overrides that choice.
    t->Board().SetDaughterRegister(1 - pair, 18, 0x5);
    // Cleared so that the leftover 0xAB cannot be mistaken for a result.
    value = 0;
    ASSERT_TRUE(t->manager.AccessDaughterCardRegister(0, 18, &value, !GetParam()));
    EXPECT_EQ(value, 0x5);
    // A null value pointer is refused with false.
    EXPECT_FALSE(t->manager.AccessDaughterCardRegister(0, 18, nullptr));
}

INSTANTIATE_TEST_SUITE_P(Boards, ManagerOnBoard, ::testing::Values(false, true),
                         testsupport::BoardName);

TEST(ConnectionManager, CopyTakesTheBoardAndConnectionButNoState) {
    testsupport::SocketWaitRecorder waits;
    ManagedScopeBoard t(false);
    ASSERT_TRUE(t.Connect(7318));
    ConnectionManager& m = t.manager;
    // Attenuation and the optical flag are expected in the copy. The filter, the calibration
    // vector and the signal coding are given non-default values so that their absence from the
    // copy can be seen.
    m.attenuation = 6;
    m.SetOpticalFlag(true);
    m.EnableCmaDeembedding(true, false);
    m.ConfigureCmaDeembedding(127, 53.125, 16384);
    m.CalibrationVector(1, 0) = {2.0};
    m.signalCoding = 2;

    const ConnectionManager copy(m);
    EXPECT_EQ(copy.boardId, 7318);
    EXPECT_EQ(copy.attenuation, 6);
    EXPECT_TRUE(copy.OpticalFlag());
    EXPECT_STREQ(copy.Params().address, testsupport::kLegacyScopeBoardAddress);
    // Back at the default of a new manager, although the original was set to 2.
    EXPECT_EQ(copy.signalCoding, 1);
    EXPECT_TRUE(copy.CmaFilter().empty());
    EXPECT_FALSE(copy.Soc());
    ConnectionManager second(copy);
    EXPECT_TRUE(second.CalibrationVector(1, 0).empty());
    // The copy holds no socket: the original still talks to the board.
    unsigned short v = 0;
    // The copied address alone does not open a connection, so register access fails until the copy
    // connects by itself.
    EXPECT_FALSE(second.AccessBoardRegister(0, 0, 20, &v));
    EXPECT_TRUE(m.AccessBoardRegister(0, 0, 20, &v));
    EXPECT_EQ(v, 7318);
}
