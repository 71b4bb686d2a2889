// The qxpll_* C interface: instances, the forced input frequencies, the list
// lengths of the board table and the refusals.

#include "clock/qxpllapi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

constexpr unsigned short kUntouched = 0xBEEF;

struct Call {
    double inA = 1, outA = 250, inB = 2, outB = 3;
    std::vector<unsigned short> addresses = std::vector<unsigned short>(504, kUntouched);
    std::vector<unsigned short> values = std::vector<unsigned short>(504, kUntouched);
    int count = -1;

    void Run(void* h, int board, int type) {
        qxpll_Calculate(h, &inA, &outA, &inB, &outB, addresses.data(), values.data(), &count, board, type);
    }
    bool Untouched() const {
        for (std::size_t i = 0; i < addresses.size(); ++i)
            if (addresses[i] != kUntouched || values[i] != kUntouched) return false;
        return true;
    }
};

class QxpllApi : public testing::Test {
protected:
    void SetUp() override { h_ = qxpll_CreateInstance(); ASSERT_NE(h_, nullptr); }
    void TearDown() override { qxpll_DestroyInstance(h_); }
    void* h_ = nullptr;
};

TEST_F(QxpllApi, ListLengthPerBoard) {
    struct Case {
        int board, type, count;
    };
    const Case cases[] = {
        {7303, -1, 478}, {7306, 0, 478},   {7308, -1, 478}, {7309, -1, 478}, {7310, -1, 478}, {7311, -1, 478},
        {7314, -1, 478}, {7317, -1, 478},  {7321, -1, 478}, {7322, -1, 478}, {7325, 268, 478}, {7312, -1, 480},
        {7313, 14, 480}, {7313, -1, 480},  {7316, -1, 482}, {7316, 268, 482}, {7313, 268, 482}, {7320, -1, 369},
        {7324, -1, 385}, {7315, -1, 378},  {7304, 14, 378}, {7000, -1, 378}, {0, 0, 378},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "board " << c.board << " type " << c.type);
        Call call;
        call.Run(h_, c.board, c.type);
        ASSERT_EQ(call.count, c.count);
        const int n = call.count;
        EXPECT_EQ(call.addresses[0], 0x0B24);
        EXPECT_EQ(call.values[0], 0xD8);
        EXPECT_EQ(call.addresses[1], 0x0B25);
        EXPECT_EQ(call.values[1], 0x00);
        EXPECT_EQ(call.addresses[n - 3], 0x001C);
        EXPECT_EQ(call.values[n - 3], 0x01);
        EXPECT_EQ(call.addresses[n - 2], 0x0B24);
        EXPECT_EQ(call.values[n - 2], 0xDB);
        EXPECT_EQ(call.addresses[n - 1], 0x0B25);
        EXPECT_EQ(call.values[n - 1], 0x02);
        EXPECT_EQ(call.addresses[n], kUntouched) << "nothing beyond the list";
    }
}

TEST_F(QxpllApi, InputsAreForcedTo156_25) {
    for (int board : {7317, 7312, 7316, 7000}) {
        SCOPED_TRACE(board);
        Call a, b;
        b.inA = -7;
        b.inB = 1e9;
        b.outB = std::numeric_limits<double>::quiet_NaN();
        a.Run(h_, board, -1);
        b.Run(h_, board, -1);
        ASSERT_GT(a.count, 0);
        EXPECT_EQ(a.count, b.count);
        EXPECT_EQ(a.addresses, b.addresses);
        EXPECT_EQ(a.values, b.values);
        if (board == 7000) {
            EXPECT_EQ(b.inA, 50.0);  // mode 0 runs at 50 MHz on input A
        } else {
            EXPECT_EQ(b.inA, 156.25);
            EXPECT_EQ(b.outA, 250.0);
        }
        EXPECT_EQ(b.inB, 156.25);
        EXPECT_EQ(b.outB, 156.25);
    }
}

TEST_F(QxpllApi, NoListLeavesTheArraysAlone) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double out : {0.0, -1.0, 1000.5, nan, std::numeric_limits<double>::infinity()}) {
        for (int board : {7317, 7316, 7312}) {
            SCOPED_TRACE(testing::Message() << board << " " << out);
            Call call;
            call.outA = out;
            call.Run(h_, board, -1);
            EXPECT_EQ(call.count, 0);
            EXPECT_TRUE(call.Untouched());
        }
    }

    // Null pointers: nothing is written through them, the count says 0.
    Call call;
    qxpll_Calculate(nullptr, &call.inA, &call.outA, &call.inB, &call.outB, call.addresses.data(),
                    call.values.data(), &call.count, 7317, -1);
    EXPECT_EQ(call.count, 0);
    EXPECT_TRUE(call.Untouched());
    EXPECT_EQ(call.inA, 1.0);
    call.count = -1;
    qxpll_Calculate(h_, &call.inA, &call.outA, &call.inB, &call.outB, nullptr, call.values.data(), &call.count,
                    7317, -1);
    EXPECT_EQ(call.count, 0);
    EXPECT_TRUE(call.Untouched());
    call.count = -1;
    qxpll_Calculate(h_, &call.inA, nullptr, &call.inB, &call.outB, call.addresses.data(), call.values.data(),
                    &call.count, 7317, -1);
    EXPECT_EQ(call.count, 0);
    EXPECT_TRUE(call.Untouched());
    qxpll_Calculate(h_, &call.inA, &call.outA, &call.inB, &call.outB, call.addresses.data(), call.values.data(),
                    nullptr, 7317, -1);
    EXPECT_TRUE(call.Untouched());

    qxpll_DestroyInstance(nullptr);
}

TEST(QxpllApiInstances, DestroyedAndNeverCreatedInstancesAreRefused) {
    void* destroyed = qxpll_CreateInstance();
    ASSERT_NE(destroyed, nullptr);
    qxpll_DestroyInstance(destroyed);
    uint64_t neverCreated = 0;  // smaller than a calculator: reading one through it would overflow
    for (void* h : {destroyed, static_cast<void*>(&neverCreated)}) {
        Call call;
        call.Run(h, 7317, -1);
        EXPECT_EQ(call.count, 0);
        EXPECT_TRUE(call.Untouched());
        EXPECT_EQ(call.inA, 1.0);
        qxpll_DestroyInstance(h);  // ignored, not freed again
    }
}

TEST_F(QxpllApi, CallsAreIndependent) {
    Call first, other, again;
    first.Run(h_, 7317, -1);
    other.outA = 33.3;
    other.Run(h_, 7316, -1);
    again.Run(h_, 7317, -1);
    EXPECT_EQ(first.count, 478);
    EXPECT_EQ(other.count, 482);
    EXPECT_EQ(first.addresses, again.addresses);
    EXPECT_EQ(first.values, again.values);
}

}  // namespace
