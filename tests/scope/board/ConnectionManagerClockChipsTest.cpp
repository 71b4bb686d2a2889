// Clock-path selection words and clock-chip register lists of the board
// manager against the simulated legacy scope board, whose chip pairs keep
// register files.
#include "scope/board/ConnectionManager.h"

#include "clock/SI5346_API.h"
#include "clock/SI5347Class.h"
#include "support/ManagedScopeBoard.h"
#include "support/SocketWaitRecorder.h"

#include <gtest/gtest.h>

#include <vector>

using testsupport::ChipWrite;
using testsupport::ManagedScopeBoard;
using testsupport::RegisterWrite;

namespace {

// A register word carries the device number from bit 11 up and the register in the low 11 bits, so
// register 262 on device 1 is 2048 + 262 = 2310.
constexpr uint16_t kDevice1 = 1 << 11;
constexpr uint16_t kDevice3 = 3 << 11;

E_CLOCK_MODE Mode(int m) { return static_cast<E_CLOCK_MODE>(m); }

// Records the register writes a calculator makes on its own.
struct RecordingAccess : QXDSO::BoardRegisterAccess {
    // Stores writes in the same word form as the simulated board logs them, so the two lists can
    // be compared directly. A read is not recorded and leaves *value as it was. The result is true
    // in both cases, so the calculator sees each access succeed.
    bool AccessBoardRegister(unsigned short write, unsigned short device, unsigned short reg,
                             unsigned short* value) override {
        if (write) writes.push_back({static_cast<uint16_t>((device << 11) | reg), *value});
        return true;
    }
    std::vector<RegisterWrite> writes;
};

// Pairs a[i] with v[i] in list order under one address word. The loop runs over a, so v must be at
// least as long.
std::vector<ChipWrite> Expected(uint16_t addressWord, const std::vector<unsigned short>& a,
                                const std::vector<unsigned short>& v) {
    std::vector<ChipWrite> out;
    for (size_t i = 0; i < a.size(); ++i) out.push_back({addressWord, a[i], v[i]});
    return out;
}

// Order counts: the same writes in another sequence are unequal. The size check comes first
// because the loop indexes y with the length of x.
bool Same(const std::vector<ChipWrite>& x, const std::vector<ChipWrite>& y) {
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i) {
        if (x[i].addressWord != y[i].addressWord || x[i].reg != y[i].reg || x[i].value != y[i].value) return false;
    }
    return true;
}

// Writes to other registers than the chip pairs, in order.
std::vector<RegisterWrite> OtherWrites(const std::vector<RegisterWrite>& all) {
    std::vector<RegisterWrite> out;
    for (const RegisterWrite& w : all) {
        const uint16_t r = w.word & 0x7FF;
        // Drops the chip pair on devices 0 and 1 only. Word 2310 splits into device 1 and register
        // 262 and is skipped, while 2048 + 259 = 2307 stays. Registers 265 and 266 also stay,
        // because one board takes a selection word at 265.
        if ((r == 262 || r == 263) && (w.word >> 11) <= 1) continue;
        out.push_back(w);
    }
    return out;
}

// Members are built in declaration order and destroyed in reverse, so the wait recorder is in
// place before the board exists and until after it is gone. The argument false picks the legacy
// board.
class ClockChips : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(t.Board().Listening()) << t.Board().Error(); }
    // The revision goes into register 12 before connecting, because the manager reads it while it
    // identifies the board. Tests may call this again to change to another board id.
    void Board(uint16_t id, uint16_t revision = 0) {
        t.Board().SetRegister(12, revision);
        ASSERT_TRUE(t.Connect(id));
    }
    ConnectionManager& M() { return t.manager; }
    testsupport::SocketWaitRecorder waits;
    ManagedScopeBoard t{false};
};

}  // namespace

TEST(ConnectionManagerClockChipModes, Si5346ModeOfEachClockMode) {
    // The index is the clock mode: 0, 1 and 5 share SI5436_MODE_1, 2 and 4 share SI5436_MODE_2,
    // and only 3 gives SI5436_MODE_0.
    const Si5436Mode expected[] = {SI5436_MODE_1, SI5436_MODE_1, SI5436_MODE_2,
                                   SI5436_MODE_0, SI5436_MODE_2, SI5436_MODE_1};
    for (int m = 0; m < 6; ++m) EXPECT_EQ(ConnectionManager::GetSi5436Mode(Mode(m)), expected[m]) << m;
}

TEST_F(ClockChips, SingleRegistersGoThroughTheChipPairAndReadBack) {
    Board(7318);
    EXPECT_TRUE(M().SetSiRegistedData(0x10136, 0x1ABCD));  // low 16 bits of each
    EXPECT_EQ(t.Board().ChipRegister(262, 0x0136), 0xABCD);
    EXPECT_EQ(M().GetSi5326(0x0136), 0xABCD);
    const std::vector<RegisterWrite> w = t.Board().Writes();
    // The log holds writes only. Reading back adds one entry, the address put into 262, while
    // fetching the value from 263 leaves no trace here.
    ASSERT_EQ(w.size(), 3u);  // address, value, address of the read
    EXPECT_EQ(w[0].word, 262);
    EXPECT_EQ(w[1].word, 263);

    Board(7302);
    EXPECT_TRUE(M().SetSiRegistedData(5, 6));
    // Board 7302 has its pair on device 1. The zero at the same chip register behind device 0
    // shows that the write did not go to the other pair as well.
    EXPECT_EQ(t.Board().ChipRegister(kDevice1 | 262, 5), 6);
    EXPECT_EQ(t.Board().ChipRegister(262, 5), 0);
}

TEST_F(ClockChips, LmxListIsWrittenLastRegisterFirst) {
    Board(7301);
    EXPECT_TRUE(M().SetPLLRegisterData({0, 1, 2}, {0xA, 0xB, 0xC}));
    const std::vector<RegisterWrite> w = t.Board().Writes();
    // Each list entry becomes two writes, the address to 265 and then the value to 266, taken from
    // index 2 down to 0.
    const uint16_t expected[][2] = {{265, 2}, {266, 0xC}, {265, 1}, {266, 0xB}, {265, 0}, {266, 0xA}};
    ASSERT_EQ(w.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(w[i].word, expected[i][0]) << i;
        EXPECT_EQ(w[i].value, expected[i][1]) << i;
    }
    EXPECT_TRUE(M().SetPLLRegisterData({}, {}));
    // Unequal lists write what both hold.
    t.Board().ClearWrites();
    // Three addresses and one value give one complete entry, hence two writes. The log was cleared
    // first because it would still hold the six writes from above.
    EXPECT_TRUE(M().SetPLLRegisterData({7, 8, 9}, {1}));
    EXPECT_EQ(t.Board().Writes().size(), 2u);

    double fosc = 156.25, fout = 80.0;
    // The calculator takes pointers and may change both numbers, so the reference works on its own
    // copies. The manager must hand back the same output frequency as the reference.
    double refOsc = fosc, refOut = fout;
    QXDSO::LMX2582 reference;
    reference.CalculateOutput(&refOsc, &refOut, BW_9);
    t.Board().ClearWrites();
    EXPECT_TRUE(M().CalculateAndWriteTIPLL(&fosc, &fout, BW_9));
    EXPECT_DOUBLE_EQ(fout, refOut);
    // The reference lists are in calculation order. They are reversed here because the manager
    // sends the last register first.
    std::vector<unsigned short> a(reference.AddressList.rbegin(), reference.AddressList.rend());
    std::vector<unsigned short> v(reference.ValueList.rbegin(), reference.ValueList.rend());
    // Two empty lists would compare equal, so the comparison below means something only if the
    // reference produced registers.
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(Same(t.Board().ChipWrites(), Expected(265, a, v)));
}

TEST_F(ClockChips, Si5346SelectionWordsAndModeSequence) {
    struct Case {
        uint16_t board;
        uint16_t revision;
        int clockMode;
        std::vector<RegisterWrite> before;  // selection word (and CDR, sequence) writes
    };
    const uint16_t s = 10312;
    // Modes 1 and 3 send the selection word once, to register 259 on device 1. Mode 2 sends it
    // twice: first to 265 on board 7324 or 517 on the others, then to 259 on device 3, or on
    // device 2 for board 7304 at revision 14. Board 7302 gets no selection write at all.
    const std::vector<Case> cases = {
        {7318, 0, 1, {{kDevice1 | 259, s}}},
        {7318, 0, 3, {{kDevice1 | 259, s}}},
        {7324, 0, 2, {{265, s}, {kDevice3 | 259, s}}},
        {7318, 0, 2, {{517, s}, {kDevice3 | 259, s}}},
        {7304, 14, 2, {{517, s}, {(2 << 11) | 259, s}}},
        {7304, 13, 2, {{517, s}, {kDevice3 | 259, s}}},
        // Mode 4: register 513 at 18 reads back 0x1234 (the preset below).
        {7318, 0, 4, {{517, s}, {kDevice3 | 259, s}, {512, 18}, {513, 0x1234 | 0x4000}, {512, 45}, {513, 0x8065}}},
        {7302, 0, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "board " << c.board << " mode " << c.clockMode);
        // The loop never clears the write log itself, so the counts below rely on a fresh
        // connection starting with an empty one.
        Board(c.board, c.revision);
        // Mode 4 reads this register and writes it back with bit 14 added: 0x1234 becomes 0x5234.
        // The other bits must survive.
        t.Board().SetRegister(513, 0x1234);
        double finA = 50, foutA = 250, finB = 156.25, foutB = 80.0;
        double rA = finA, rAo = foutA, rB = finB, rBo = foutB;
        QXDSO::SI5346_API reference;
        const Si5436Mode m = ConnectionManager::GetSi5436Mode(Mode(c.clockMode));
        // The reference gets the marker and revision that apply to the connected board, since the
        // register list may depend on them.
        reference.CalculateOutput(&rA, &rAo, &rB, &rBo, m, M().Register30Marker(), c.board, c.revision,
                                  SI_RESET_BOTH_PLLS);
        M().CalculateAndWriteSi(&finA, &foutA, &finB, &foutB, Mode(c.clockMode), s, 2);
        EXPECT_DOUBLE_EQ(foutB, rBo);
        const std::vector<RegisterWrite> other = OtherWrites(t.Board().Writes());
        // Must be fatal, because the loop indexes c.before with the length of the actual list.
        ASSERT_EQ(other.size(), c.before.size());
        for (size_t i = 0; i < other.size(); ++i) {
            EXPECT_EQ(other[i].word, c.before[i].word) << i;
            EXPECT_EQ(other[i].value, c.before[i].value) << i;
        }
        ASSERT_FALSE(reference.AddressList.empty());
        const uint16_t pair = c.board == 7302 ? (kDevice1 | 262) : 262;
        EXPECT_TRUE(Same(t.Board().ChipWrites(), Expected(pair, reference.AddressList, reference.ValueList)));
    }
}

TEST_F(ClockChips, Si5347OnBoard7307WritesItsPreDividerThroughTheConnection) {
    Board(7307);
    for (int clockMode : {5, 1}) {
        SCOPED_TRACE(clockMode);
        t.Board().ClearWrites();
        double finA = 50, foutA = 250, finB = 156.25, foutB = 80.0;
        double rB = finB, rBo = foutB;
        QXDSO::SI5347Class reference;
        RecordingAccess recorder;
        // The calculator makes some register writes itself, through the access object, and leaves
        // the chip registers in its lists. The recorder catches the first kind so that both can be
        // checked.
        reference.CalculateAndWriteOutput(
            &rB, &rBo, clockMode == 5 ? QXDSO::SI5347_INPUT_2_PREDIVIDED : QXDSO::SI5347_INPUT_0, &recorder);
        M().CalculateAndWriteSi(&finA, &foutA, &finB, &foutB, Mode(clockMode), 0x55, 0);
        EXPECT_EQ(finA, 50);  // the first pair is not used
        EXPECT_DOUBLE_EQ(foutB, rBo);
        // The selection word must come first, followed by the calculator's own writes in their
        // order.
        std::vector<RegisterWrite> expected = {{kDevice1 | 259, 0x55}};
        expected.insert(expected.end(), recorder.writes.begin(), recorder.writes.end());
        const std::vector<RegisterWrite> other = OtherWrites(t.Board().Writes());
        ASSERT_EQ(other.size(), expected.size());
        for (size_t i = 0; i < other.size(); ++i) {
            EXPECT_EQ(other[i].word, expected[i].word) << i;
            EXPECT_EQ(other[i].value, expected[i].value) << i;
        }
        // Only the pre-divided input has its number of direct writes fixed here. For mode 1 the
        // manager just has to match whatever the recorder saw.
        if (clockMode == 5) {
            EXPECT_EQ(recorder.writes.size(), 1u);  // the pre-divider at 0x100
        }
        ASSERT_FALSE(reference.AddressList.empty());
        EXPECT_TRUE(Same(t.Board().ChipWrites(), Expected(262, reference.AddressList, reference.ValueList)));
    }
}
