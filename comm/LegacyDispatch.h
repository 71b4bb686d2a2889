#pragma once
// The operations of the C interface on legacy-generation boards (board types
// 2 and 3, and every type outside 0..3 for the legacy-only functions). Each
// function takes the handle's legacy board and passes the call on to it.

#include "comm/BoardRecords.h"

class Communication_Legacy;

namespace LegacyDispatch {

// FPGA for board type 2, Micro for every other type.
Communication_Legacy* Create(int boardType, int connectionType);
void Release(Communication_Legacy* board);

int Connect(Communication_Legacy* board, char* address);
int Disconnect(Communication_Legacy* board);
int AccessBoardRegister(Communication_Legacy* board, unsigned short direction, unsigned short device,
                        unsigned short reg, unsigned short* value);
int Send(Communication_Legacy* board, unsigned char* data, int length, int timeout);
int Receive(Communication_Legacy* board, unsigned char* buffer, int size, int timeout, int* received);
int AccessDaughterCardRegister(Communication_Legacy* board, unsigned short direction, unsigned short selectRegister,
                               unsigned short dataRegister, unsigned short daughterCardRegister,
                               unsigned short* value);
int GetEthernetInfo(Communication_Legacy* board, EthInfo* info, bool registerForm);
int SetEthernetInfo(Communication_Legacy* board, EthInfo info, bool registerForm);
int SetDHCPMode(Communication_Legacy* board, bool on, bool registerForm);
int GetDHCPMode(Communication_Legacy* board, bool registerForm, bool& on);
int GetAllUsbDevices(Communication_Legacy* board, unsigned short* vendorIds, unsigned short* productIds,
                     unsigned short* portNumbers, QXDEVICES* kinds, int* count, int capacity);
int GetBoardInfo(Communication_Legacy* board, BrdInfo* info);
int SendBinaryData(Communication_Legacy* board, unsigned char* image, int length, int timeout, char* address,
                   DATATRANSFERSTATUS* status);
int StoreCalibValues(Communication_Legacy* board, unsigned char device, unsigned long address, double* values,
                     int count);
int GetCalibValues(Communication_Legacy* board, unsigned char device, unsigned long address, double* values,
                   int count);

}  // namespace LegacyDispatch
