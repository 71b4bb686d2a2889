#include "comm/UsbTransport.h"

#include <libusb.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace VXConnection {

namespace {

constexpr int kConfiguration = 1;
constexpr int kInterface = 1;
constexpr unsigned char kEndpointOut = 0x01;
constexpr unsigned char kEndpointIn = 0x81;

// Product ids of the instrument boards under vendor 0x04D8 and their device kinds,
// in table order; the last two share kind 27.
struct ProductKind {
    unsigned short productId;
    QXDEVICES kind;
};
constexpr ProductKind kProductKinds[28] = {
    {0x0010, QXDEVICE_01}, {0x0011, QXDEVICE_02}, {0x0012, QXDEVICE_03}, {0x0013, QXDEVICE_04},
    {0x0014, QXDEVICE_05}, {0x0015, QXDEVICE_06}, {0x0016, QXDEVICE_07}, {0x0017, QXDEVICE_08},
    {0x0018, QXDEVICE_09}, {0x0019, QXDEVICE_10}, {0x001A, QXDEVICE_11}, {0x001B, QXDEVICE_12},
    {0x001C, QXDEVICE_13}, {0x001D, QXDEVICE_14}, {0x001E, QXDEVICE_15}, {0x001F, QXDEVICE_16},
    {0x0020, QXDEVICE_17}, {0x0021, QXDEVICE_18}, {0x0022, QXDEVICE_19}, {0x0023, QXDEVICE_20},
    {0x0024, QXDEVICE_21}, {0x0025, QXDEVICE_22}, {0x0026, QXDEVICE_23}, {0x0027, QXDEVICE_24},
    {0x0028, QXDEVICE_25}, {0x0029, QXDEVICE_26}, {0x002A, QXDEVICE_27}, {0x002B, QXDEVICE_27},
};

std::string KeyOf(unsigned short vendorId, unsigned short productId) {
    return "vid_" + int_to_hex<unsigned short>(vendorId) + "_pid_" + int_to_hex<unsigned short>(productId);
}

// Reads the device list, hands the devices with the given vendor and product
// ids (in list order) to open and returns its result, then frees the list;
// kFailure when the list cannot be read.
template <typename OpenOne>
int OpenAmongMatches(unsigned short vendorId, unsigned short productId, OpenOne open) {
    libusb_device** list = nullptr;
    ssize_t n = libusb_get_device_list(nullptr, &list);
    if (n < 0) return kFailure;
    std::vector<libusb_device*> matches;
    for (ssize_t i = 0; i < n; ++i) {
        libusb_device_descriptor d;
        if (libusb_get_device_descriptor(list[i], &d) != LIBUSB_SUCCESS) continue;
        if (d.idVendor == vendorId && d.idProduct == productId) matches.push_back(list[i]);
    }
    const int result = open(matches);
    libusb_free_device_list(list, 1);
    return result;
}

}  // namespace

Usb::Usb() {
    contextReady_ = (libusb_init(nullptr) == LIBUSB_SUCCESS);
    kinds_[""] = QXDEVICE_NONE;
    for (const ProductKind& p : kProductKinds) kinds_[KeyOf(kBoardVendorId, p.productId)] = p.kind;
}

Usb::~Usb() {
    if (connected) CloseHandle();
    // A failed initialisation holds no reference to give back.
    if (contextReady_) libusb_exit(nullptr);
}

unsigned int Usb::TimeoutMs(int seconds) {
    long long ms = static_cast<long long>(seconds) * TimeoutSecond().count();
    if (ms > std::numeric_limits<unsigned int>::max()) ms = std::numeric_limits<unsigned int>::max();
    return static_cast<unsigned int>(ms);
}

void Usb::CloseHandle() {
    if (handle_ != nullptr) libusb_close(handle_);
    handle_ = nullptr;
    connected = false;
}

QXDEVICES Usb::KindOf(unsigned short vendorId, unsigned short productId) const {
    auto it = kinds_.find(KeyOf(vendorId, productId));
    return it == kinds_.end() ? QXDEVICE_NONE : it->second;
}

bool Usb::ParseAddressText(const char* text, int& portNumber, unsigned short& vendorId,
                           unsigned short& productId) {
    if (text == nullptr) return false;
    std::vector<long> fields;
    const char* start = text;
    for (;;) {
        const char* comma = std::strchr(start, ',');
        std::string field = comma ? std::string(start, comma) : std::string(start);
        fields.push_back(std::strtol(field.c_str(), nullptr, 10));
        if (!comma) break;
        start = comma + 1;
    }
    if (fields.size() != 3) return false;
    portNumber = static_cast<int>(fields[0]);
    vendorId = static_cast<unsigned short>(fields[1] & 0xFFFF);
    productId = static_cast<unsigned short>(fields[2] & 0xFFFF);
    return true;
}

int Usb::connect(const char* address, int) {
    int portNumber;
    unsigned short vendorId, productId;
    if (!ParseAddressText(address, portNumber, vendorId, productId)) return kFailure;
    return connect(portNumber, vendorId, productId);
}

int Usb::Open(libusb_device* device) {
    if (libusb_open(device, &handle_) != LIBUSB_SUCCESS) {
        handle_ = nullptr;
        return kFailure;
    }
    libusb_device_descriptor d;
    if (libusb_set_configuration(handle_, kConfiguration) != LIBUSB_SUCCESS ||
        libusb_get_device_descriptor(device, &d) != LIBUSB_SUCCESS) {
        libusb_close(handle_);
        handle_ = nullptr;
        return kFailure;
    }
    descriptor_.iManufacturer = d.iManufacturer;
    descriptor_.iProduct = d.iProduct;
    descriptor_.iSerialNumber = d.iSerialNumber;
    connected = true;
    return kSuccess;
}

int Usb::connect(int portNumber, unsigned short vendorId, unsigned short productId) {
    if (connected) CloseHandle();
    if (!contextReady_) return kFailure;
    return OpenAmongMatches(vendorId, productId, [&](const std::vector<libusb_device*>& matches) -> int {
        // The first match in list order is used.
        for (libusb_device* device : matches)
            if (libusb_get_port_number(device) == portNumber) return Open(device);
        return kFailure;
    });
}

int Usb::connectOld(int index, unsigned short vendorId, unsigned short productId) {
    if (connected) CloseHandle();
    if (!contextReady_) return kFailure;
    return OpenAmongMatches(vendorId, productId, [&](const std::vector<libusb_device*>& matches) -> int {
        if (index < 0 || static_cast<size_t>(index) >= matches.size()) return kFailure;
        return Open(matches[static_cast<size_t>(index)]);
    });
}

int Usb::disconnect() {
    if (!connected) return kNotConnected;
    CloseHandle();
    return kSuccess;
}

int Usb::send(unsigned char* data, int length, int timeout) {
    if (!connected) return kNotConnected;
    if (length < 0 || timeout < 0 || (data == nullptr && length > 0)) return kFailure;
    libusb_claim_interface(handle_, kInterface);
    int transferred = 0;
    int r = libusb_bulk_transfer(handle_, kEndpointOut, data, length, &transferred, TimeoutMs(timeout));
    libusb_release_interface(handle_, kInterface);
    return (r == LIBUSB_SUCCESS && transferred == length) ? kSuccess : kFailure;
}

int Usb::receive(unsigned char* data, int length, int timeout) {
    if (!connected) return kNotConnected;
    if (length < 0 || timeout < 0 || (data == nullptr && length > 0)) return kFailure;
    int transferred = 0;
    int r = libusb_bulk_transfer(handle_, kEndpointIn, data, length, &transferred, TimeoutMs(timeout));
    return (r == LIBUSB_SUCCESS && transferred == length) ? kSuccess : kFailure;
}

int Usb::receive(unsigned char* data, int size, int* received, int timeout) {
    if (!connected) return kNotConnected;
    if (size < 0 || timeout < 0 || received == nullptr || (data == nullptr && size > 0)) return kFailure;
    int transferred = 0;
    int r = libusb_bulk_transfer(handle_, kEndpointIn, data, size, &transferred, TimeoutMs(timeout));
    *received = transferred;
    return r == LIBUSB_SUCCESS ? kSuccess : kFailure;
}

int Usb::get_all_devices(unsigned short* vendorIds, unsigned short* productIds, unsigned short* portNumbers,
                         QXDEVICES* kinds, int* count, int capacity) {
    if (count == nullptr) return kFailure;
    if (*count < 0 || capacity < 0 ||
        (capacity > 0 && (vendorIds == nullptr || productIds == nullptr || portNumbers == nullptr ||
                          kinds == nullptr))) {
        return kFailure;
    }
    libusb_device** list = nullptr;
    ssize_t n = contextReady_ ? libusb_get_device_list(nullptr, &list) : static_cast<ssize_t>(LIBUSB_ERROR_OTHER);
    if (n < 0) {
        *count = 0;
        return kFailure;
    }
    for (ssize_t i = 0; i < n && *count < capacity; ++i) {
        libusb_device_descriptor d;
        if (libusb_get_device_descriptor(list[i], &d) != LIBUSB_SUCCESS) continue;
        auto it = kinds_.find(KeyOf(d.idVendor, d.idProduct));
        if (it == kinds_.end()) continue;
        int at = *count;
        vendorIds[at] = d.idVendor;
        productIds[at] = d.idProduct;
        portNumbers[at] = libusb_get_port_number(list[i]);
        kinds[at] = it->second;
        *count = at + 1;
    }
    libusb_free_device_list(list, 1);
    return kSuccess;
}

int Usb::StringDescriptor(uint8_t index, unsigned char* buffer, int length) {
    if (!connected) return 0;
    if (buffer == nullptr || length <= 0) return LIBUSB_ERROR_INVALID_PARAM;
    uint16_t wLength = static_cast<uint16_t>(length > 0xFFFF ? 0xFFFF : length);
    return libusb_control_transfer(handle_, 0x80, LIBUSB_REQUEST_GET_DESCRIPTOR,
                                   static_cast<uint16_t>(0x0300 | index), 0, buffer, wLength, 1000);
}

int Usb::get_product_name(unsigned char* buffer, int length) {
    return StringDescriptor(descriptor_.iProduct, buffer, length);
}
int Usb::get_serial_number(unsigned char* buffer, int length) {
    return StringDescriptor(descriptor_.iSerialNumber, buffer, length);
}
int Usb::get_manufacturer_name(unsigned char* buffer, int length) {
    return StringDescriptor(descriptor_.iManufacturer, buffer, length);
}

}  // namespace VXConnection
