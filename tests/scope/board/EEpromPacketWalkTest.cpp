// The walk over the EEPROM packet area.
#include "scope/board/EEpromPacketWalk.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

using QXDSO::EEPromParam;

namespace {

EEPromParam StoreWalk(uint64_t end) {
    // The calibration store's description: 128-byte packets below the header at 0x1FF80.
    return EEPromParam{0x1FF00, end, 0x1FF80, 128, 5, 0, 7, 2, 3, 8, 3};
}

struct FakeEeprom {
    std::map<uint64_t, uint8_t> bytes;
    std::vector<std::pair<uint64_t, int>> reads;
    int failAt = -1;
    bool Read(uint64_t address, uint8_t* out, int count) {
        reads.emplace_back(address, count);
        if (static_cast<int>(reads.size()) - 1 == failAt) return false;
        for (int i = 0; i < count; ++i) {
            auto it = bytes.find(address + static_cast<uint64_t>(i));
            out[i] = it == bytes.end() ? 0xEE : it->second;
        }
        return true;
    }
    void Put(uint64_t address, std::vector<uint8_t> data) {
        for (size_t i = 0; i < data.size(); ++i) bytes[address + i] = data[i];
    }
};

}  // namespace

TEST(EEpromPacketWalk, ReadsOnlyTheBytesEachRecordUses) {
    FakeEeprom ee;
    ee.Put(0x1FF00, {0x80, 0x11, 0x00, 0x02, 0x00});  // array record of 2 values: 8 + 16 bytes
    ee.Put(0x1FE80, {0x00, 0x22, 0x03, 0x00, 0x00});  // group record of 3 values: 3 + 27 bytes
    ee.Put(0x1FE00, {0x80, 0x33, 0x00, 0x00, 0x00});  // empty array record
    ee.Put(0x1FD80, {0x80, 0x44, 0x00, 0xFF, 0x00});  // claims 255 values: limited to its packet
    QXDSO::EEpromPacketList list(1, std::vector<uint8_t>(128, 0xAB));  // the main header packet
    ASSERT_TRUE(QXDSO::WalkEEpromPackets(StoreWalk(0x1FD80), list, QXDSO::EEpromWalk::UsedBytes,
                                         [&](uint64_t a, uint8_t* out, int n) { return ee.Read(a, out, n); }));
    const std::vector<std::pair<uint64_t, int>> expected = {
        {0x1FF00, 5}, {0x1FF05, 19}, {0x1FE80, 5}, {0x1FE85, 25}, {0x1FE00, 5}, {0x1FD80, 5}, {0x1FD85, 123}};
    EXPECT_EQ(ee.reads, expected);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0][0], 0xAB);
    EXPECT_EQ(list[1][1], 0x11);
    EXPECT_EQ(list[1][23], 0xEE);
    EXPECT_EQ(list[1][24], 0x00);
    EXPECT_EQ(list[2][29], 0xEE);
    EXPECT_EQ(list[2][30], 0x00);
    EXPECT_EQ(list[3][5], 0x00);
    EXPECT_EQ(list[4][127], 0xEE);
}

TEST(EEpromPacketWalk, WholePacketsFailuresAndEmptyRanges) {
    FakeEeprom ee;
    QXDSO::EEpromPacketList list;
    auto reader = [&](uint64_t a, uint8_t* out, int n) { return ee.Read(a, out, n); };
    ASSERT_TRUE(QXDSO::WalkEEpromPackets(StoreWalk(0x1FE80), list, QXDSO::EEpromWalk::WholePackets, reader));
    EXPECT_EQ(ee.reads, (std::vector<std::pair<uint64_t, int>>{{0x1FF00, 128}, {0x1FE80, 128}}));
    // An empty list grows to the packet's index instead of being written past.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1][0], 0xEE);
    EXPECT_EQ(list[2][0], 0xEE);

    ee.reads.clear();
    ee.failAt = 1;
    list.clear();
    EXPECT_FALSE(QXDSO::WalkEEpromPackets(StoreWalk(0x1FE00), list, QXDSO::EEpromWalk::WholePackets, reader));
    EXPECT_EQ(ee.reads.size(), 2u);

    ee.reads.clear();
    EXPECT_TRUE(QXDSO::WalkEEpromPackets(StoreWalk(0x20000), list, QXDSO::EEpromWalk::UsedBytes, reader));
    EXPECT_TRUE(ee.reads.empty());

    EEPromParam bad = StoreWalk(0x1FF00);
    bad.count16Offset = 4;  // its high byte would lie beyond the header
    EXPECT_FALSE(QXDSO::WalkEEpromPackets(bad, list, QXDSO::EEpromWalk::UsedBytes, reader));
    EXPECT_TRUE(ee.reads.empty());
}
