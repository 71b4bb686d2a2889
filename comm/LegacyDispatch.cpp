#include "comm/LegacyDispatch.h"

#include "comm/UsbTransport.h"

namespace LegacyDispatch {

namespace {
constexpr int kNotAvailable = 5;
}

Communication_Legacy* Create(int, int) { return nullptr; }
void Release(Communication_Legacy*) {}

int Connect(Communication_Legacy*, char*) { return kNotAvailable; }
int Disconnect(Communication_Legacy*) { return kNotAvailable; }
int AccessBoardRegister(Communication_Legacy*, unsigned short, unsigned short, unsigned short, unsigned short*) {
    return kNotAvailable;
}
int Send(Communication_Legacy*, unsigned char*, int, int) { return kNotAvailable; }
int Receive(Communication_Legacy*, unsigned char*, int, int, int*) { return kNotAvailable; }
int AccessDaughterCardRegister(Communication_Legacy*, unsigned short, unsigned short, unsigned short,
                               unsigned short, unsigned short*) {
    return kNotAvailable;
}
int GetEthernetInfo(Communication_Legacy*, EthInfo*, bool) { return kNotAvailable; }
int SetEthernetInfo(Communication_Legacy*, EthInfo, bool) { return kNotAvailable; }
int SetDHCPMode(Communication_Legacy*, bool, bool) { return kNotAvailable; }
int GetDHCPMode(Communication_Legacy*, bool, bool& on) {
    on = false;
    return kNotAvailable;
}

// The legacy board's listing is the transport's listing; until the board
// classes exist it runs on a USB transport made for the call.
int GetAllUsbDevices(Communication_Legacy*, unsigned short* vendorIds, unsigned short* productIds,
                     unsigned short* portNumbers, QXDEVICES* kinds, int* count, int capacity) {
    VXConnection::Usb usb;
    return usb.get_all_devices(vendorIds, productIds, portNumbers, kinds, count, capacity);
}

int GetBoardInfo(Communication_Legacy*, BrdInfo*) { return kNotAvailable; }
int SendBinaryData(Communication_Legacy*, unsigned char*, int, int, char*, DATATRANSFERSTATUS*) {
    return kNotAvailable;
}
int StoreCalibValues(Communication_Legacy*, unsigned char, unsigned long, double*, int) { return kNotAvailable; }
int GetCalibValues(Communication_Legacy*, unsigned char, unsigned long, double*, int) { return kNotAvailable; }

}  // namespace LegacyDispatch
