// Board operations of the RTOS generation: identity, network settings, DHCP,
// register access, firmware image upload and the binary register commands.
#include "comm/FPGA_RTOS.h"
#include "comm/FirmwareImage.h"
#include "comm/Micro_RTOS.h"

#include "signal/WaitClock.h"
#include "support/RtosBoardFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>

using testsupport::Bytes;
using testsupport::Fault;
using testsupport::RtosBoardSim;
using testsupport::RtosFpgaSim;
using testsupport::RtosMicroSim;
using testsupport::RtosPacket;

namespace {

// Builds the settings from three texts, which may be malformed on purpose. The MAC text is a
// filler: the writes checked below carry the IP address, mask and gateway but no MAC.
EthInfo Settings(const char* ip, const char* mask, const char* gateway) {
    EthInfo e{};
    std::snprintf(e.ipAddress, sizeof e.ipAddress, "%s", ip);
    std::snprintf(e.subnetMask, sizeof e.subnetMask, "%s", mask);
    std::snprintf(e.gateway, sizeof e.gateway, "%s", gateway);
    std::snprintf(e.macAddress, sizeof e.macAddress, "%s", "00:00:00:00:00:00");
    return e;
}

// Bytes 0 to 1 hold the board id, 2 to 3 the hardware revision, 4 to 5 the firmware version and 26
// to 35 the serial number. The 0xEE filler between them would show up in the decoded texts if a
// field were read from a wrong offset.
Bytes BoardInfoBlock() {
    Bytes b(36, 0xEE);
    const Bytes head = {0x01, 0x02, 0x01, 0x02, 0x01, 0x05};
    const Bytes serial = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x9A};
    std::copy(head.begin(), head.end(), b.begin());
    std::copy(serial.begin(), serial.end(), b.begin() + 26);
    return b;
}

class FpgaBoard : public testsupport::RtosFpgaBoardTest {};
class MicroBoard : public testsupport::RtosMicroBoardTest {};

// A transport whose connect results are scripted; records what is sent.
class ScriptedLink : public VXConnection::ConnectionManager {
public:
    // Takes the next scripted result; once the script is used up, or if there is none, each
    // attempt fails with 1. The connected flag of the base class follows the result.
    int connect(const char*, int port) override {
        ++connects;
        lastPort = port;
        int r = connectResults.empty() ? 1 : connectResults.front();
        if (!connectResults.empty()) connectResults.pop_front();
        connected = r == 0;
        return r;
    }
    int disconnect() override { return 0; }
    // Copies the bytes, so that the record stays valid after the caller's buffer is gone.
    int send(unsigned char* data, int length, int) override {
        sent.emplace_back(data, data + length);
        return 0;
    }
    int receive(unsigned char*, int, int) override { return 1; }
    // Delivers the same reply on every call, cut to the size of the caller's buffer. The overload
    // without a received count fails instead, so an upload can succeed only through this one.
    int receive(unsigned char* data, int size, int* received, int) override {
        int n = std::min<int>(size, static_cast<int>(reply.size()));
        std::memcpy(data, reply.data(), static_cast<size_t>(n));
        *received = n;
        return 0;
    }

    std::deque<int> connectResults;
    // The status reply of a successful upload: the echo of the 0x0A request, then code 0.
    Bytes reply = {0x0A, 0x00};
    std::vector<Bytes> sent;
    int connects = 0;
    int lastPort = 0;
};

}  // namespace

TEST_F(FpgaBoard, BoardInfoDecodesIdRevisionVersionAndSerial) {
    sim_->SetBytes(0, BoardInfoBlock());
    BrdInfo info{};
    // The caller's text must survive, so the decoder may fill in its own fields but must not clear
    // the whole structure.
    std::strcpy(info.reserved, "keep");
    ASSERT_EQ(board_.GetBoardInfo(&info), 0);
    EXPECT_EQ(info.boardId, 0x0102);
    // The revision bytes 1 and 2 become a letter and a decimal number, while the serial number is
    // shown as two hex digits per byte, 20 in all.
    EXPECT_STREQ(info.hardwareRevision, "A2");
    EXPECT_STREQ(info.firmwareVersion, "1.5");
    EXPECT_STREQ(info.serialNumber, "0011223344556677889A");
    EXPECT_STREQ(info.reserved, "keep");
    ASSERT_EQ(sim_->Packets().size(), 1u);
    EXPECT_EQ(sim_->Packets()[0].blocks[0].length, 36u);

    // Extreme bytes stay within the texts.
    sim_->SetBytes(2, {0xFF, 0xFF, 0xFF, 0xFF});
    ASSERT_EQ(board_.GetBoardInfo(&info), 0);
    EXPECT_STREQ(info.firmwareVersion, "255.255");
    // One character for the letter and three for 255 make four.
    EXPECT_EQ(std::strlen(info.hardwareRevision), 4u);
}

// IP address, mask and gateway take 4 bytes each, from 0x51 to 0x5C, and go out in one write. The
// MAC follows directly at 0x5D, so reading the settings is a single block of 12 + 6 = 18 bytes.
TEST_F(FpgaBoard, NetworkSettingsOverEthernetAreOneBlockAt0x51) {
    ASSERT_EQ(board_.SetEthernetInfo(Settings("10.0.0.5", "255.255.255.0", "10.0.0.1"), true), 0);
    auto p = sim_->Packets();
    ASSERT_EQ(p.size(), 1u);
    ASSERT_EQ(p[0].blocks.size(), 1u);
    EXPECT_EQ(p[0].blocks[0].address, 0x51u);
    EXPECT_EQ(p[0].blocks[0].data, (Bytes{0x0A, 0x00, 0x00, 0x05, 0xFF, 0xFF, 0xFF, 0x00, 0x0A, 0x00, 0x00, 0x01}));

    sim_->SetBytes(0x5D, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
    EthInfo got{};
    ASSERT_EQ(board_.GetEthernetInfo(&got, true), 0);
    EXPECT_STREQ(got.ipAddress, "10.0.0.5");
    EXPECT_STREQ(got.subnetMask, "255.255.255.0");
    EXPECT_STREQ(got.gateway, "10.0.0.1");
    EXPECT_STREQ(got.macAddress, "00:1A:2B:3C:4D:5E");
    EXPECT_EQ(sim_->Packets()[1].blocks[0].length, 18u);
}

// Every malformed text is tried in each of the three positions. All three must be parsed before
// the first write: the form without Ethernet sends one command per item, so a bad mask found late
// would leave the new IP address already set.
TEST_F(FpgaBoard, NetworkTextsAreCheckedBeforeAnythingIsWritten) {
    const char* bad[] = {"10.0.0", "10.0.0.256", "10.0.0.5.1", "10,0,0,5", "", "a.b.c.d", "10..0.5", "-1.0.0.5"};
    for (const char* text : bad) {
        EXPECT_EQ(board_.SetEthernetInfo(Settings(text, "255.255.255.0", "10.0.0.1"), true), 1) << text;
        EXPECT_EQ(board_.SetEthernetInfo(Settings("10.0.0.5", text, "10.0.0.1"), false), 1) << text;
        EXPECT_EQ(board_.SetEthernetInfo(Settings("10.0.0.5", "255.255.255.0", text), true), 1) << text;
    }
    EthInfo unterminated = Settings("10.0.0.5", "255.255.255.0", "10.0.0.1");
    // Fills the field to its last byte without a terminator. The parser must stop at the size of
    // the field instead of searching for the end of the text.
    std::memset(unterminated.ipAddress, '1', sizeof unterminated.ipAddress);
    EXPECT_EQ(board_.SetEthernetInfo(unterminated, true), 1);
    EXPECT_TRUE(sim_->Packets().empty());
}

// The false flag selects the command set, not the transport: the commands still travel over the
// fixture's connection to the simulator. The nine packets are three settings, one DHCP switch, one
// DHCP query and four settings queries.
TEST_F(FpgaBoard, NetworkAndDhcpOverTheUsbFormUseTheRawCommands) {
    ASSERT_EQ(board_.SetEthernetInfo(Settings("10.0.0.5", "255.255.255.0", "10.0.0.1"), false), 0);
    ASSERT_EQ(board_.SetDHCPMode(true, false), 0);
    bool on = false;
    ASSERT_EQ(board_.GetDHCPMode(false, on), 0);
    EXPECT_TRUE(on);
    sim_->SetBytes(0x5D, {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x01});
    EthInfo got{};
    ASSERT_EQ(board_.GetEthernetInfo(&got, false), 0);
    EXPECT_STREQ(got.ipAddress, "10.0.0.5");
    EXPECT_STREQ(got.subnetMask, "255.255.255.0");
    EXPECT_STREQ(got.gateway, "10.0.0.1");
    EXPECT_STREQ(got.macAddress, "DE:AD:BE:EF:00:01");

    auto p = sim_->Packets();
    ASSERT_EQ(p.size(), 9u);
    // Byte 3 selects the item: 0 for the IP address, 1 for the mask, 2 for the gateway. The four
    // address bytes follow.
    EXPECT_EQ(p[0].raw, (Bytes{0xF9, 0x00, 0x00, 0x00, 10, 0, 0, 5}));
    EXPECT_EQ(p[1].raw, (Bytes{0xF9, 0x00, 0x00, 0x01, 255, 255, 255, 0}));
    EXPECT_EQ(p[2].raw, (Bytes{0xF9, 0x00, 0x00, 0x02, 10, 0, 0, 1}));
    EXPECT_EQ(p[3].raw, (Bytes{0xFD, 0x00, 0x00, 0x01}));
    EXPECT_EQ(p[4].raw, (Bytes{0xFD, 0x01}));
    // Queries: IP, gateway, mask, MAC; 64 bytes each.
    const uint8_t items[4] = {0, 2, 1, 3};
    // The first five packets are the commands checked above. The query order 0, 2, 1, 3 differs
    // from the order of writing, so each reply has to be stored by its item and not by its
    // position.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(p[5 + i].raw.size(), 64u);
        EXPECT_EQ(p[5 + i].raw[3], items[i]);
    }
}

TEST_F(FpgaBoard, DhcpOverEthernetIsRegister0x80) {
    ASSERT_EQ(board_.SetDHCPMode(true, true), 0);
    EXPECT_EQ(sim_->GetBytes(0x80, 1), Bytes{1});
    bool on = false;
    ASSERT_EQ(board_.GetDHCPMode(true, on), 0);
    EXPECT_TRUE(on);
    ASSERT_EQ(board_.SetDHCPMode(false, true), 0);
    EXPECT_EQ(sim_->GetBytes(0x80, 1), Bytes{0});
    sim_->SetBytes(0x80, {2});  // only 1 means on
    ASSERT_EQ(board_.GetDHCPMode(true, on), 0);
    EXPECT_FALSE(on);

    // Starting from true shows that a failed query clears the result instead of leaving the old
    // state.
    on = true;
    sim_->InjectFault(Fault::Close());
    EXPECT_EQ(board_.GetDHCPMode(true, on), 1);
    EXPECT_FALSE(on);
}

// Only the low byte travels: 0x1234 is stored as 0x34. A read replaces the whole 16-bit value, and
// the first member of Register_Info, 3 here, does not affect the address.
TEST_F(FpgaBoard, RegisterAccessIsOneByteAtTheRegisterAddress) {
    unsigned short value = 0x1234;
    ASSERT_EQ(board_.AccessBoardRegister(REGACCESS_WRITE, Register_Info{3, 0x22}, value), 0);
    EXPECT_EQ(sim_->GetBytes(0x22, 1), Bytes{0x34});
    value = 0;
    ASSERT_EQ(board_.AccessBoardRegister(REGACCESS_READ, Register_Info{3, 0x22}, value), 0);
    EXPECT_EQ(value, 0x34);
    ASSERT_EQ(board_.Disconnect(), 0);
    EXPECT_EQ(board_.AccessBoardRegister(REGACCESS_READ, Register_Info{0, 0x22}, value), 3);
    EXPECT_EQ(sim_->Packets().size(), 2u);
}

TEST_F(FpgaBoard, FirmwareUploadSendsTheImagePausesAndReadsTheStatus) {
    // Pauses run on virtual time, so the 30 seconds each upload waits cost no real time and can be
    // added up exactly afterwards.
    ScopedVirtualTime vt;
    unsigned char image[] = {'a', 'b', 'c'};
    char address[] = "127.0.0.2";
    struct Case {
        uint8_t code;
        int result;
        DATATRANSFERSTATUS status;
    };
    // Code 0 is success. The other codes make the call return 1 and are told apart by the status:
    // 3 and 6 have values of their own, 9 falls into the one for unknown codes.
    for (const Case& c : {Case{0, 0, DATATRANSFER_DONE}, Case{3, 1, DATATRANSFER_BOARD_ERROR_3},
                          Case{6, 1, DATATRANSFER_BOARD_ERROR_6}, Case{9, 1, DATATRANSFER_UNKNOWN_CODE}}) {
        sim_->ClearPackets();
        sim_->SetUploadStatusCode(c.code);
        DATATRANSFERSTATUS status = DATATRANSFER_RECONNECTING;
        EXPECT_EQ(board_.SendBinaryData(image, 3, 12, address, &status), c.result) << int(c.code);
        EXPECT_EQ(status, c.status) << int(c.code);
        // The two requests arrive on separate connections, so the simulator may record them late
        // or in either order. The wait covers the first case, the swap below the second.
        ASSERT_TRUE(sim_->WaitForPackets(2));
        auto p = sim_->Packets();
        ASSERT_EQ(p.size(), 2u);
        // The image and the status request travel on two connections.
        if (p[0].type != RtosPacket::Type::Image) std::swap(p[0], p[1]);
        // The upload starts with 0x99, then the length low byte first (3) and the checksum high
        // byte first (0xCADBBEC2), followed by the image itself. The two numbers use opposite byte
        // orders.
        EXPECT_EQ(p[0].raw, (Bytes{0x99, 0x03, 0x00, 0x00, 0x00, 0xCA, 0xDB, 0xBE, 0xC2, 0x61, 0x62, 0x63}));
        EXPECT_EQ(p[1].raw, Bytes{0x0A});
    }
    EXPECT_EQ(sim_->UploadedImage(), (Bytes{'a', 'b', 'c'}));
    EXPECT_TRUE(sim_->UploadChecksumMatched());
    // Four uploads with one pause of 30 seconds each give 120 seconds; the time out of 12 does not
    // shorten the pause.
    EXPECT_EQ(vt.Slept(), std::chrono::seconds(4 * 30));

    // A status reply shorter than two bytes.
    sim_->InjectFault(Fault::ShortReply(1));
    DATATRANSFERSTATUS status;
    // With one byte there is no code to evaluate, so the status stays at the step that was
    // reached, waiting for the status.
    EXPECT_EQ(board_.SendBinaryData(image, 3, 12, address, &status), 1);
    EXPECT_EQ(status, DATATRANSFER_WAITING_STATUS);
}

// The standard CRC-32 of "abc" is 0x352441C2, so a library routine cannot simply replace this one.
TEST(FirmwareImage, ChecksumDiffersFromTheStandardCrc32) {
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(FirmwareImage::Checksum(abc, 3), 0xCADBBEC2u);
    EXPECT_EQ(FirmwareImage::Checksum(abc, 0), 0u);
    Bytes longer(5000);
    // 31 is odd, so the bytes run through all 256 values. The result is compared with the
    // simulator's calculation, the one the board side uses to accept an image.
    for (size_t i = 0; i < longer.size(); ++i) longer[i] = static_cast<uint8_t>(i * 31 + 7);
    EXPECT_EQ(FirmwareImage::Checksum(longer.data(), longer.size()), RtosBoardSim::ImageChecksum(longer));
}

// The number of attempts is the time out divided by 5, rounded down, but at least one: 12 gives 2,
// 25 gives 5, and both 4 and 0 give 1. The image is sent before the first of these connects, so
// the link is expected to be open already.
TEST(FirmwareImage, ReconnectAttemptsFollowTheTimeOut) {
    ScopedVirtualTime vt;
    unsigned char image[] = {1, 2};
    struct Case {
        int timeout;
        int attempts;
    };
    for (const Case& c : {Case{12, 2}, Case{4, 1}, Case{0, 1}, Case{25, 5}}) {
        ScriptedLink link;  // every reconnect fails
        DATATRANSFERSTATUS status = DATATRANSFER_SENDING;
        EXPECT_EQ(FirmwareImage::Upload(link, image, 2, c.timeout, "127.0.0.2", &status), 1);
        // The status starts as sending and ends as reconnecting, the step in which the upload gave
        // up. The status request is not sent in that case.
        EXPECT_EQ(status, DATATRANSFER_RECONNECTING);
        EXPECT_EQ(link.connects, c.attempts) << c.timeout;
        EXPECT_EQ(link.lastPort, 7);
        EXPECT_EQ(link.sent.size(), 1u);  // the image only
    }
    ScriptedLink late;
    // A time out of 15 allows three attempts, and the last one succeeds. Any result other than 0
    // leads to the next attempt, and the status pointer may be null.
    late.connectResults = {1, 2, 0};
    EXPECT_EQ(FirmwareImage::Upload(late, image, 2, 15, "127.0.0.2", nullptr), 0);
    EXPECT_EQ(late.connects, 3);
    // A negative length is refused before anything is sent or paused.
    auto slept = vt.Slept();
    ScriptedLink refused;
    EXPECT_EQ(FirmwareImage::Upload(refused, image, -1, 15, "127.0.0.2", nullptr), 1);
    EXPECT_TRUE(refused.sent.empty());
    EXPECT_EQ(vt.Slept(), slept);
}

TEST_F(FpgaBoard, SpiCommandsCheckTheirReplies) {
    ASSERT_EQ(board_.SPIWrite(0x8123, 0xBEEF), 0);
    EXPECT_EQ(sim_->SpiRegister(0x8123), 0xBEEF);
    unsigned short value = 0;
    ASSERT_EQ(board_.SPIRead(0x8123, value), 0);
    EXPECT_EQ(value, 0xBEEF);
    auto p = sim_->Packets();
    // Register address and value travel low byte first, the reverse of the block protocol: 0x8123
    // becomes 23 81 and 0xBEEF becomes EF BE.
    EXPECT_EQ(p[0].raw, (Bytes{0x02, 0x23, 0x81, 0xEF, 0xBE}));
    EXPECT_EQ(p[1].raw, (Bytes{0x03, 0x23, 0x81}));

    sim_->InjectFault(Fault::WrongAck());  // 0xBA spoiled
    EXPECT_EQ(board_.SPIWrite(1, 2), 1);
    sim_->InjectFault(Fault::WrongAck(0));  // command echo spoiled
    value = 7;
    EXPECT_EQ(board_.SPIRead(0x8123, value), 1);
    // The value is assigned only after the reply has been checked, so the caller keeps 7. A block
    // read behaves differently and delivers its data even when it reports a failure.
    EXPECT_EQ(value, 7);
}

// The byte at 0x1425 decides: with 0 the addresses come from 0x51, with 1 from 0x6D. The MAC is
// read from 0x5D in both cases.
TEST_F(MicroBoard, NetworkSettingsComeFromTheAddressesTheDhcpStateSelects) {
    sim_.SetBytes(0x51, {192, 168, 1, 20, 255, 255, 0, 0, 192, 168, 1, 1});
    sim_.SetBytes(0x6D, {172, 16, 0, 9, 255, 240, 0, 0, 172, 16, 0, 1});
    sim_.SetBytes(0x5D, {1, 2, 3, 4, 5, 6});
    EthInfo e{};
    sim_.SetBytes(0x1425, {0});
    ASSERT_EQ(board_.GetEthernetInfo(&e, true), 0);
    EXPECT_STREQ(e.ipAddress, "192.168.1.20");
    EXPECT_STREQ(e.subnetMask, "255.255.0.0");
    EXPECT_STREQ(e.gateway, "192.168.1.1");
    EXPECT_STREQ(e.macAddress, "01:02:03:04:05:06");
    sim_.SetBytes(0x1425, {1});
    ASSERT_EQ(board_.GetEthernetInfo(&e, true), 0);
    EXPECT_STREQ(e.ipAddress, "172.16.0.9");
    EXPECT_STREQ(e.gateway, "172.16.0.1");

    auto p = sim_.Packets();
    // Each call sends three requests: DHCP state, addresses, MAC. Index 4 is therefore the address
    // request of the second call.
    ASSERT_EQ(p.size(), 6u);
    EXPECT_EQ(p[0].kind, 0x1B);  // DHCP state read in mode 0x10
    EXPECT_EQ(p[1].blocks[0].address, 0x51u);
    EXPECT_EQ(p[2].blocks[0].address, 0x5Du);
    EXPECT_EQ(p[4].blocks[0].address, 0x6Du);
}

TEST_F(MicroBoard, DhcpRequestCanOnlySwitchOn) {
    ASSERT_EQ(board_.SetDHCPMode(true, true), 0);
    auto p = sim_.Packets();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].kind, 0x1B);
    EXPECT_EQ(p[0].blocks[0].address, 0x1424u);
    EXPECT_EQ(p[0].blocks[0].length, 5u);
    // The block length is 5, but mode 0x10 adds three bytes to the data field, which makes 8.
    EXPECT_EQ(p[0].blocks[0].data, (Bytes{0x0A, 0x00, 0x12, 0x00, 0x01, 0x00, 0x00, 0x00}));
    bool on = false;
    ASSERT_EQ(board_.GetDHCPMode(true, on), 0);
    EXPECT_TRUE(on);

    // Switching off in block form is refused with 5, the result for an unsupported operation. The
    // two packets counted next are the write and the state query from above.
    EXPECT_EQ(board_.SetDHCPMode(false, true), 5);
    EXPECT_EQ(sim_.Packets().size(), 2u);  // nothing sent for "off"
    ASSERT_EQ(board_.SetDHCPMode(false, false), 0);  // the USB command can say off
    // The raw command can return before the simulator has recorded it, so the test waits for the
    // third packet.
    ASSERT_TRUE(sim_.WaitForPackets(3));
    EXPECT_EQ(sim_.Packets().back().raw, (Bytes{0xFD, 0x00, 0x00, 0x00}));

    ASSERT_EQ(board_.Disconnect(), 0);
    EXPECT_EQ(board_.SetDHCPMode(true, false), 3);
    EXPECT_EQ(board_.GetDHCPMode(false, on), 3);
    // The failed query has cleared the value that was true before.
    EXPECT_FALSE(on);
}

// Board information is decoded from the same layout as on the FPGA board. An image upload gives 5,
// leaves the caller's status as it was and sends nothing: the one recorded packet is the
// information read.
TEST_F(MicroBoard, BoardInfoAndNoImageUpload) {
    sim_.SetBytes(0, BoardInfoBlock());
    BrdInfo info{};
    ASSERT_EQ(board_.GetBoardInfo(&info), 0);
    EXPECT_EQ(info.boardId, 0x0102);
    EXPECT_STREQ(info.serialNumber, "0011223344556677889A");
    unsigned char image[3] = {1, 2, 3};
    char address[] = "127.0.0.3";
    DATATRANSFERSTATUS status = DATATRANSFER_RECONNECTING;
    EXPECT_EQ(board_.SendBinaryData(image, 3, 10, address, &status), 5);
    EXPECT_EQ(status, DATATRANSFER_RECONNECTING);
    EXPECT_EQ(sim_.Packets().size(), 1u);
}

// This board has no connection, so sending, receiving and reading the settings give 3 without a
// simulator being needed. A text that is no address makes Connect fail with 1 and leaves the board
// unconnected.
TEST(RtosBoards, RawSendAndReceiveRelyOnTheTransport) {
    FPGA_RTOS board(CONNECTION_ETHERNET);
    unsigned char b[4] = {};
    int received = 0;
    EXPECT_EQ(board.Send(b, 4, 5), 3);
    EXPECT_EQ(board.Receive(b, 4, 5, &received), 3);
    unsigned short v[1], p[1], n[1];
    QXDEVICES k[1];
    int count = 0;
    EXPECT_EQ(board.GetAllUsbDevices(v, p, n, k, &count, 1), 1);  // Ethernet lists nothing
    EthInfo e{};
    EXPECT_EQ(board.GetEthernetInfo(&e, true), 3);
    EXPECT_EQ(board.Connect("not an address"), 1);
    EXPECT_FALSE(board.isConnected());
}
