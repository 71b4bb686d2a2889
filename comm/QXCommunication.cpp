#include "comm/QXCommunication.h"

#include "comm/FPGA_RTOS.h"
#include "comm/LegacyDispatch.h"
#include "comm/Micro_RTOS.h"
#include "signal/HandleRegistry.h"

#include <cstring>
#include <new>
#include <vector>

struct CommunicationHandle {
    int boardType;
    int connectionType;
    Communication_Legacy* legacy;
    Communication_RTOS* rtos;
};

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kNoInstance = 4;
constexpr int kNotAvailable = 5;
constexpr unsigned char kBlockMode = 0x1D;

enum class Generation { Rtos, Legacy, Unknown };

Generation GenerationOf(const CommunicationHandle* h) {
    if (h->boardType == 0 || h->boardType == 1) return Generation::Rtos;
    if (h->boardType == 2 || h->boardType == 3) return Generation::Legacy;
    return Generation::Unknown;
}

using Handles = HandleRegistry<CommunicationHandle>;

// A handle that createInstance gave out and destroyInstance has not freed.
bool Live(const CommunicationHandle* h) { return Handles::Instance().Contains(h); }

// Releases the board (and its transport), then the handle.
void Free(CommunicationHandle* h) {
    delete h->rtos;
    if (h->legacy != nullptr) LegacyDispatch::Release(h->legacy);
    delete h;
}

bool OverEthernet(const CommunicationHandle* h) { return h->connectionType == 0; }

// Copies a text into a fixed field, always NUL-terminated.
template <size_t N>
void CopyText(char (&to)[N], const char (&from)[N]) {
    size_t n = strnlen(from, N - 1);
    std::memcpy(to, from, n);
    to[n] = '\0';
}

void EmptyTexts(EthInfo* info) {
    info->ipAddress[0] = info->subnetMask[0] = info->gateway[0] = info->macAddress[0] = '\0';
}

}  // namespace

extern "C" {

QXCommunicationVersion qxcommunication_APIVersion(void) { return QXCommunicationVersion{1, 0, 0}; }

CommunicationHandle* qxcommunication_createInstance(int boardType, int connectionType) {
    auto* h = new (std::nothrow) CommunicationHandle{};
    if (h == nullptr) return nullptr;
    CONNECTIONTYPE type = static_cast<CONNECTIONTYPE>(connectionType);
    try {
        if (boardType == 0) {
            h->rtos = new FPGA_RTOS(type);
        } else if (boardType == 1) {
            h->rtos = new Micro_RTOS(type);
        } else {
            h->legacy = LegacyDispatch::Create(boardType, connectionType);
        }
    } catch (const std::bad_alloc&) {
        delete h;
        return nullptr;
    }
    h->boardType = boardType;
    h->connectionType = connectionType;
    if (!Handles::Instance().Add(h)) {
        Free(h);
        return nullptr;
    }
    return h;
}

void qxcommunication_destroyInstance(CommunicationHandle* h) {
    // Null, destroyed and never-created handles are ignored.
    if (Handles::Instance().Remove(h)) Free(h);
}

int qxcommunication_openConnection(CommunicationHandle* h, char* address) {
    if (!Live(h)) return kNoInstance;
    switch (GenerationOf(h)) {
        case Generation::Rtos: return h->rtos->Connect(address);
        case Generation::Legacy: return LegacyDispatch::Connect(h->legacy, address);
        default: return kNoInstance;
    }
}

int qxcommunication_closeConnection(CommunicationHandle* h) {
    if (!Live(h)) return kNoInstance;
    switch (GenerationOf(h)) {
        case Generation::Rtos: return h->rtos->Disconnect();
        case Generation::Legacy: return LegacyDispatch::Disconnect(h->legacy);
        default: return kNoInstance;
    }
}

int qxcommunication_accessRegister(CommunicationHandle* h, REGACCESS access, unsigned int reg,
                                   unsigned short* value) {
    if (!Live(h)) return kNoInstance;
    Generation g = GenerationOf(h);
    if (g == Generation::Unknown) return kNoInstance;
    if (value == nullptr) return kFailure;
    Register_Info info{static_cast<unsigned short>(reg & 0xFFFF), static_cast<unsigned short>(reg >> 16)};
    if (g == Generation::Rtos) return h->rtos->AccessBoardRegister(access, info, *value);
    return LegacyDispatch::AccessBoardRegister(h->legacy, static_cast<unsigned short>(access), info.device,
                                               info.reg, value);
}

int qxcommunication_send(CommunicationHandle* h, unsigned char* data, int length, int timeout) {
    if (!Live(h)) return kNoInstance;
    switch (GenerationOf(h)) {
        case Generation::Rtos: return h->rtos->Send(data, length, timeout);
        case Generation::Legacy: return LegacyDispatch::Send(h->legacy, data, length, timeout);
        default: return kNoInstance;
    }
}

int qxcommunication_receive(CommunicationHandle* h, unsigned char* buffer, int size, int timeout, int* received) {
    if (!Live(h)) return kNoInstance;
    switch (GenerationOf(h)) {
        case Generation::Rtos: return h->rtos->Receive(buffer, size, timeout, received);
        case Generation::Legacy: return LegacyDispatch::Receive(h->legacy, buffer, size, timeout, received);
        default: return kNoInstance;
    }
}

int qxcommunication_readBoardID(CommunicationHandle* h, unsigned short* boardId) {
    if (!Live(h)) return kNoInstance;
    Generation g = GenerationOf(h);
    if (g == Generation::Unknown) return kNoInstance;
    if (boardId == nullptr) return kFailure;
    if (g == Generation::Rtos) {
        Register_Info reg{0, 20};
        return h->rtos->AccessBoardRegister(REGACCESS_READ, reg, *boardId);
    }
    return LegacyDispatch::AccessBoardRegister(h->legacy, 0, 0, 20, boardId);
}

static int BlockCall(CommunicationHandle* h, int count, BlockInfo* blocks, unsigned char* data, int* sequence,
                     bool write) {
    if (!Live(h)) return kNoInstance;
    Generation g = GenerationOf(h);
    if (g == Generation::Legacy) return kNotAvailable;
    if (g == Generation::Unknown) return kNoInstance;
    if (sequence == nullptr || count < 0 || (count > 0 && blocks == nullptr)) return kFailure;
    try {
        std::vector<Block_Info> copies(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) copies[static_cast<size_t>(i)] = Block_Info{blocks[i].address, blocks[i].length};
        Block_Info* list = copies.empty() ? nullptr : copies.data();
        return write ? h->rtos->BlockWrite(count, list, data, *sequence, kBlockMode)
                     : h->rtos->BlockRead(count, list, data, *sequence, kBlockMode);
    } catch (const std::bad_alloc&) {
        return kFailure;  // no memory for the request: nothing more is sent
    }
}

int qxcommunication_blockWrite(CommunicationHandle* h, int count, BlockInfo* blocks, unsigned char* data,
                               int* sequence) {
    return BlockCall(h, count, blocks, data, sequence, true);
}

int qxcommunication_blockRead(CommunicationHandle* h, int count, BlockInfo* blocks, unsigned char* buffer,
                              int* sequence) {
    return BlockCall(h, count, blocks, buffer, sequence, false);
}

int qxcommunication_accessDaughterCardRegister(CommunicationHandle* h, unsigned short direction,
                                               unsigned short selectRegister, unsigned short dataRegister,
                                               unsigned short daughterCardRegister, unsigned short* value) {
    if (!Live(h)) return kNoInstance;
    if (GenerationOf(h) == Generation::Rtos) return kNotAvailable;
    return LegacyDispatch::AccessDaughterCardRegister(h->legacy, direction, selectRegister, dataRegister,
                                                      daughterCardRegister, value);
}

int qxcommunication_getEthernetInfo(CommunicationHandle* h, EthInfo* info) {
    if (!Live(h)) return kNoInstance;
    Generation g = GenerationOf(h);
    if (g == Generation::Unknown) return kNoInstance;
    if (info == nullptr) return kFailure;
    EthInfo temp{};
    int r = g == Generation::Rtos ? h->rtos->GetEthernetInfo(&temp, OverEthernet(h))
                                  : LegacyDispatch::GetEthernetInfo(h->legacy, &temp, OverEthernet(h));
    if (r != kSuccess) {
        EmptyTexts(info);
        return r;
    }
    CopyText(info->ipAddress, temp.ipAddress);
    CopyText(info->subnetMask, temp.subnetMask);
    CopyText(info->gateway, temp.gateway);
    CopyText(info->macAddress, temp.macAddress);
    return kSuccess;
}

int qxcommunication_setEthernetInfo(CommunicationHandle* h, EthInfo info) {
    if (!Live(h)) return kNoInstance;
    Generation g = GenerationOf(h);
    if (g == Generation::Unknown) return kNoInstance;
    EthInfo fresh{};
    CopyText(fresh.ipAddress, info.ipAddress);
    CopyText(fresh.subnetMask, info.subnetMask);
    CopyText(fresh.gateway, info.gateway);
    CopyText(fresh.macAddress, info.macAddress);
    return g == Generation::Rtos ? h->rtos->SetEthernetInfo(fresh, OverEthernet(h))
                                 : LegacyDispatch::SetEthernetInfo(h->legacy, fresh, OverEthernet(h));
}

int qxcommunication_setDHCPMode(CommunicationHandle* h, bool on) {
    if (!Live(h)) return kNoInstance;
    switch (GenerationOf(h)) {
        case Generation::Rtos: return h->rtos->SetDHCPMode(on, OverEthernet(h));
        case Generation::Legacy: return LegacyDispatch::SetDHCPMode(h->legacy, on, OverEthernet(h));
        default: return kNoInstance;
    }
}

int qxcommunication_getDHCPMode(CommunicationHandle* h, bool* on) {
    if (!Live(h)) return kNoInstance;
    Generation g = GenerationOf(h);
    if (g == Generation::Unknown) return kNoInstance;
    if (on == nullptr) return kFailure;
    return g == Generation::Rtos ? h->rtos->GetDHCPMode(OverEthernet(h), *on)
                                 : LegacyDispatch::GetDHCPMode(h->legacy, OverEthernet(h), *on);
}

int qxcommunication_getAllUsbDevices(unsigned short* vendorIds, unsigned short* productIds,
                                     unsigned short* portNumbers, QXDEVICES* kinds, int* count, int capacity) {
    if (count == nullptr || *count < 0 || capacity < 0 || (capacity > 0 && kinds == nullptr)) return kFailure;
    int first = *count;
    std::vector<QXDEVICES> work;
    try {
        work.assign(static_cast<size_t>(capacity), QXDEVICE_NONE);
    } catch (const std::bad_alloc&) {
        return kFailure;
    }
    CommunicationHandle* temp = qxcommunication_createInstance(2, 1);
    if (temp == nullptr) return kFailure;
    int r = LegacyDispatch::GetAllUsbDevices(temp->legacy, vendorIds, productIds, portNumbers,
                                             work.empty() ? nullptr : work.data(), count, capacity);
    // Only the entries this listing appended are copied; those before stay the caller's.
    for (int i = first; i < *count && i < capacity; ++i) kinds[i] = work[static_cast<size_t>(i)];
    qxcommunication_destroyInstance(temp);
    return r;
}

int qxcommunication_getBoardInfo(CommunicationHandle* h, BrdInfo* info) {
    if (!Live(h)) return kNoInstance;
    Generation g = GenerationOf(h);
    if (g == Generation::Unknown) return kNoInstance;
    if (info == nullptr) return kFailure;
    BrdInfo temp{};
    int r = g == Generation::Rtos ? h->rtos->GetBoardInfo(&temp) : LegacyDispatch::GetBoardInfo(h->legacy, &temp);
    if (r != kSuccess) {
        info->boardId = 0;
        info->hardwareRevision[0] = info->firmwareVersion[0] = info->reserved[0] = info->serialNumber[0] = '\0';
        return r;
    }
    info->boardId = temp.boardId;
    CopyText(info->hardwareRevision, temp.hardwareRevision);
    CopyText(info->firmwareVersion, temp.firmwareVersion);
    CopyText(info->serialNumber, temp.serialNumber);
    info->reserved[0] = '\0';
    return kSuccess;
}

int qxcommunication_sendBinaryData(CommunicationHandle* h, unsigned char* image, int length, int timeout,
                                   char* address) {
    if (!Live(h)) return kNoInstance;
    DATATRANSFERSTATUS status = DATATRANSFER_SENDING;
    switch (GenerationOf(h)) {
        case Generation::Rtos: return h->rtos->SendBinaryData(image, length, timeout, address, &status);
        case Generation::Legacy:
            return LegacyDispatch::SendBinaryData(h->legacy, image, length, timeout, address, &status);
        default: return kNoInstance;
    }
}

int qxcommunication_storeCalibValues(CommunicationHandle* h, unsigned char device, unsigned long address,
                                     double* values, int count) {
    if (!Live(h)) return kNoInstance;
    if (GenerationOf(h) == Generation::Rtos) return kNotAvailable;
    return LegacyDispatch::StoreCalibValues(h->legacy, device, address, values, count);
}

int qxcommunication_getCalibValues(CommunicationHandle* h, unsigned char device, unsigned long address,
                                   double* values, int count) {
    if (!Live(h)) return kNoInstance;
    if (GenerationOf(h) == Generation::Rtos) return kNotAvailable;
    return LegacyDispatch::GetCalibValues(h->legacy, device, address, values, count);
}

}  // extern "C"
