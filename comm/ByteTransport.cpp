#include "comm/ByteTransport.h"

#include "comm/EthernetTransport.h"
#include "comm/UsbTransport.h"

#include <atomic>

namespace VXConnection {

namespace {
std::atomic<long long> g_secondMs{1000};
}

std::chrono::milliseconds TimeoutSecond() { return std::chrono::milliseconds(g_secondMs.load()); }

void SetTimeoutSecond(std::chrono::milliseconds length) {
    g_secondMs.store(length.count() > 0 ? length.count() : 1);
}

int ConnectionManager::get_all_devices(unsigned short*, unsigned short*, unsigned short*, QXDEVICES*, int*, int) {
    return kFailure;
}
int ConnectionManager::get_product_name(unsigned char*, int) { return 0; }
int ConnectionManager::get_serial_number(unsigned char*, int) { return 0; }
int ConnectionManager::get_manufacturer_name(unsigned char*, int) { return 0; }

ConnectionManager* CreateTransport(int connectionType) {
    if (connectionType == CONNECTION_ETHERNET) return new Ethernet();
    return new Usb();
}

}  // namespace VXConnection
