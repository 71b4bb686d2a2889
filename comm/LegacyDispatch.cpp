#include "comm/LegacyDispatch.h"

#include "comm/FPGA.h"
#include "comm/Micro.h"

namespace LegacyDispatch {

namespace {
constexpr int kFailure = 1;
constexpr int kNoInstance = 4;
}  // namespace

Communication_Legacy* Create(int boardType, int connectionType) {
    const auto type = static_cast<CONNECTIONTYPE>(connectionType);
    if (boardType == 2) return new FPGA(type);
    return new Micro(type);
}

void Release(Communication_Legacy* board) { delete board; }

int Connect(Communication_Legacy* board, char* address) {
    return board ? board->Connect(address) : kNoInstance;
}

int Disconnect(Communication_Legacy* board) { return board ? board->Disconnect() : kNoInstance; }

int AccessBoardRegister(Communication_Legacy* board, unsigned short direction, unsigned short device,
                        unsigned short reg, unsigned short* value) {
    if (board == nullptr) return kNoInstance;
    if (value == nullptr) return kFailure;
    return board->AccessBoardRegister(direction, device, reg, value);
}

int Send(Communication_Legacy* board, unsigned char* data, int length, int timeout) {
    return board ? board->Send(data, length, timeout) : kNoInstance;
}

int Receive(Communication_Legacy* board, unsigned char* buffer, int size, int timeout, int* received) {
    return board ? board->Receive(buffer, size, timeout, received) : kNoInstance;
}

int AccessDaughterCardRegister(Communication_Legacy* board, unsigned short direction, unsigned short selectRegister,
                               unsigned short dataRegister, unsigned short daughterCardRegister,
                               unsigned short* value) {
    if (board == nullptr) return kNoInstance;
    return board->AccessDaughterCardRegister(direction, selectRegister, dataRegister, daughterCardRegister, value);
}

int GetEthernetInfo(Communication_Legacy* board, EthInfo* info, bool registerForm) {
    return board ? board->GetEthernetInfo(info, registerForm) : kNoInstance;
}

int SetEthernetInfo(Communication_Legacy* board, EthInfo info, bool registerForm) {
    return board ? board->SetEthernetInfo(info, registerForm) : kNoInstance;
}

int SetDHCPMode(Communication_Legacy* board, bool on, bool registerForm) {
    return board ? board->SetDHCPMode(on, registerForm) : kNoInstance;
}

int GetDHCPMode(Communication_Legacy* board, bool registerForm, bool& on) {
    if (board == nullptr) {
        on = false;
        return kNoInstance;
    }
    return board->GetDHCPMode(registerForm, on);
}

int GetAllUsbDevices(Communication_Legacy* board, unsigned short* vendorIds, unsigned short* productIds,
                     unsigned short* portNumbers, QXDEVICES* kinds, int* count, int capacity) {
    if (board == nullptr) return kFailure;
    return board->GetAllUsbDevices(vendorIds, productIds, portNumbers, kinds, count, capacity);
}

int GetBoardInfo(Communication_Legacy* board, BrdInfo* info) {
    return board ? board->GetBoardInfo(info) : kNoInstance;
}

int SendBinaryData(Communication_Legacy* board, unsigned char* image, int length, int timeout, char* address,
                   DATATRANSFERSTATUS* status) {
    return board ? board->SendBinaryData(image, length, timeout, address, status) : kNoInstance;
}

int StoreCalibValues(Communication_Legacy* board, unsigned char device, unsigned long address, double* values,
                     int count) {
    return board ? board->StoreCalibValues(device, address, values, count) : kNoInstance;
}

int GetCalibValues(Communication_Legacy* board, unsigned char device, unsigned long address, double* values,
                   int count) {
    return board ? board->GetCalibValues(device, address, values, count) : kNoInstance;
}

}  // namespace LegacyDispatch
