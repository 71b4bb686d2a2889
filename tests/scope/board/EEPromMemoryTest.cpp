// The EEPROM packet store on both simulated scope boards, against images
// written by the test's own encoder.
#include "scope/board/EEPromDSO.h"
#include "scope/board/EEPromMemory.h"
#include "support/BoardSimulators.h"
#include "support/CalibrationImage.h"
#include "support/SocketWaitRecorder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <ctime>
#include <string>
#include <vector>

using testsupport::Bytes;
using testsupport::CalibrationImage;
using testsupport::Fault;
using testsupport::LittleEndianDouble;
using testsupport::ScopeBoardUnderTest;

namespace {

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Runs its tests on both boards: parameter false picks the legacy board, true the SoC board. The
// store borrows the layer owned by `t`, so `t` is declared first and destroyed last. Lending the
// layer loads nothing; the first read or write through the store does, so a test can still prepare
// the image after SetUp().
class PacketStore : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam() && !testsupport::LoopbackServer::CanBindPrivilegedPort()) {
            GTEST_SKIP() << "the SoC scope board needs to bind TCP port 7 on loopback (run as root)";
        }
        t = std::make_unique<ScopeBoardUnderTest>(GetParam());
        ASSERT_TRUE(t->board->Listening()) << t->board->Error();
        ASSERT_TRUE(t->Connect());
        store.LendConnection(&t->layer);
    }
    testsupport::BoardSimBase& Board() { return *t->board; }
    // Loads a formatted empty area and clears the counters.
    void LoadEmpty() {
        // The load happens here, and clearing the counters afterwards keeps its reads out of the
        // numbers a test checks.
        CalibrationImage().WriteTo(Board());
        store.InitializeEEprom();
        ASSERT_TRUE(store.IsLoaded());
        Board().ClearImageCounts();
    }

    testsupport::SocketWaitRecorder waits;
    std::unique_ptr<ScopeBoardUnderTest> t;
    EEPromDSO store;
};

}  // namespace

TEST_P(PacketStore, UnformattedOrBrokenHeaderIsWrittenFresh) {
    // The 18 header bytes are little-endian: bytes 2 to 5 hold the bottom of the area, 0x15000,
    // bytes 6 to 9 the top, 0x1FF80, and bytes 10 to 17 the calibration date, zero while unset.
    // With no packets the top equals the header's own address.
    const Bytes fresh = Concat({{0x02, 0x00, 0x00, 0x50, 0x01, 0x00, 0x80, 0xFF, 0x01, 0x00}, Bytes(8, 0)});
    // A usable top lies between 0x15000 and 0x1FF80 on a multiple of 128. 0x14F80 is one packet
    // too low, 0x1FFFF and 0x20000 are past the header's address, and 0x1FE81 is one byte off the
    // packet at 0x1FE80.
    struct Case {
        const char* name;
        bool unformatted;
        uint32_t top;
    } cases[] = {{"unformatted", true, 0},
                   {"top below the area", false, 0x14F80},
                   {"top above", false, 0x20000},
                   {"top above the first packet", false, 0x1FFFF},
                   {"top off the packet grid", false, 0x1FE81}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Board().SetImage(0, Bytes(testsupport::BoardSimBase::kImageSize, 0xFF));
        if (!c.unformatted) {
            CalibrationImage image;
            image.SetTop(c.top);
            image.SetDate(2024, 1, 2, 3, 4, 5);
            image.WriteTo(Board());
        }
        Board().ClearImageCounts();
        EEPromDSO fresh_store;
        fresh_store.LendConnection(&t->layer);
        EXPECT_TRUE(fresh_store.GetArray<double>(5).empty());
        EXPECT_TRUE(fresh_store.IsLoaded());
        EXPECT_EQ(Board().Image(0x1FF80, 18), fresh);
        // The header only, twice before it is formatted: no packet is read.
        EXPECT_EQ(Board().ImageBytesRead(), 2u * 18u);
        EXPECT_EQ(Board().ImageBytesWritten(), 18u);
        EXPECT_EQ(fresh_store.DynamicTopAddress(), 0x1FF80u);
    }
}

TEST_P(PacketStore, ArrayOfThreeValuesAndItsRewrite) {
    LoadEmpty();
    store.SetChannel(1);
    ASSERT_TRUE(store.SetArray<double>(5, {1.0, 2.0, 3.0}));
    // Packets grow down from the header, so the first one sits at 0x1FF80 - 0x80 = 0x1FF00. An
    // array packet has 8 header bytes: 0xC0 marks an array of channel 1, the id starts at byte 1
    // and the count at byte 3. The values follow, and the unused 96 bytes are not written.
    const Bytes packet = Concat({{0xC0, 0x05, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00}, LittleEndianDouble(1.0),
                                 LittleEndianDouble(2.0), LittleEndianDouble(3.0)});
    EXPECT_EQ(Board().Image(0x1FF00, 32), packet);
    EXPECT_EQ(Board().Image(0x1FF20, 96), Bytes(96, 0xFF));
    EXPECT_EQ(Board().Image(0x1FF86, 4), (Bytes{0x00, 0xFF, 0x01, 0x00}));
    // The new top (18 header bytes) and the 32 packet bytes.
    EXPECT_EQ(Board().ImageBytesWritten(), 18u + 32u);

    Board().ClearImageCounts();
    // An array of the same length is rewritten in its own packet. The top does not move, so the
    // header is not sent and 8 + 3 * 8 = 32 bytes are enough.
    ASSERT_TRUE(store.SetArray<double>(5, {4.0, 5.0, 6.0}));
    EXPECT_EQ(Board().ImageBytesWritten(), 32u);
    EXPECT_EQ(store.DynamicTopAddress(), 0x1FF00u);
    EXPECT_EQ(Board().Image(0x1FF86, 4), (Bytes{0x00, 0xFF, 0x01, 0x00}));
    EXPECT_EQ(store.GetArray<double>(5), (std::vector<double>{4.0, 5.0, 6.0}));
    // The channel is part of an array's key: id 5 was stored under channel 1 and does not show
    // under channel 0.
    store.SetChannel(0);
    EXPECT_TRUE(store.GetArray<double>(5).empty());
    EXPECT_TRUE(store.GetArray<double>(6).empty());
    // Reads come from memory.
    EXPECT_EQ(Board().ImageBytesRead(), 0u);
}

TEST_P(PacketStore, CalibrationDateIsTheLocalTimeAndANewPacketClearsIt) {
    LoadEmpty();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    ASSERT_TRUE(store.UpdateCalibrationDate());
    EXPECT_EQ(Board().ImageBytesWritten(), 8u);
    const Bytes date = Board().Image(0x1FF8A, 8);
    EXPECT_EQ(date[0] | (date[1] << 8), local.tm_year + 1900);
    EXPECT_EQ(date[2], local.tm_mon + 1);
    EXPECT_EQ(date[3], local.tm_mday);
    // The first value of group 2 needs a new packet. That rewrites the header with the new top,
    // and the date goes back to zero with it.
    ASSERT_TRUE(store.SetSingleValue<double>(2, 0, 1.0));
    EXPECT_EQ(Board().Image(0x1FF8A, 8), Bytes(8, 0));
}

TEST_P(PacketStore, ArraySizesAndTheirPackets) {
    LoadEmpty();
    // A packet of 128 bytes holds (128 - 8) / 8 = 15 doubles. So 15 values fill one packet, 20
    // take two (15 + 5) and 31 take three (15 + 15 + 1). An empty array still takes a packet,
    // which records its count of 0.
    struct Case {
        uint16_t id;
        size_t count;
        size_t packets;
    } cases[] = {{10, 20, 2}, {11, 15, 1}, {12, 0, 1}, {13, 31, 3}};
    uint32_t top = 0x1FF80;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        std::vector<double> values(c.count);
        for (size_t i = 0; i < c.count; ++i) values[i] = 0.25 * static_cast<double>(i) - c.id;
        store.SetChannel(2);
        ASSERT_TRUE(store.SetArray<double>(c.id, values));
        // Each packet of an array repeats the same header with the total count, not its own share:
        // both packets of id 10 say 20.
        for (size_t k = 0; k < c.packets; ++k) {
            top -= 128;
            const Bytes head = Board().Image(top, 8);
            EXPECT_EQ(head, (Bytes{0xA0, static_cast<uint8_t>(c.id), 0, static_cast<uint8_t>(c.count), 0, 0, 0, 0}));
        }
        EXPECT_EQ(store.DynamicTopAddress(), top);
        EXPECT_EQ(store.GetArray<double>(c.id), values);
    }
    // A fresh store reads the same from the board.
    EEPromDSO again;
    again.LendConnection(&t->layer);
    again.SetChannel(2);
    EXPECT_EQ(again.GetArray<double>(10).size(), 20u);
    EXPECT_EQ(again.GetArray<double>(13)[30], 0.25 * 30 - 13);
    EXPECT_TRUE(again.GetArray<double>(12).empty());
}

TEST_P(PacketStore, SingleValuesShareTheirGroupPacket) {
    LoadEmpty();
    // A group packet has 3 header bytes (0, group, number of entries) and 9 bytes per entry, one
    // for the index and eight for the value. The first value costs 3 + 9 = 12 bytes plus the 18 of
    // the header. A second index, or a new value for an old one, sends the used part again: 3 + 2
    // * 9 = 21.
    struct Step {
        int index;
        double value;
        size_t written;
    } steps[] = {{0, 1.5, 18 + 12}, {1, -2.5, 21}, {0, 3.5, 21}};
    for (const auto& s : steps) {
        Board().ClearImageCounts();
        ASSERT_TRUE(store.SetSingleValue<double>(2, s.index, s.value));
        EXPECT_EQ(Board().ImageBytesWritten(), s.written) << s.index;
    }
    EXPECT_EQ(Board().Image(0x1FF00, 21),
              Concat({{0x00, 0x02, 0x02, 0x00}, LittleEndianDouble(3.5), {0x01}, LittleEndianDouble(-2.5)}));
    EXPECT_EQ(store.GetSingleValue_QamDeskewVals(EEPromDSO::QamDeskewStream1), 3.5);
    EXPECT_EQ(store.GetSingleValue_QamDeskewVals(EEPromDSO::QamDeskewStream2), -2.5);
    EXPECT_EQ(store.GetSingleValue_QamDeskewVals(EEPromDSO::QamDeskewStream3), 0.0);

    // Index 1 before index 0 in another group keeps that order; the 14th index opens a packet.
    ASSERT_TRUE(store.SetSingleValue<double>(3, 1, 10.0));
    for (int i = 0; i < 13; ++i) {
        if (i != 1) {
            ASSERT_TRUE(store.SetSingleValue<double>(3, i, 10.0 + i));
        }
    }
    EXPECT_EQ(Board().Image(0x1FE80, 4), (Bytes{0x00, 0x03, 13, 0x01}));
    EXPECT_EQ(Board().Image(0x1FE80 + 12, 1), Bytes{0x00});
    EXPECT_EQ(store.DynamicTopAddress(), 0x1FE80u);
    ASSERT_TRUE(store.SetSingleValue<double>(3, 13, 23.0));
    EXPECT_EQ(store.DynamicTopAddress(), 0x1FE00u);
    EXPECT_EQ(Board().Image(0x1FE00, 4), (Bytes{0x00, 0x03, 1, 13}));
    EXPECT_EQ(store.GetSingleValue<double>(3, 13), 23.0);
    EXPECT_EQ(store.GetSingleValue<double>(3, 12), 22.0);
}

TEST_P(PacketStore, FullAreaRefusesANewPacketAndWritesNothing) {
    CalibrationImage image;
    image.SetTop(0x15000);
    image.WriteTo(Board());
    // Empty group records fill the area: each read costs its 5 header bytes.
    Board().SetImage(0x15000, Bytes(0x1FF80 - 0x15000, 0));
    store.InitializeEEprom();
    ASSERT_TRUE(store.IsLoaded());
    const size_t packets = store.Packets().size();
    EXPECT_EQ(packets, (0x1FF80u - 0x15000u) / 128u + 1u);
    Board().ClearImageCounts();
    // The second attempt shows that the first left neither a moved top nor an extra packet behind.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            store.SetArray<double>(7, {1.0});
            ADD_FAILURE() << "no exception";
        } catch (const char* message) {
            // The store throws a plain string and not a std::exception, so callers need a handler
            // for const char*.
            EXPECT_STREQ(message, "No more memory available in EEProm");
        }
        // The area is full of group 0 records and these values belong to group 2, so this write
        // needs a new packet too.
        EXPECT_THROW(store.SetSingleValueQamDeskewVals(EEPromDSO::QamDeskewStream1, 0.5), const char*);
        EXPECT_EQ(Board().ImageBytesWritten(), 0u);
        EXPECT_EQ(store.DynamicTopAddress(), 0x15000u);
        EXPECT_EQ(store.Packets().size(), packets);
    }
}

TEST_P(PacketStore, FreshStoreReadsWhatTheBoardHolds) {
    CalibrationImage image;
    image.AddArray(1, 5, {1.0, 2.0, 3.0});
    std::vector<double> twenty(20);
    for (int i = 0; i < 20; ++i) twenty[i] = i * 1.5;
    image.AddArray(3, 5, twenty);
    image.AddGroup(2, {{0, LittleEndianDouble(0.125)}, {2, LittleEndianDouble(0.375)}});
    image.AddGroup(0, {{5, {0x39, 0x30, 0x00, 0x00}}});
    image.WriteTo(Board());

    store.SetChannel(1);
    EXPECT_EQ(store.GetArray<double>(5), (std::vector<double>{1.0, 2.0, 3.0}));
    // Whole blocks on the legacy board, only the bytes in use on the SoC board.
    const size_t used = (8 + 24) + 128 + 128 + (3 + 18) + (3 + 9);
    EXPECT_EQ(Board().ImageBytesRead(), 18u + (GetParam() ? used : 5u * 128u));
    store.SetChannel(3);
    EXPECT_EQ(store.GetArray<double>(5), twenty);
    store.SetChannel(2);
    EXPECT_TRUE(store.GetArray<double>(5).empty());
    EXPECT_EQ(store.GetSingleValue_QamDeskewVals(EEPromDSO::QamDeskewStream3), 0.375);
    EXPECT_EQ(store.GetSingleValue_QamDeskewVals(EEPromDSO::QamDeskewStream2), 0.0);
    EXPECT_EQ(store.GetSingleValue_LastUsedSettings(EEPromDSO::LastUsedRecordLength), 12345);
}

TEST_P(PacketStore, AFailedWriteOfTheTopOrThePacketIsReported) {
    LoadEmpty();
    // A new packet first writes the 18 header bytes, then the packet: one
    // reply each on the legacy board, two per byte on the SoC board.
    const size_t headerReplies = GetParam() ? 36 : 1;
    int id = 20;
    // Skipping no reply makes the header write fail; skipping the header's replies lets it pass
    // and makes the packet write fail.
    for (size_t skip : {size_t{0}, headerReplies}) {
        for (bool array : {true, false}) {
            SCOPED_TRACE(testing::Message() << "skip " << skip << (array ? " array" : " group"));
            ASSERT_TRUE(t->Connect());
            Board().InjectFault(Fault::ShortReply(0), skip);
            // A new id in each round forces a new packet; an id already stored could be rewritten
            // in place without sending the header.
            ++id;
            EXPECT_FALSE(array ? store.SetArray<double>(id, {1.0}) : store.SetSingleValue<double>(id, 0, 1.0));
        }
    }
    ASSERT_TRUE(t->Connect());
    EXPECT_TRUE(store.SetArray<double>(++id, {1.0}));
}

TEST_P(PacketStore, CorruptCountsStayInsideTheirPacket) {
    CalibrationImage image;
    // 255 entries of 9 bytes would reach 2298 bytes into a 128-byte packet. Reads have to stop at
    // the packet's end and report the entry as missing.
    image.AddRaw({0x00, 0x02, 0xFF, 0x04});  // group 2 claiming 255 entries
    image.AddRaw({0x00, 0x00, 0xFF, 0x09});  // group 0 claiming 255 entries
    image.WriteTo(Board());
    EXPECT_EQ(store.GetSingleValue_QamDeskewVals(EEPromDSO::QamDeskewStream1), 0.0);
    EXPECT_EQ(store.GetSingleValue<int32_t>(0, 200), 0);
    // A new index does not fit the claimed-full packet: it opens one.
    ASSERT_TRUE(store.SetSingleValue<double>(2, 7, 1.0));
    EXPECT_EQ(store.DynamicTopAddress(), 0x1FE00u);
    EXPECT_EQ(store.GetSingleValue<double>(2, 7), 1.0);
}

TEST_P(PacketStore, FailedHeaderReadLeavesTheStoreUnloaded) {
    CalibrationImage image;
    image.AddArray(0, 9, {4.0});
    image.WriteTo(Board());
    const Fault faults[] = {Fault::ShortReply(1), Fault::Close(), Fault::Silent()};
    for (const auto& f : faults) {
        ASSERT_TRUE(t->Connect());
        // A failed header read must not be taken for an unformatted area, or the store would
        // format over good data. It answers with an empty array, stays unloaded and loads at a
        // later call.
        Board().InjectFault(f);
        EXPECT_TRUE(store.GetArray<double>(9).empty());
        EXPECT_FALSE(store.IsLoaded());
        ASSERT_TRUE(t->Connect());
        EXPECT_EQ(store.GetArray<double>(9), std::vector<double>{4.0});
        EXPECT_TRUE(store.IsLoaded());
        // Without this the next round would answer from memory and not meet its fault.
        store.SetLoaded(false);
    }
    // A write while the header is unknown would put a packet over the
    // header: it fails and leaves the image alone.
    const Bytes before = Board().Image(0x1FE80, 0x180);
    for (int write = 0; write < 2; ++write) {
        SCOPED_TRACE(write);
        ASSERT_TRUE(t->Connect());
        Board().InjectFault(Fault::ShortReply(1));
        // A new store has nothing loaded, so its first write has to read the header before it
        // knows where a packet may go.
        EEPromDSO unloaded;
        unloaded.LendConnection(&t->layer);
        EXPECT_FALSE(write == 0 ? unloaded.SetArray<double>(9, {5.0})
                                : unloaded.SetSingleValueQamDeskewVals(EEPromDSO::QamDeskewStream1, 5.0));
        EXPECT_FALSE(unloaded.IsLoaded());
        EXPECT_EQ(Board().ImageBytesWritten(), 0u);
        EXPECT_EQ(Board().Image(0x1FE80, 0x180), before);
    }
    // A packet read that fails: the walk reports it.
    ASSERT_TRUE(t->Connect());
    Board().InjectFault(Fault::Close(), 0);
    QXDSO::EEpromPacketList list(1, std::vector<uint8_t>(128, 0));
    EXPECT_FALSE(t->layer.LoadEEpromPacket({0x1FF00, 0x1FF00, 0x1FF80, 128, 5, 0, 7, 2, 3, 8, 3}, list));
    ASSERT_TRUE(t->Connect());
    // The same arguments succeed on a new connection, so the failure above came from the closed
    // one.
    EXPECT_TRUE(t->layer.LoadEEpromPacket({0x1FF00, 0x1FF00, 0x1FF80, 128, 5, 0, 7, 2, 3, 8, 3}, list));
}

TEST_P(PacketStore, FailedPacketReadLeavesTheStoreUnloadedAndTheNextLoadWritesRight) {
    CalibrationImage image;
    image.AddArray(0, 1, {1.0, 2.0, 3.0});
    std::vector<double> twenty(20);
    for (int i = 0; i < 20; ++i) twenty[i] = 0.5 * i - 4;
    image.AddArray(1, 5, twenty);  // two packets
    image.AddGroup(2, {{0, LittleEndianDouble(0.125)}});
    // The read of the packet after the first: legacy board, one reply per
    // packet after the header's; SoC board, two replies per byte (5 + 3 x 8
    // used bytes in the first packet), the fault on the first byte's value.
    const size_t replyOfSecondPacket = GetParam() ? 2 * 18 + 2 * 32 + 1 : 2;
    const Fault faults[] = {Fault::Silent(), Fault::ShortReply(GetParam() ? 2 : 512)};
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.kind == Fault::Kind::Silent ? "dropped reply" : "half a reply");
        // The round before added an array at 0x1FD00, below the four packets of the image; erasing
        // it lets both rounds start alike.
        Board().SetImage(0x1FC00, Bytes(0x200, 0xFF));
        image.WriteTo(Board());
        testsupport::TempFolder folder;
        const std::string cache = folder / "calibration.txt";
        EEPromDSO loading;
        loading.SetCalibrationPath(cache);
        loading.LendConnection(&t->layer);
        ASSERT_TRUE(t->Connect());
        Board().InjectFault(fault, replyOfSecondPacket);
        // Array 1 lies in the first packet, which did arrive, and is still not answered: a partial
        // list is dropped, since a write based on it would misjudge what the board holds. No cache
        // file is made from it either.
        EXPECT_TRUE(loading.GetArray<double>(1).empty());
        EXPECT_FALSE(loading.IsLoaded());
        EXPECT_TRUE(loading.Packets().empty());
        EXPECT_FALSE(std::filesystem::exists(cache));

        // Three writes on a new connection: a new array, its rewrite and a
        // new entry of the group. Only their own packets and the top change.
        ASSERT_TRUE(t->Connect());
        loading.SetChannel(2);
        EXPECT_TRUE(loading.SetArray<double>(9, {4.0}));
        EXPECT_TRUE(loading.SetArray<double>(9, {4.5}));
        EXPECT_TRUE(loading.SetSingleValueQamDeskewVals(EEPromDSO::QamDeskewStream2, 0.5));
        EXPECT_TRUE(std::filesystem::exists(cache));
        // The image has four packets, so its top is 0x1FF80 - 4 * 0x80 = 0x1FD80 and the new array
        // belongs at 0x1FD00.
        const uint32_t added = image.Top() - 128;
        EXPECT_EQ(Board().Image(added, 16),
                  Concat({{CalibrationImage::ArrayHeader(2), 9, 0, 1, 0, 0, 0, 0}, LittleEndianDouble(4.5)}));
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(Board().Image(CalibrationImage::PacketAddress(k), 128), image.Packets()[k]) << k;
        }
        // The group had room, so index 1 joined index 0 in the old packet and the count went from
        // 1 to 2.
        EXPECT_EQ(Board().Image(CalibrationImage::PacketAddress(3), 3), (Bytes{0x00, 0x02, 0x02}));
        EXPECT_EQ(Board().Image(added - 128, 128), Bytes(128, 0xFF));

        EEPromDSO fresh;
        fresh.LendConnection(&t->layer);
        ASSERT_TRUE(t->Connect());
        EXPECT_EQ(fresh.GetArray<double>(1), (std::vector<double>{1.0, 2.0, 3.0}));
        fresh.SetChannel(1);
        EXPECT_EQ(fresh.GetArray<double>(5), twenty);
        fresh.SetChannel(2);
        EXPECT_EQ(fresh.GetArray<double>(9), std::vector<double>{4.5});
        EXPECT_EQ(fresh.GetSingleValue_QamDeskewVals(EEPromDSO::QamDeskewStream1), 0.125);
        EXPECT_EQ(fresh.GetSingleValue_QamDeskewVals(EEPromDSO::QamDeskewStream2), 0.5);
        EXPECT_EQ(fresh.DynamicTopAddress(), added);
    }
}

INSTANTIATE_TEST_SUITE_P(BothBoards, PacketStore, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Soc" : "Legacy"; });

// The legacy protocol has no framing: replies that come late or carry extra
// bytes must never be taken for another command's, least of all for the
// header that decides whether the store is formatted.
TEST(PacketStoreOnALegacyBoard, StaleRepliesNeverFormatTheHeaderNorFillThePackets) {
    testsupport::SocketWaitRecorder waits;
    ScopeBoardUnderTest t(false);
    ASSERT_TRUE(t.board->Listening()) << t.board->Error();
    CalibrationImage image;
    const std::vector<double> values = {1.0, -2.0, 3.5};
    image.AddArray(0, 1, values);
    image.AddArray(0, 2, {7.0});
    // A late reply spoils the connection, so the store answers nothing until the next Connect().
    // Extra bytes can be dropped and the load goes on. A top spoiled once is caught by the second
    // header read that comes before formatting.
    struct Case {
        const char* name;
        Fault fault;
        bool registerReadFirst;  // the fault hits a register read before the store's reads
        bool storeLoads;         // on the connection of the fault
    } cases[] = {
        {"late register reply", Fault::Late(), true, false},
        {"register reply with extra bytes", Fault::ExtraBytes(512), true, true},
        {"late header reply", Fault::Late(), false, false},
        {"header reply with extra bytes", Fault::ExtraBytes(300), false, true},
        {"header reply with its top spoiled once", Fault::WrongAck(6), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        image.WriteTo(*t.board);
        const Bytes header = t.board->Image(0x1FF80, 18);
        ASSERT_TRUE(t.Connect());
        t.board->InjectFault(c.fault);
        // The register read meets the fault, so what is left of its reply can still arrive when
        // the store asks for the header.
        if (c.registerReadFirst) {
            unsigned short id = 0;
            t.layer.AccessBoardRegister(0, 1, 20, &id);
        }
        EEPromDSO store;
        store.LendConnection(&t.layer);
        // Twice on the connection of the fault: the same right answer, or none.
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(store.GetArray<double>(1), c.storeLoads ? values : std::vector<double>{}) << attempt;
            EXPECT_EQ(store.IsLoaded(), c.storeLoads) << attempt;
        }
        EXPECT_EQ(t.board->ImageBytesWritten(), 0u);
        EXPECT_EQ(t.board->Image(0x1FF80, 18), header);

        ASSERT_TRUE(t.Connect());
        EXPECT_EQ(store.GetArray<double>(1), values);
        EXPECT_EQ(store.GetArray<double>(2), std::vector<double>{7.0});
        EXPECT_EQ(store.DynamicTopAddress(), image.Top());
        EXPECT_EQ(t.board->ImageBytesWritten(), 0u);
    }
}

TEST(BitManipulation, BitsAndSplits) {
    QXDSO::BitManipulation bits;
    uint8_t b = 0;
    bits.SetClearBitValue(b, 7, true);
    bits.SetClearBitValue(b, 0, true);
    bits.SetClearBitValue(b, 0, false);
    EXPECT_EQ(b, 0x80);
    EXPECT_EQ(bits.GetBitValue(b, 7), 1);
    EXPECT_EQ(bits.GetBitValue(b, 6), 0);
    struct Case {
        unsigned channel, header;
    } cases[] = {{0, 0x80}, {1, 0xC0}, {2, 0xA0}, {3, 0xE0}, {16, 0x84}, {31, 0xFC}};
    for (const auto& c : cases) {
        // An array's first byte has bit 7 set and the five channel bits reversed in bits 6 to 2.
        // Channel 1 becomes 0x40 and so 0xC0; channel 16 becomes 0x04 and so 0x84.
        EXPECT_EQ((bits.ReverseBits(c.channel, 7) & 0x7C) | 0x80, c.header) << c.channel;
        EXPECT_EQ(CalibrationImage::ArrayHeader(c.channel), c.header) << c.channel;
    }
    const std::vector<uint8_t> seven = {1, 2, 3, 4, 5, 6, 7};
    // Seven bytes in threes leave one over: SplitBytes drops it, SplitPackets returns it as a
    // short last packet.
    EXPECT_EQ(bits.SplitBytes(seven, 3), (std::vector<std::vector<uint8_t>>{{1, 2, 3}, {4, 5, 6}}));
    EXPECT_EQ(bits.SplitPackets(seven, 3), (std::vector<std::vector<uint8_t>>{{1, 2, 3}, {4, 5, 6}, {7}}));
    EXPECT_TRUE(bits.SplitPackets({}, 3).empty());
    // The answer is true for double and false for int, the reverse of std::is_integral, and
    // callers have to go by that.
    EXPECT_TRUE(QXDSO::BitManipulation::is_integral_type<double>());
    EXPECT_FALSE(QXDSO::BitManipulation::is_integral_type<int>());
    // A 4-byte int fills the 8-byte value field by being written twice, so an int entry takes as
    // much room as a double.
    EXPECT_EQ(QXDSO::BitManipulation::Serialize(-2), (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(QXDSO::BitManipulation::Serialize(2.0), LittleEndianDouble(2.0));
}

TEST(PacketStoreWithoutBoard, AnswersFromAnEmptyList) {
    EEPromDSO store;
    // With no connection nothing can be loaded; reads answer with an empty array or 0 and do not
    // throw.
    EXPECT_TRUE(store.GetArray<double>(1).empty());
    EXPECT_EQ(store.GetSingleValue_LastUsedSettings(EEPromDSO::LastUsedSignalCoding), 0);
    EXPECT_FALSE(store.IsLoaded());
    EXPECT_EQ(store.GetDeviceType(), 0);
    // A copy starts afresh.
    EEPromDSO copy(store);
    EXPECT_FALSE(copy.IsLoaded());
    EXPECT_TRUE(copy.Packets().empty());
}
