// Model detection, board identity, address validation and network settings.

#include "awg/AWGModels.h"
#include "support/GeneratorBoardFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using testsupport::Bytes;
using testsupport::DriverProbe;
using testsupport::Fault;
using testsupport::GeneratorBoardSim;
using testsupport::GeneratorBoardTest;
using testsupport::RtosPacket;

// Detection picks the class from the identity word: 6380 and 7380 both give QX6350, and an
// unlisted id such as 1234 falls back to the base class. Each case then checks that the object is
// ready: connected, filled from the board and with nothing staged.
TEST_F(GeneratorBoardTest, DetectDeviceChoosesTheModelClass) {
    struct Case {
        uint16_t id;
        const char* name;
        uint16_t sourceCaps, modeCaps, optionCaps;
        bool isRV6350, isQX6370, isQX6350;
    };
    const Case cases[] = {
        {6350, "RV-6350", 3, 5, 15, true, false, false},
        {6370, "QX-6370", 3, 5, 1, false, true, false},
        {6380, "QX-6350", 7, 7, 15, false, false, true},
        {7380, "QX-6350", 7, 7, 15, false, false, true},
        {1234, "QX", 3, 5, 1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        sim_->SetIdentity(c.id);
        sim_->SetDouble(0xA0110, 28e9);
        // DetectDevice hands back a heap object through the reference and the caller owns it. The
        // unique_ptr deletes it at the end of each pass, before the next identity is set.
        AWGHardware_API* raw = nullptr;
        EXPECT_EQ(AWGHardware_API::DetectDevice(GeneratorBoardSim::kAddress, raw), 0);
        std::unique_ptr<AWGHardware_API> device(raw);
        ASSERT_NE(device, nullptr);
        EXPECT_STREQ(device->ModelName(), c.name);
        AWGFwOptions o = device->GetFwOptions();
        EXPECT_EQ(o.clockSourceCaps, c.sourceCaps);
        EXPECT_EQ(o.clockModeCaps, c.modeCaps);
        EXPECT_EQ(o.optionCaps, c.optionCaps);
        EXPECT_EQ(dynamic_cast<RV6350*>(device.get()) != nullptr, c.isRV6350);
        EXPECT_EQ(dynamic_cast<QX6370*>(device.get()) != nullptr, c.isQX6370);
        EXPECT_EQ(dynamic_cast<QX6350*>(device.get()) != nullptr, c.isQX6350);
        EXPECT_TRUE(device->IsConnected());
        AWGConfigurationSettings s{};
        device->GetActiveConfig(&s, false);
        EXPECT_EQ(s.lineRate, 28e9);  // read back into both records
        EXPECT_TRUE(device->StagedAddresses().empty());
        AWGBoardInfo info;
        EXPECT_EQ(device->GetBoardInfo(&info), 0);
        EXPECT_EQ(info.modelId, c.id);
        EXPECT_STREQ(info.modelName, c.name);
        // The correction tables are in place: an upload is accepted.
        std::vector<short> samples(120, 10);
        EXPECT_EQ(device->SendAWGData(1, samples.data(), samples.size(), 28e9, AWGHARDWARE_OSR_LOW, false), 0);
    }
}

// This model reads its clock settings from three 16-bit registers at 0xA000E, not from the block
// at 0x1400 that the base driver reads. Source and divider are taken as they stand, while the mode
// is translated: code 0 gives 0, code 2 gives 1, and codes 1 and 3 both give 2.
TEST_F(GeneratorBoardTest, QX6350ReadsItsClockRegisters) {
    sim_->SetIdentity(7380);
    sim_->Set16(0xA000E, 2);
    sim_->Set16(0xA0010, 2);
    sim_->Set16(0xA0012, 4);
    sim_->Set16(0x1400, 1);
    sim_->Set16(0x1404, 0);
    AWGHardware_API* raw = nullptr;
    ASSERT_EQ(AWGHardware_API::DetectDevice(GeneratorBoardSim::kAddress, raw), 0);
    std::unique_ptr<AWGHardware_API> device(raw);
    struct Case {
        uint16_t source, code, divider;
        int clockSource, clockMode, clockDivider;
    };
    const Case cases[] = {{2, 2, 4, 2, 1, 4}, {0, 0, 8, 0, 0, 8}, {1, 3, 1, 1, 2, 1}, {1, 1, 2, 1, 2, 2}};
    for (const Case& c : cases) {
        sim_->Set16(0xA000E, c.source);
        sim_->Set16(0xA0010, c.code);
        sim_->Set16(0xA0012, c.divider);
        // Drops the packets of the detection or the previous case, so the count below covers a
        // single GetActiveConfig call.
        sim_->ClearPackets();
        AWGConfigurationSettings s{};
        ASSERT_EQ(device->GetActiveConfig(&s, true), 0);
        EXPECT_EQ(s.clockSource, c.clockSource);
        EXPECT_EQ(s.clockMode, c.clockMode);
        EXPECT_EQ(s.clockDivider, c.clockDivider);
        auto reads = sim_->Reads();
        ASSERT_EQ(reads.size(), 2u);
        EXPECT_EQ(reads[1].blocks[0].address, 0xA000Eu);
        EXPECT_EQ(reads[1].blocks[0].length, 6u);
    }
    // The count of 1 lets the first reply pass and spoils the second, the clock read. The call
    // still returns 0 and reports divider 1. That is neither the 8 preset by the caller nor the 2
    // left in the register by the last case, so it is a fallback value.
    sim_->InjectFault(Fault::WrongAck(), 1);
    AWGConfigurationSettings s{};
    s.clockDivider = 8;
    ASSERT_EQ(device->GetActiveConfig(&s, true), 0);
    EXPECT_EQ(s.clockMode, 2);
    EXPECT_EQ(s.clockSource, 1);
    EXPECT_EQ(s.clockDivider, 1);
}

// Detection can fail at three stages. Each returns 1 but still hands over an object that the
// caller must delete, and how far it got shows in that object's model name and connection state.
TEST_F(GeneratorBoardTest, DetectDeviceFailures) {
    // Connect failure: an unconnected base object.
    AWGHardware_API* raw = nullptr;
    EXPECT_EQ(AWGHardware_API::DetectDevice("127.0.0.17", raw), 1);
    std::unique_ptr<AWGHardware_API> device(raw);
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->IsConnected());
    EXPECT_STREQ(device->ModelName(), "QX");

    // Identity read failure: a connected base object, not replaced.
    sim_->SetIdentity(6370);
    sim_->InjectFault(Fault::WrongAck());
    // The call overwrites raw, which loses nothing because the unique_ptr already owns the earlier
    // object; the reset then deletes that one.
    EXPECT_EQ(AWGHardware_API::DetectDevice(GeneratorBoardSim::kAddress, raw), 1);
    device.reset(raw);
    EXPECT_TRUE(device->IsConnected());
    EXPECT_STREQ(device->ModelName(), "QX");

    // Configuration read failure: the model object, disconnected, with defaults and tables.
    sim_->InjectFault(Fault::WrongAck(), 1);
    EXPECT_EQ(AWGHardware_API::DetectDevice(GeneratorBoardSim::kAddress, raw), 1);
    device.reset(raw);
    EXPECT_STREQ(device->ModelName(), "QX-6370");
    EXPECT_FALSE(device->IsConnected());
    AWGConfigurationSettings s{};
    device->GetActiveConfig(&s, false);
    // Settings that were not read hold -1, which keeps them apart from real values such as data
    // mode 0 or 1.
    EXPECT_EQ(s.osr, -1);
    EXPECT_EQ(s.dataMode[0], -1);
    EXPECT_EQ(device->SetSRCValues(), 7938);
}

TEST_F(GeneratorBoardTest, BoardInfoDecodesIdentityAndNetwork) {
    // The 28 bytes from 0x51 are the address, mask and gateway with four bytes each, then six
    // bytes of MAC address and ten of serial number.
    Bytes net = {192, 168, 1, 10, 255, 255, 255, 0, 192, 168, 1, 1, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    for (int i = 0; i < 10; ++i) net.push_back(static_cast<uint8_t>(0x01 + 0x11 * i));
    sim_->SetBytes(0x51, net);
    struct Case {
        uint8_t r2, r3, r4, r5, r6, r8;
        const char* revision;
        const char* firmware;
    };
    // In the first row r2 = 1 gives 1 + 64 = 65, the letter A. In the third, r2 = 64 is the last
    // value on this branch and gives the byte 0x80; its literal is split because the hex escape
    // would otherwise swallow the digits 200. In the last row the uncut text would be 123.200.255.
    const Case cases[] = {
        {1, 2, 1, 0, 9, 3, "A2", "1.0.3"},          // r2 <= 64: letter r2 + 64, r3 in decimal, third from r8
        {66, 49, 2, 5, 7, 3, "B1", "2.5.7"},        // r2 > 64: two characters, third from r6
        {64, 200, 1, 0, 0, 0, "\x80" "200", "1.0.0"},
        {1, 2, 123, 200, 0, 255, "A2", "123.200"},  // cut to seven characters
    };
    ConnectDriver();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.revision);
        sim_->SetIdentity(0x18E4, c.r2, c.r3, c.r4, c.r5, c.r6, 0xEE, c.r8);
        AWGBoardInfo info;
        ASSERT_EQ(driver_.GetBoardInfo(&info), 0);
        EXPECT_EQ(info.modelId, 0x18E4);
        EXPECT_STREQ(info.hardwareRevision, c.revision);
        EXPECT_STREQ(info.firmwareVersion, c.firmware);
        EXPECT_STREQ(info.ipAddress, "192.168.1.10");
        EXPECT_STREQ(info.subnetMask, "255.255.255.0");
        EXPECT_STREQ(info.gateway, "192.168.1.1");
        EXPECT_STREQ(info.macAddress, "0A:1B:2C:3D:4E:5F");
        EXPECT_STREQ(info.serialNumber, "0112233445566778899A");
        EXPECT_STREQ(info.modelName, "QX");
    }
    auto reads = sim_->Reads();
    ASSERT_FALSE(reads.empty());
    ASSERT_EQ(reads[0].blocks.size(), 2u);
    EXPECT_EQ(reads[0].blocks[0].address, 0x51u);
    EXPECT_EQ(reads[0].blocks[0].length, 28u);
    EXPECT_EQ(reads[0].blocks[1].address, 0x0u);
    EXPECT_EQ(reads[0].blocks[1].length, 9u);

    // A failed read leaves the id at 0 and the board texts empty, but the model name is still set
    // because it comes from the object. A null pointer is refused with 4.
    sim_->InjectFault(Fault::WrongAck());
    AWGBoardInfo info;
    EXPECT_EQ(driver_.GetBoardInfo(&info), 1);
    EXPECT_EQ(info.modelId, 0);
    EXPECT_STREQ(info.ipAddress, "");
    EXPECT_STREQ(info.serialNumber, "");
    EXPECT_STREQ(info.modelName, "QX");
    EXPECT_EQ(driver_.GetBoardInfo(nullptr), 4);
}

// A valid text has exactly four parts from 0 to 255, separated by dots or commas. Blanks before a
// number are accepted, blanks after it are not. The part 4294967296 is 2 to the power of 32, which
// would wrap to a valid 0 in 32-bit arithmetic.
TEST(NetworkTexts, IsValidIPAddress) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"10.0.0.1", true},       {" 10.0.0.1", true},    {"10.0.0.1 ", false}, {"10,0,0,1", true},
        {"10.0.0", false},        {"10.0.0.256", false},  {"1.2.3.4.5", false}, {"0.0.0.0", true},
        {"255.255.255.255", true}, {"10. 0.0.1", true},   {"10..0.0", false},   {"", false},
        {"a.b.c.d", false},       {"4294967296.0.0.1", false}, {"-1.0.0.1", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isValidIPAddress(c.text), c.valid) << '"' << c.text << '"';
    EXPECT_FALSE(isValidIPAddress(nullptr));
}

TEST_F(GeneratorBoardTest, SetNetworkConfigurationWritesTwelveBytesAtOnce) {
    ConnectDriver();
    // One staged block lets the test show that the network write goes out on its own, neither
    // sending nor dropping what is queued.
    BlockInfo staged{0x2FFFE, 2};
    unsigned char data[2] = {0, 1};
    driver_.SetBlock(1, &staged, data);
    struct Case {
        const char* mask;
        int expected;
    };
    const Case masks[] = {{"255.255.255.0", 0}, {"255.255.255.255", 0}, {"128.0.0.0", 0},
                          {"255.0.255.0", 4},   {"0.0.0.0", 4},          {"0.255.255.255", 4},
                          {"255.255.255.1", 4}, {"255.255.256.0", 4}};
    for (const Case& c : masks) {
        SCOPED_TRACE(c.mask);
        sim_->ClearPackets();
        EXPECT_EQ(driver_.SetNetworkConfiguration("192.168.1.20", c.mask, "192.168.1.1"), c.expected);
        EXPECT_EQ(sim_->Writes().size(), c.expected == 0 ? 1u : 0u);
    }
    sim_->ClearPackets();
    EXPECT_EQ(driver_.SetNetworkConfiguration("10,1,2,3", "255.255.0.0", " 10.1.0.254"), 0);
    auto writes = sim_->Writes();
    ASSERT_EQ(writes.size(), 1u);
    ASSERT_EQ(writes[0].blocks.size(), 1u);
    EXPECT_EQ(writes[0].blocks[0].address, 0x51u);
    EXPECT_EQ(writes[0].blocks[0].data, (Bytes{10, 1, 2, 3, 255, 255, 0, 0, 10, 1, 0, 254}));
    // A bad address, a bad gateway and a null all give 4, the code for arguments; a fault on the
    // link gives 1 further down.
    EXPECT_EQ(driver_.SetNetworkConfiguration("1.2.3", "255.0.0.0", "1.2.3.4"), 4);
    EXPECT_EQ(driver_.SetNetworkConfiguration("1.2.3.4", "255.0.0.0", "1.2.3.4 "), 4);
    EXPECT_EQ(driver_.SetNetworkConfiguration(nullptr, "255.0.0.0", "1.2.3.4"), 4);
    // The staged queue is left alone.
    EXPECT_EQ(driver_.StagedAddresses(), (std::vector<uint32_t>{0x2FFFE}));

    sim_->InjectFault(Fault::WrongAck());
    EXPECT_EQ(driver_.SetNetworkConfiguration("1.2.3.4", "255.0.0.0", "1.2.3.4"), 1);
}
