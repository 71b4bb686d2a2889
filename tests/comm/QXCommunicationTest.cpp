// The qxcommunication_* C interface: handles, dispatch, status codes, and the
// RTOS board types end to end against the simulated boards.
#include "comm/QXCommunication.h"

#include "comm/ByteTransport.h"
#include "signal/WaitClock.h"
#include "support/RtosBoardSim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <vector>

using testsupport::Bytes;
using testsupport::Fault;
using testsupport::LoopbackServer;
using testsupport::RtosFpgaSim;
using testsupport::RtosMicroSim;

namespace {

// Ties a handle to a scope, so it is destroyed even when a failed assertion leaves the test early.
struct Handle {
    explicit Handle(int type, int connection = 0) : h(qxcommunication_createInstance(type, connection)) {}
    ~Handle() { qxcommunication_destroyInstance(h); }
    CommunicationHandle* h;
};

EthInfo Filled() {
    EthInfo e;
    // Fills the texts to their full length, 15 characters for the addresses and 17 for the
    // hardware address, so a field that a call failed to empty or overwrite stands out.
    std::memset(&e, 'x', sizeof e);
    e.ipAddress[15] = e.subnetMask[15] = e.gateway[15] = e.macAddress[17] = '\0';
    return e;
}

// Every function that takes a handle, called with it; results by name.
std::vector<std::pair<std::string, int>> CallAll(CommunicationHandle* h) {
    // The calls below run in the order written, since a braced list is evaluated from left to
    // right. Opening and closing come first, so the other functions meet a handle without a link.
    unsigned char buf[1024] = {};
    unsigned short value = 0;
    int received = 0, sequence = 0;
    bool on = false;
    BlockInfo block{0x14, 1};
    EthInfo eth{};
    BrdInfo info{};
    double values[2] = {};
    char address[] = "127.0.0.6";  // nothing listens there
    return {
        {"openConnection", qxcommunication_openConnection(h, address)},
        {"closeConnection", qxcommunication_closeConnection(h)},
        {"accessRegister", qxcommunication_accessRegister(h, REGACCESS_READ, 20u << 16, &value)},
        {"send", qxcommunication_send(h, buf, 4, 5)},
        {"receive", qxcommunication_receive(h, buf, 4, 5, &received)},
        {"readBoardID", qxcommunication_readBoardID(h, &value)},
        {"blockWrite", qxcommunication_blockWrite(h, 1, &block, buf, &sequence)},
        {"blockRead", qxcommunication_blockRead(h, 1, &block, buf, &sequence)},
        {"accessDaughterCardRegister", qxcommunication_accessDaughterCardRegister(h, 0, 1, 2, 3, &value)},
        {"getEthernetInfo", qxcommunication_getEthernetInfo(h, &eth)},
        {"setEthernetInfo", qxcommunication_setEthernetInfo(h, eth)},
        {"setDHCPMode", qxcommunication_setDHCPMode(h, true)},
        {"getDHCPMode", qxcommunication_getDHCPMode(h, &on)},
        {"getBoardInfo", qxcommunication_getBoardInfo(h, &info)},
        {"sendBinaryData", qxcommunication_sendBinaryData(h, buf, 3, 5, address)},
        {"storeCalibValues", qxcommunication_storeCalibValues(h, 0, 0x100, values, 2)},
        {"getCalibValues", qxcommunication_getCalibValues(h, 0, 0x100, values, 2)},
    };
}

}  // namespace

TEST(QXCommunication, VersionIs100) {
    QXCommunicationVersion v = qxcommunication_APIVersion();
    EXPECT_EQ(v.majorVersion, 1);
    EXPECT_EQ(v.minorVersion, 0);
    EXPECT_EQ(v.patchVersion, 0);
}

TEST(QXCommunication, NullHandleGivesNoInstanceEverywhere) {
    for (const auto& [name, result] : CallAll(nullptr)) EXPECT_EQ(result, 4) << name;
    qxcommunication_destroyInstance(nullptr);  // ignored
}

TEST(QXCommunication, DestroyedAndNeverCreatedHandlesGiveNoInstanceEverywhere) {
    // Keeps pauses inside the called functions from costing real time, as the full set of calls
    // runs twice for each type.
    ScopedVirtualTime vt;
    uint64_t neverCreated = 0;  // smaller than a handle: reading one through it would overflow
    for (int type : {0, 1, 2, 3, 7}) {
        // After it is destroyed, the pointer must not be read through. The interface has to
        // recognise a live handle by the pointer value alone to answer 4 here.
        CommunicationHandle* destroyed = qxcommunication_createInstance(type, 0);
        ASSERT_NE(destroyed, nullptr);
        qxcommunication_destroyInstance(destroyed);
        for (CommunicationHandle* h : {destroyed, reinterpret_cast<CommunicationHandle*>(&neverCreated)}) {
            for (const auto& [name, result] : CallAll(h)) EXPECT_EQ(result, 4) << "type " << type << " " << name;
            qxcommunication_destroyInstance(h);  // ignored, not freed again
        }
    }
}

TEST(QXCommunication, NegativeCalibrationCountsAreFailures) {
    double values[16] = {};
    for (int type : {2, 3}) {
        Handle handle(type);
        // The smallest int is included because its negation does not fit in an int. The handle was
        // never opened, so the result 1 instead of 3 shows that the count is checked before the
        // link.
        for (int count : {-1, -8, std::numeric_limits<int>::min()}) {
            EXPECT_EQ(qxcommunication_getCalibValues(handle.h, 0, 0x100, values, count), 1) << type << " " << count;
            EXPECT_EQ(qxcommunication_storeCalibValues(handle.h, 0, 0x100, values, count), 1) << type << " " << count;
        }
    }
}

TEST(QXCommunication, StatusCodesPerBoardGenerationBeforeAnyConnection) {
    ScopedVirtualTime vt;
    // RTOS types: every board operation says "not connected", except what the generation lacks.
    for (int type : {0, 1}) {
        Handle handle(type);
        for (const auto& [name, result] : CallAll(handle.h)) {
            // 3, not connected, is the rule, and the lines below list the exceptions. A test that
            // adds a function to CallAll must place it here too.
            int expected = 3;
            if (name == "openConnection") expected = 1;   // refused
            if (name == "closeConnection") expected = 0;  // closes the socket of the refused connect
            if (name == "accessDaughterCardRegister" || name == "storeCalibValues" || name == "getCalibValues")
                expected = 5;
            // Type 0 supports the image upload and fails with 1 because nothing listens at the
            // address. Type 1 lacks the function and answers 5.
            if (name == "sendBinaryData") expected = type == 0 ? 1 : 5;
            // The record passed in is all zeros. Its texts are checked before the link, so the
            // result is 1 and not 3.
            if (name == "setEthernetInfo") expected = 1;  // empty texts are refused
            EXPECT_EQ(result, expected) << "type " << type << " " << name;
        }
    }
    // Legacy types: "not connected" too, except the block functions and the image upload of Micro.
    for (int type : {2, 3}) {
        Handle handle(type);
        for (const auto& [name, result] : CallAll(handle.h)) {
            int expected = 3;
            if (name == "openConnection") expected = 1;
            if (name == "closeConnection") expected = 0;
            if (name == "blockWrite" || name == "blockRead") expected = 5;
            if (name == "sendBinaryData") expected = type == 2 ? 1 : 5;
            if (name == "setEthernetInfo") expected = 1;
            // CallAll passes a count of 2. Type 3 takes the same count without complaint and gets
            // as far as 3, not connected.
            if (name == "storeCalibValues" && type == 2) expected = 1;  // fewer than the 16 values of a packet
            EXPECT_EQ(result, expected) << "type " << type << " " << name;
        }
    }
    // Any other type holds a legacy microcontroller board: only the legacy-only functions reach it.
    Handle seven(7);
    for (const auto& [name, result] : CallAll(seven.h)) {
        // For the other functions this type counts as having no instance, so even opening gives 4.
        bool legacyOnly = name == "accessDaughterCardRegister" || name == "storeCalibValues" || name == "getCalibValues";
        EXPECT_EQ(result, legacyOnly ? 3 : 4) << name;
    }
}

TEST(QXCommunication, FailedReadsEmptyTheCallersRecords) {
    Handle handle(0);
    BrdInfo info;
    // Every byte is filled first, so the empty texts checked below can only come from the failed
    // call itself.
    std::memset(&info, 'x', sizeof info);
    info.boardId = 0x7777;
    EXPECT_EQ(qxcommunication_getBoardInfo(handle.h, &info), 3);
    EXPECT_EQ(info.boardId, 0);
    EXPECT_EQ(info.hardwareRevision[0], '\0');
    EXPECT_EQ(info.firmwareVersion[0], '\0');
    EXPECT_EQ(info.reserved[0], '\0');
    EXPECT_EQ(info.serialNumber[0], '\0');
    EthInfo eth = Filled();
    EXPECT_EQ(qxcommunication_getEthernetInfo(handle.h, &eth), 3);
    EXPECT_EQ(eth.ipAddress[0], '\0');
    EXPECT_EQ(eth.subnetMask[0], '\0');
    EXPECT_EQ(eth.gateway[0], '\0');
    EXPECT_EQ(eth.macAddress[0], '\0');
}

TEST(QXCommunication, NullArgumentsAreFailuresNotCrashes) {
    Handle handle(0);
    BlockInfo block{0x14, 1};
    unsigned char buf[4];
    // The handle was never opened, so 1 instead of 3 shows that null arguments are refused before
    // the link is looked at.
    EXPECT_EQ(qxcommunication_accessRegister(handle.h, REGACCESS_READ, 0, nullptr), 1);
    EXPECT_EQ(qxcommunication_readBoardID(handle.h, nullptr), 1);
    EXPECT_EQ(qxcommunication_blockWrite(handle.h, 1, &block, buf, nullptr), 1);
    EXPECT_EQ(qxcommunication_blockRead(handle.h, 1, nullptr, buf, nullptr), 1);
    EXPECT_EQ(qxcommunication_getDHCPMode(handle.h, nullptr), 1);
    EXPECT_EQ(qxcommunication_getEthernetInfo(handle.h, nullptr), 1);
    EXPECT_EQ(qxcommunication_getBoardInfo(handle.h, nullptr), 1);
    EXPECT_EQ(qxcommunication_getAllUsbDevices(nullptr, nullptr, nullptr, nullptr, nullptr, 0), 1);
}

TEST(QXCommunication, UsbListingWithoutBoardsLeavesTheCountAtZero) {
    unsigned short vid[4], pid[4], port[4];
    // Preset so that the test can see that entries beyond the count of devices found are not
    // written.
    QXDEVICES kinds[4] = {QXDEVICE_05, QXDEVICE_05, QXDEVICE_05, QXDEVICE_05};
    int count = 0;
    int r = qxcommunication_getAllUsbDevices(vid, pid, port, kinds, &count, 4);
    EXPECT_TRUE(r == 0 || r == 1) << r;  // 1 only where the machine has no USB device list
    EXPECT_EQ(count, 0);
    EXPECT_EQ(kinds[0], QXDEVICE_05);
    // The count is also an input: a negative one is refused with 1.
    count = -3;
    EXPECT_EQ(qxcommunication_getAllUsbDevices(vid, pid, port, kinds, &count, 4), 1);
}

// The simulated board is created in SetUp, after the port check, and not as a plain member. The
// handle is declared last and so destroyed first, which closes the link while the board still
// exists.
class QXCommunicationFpga : public ::testing::Test {
protected:
    void SetUp() override {
        ORLISCA_REQUIRE_PRIVILEGED_PORTS();
        sim_ = std::make_unique<RtosFpgaSim>();
        ASSERT_TRUE(sim_->Listening()) << sim_->Error();
        ASSERT_NE(handle_.h, nullptr);
    }
    // Opening is left to each test, so that one can first check what happens without a link.
    int Open() { return qxcommunication_openConnection(handle_.h, address_); }

    VXConnection::ScopedTimeoutSecond shortSecond_{std::chrono::milliseconds(40)};
    char address_[16] = "127.0.0.2";
    std::unique_ptr<RtosFpgaSim> sim_;
    Handle handle_{0, 0};
};

TEST_F(QXCommunicationFpga, BlockWriteAndReadReachTheBoard) {
    unsigned char byte = 0;
    BlockInfo one{0x14, 1};
    int sequence = 0;
    // Without a link the result is 3, and the empty packet list shows that nothing reached the
    // board.
    EXPECT_EQ(qxcommunication_blockRead(handle_.h, 1, &one, &byte, &sequence), 3);
    EXPECT_TRUE(sim_->Packets().empty());

    ASSERT_EQ(Open(), 0);
    Bytes data(2000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    BlockInfo block{0x10000, 2000};
    ASSERT_EQ(qxcommunication_blockWrite(handle_.h, 1, &block, data.data(), &sequence), 0);
    // 2000 bytes do not fit one packet of 1024. With 11 bytes of framing a packet carries 1013, so
    // the block is split in two, and the sequence returned is that of the last packet.
    EXPECT_EQ(sequence, 2);
    auto p = sim_->Packets();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].raw.size(), 1024u);
    // After the write code 0x00, the length 0x03F5 is 1013 and the address 0x010000 follows, both
    // with the high byte first.
    EXPECT_EQ(Bytes(p[0].raw.begin(), p[0].raw.begin() + 8), (Bytes{0xF1, 0x0B, 0x00, 0x03, 0xF5, 0x01, 0x00, 0x00}));
    // The remaining 2000 - 1013 = 987 bytes plus 11 make 998. The second address moves on by 1013:
    // 0x10000 + 0x3F5 = 0x103F5.
    EXPECT_EQ(p[1].raw.size(), 998u);
    EXPECT_EQ(p[1].blocks[0].address, 0x103F5u);
    EXPECT_EQ(p[1].sequence, 2);

    sim_->SetBytes(0x14, {0x9C});
    ASSERT_EQ(qxcommunication_blockRead(handle_.h, 1, &one, &byte, &sequence), 0);
    EXPECT_EQ(byte, 0x9C);
    // A read uses code 0x01, and its sequence number 3 continues after the two writes. With a
    // length of 1 the packet is 11 + 1 = 12 bytes.
    EXPECT_EQ(sim_->Packets()[2].raw, (Bytes{0xF1, 0x0B, 0x01, 0x00, 0x01, 0x00, 0x00, 0x14, 0x00, 0x00, 0x03, 0x00}));
    unsigned short id = 0xFFFF;
    ASSERT_EQ(qxcommunication_readBoardID(handle_.h, &id), 0);
    // The board number is the single byte at 0x14 set above. Starting from 0xFFFF shows that the
    // upper byte is cleared as well.
    EXPECT_EQ(id, 0x9C);

    sim_->InjectFault(Fault::WrongAck());
    EXPECT_EQ(qxcommunication_blockWrite(handle_.h, 1, &block, data.data(), &sequence), 1);
    // A negative block count is refused with the same code 1 as a wrong acknowledgement.
    EXPECT_EQ(qxcommunication_blockWrite(handle_.h, -1, &block, data.data(), &sequence), 1);
    EXPECT_EQ(qxcommunication_closeConnection(handle_.h), 0);
}

TEST_F(QXCommunicationFpga, IdentityNetworkAndImageUpload) {
    ASSERT_EQ(Open(), 0);
    Bytes infoBlock(36, 0);
    const Bytes head = {0x01, 0x02, 0x01, 0x02, 0x01, 0x05};
    const Bytes serial = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x9A};
    std::copy(head.begin(), head.end(), infoBlock.begin());
    // The ten serial bytes start at offset 26 and so end exactly at the end of the 36-byte block.
    std::copy(serial.begin(), serial.end(), infoBlock.begin() + 26);
    sim_->SetBytes(0, infoBlock);
    BrdInfo info;
    std::memset(&info, 'x', sizeof info);
    ASSERT_EQ(qxcommunication_getBoardInfo(handle_.h, &info), 0);
    // The number is stored high byte first. In the hardware revision the first byte 1 becomes the
    // letter A and the second stays a number, giving A2; the firmware bytes 1 and 5 give 1.5.
    EXPECT_EQ(info.boardId, 0x0102);
    EXPECT_STREQ(info.hardwareRevision, "A2");
    EXPECT_STREQ(info.firmwareVersion, "1.5");
    EXPECT_STREQ(info.serialNumber, "0011223344556677889A");
    EXPECT_STREQ(info.reserved, "");

    EthInfo eth{};
    std::strcpy(eth.ipAddress, "10.0.0.5");
    std::strcpy(eth.subnetMask, "255.255.255.0");
    std::strcpy(eth.gateway, "10.0.0.1");
    sim_->ClearPackets();
    ASSERT_EQ(qxcommunication_setEthernetInfo(handle_.h, eth), 0);
    // Address, mask and gateway are written as 12 bytes in a row from 0x51, each in the order of
    // its text.
    EXPECT_EQ(sim_->GetBytes(0x51, 12), (Bytes{0x0A, 0x00, 0x00, 0x05, 0xFF, 0xFF, 0xFF, 0x00, 0x0A, 0x00, 0x00, 0x01}));
    std::strcpy(eth.gateway, "10.0.0.300");
    EXPECT_EQ(qxcommunication_setEthernetInfo(handle_.h, eth), 1);
    // The valid settings took one packet. The refused ones, with 300 above the limit of 255, added
    // none.
    EXPECT_EQ(sim_->Packets().size(), 1u);

    EthInfo got = Filled();
    ASSERT_EQ(qxcommunication_getEthernetInfo(handle_.h, &got), 0);
    EXPECT_STREQ(got.ipAddress, "10.0.0.5");
    EXPECT_STREQ(got.macAddress, "00:00:00:00:00:00");

    // Starts as true, so the false checked below must come from the board.
    bool on = true;
    ASSERT_EQ(qxcommunication_setDHCPMode(handle_.h, false), 0);
    ASSERT_EQ(qxcommunication_getDHCPMode(handle_.h, &on), 0);
    EXPECT_FALSE(on);

    ScopedVirtualTime vt;
    unsigned char image[] = {'a', 'b', 'c'};
    sim_->ClearPackets();
    sim_->SetUploadStatusCode(3);
    EXPECT_EQ(qxcommunication_sendBinaryData(handle_.h, image, 3, 5, address_), 1);
    // The simulated board may still be recording when the call returns, so the test waits until
    // two packets are in before it looks at them.
    ASSERT_TRUE(sim_->WaitForPackets(2));
    bool sawImage = false;
    for (const auto& packet : sim_->Packets()) {
        // Picks the image packet by its first byte, so the check does not depend on which packet
        // was recorded first.
        if (packet.raw[0] != 0x99) continue;
        sawImage = true;
        EXPECT_EQ(packet.raw, (Bytes{0x99, 0x03, 0x00, 0x00, 0x00, 0xCA, 0xDB, 0xBE, 0xC2, 0x61, 0x62, 0x63}));
    }
    EXPECT_TRUE(sawImage);
    sim_->SetUploadStatusCode(0);
    EXPECT_EQ(qxcommunication_sendBinaryData(handle_.h, image, 3, 5, address_), 0);
    EXPECT_GE(vt.Slept(), std::chrono::seconds(60));
}

// A type 1 handle connected to the simulated RTOS microcontroller board.
class QXCommunicationMicroBoard : public ::testing::Test {
protected:
    void SetUp() override {
        // If the board cannot listen or the link cannot be opened, the assertion ends the set-up,
        // and the test body is not run.
        ASSERT_TRUE(sim.Listening()) << sim.Error();
        ASSERT_EQ(qxcommunication_openConnection(handle.h, address), 0);
    }

    RtosMicroSim sim;
    // Declared after the board, so it is destroyed first and closes its link while the board still
    // exists.
    Handle handle{1, 0};
    // Nine characters and the closing zero fill the array exactly; a longer address needs a larger
    // array.
    char address[10] = "127.0.0.3";
};

TEST_F(QXCommunicationMicroBoard, BlocksUseMode0x1DAndTheCounterOnNegativeSequence) {
    // The block states a length of 4, but two more bytes belong to its data field. The packet
    // carries all six, while only the first four reach the board's memory.
    unsigned char data[6] = {1, 2, 3, 4, 0xAA, 0xBB};
    BlockInfo block{0x200, 4};
    for (int expected = 0; expected < 3; ++expected) {
        // Reset to -1 in each round, because the call overwrites it. The board's counter then
        // hands out 0, 1 and 2.
        int sequence = -1;
        ASSERT_EQ(qxcommunication_blockWrite(handle.h, 1, &block, data, &sequence), 0);
        EXPECT_EQ(sequence, expected);
    }
    auto p = sim.Packets();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].raw.size(), 1024u);
    EXPECT_EQ(p[0].kind, 0x1D);
    EXPECT_EQ(p[0].blocks[0].data, Bytes(data, data + 6));
    EXPECT_EQ(sim.GetBytes(0x200, 4), (Bytes{1, 2, 3, 4}));

    unsigned char reply[1024] = {};
    int sequence = -1;
    ASSERT_EQ(qxcommunication_blockRead(handle.h, 1, &block, reply, &sequence), 0);
    EXPECT_EQ(Bytes(reply, reply + 4), (Bytes{1, 2, 3, 4}));
    // Reads are sent with kind 0x1F, unlike the 0x1D of the writes above.
    EXPECT_EQ(sim.Packets().back().kind, 0x1F);

    // This board type has neither the DHCP setting nor the image upload; both give 5 even though
    // the link is open.
    EXPECT_EQ(qxcommunication_setDHCPMode(handle.h, false), 5);
    unsigned char image[1] = {0};
    EXPECT_EQ(qxcommunication_sendBinaryData(handle.h, image, 1, 5, address), 5);
}

TEST_F(QXCommunicationMicroBoard, BlockWritesReadExactlyLengthPlusTwoBytesPerBlock) {
    // Each data buffer is a heap block of exactly the size the header states,
    // so the sanitizers catch any byte read past it.
    const std::vector<std::vector<BlockInfo>> cases = {
        {{0x300, 2}},
        {{0x310, 5}, {0x320, 1}, {0x330, 3}},
        {{0x340, 200}, {0x500, 300}},
    };
    unsigned char next = 1;
    for (const auto& blocks : cases) {
        SCOPED_TRACE(blocks.size());
        size_t size = 0;
        // For the second case this is (5 + 2) + (1 + 2) + (3 + 2) = 15 bytes.
        for (const auto& b : blocks) size += static_cast<size_t>(b.length) + 2;
        std::unique_ptr<unsigned char[]> data(new unsigned char[size]);
        // The values run on from case to case and wrap after 255, so neighbouring fields differ
        // and a shifted offset shows up.
        for (size_t i = 0; i < size; ++i) data[i] = next++;
        std::vector<BlockInfo> list = blocks;
        sim.ClearPackets();
        int sequence = -1;
        ASSERT_EQ(qxcommunication_blockWrite(handle.h, static_cast<int>(list.size()), list.data(), data.get(),
                                             &sequence),
                  0);
        const auto p = sim.Packets();
        ASSERT_EQ(p.size(), 1u);
        ASSERT_EQ(p[0].blocks.size(), blocks.size());
        size_t offset = 0;
        for (size_t i = 0; i < blocks.size(); ++i) {
            const size_t field = static_cast<size_t>(blocks[i].length) + 2;
            EXPECT_EQ(p[0].blocks[i].length, static_cast<uint32_t>(blocks[i].length));
            EXPECT_EQ(p[0].blocks[i].data, Bytes(data.get() + offset, data.get() + offset + field)) << i;
            // Fields lie back to back, each two bytes longer than its stated length. For lengths
            // 5, 1 and 3 they start at 0, 7 and 10.
            offset += field;
        }
    }
}

TEST(QXCommunicationMicro, DestroyingAConnectedHandleClosesTheLink) {
    // Declared before the server, so it outlives the handler that sets it. It can be set only
    // once, which fits the single connection made here.
    std::promise<void> closed;
    LoopbackServer server("127.0.0.5", 6653, [&](LoopbackServer::Connection& c) {
        c.WaitForPeerClose();
        closed.set_value();
    });
    ASSERT_TRUE(server.Listening()) << server.Error();
    CommunicationHandle* h = qxcommunication_createInstance(1, 0);
    char address[] = "127.0.0.5";
    ASSERT_EQ(qxcommunication_openConnection(h, address), 0);
    qxcommunication_destroyInstance(h);
    // Waits in real time, but with a limit: a link left open makes the test fail after ten seconds
    // at this line.
    EXPECT_EQ(closed.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}
