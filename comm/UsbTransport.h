#pragma once
// USB bulk transport over libusb-1.0 (default context): configuration 1,
// interface 1, bulk endpoints 0x01 (out) and 0x81 (in).

#include "comm/ByteTransport.h"
#include "signal/NumberText.h"

#include <cstdint>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>

struct libusb_device;
struct libusb_device_handle;

namespace VXConnection {

// One id as exactly four lower-case hexadecimal digits.
template <typename T>
std::string int_to_hex(T value) {
    std::ostringstream out;
    Classic(out) << std::hex << std::nouppercase << std::setfill('0') << std::setw(4) << static_cast<unsigned long>(value);
    return out.str();
}

// Vendor id of the instrument boards.
constexpr unsigned short kBoardVendorId = 0x04D8;

class Usb : public ConnectionManager {
public:
    Usb();
    ~Usb() override;

    // Text "port,vendor id,product id" in decimal; the TCP port is ignored.
    int connect(const char* address, int port) override;
    int connect(int portNumber, unsigned short vendorId, unsigned short productId);
    int connectOld(int index, unsigned short vendorId, unsigned short productId);
    int disconnect() override;
    // Time-outs in seconds (0 no limit). A transfer that moves fewer bytes than asked fails (1).
    int send(unsigned char* data, int length, int timeout) override;
    int receive(unsigned char* data, int length, int timeout) override;
    int receive(unsigned char* data, int size, int* received, int timeout) override;
    int get_all_devices(unsigned short* vendorIds, unsigned short* productIds, unsigned short* portNumbers,
                        QXDEVICES* kinds, int* count, int capacity) override;
    // Raw string descriptors; 0 when not connected, else bytes received or a negative library error.
    int get_product_name(unsigned char* buffer, int length) override;
    int get_serial_number(unsigned char* buffer, int length) override;
    int get_manufacturer_name(unsigned char* buffer, int length) override;

    // Splits the connect text into its three numbers; false unless there are exactly three fields.
    static bool ParseAddressText(const char* text, int& portNumber, unsigned short& vendorId,
                                 unsigned short& productId);
    // Device kind of a vendor/product pair, QXDEVICE_NONE when it is no instrument board.
    QXDEVICES KindOf(unsigned short vendorId, unsigned short productId) const;

private:
    // The fields of the standard device descriptor the name queries use.
    struct CachedDescriptor {
        uint8_t iManufacturer = 0;
        uint8_t iProduct = 0;
        uint8_t iSerialNumber = 0;
    };

    // Opens the device with configuration 1 and caches its descriptor; on any
    // failing step the handle is closed again.
    int Open(libusb_device* device);
    int StringDescriptor(uint8_t index, unsigned char* buffer, int length);
    void CloseHandle();
    static unsigned int TimeoutMs(int seconds);

    std::map<std::string, QXDEVICES> kinds_;
    libusb_device_handle* handle_ = nullptr;
    CachedDescriptor descriptor_;
    bool contextReady_ = false;  // the default context was initialised for this transport
};

}  // namespace VXConnection
