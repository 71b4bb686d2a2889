#include "clock/SI5347Class.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

namespace {

using Pair = std::pair<unsigned short, unsigned short>;

// Records every access the calculator makes through the caller's connection.
class RecordingBoard : public QXDSO::BoardRegisterAccess {
public:
    struct Access {
        unsigned short write, device, reg, value;
        bool operator==(const Access& o) const {
            return std::tie(write, device, reg, value) == std::tie(o.write, o.device, o.reg, o.value);
        }
    };
    bool AccessBoardRegister(unsigned short write, unsigned short device, unsigned short reg,
                             unsigned short* value) override {
        accesses.push_back({write, device, reg, *value});
        return succeed;
    }
    std::vector<Access> accesses;
    bool succeed = true;
};

std::vector<Pair> PairsOf(const QXDSO::SI5347Class& c) {
    std::vector<Pair> out;
    EXPECT_EQ(c.AddressList.size(), c.ValueList.size());
    for (std::size_t i = 0; i < c.AddressList.size(); ++i) out.emplace_back(c.AddressList[i], c.ValueList[i]);
    return out;
}

TEST(Si5347Calculator, ListsOfTheThreeInputs) {
    std::vector<Pair> lists[3];
    for (int mode = 0; mode < 3; ++mode) {
        QXDSO::SI5347Class calc;
        RecordingBoard board;
        double fin = mode == 2 ? 20 : 10, fout = 100;  // 10 MHz at the chip input in every mode
        ASSERT_TRUE(calc.CalculateAndWriteOutput(&fin, &fout, static_cast<QXDSO::Si5347Mode>(mode), &board));
        EXPECT_EQ(fin, 10.0);
        lists[mode] = PairsOf(calc);
        const auto& p = lists[mode];
        ASSERT_EQ(p.size(), 519u);
        EXPECT_EQ(p[0], Pair(0x0B24, 0xD8));
        EXPECT_EQ(p[1], Pair(0x0B25, 0x00));
        EXPECT_EQ(p[406], Pair(0x0414, 0x01));
        EXPECT_EQ(p[516], Pair(0x001C, 0x01));
        EXPECT_EQ(p[517], Pair(0x0B24, 0xDB));
        EXPECT_EQ(p[518], Pair(0x0B25, 0x02));
    }
    // Same addresses; values differ only in the per-input registers and the P fields.
    const std::set<unsigned short> perInput = {
        0x0018, 0x002C, 0x002D, 0x002E, 0x0030, 0x0032, 0x0036, 0x0038, 0x003A, 0x003F, 0x0040,
        0x0041, 0x0042, 0x0043, 0x0046, 0x0047, 0x0048, 0x004A, 0x004B, 0x004C, 0x004E, 0x004F,
        0x0051, 0x0052, 0x0053, 0x0055, 0x0056, 0x0057, 0x0059, 0x005D, 0x0061, 0x0065, 0x00A3,
        0x00A4, 0x020E, 0x0218, 0x0222, 0x042A, 0x0432, 0x0438, 0x0439, 0x0949, 0x094A, 0x0B48};
    EXPECT_EQ(perInput.size(), 44u);
    for (int mode = 1; mode < 3; ++mode) {
        for (std::size_t i = 0; i < 519; ++i) {
            ASSERT_EQ(lists[mode][i].first, lists[0][i].first) << i;
            const unsigned short a = lists[0][i].first;
            const bool pField = i >= 447 && a >= 0x0208 && a <= 0x022B;
            if (!perInput.count(a) && !pField) {
                EXPECT_EQ(lists[mode][i].second, lists[0][i].second) << std::hex << a;
            }
        }
    }
    // Input k's register of each group holds its value.
    std::map<unsigned short, unsigned short> s2;
    for (auto& e : lists[2]) s2[e.first] = e.second;
    EXPECT_EQ(s2[0x0040], 2);
    EXPECT_EQ(s2[0x002C], 0x04);
    EXPECT_EQ(s2[0x0B48], 0x0B);
    EXPECT_EQ(s2[0x0222], 0x01);
}

TEST(Si5347Calculator, Input1PlanAndDividerFields) {
    QXDSO::SI5347Class calc;
    RecordingBoard board;
    double fin = 10, fout = 100;
    ASSERT_TRUE(calc.CalculateAndWriteOutput(&fin, &fout, QXDSO::SI5347_INPUT_1, &board));
    EXPECT_TRUE(board.accesses.empty()) << "modes 0 and 1 never touch the board";
    EXPECT_EQ(fin, 10.0);
    EXPECT_EQ(fout, 100.0);
    const auto p = PairsOf(calc);
    std::map<unsigned short, std::vector<unsigned short>> byAddress;
    for (std::size_t i = 407; i < p.size(); ++i) byAddress[p[i].first].push_back(p[i].second);
    for (unsigned short first : {0x0108, 0x0112, 0x0117, 0x011C, 0x0126, 0x012B, 0x0130, 0x013A})
        EXPECT_EQ(byAddress[first], std::vector<unsigned short>{0x02}) << std::hex << first;
    const unsigned short p1[6] = {0x05, 0, 0, 0, 0, 0};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(byAddress[0x0212 + k], std::vector<unsigned short>{p1[k]});
        EXPECT_EQ(byAddress[0x0208 + k], std::vector<unsigned short>{0});
        EXPECT_EQ(byAddress[0x021C + k], std::vector<unsigned short>{0});
        EXPECT_EQ(byAddress[0x0226 + k], std::vector<unsigned short>{0});
    }
    EXPECT_EQ(byAddress[0x024A], std::vector<unsigned short>{3});  // R 8
    EXPECT_EQ(byAddress[0x0268], std::vector<unsigned short>{3});
}

TEST(Si5347Calculator, PreDividerGoesThroughTheCallersConnection) {
    struct Case {
        double fin;
        unsigned short divider;
        double handedBack;
    };
    const Case cases[] = {
        {1000, 2, 500}, {100, 2, 50}, {1000.5, 4, 250.125}, {4000, 8, 500}, {8000, 16, 500}, {8001, 1, 8001},
    };
    for (const Case& c : cases) {
        QXDSO::SI5347Class calc;
        RecordingBoard board;
        double fin = c.fin, fout = 100;
        ASSERT_TRUE(calc.CalculateAndWriteOutput(&fin, &fout, QXDSO::SI5347_INPUT_2_PREDIVIDED, &board)) << c.fin;
        ASSERT_EQ(board.accesses.size(), 1u);
        EXPECT_EQ(board.accesses[0], (RecordingBoard::Access{1, 0, 0x100, c.divider})) << c.fin;
        EXPECT_DOUBLE_EQ(fin, c.handedBack);
        EXPECT_EQ(calc.AddressList.size(), 519u);
    }
}

TEST(Si5347Calculator, NoListWithoutAPlan) {
    // A mode outside 0..2: no list, no board access, frequencies unchanged.
    QXDSO::SI5347Class calc;
    RecordingBoard board;
    double fin = 1000, fout = 100;
    EXPECT_FALSE(calc.CalculateAndWriteOutput(&fin, &fout, static_cast<QXDSO::Si5347Mode>(3), &board));
    EXPECT_TRUE(calc.AddressList.empty());
    EXPECT_TRUE(board.accesses.empty());
    EXPECT_EQ(fin, 1000.0);
    EXPECT_EQ(fout, 100.0);

    // A failed pre-divider write stops the calculation and the caller sees it.
    board.succeed = false;
    EXPECT_FALSE(calc.CalculateAndWriteOutput(&fin, &fout, QXDSO::SI5347_INPUT_2_PREDIVIDED, &board));
    EXPECT_EQ(board.accesses.size(), 1u);
    EXPECT_TRUE(calc.AddressList.empty());
    EXPECT_TRUE(calc.ValueList.empty());
    EXPECT_EQ(fin, 1000.0);
    EXPECT_EQ(fout, 100.0);
    // So does mode 2 without a connection.
    EXPECT_FALSE(calc.CalculateAndWriteOutput(&fin, &fout, QXDSO::SI5347_INPUT_2_PREDIVIDED));

    // An input that the pre-divider brings to 1 MHz or less is refused before
    // the board is touched.
    RecordingBoard untouched;
    double low = 2, out = 100;
    EXPECT_FALSE(calc.CalculateAndWriteOutput(&low, &out, QXDSO::SI5347_INPUT_2_PREDIVIDED, &untouched));
    EXPECT_TRUE(untouched.accesses.empty());
    EXPECT_TRUE(calc.AddressList.empty());
    EXPECT_EQ(low, 2.0);

    // Missing frequency pointers.
    EXPECT_FALSE(calc.CalculateAndWriteOutput(nullptr, &fout, QXDSO::SI5347_INPUT_0));
    EXPECT_FALSE(calc.CalculateAndWriteOutput(&fin, nullptr, QXDSO::SI5347_INPUT_2_PREDIVIDED, &untouched));
    EXPECT_TRUE(untouched.accesses.empty());
    EXPECT_TRUE(calc.AddressList.empty());

    // A search without result.
    fout = 355;
    EXPECT_FALSE(calc.CalculateAndWriteOutput(&fin, &fout, QXDSO::SI5347_INPUT_0));
    EXPECT_TRUE(calc.AddressList.empty());
    EXPECT_EQ(fout, 355.0);
}

TEST(Si5347Calculator, ReuseAndCopy) {
    QXDSO::SI5347Class calc;
    double fin = 10, fout = 100;
    ASSERT_TRUE(calc.CalculateAndWriteOutput(&fin, &fout, QXDSO::SI5347_INPUT_0));
    fout = 156.25;
    ASSERT_TRUE(calc.CalculateAndWriteOutput(&fin, &fout, QXDSO::SI5347_INPUT_0));
    EXPECT_EQ(calc.AddressList.size(), 519u);
    QXDSO::SI5347Class copy(calc);
    EXPECT_TRUE(copy.AddressList.empty());
    EXPECT_TRUE(copy.ValueList.empty());
}

TEST(Si5347Calculator, DividerRegisterTail) {
    QXDSO::SI5347Class calc;
    calc.addRemainingRegisters(7, 0x12345, 0x11, 0x22, 0x33, 0x44, 0x1FF, 3);
    auto p = PairsOf(calc);
    ASSERT_EQ(p.size(), 88u);
    EXPECT_EQ(p[0], Pair(0x0108, 0x1FF));  // appended whole
    EXPECT_EQ(p[40].first, 0x024A);
    EXPECT_EQ(p[40].second, 0x45);
    EXPECT_EQ(p[47], Pair(0x0268, 0x45));
    EXPECT_EQ(p[48], Pair(0x024B, 0x23));
    EXPECT_EQ(p[56], Pair(0x024C, 0x01));

    QXDSO::SI5347Class mode1;
    mode1.addRemainingRegisters(0x0605040302ull, 0, 0, 0, 0, 0, 2, 1);
    p = PairsOf(mode1);
    ASSERT_EQ(p.size(), 112u);
    EXPECT_EQ(p[40], Pair(0x0208, 0));
    EXPECT_EQ(p[46], Pair(0x0212, 0x02));
    EXPECT_EQ(p[50], Pair(0x0216, 0x06));
    EXPECT_EQ(p[52], Pair(0x021C, 0));
    EXPECT_EQ(p[58], Pair(0x0226, 0));
}

TEST(Si5347Calculator, WriteSilabRegisterUsesTheIndirectAccess) {
    QXDSO::SI5347Class calc;
    RecordingBoard board;
    EXPECT_TRUE(calc.WriteSilabRegister(0x0B24, 0xD8, &board));
    ASSERT_EQ(board.accesses.size(), 2u);
    EXPECT_EQ(board.accesses[0], (RecordingBoard::Access{1, 0, 0x106, 0x0B24}));
    EXPECT_EQ(board.accesses[1], (RecordingBoard::Access{1, 0, 0x107, 0xD8}));
    EXPECT_FALSE(calc.WriteSilabRegister(1, 2, nullptr));
}

TEST(Si5347Calculator, TextAndNumberHelpersEnd) {
    QXDSO::SI5347Class c;
    EXPECT_EQ(c.occurence("ab", "ababab"), 3);
    EXPECT_EQ(c.occurence("ab", "aabb"), 2);
    EXPECT_EQ(c.occurence("abc", "ab"), 0);
    EXPECT_EQ(c.occurence("", "abc"), 0);
    EXPECT_EQ(c.recur("1234567"), "0");
    EXPECT_EQ(c.recur("12121212"), "12");
    EXPECT_EQ(c.recur("aaaaaaaa"), "a");
    EXPECT_EQ(c.recur("abcdefghij"), "abcdef");  // 8 to 13 characters: a prefix of 7 at the latest
    EXPECT_EQ(c.recur("abcdefgabcdefg"), "abcde");
    EXPECT_EQ(c.recur("abcdefghijklmnopqrst"), "0");

    struct Case {
        int k;
        double a, b, wantA, wantB;
    };
    const Case cases[] = {{2, 12, 8, 3, 2}, {0, 12, 8, 12, 8}, {1, 12, 8, 12, 8}, {-1, 12, 8, 12, 8},
                          {2, 0, 0, 0, 0},  {3, 0, 9, 0, 1}};
    for (const Case& cs : cases) {
        double a = cs.a, b = cs.b;
        c.reduceNo(cs.k, &a, &b);
        EXPECT_EQ(a, cs.wantA) << cs.k;
        EXPECT_EQ(b, cs.wantB) << cs.k;
    }
}

}  // namespace
