// USB transport: what runs without a device attached.
#include "comm/UsbTransport.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

using VXConnection::Usb;

TEST(UsbTransport, ConnectTextNeedsExactlyThreeDecimalFields) {
    struct Case {
        const char* text;
        bool ok;
        int port;
        unsigned short vid, pid;
    };
    const Case cases[] = {
        {"2,1240,20", true, 2, 0x04D8, 0x0014},
        {" 3, 1240,21", true, 3, 0x04D8, 0x0015},
        {"0x2,1240,20", true, 0, 0x04D8, 0x0014},  // hexadecimal notation reads as 0
        {"1,66776,20", true, 1, 0x04D8, 0x0014},   // cut to 16 bits
        {"1,,", true, 1, 0, 0},
        {"2,1240", false, 0, 0, 0},
        {"2,1240,20,", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {"1,2,3,4", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int port = -1;
        unsigned short vid = 0xFFFF, pid = 0xFFFF;
        EXPECT_EQ(Usb::ParseAddressText(c.text, port, vid, pid), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(port, c.port) << c.text;
        EXPECT_EQ(vid, c.vid) << c.text;
        EXPECT_EQ(pid, c.pid) << c.text;
    }
    int port;
    unsigned short vid, pid;
    EXPECT_FALSE(Usb::ParseAddressText(nullptr, port, vid, pid));
}

TEST(UsbTransport, WithoutTheDeviceConnectFailsAndTheIdleLinkAnswersNotConnected) {
    Usb usb;
    for (const char* text : {"2,1240,20", "2,1240", "2,1240,20,", "0x2,1240,20"}) {
        EXPECT_EQ(usb.connect(text, 6653), 1) << text;
    }
    EXPECT_EQ(usb.connect(2, 0x04D8, 0x0014), 1);
    EXPECT_EQ(usb.connectOld(0, 0x04D8, 0x0014), 1);
    EXPECT_EQ(usb.connectOld(-1, 0x04D8, 0x0014), 1);
    EXPECT_FALSE(usb.isConnected());

    unsigned char buf[64] = {0xEE};
    int received = 5;
    EXPECT_EQ(usb.send(buf, 8, 5), 3);
    EXPECT_EQ(usb.receive(buf, 8, 5), 3);
    EXPECT_EQ(usb.receive(buf, 64, &received, 5), 3);
    EXPECT_EQ(usb.disconnect(), 3);
    EXPECT_EQ(usb.get_product_name(buf, 64), 0);
    EXPECT_EQ(usb.get_serial_number(buf, 64), 0);
    EXPECT_EQ(usb.get_manufacturer_name(buf, 64), 0);
    EXPECT_EQ(received, 5);
    EXPECT_EQ(buf[0], 0xEE);
}

TEST(UsbTransport, ListingWithoutInstrumentBoardsLeavesTheCountAndArrays) {
    Usb usb;
    unsigned short vid[4] = {1, 2, 3, 4}, pid[4] = {}, port[4] = {};
    QXDEVICES kinds[4] = {};
    int count = 0;
    int r = usb.get_all_devices(vid, pid, port, kinds, &count, 4);
    // 0 after a scan; 1 where the machine offers no USB device list at all.
    EXPECT_TRUE(r == 0 || r == 1) << r;
    EXPECT_EQ(count, 0);
    EXPECT_EQ(vid[0], 1);

    count = -1;
    EXPECT_EQ(usb.get_all_devices(vid, pid, port, kinds, &count, 4), 1);
    EXPECT_EQ(usb.get_all_devices(vid, pid, port, kinds, nullptr, 4), 1);
    count = 0;
    EXPECT_EQ(usb.get_all_devices(nullptr, pid, port, kinds, &count, 4), 1);
}

TEST(UsbTransport, DeviceKindTableHoldsTheBoardsOfVendor04D8Only) {
    Usb usb;
    EXPECT_EQ(VXConnection::int_to_hex<unsigned short>(0x04D8), "04d8");
    EXPECT_EQ(VXConnection::int_to_hex<unsigned short>(0xABCD), "abcd");
    EXPECT_EQ(VXConnection::int_to_hex<unsigned short>(7), "0007");

    std::multiset<int> kinds;
    for (int pid = 0; pid <= 0xFFFF; ++pid) {
        QXDEVICES k = usb.KindOf(VXConnection::kBoardVendorId, static_cast<unsigned short>(pid));
        if (k != QXDEVICE_NONE) kinds.insert(k);
    }
    EXPECT_EQ(kinds.size(), 28u);
    for (int k = 1; k <= 26; ++k) EXPECT_EQ(kinds.count(k), 1u) << k;
    EXPECT_EQ(kinds.count(27), 2u);
    EXPECT_EQ(usb.KindOf(0x046D, 0xC077), QXDEVICE_NONE);  // a mouse
    EXPECT_EQ(usb.KindOf(0x1D6B, 0x0002), QXDEVICE_NONE);  // a root hub
}

TEST(UsbTransport, TransportsShareTheLibraryContextInAnyOrder) {
    auto a = std::make_unique<Usb>();
    auto b = std::make_unique<Usb>();
    a.reset();
    int count = 0;
    unsigned short v[1], p[1], n[1];
    QXDEVICES k[1];
    int r = b->get_all_devices(v, p, n, k, &count, 1);
    EXPECT_TRUE(r == 0 || r == 1);
    auto c = std::make_unique<Usb>();
    b.reset();
    EXPECT_EQ(c->connect("1,1240,20", 0), 1);
}
