#pragma once
// qxcommunication_*: handle-based access to the instrument boards of both
// firmware generations over Ethernet or USB.
//
// Board types: 0 RTOS FPGA board, 1 RTOS microcontroller board, 2 legacy FPGA
// board, 3 legacy microcontroller board. Connection types: 0 Ethernet, any
// other value USB.
//
// Status codes: 0 success, 1 failure, 2 time-out, 3 not connected,
// 4 no instance (a null, destroyed or never-created handle, or a board type
// outside 0..3),
// 5 not available for this board generation or kind.

#include "comm/BoardRecords.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CommunicationHandle CommunicationHandle;

typedef struct QXCommunicationVersion {
    int majorVersion;
    int minorVersion;
    int patchVersion;
} QXCommunicationVersion;

QXCommunicationVersion qxcommunication_APIVersion(void);
CommunicationHandle* qxcommunication_createInstance(int boardType, int connectionType);
// NULL, destroyed and never-created handles are ignored.
void qxcommunication_destroyInstance(CommunicationHandle* handle);
// Ethernet: dotted-quad IPv4 address; USB: "hub port,vendor id,product id" in decimal.
int qxcommunication_openConnection(CommunicationHandle* handle, char* address);
int qxcommunication_closeConnection(CommunicationHandle* handle);
// reg: register in bits 31..16, device in bits 15..0.
int qxcommunication_accessRegister(CommunicationHandle* handle, REGACCESS access, unsigned int reg,
                                   unsigned short* value);
int qxcommunication_send(CommunicationHandle* handle, unsigned char* data, int length, int timeout);
int qxcommunication_receive(CommunicationHandle* handle, unsigned char* buffer, int size, int timeout,
                            int* received);
int qxcommunication_readBoardID(CommunicationHandle* handle, unsigned short* boardId);
// RTOS boards only (types 0 and 1; the legacy types give 5).
//
// blockWrite takes the data of all blocks back to back, in block order, and
// reads exactly this many bytes of `data` for each block, no more:
//   type 0 (RTOS FPGA board):            its length;
//   type 1 (RTOS microcontroller board): its length + 2 (the board's write
//                                        frame carries two bytes more per
//                                        block, sent as the caller gives them).
// So `data` holds the sum of the lengths on type 0, and the sum of the
// lengths + 2 x count on type 1. A type 1 write must fit the board's
// 1024-byte frame, 6 + the sum of (5 + length + 2) bytes; a larger one is
// refused (1) before anything is read or sent.
//
// blockRead fills the blocks' total length into the buffer, no more.
int qxcommunication_blockWrite(CommunicationHandle* handle, int count, BlockInfo* blocks, unsigned char* data,
                               int* sequence);
int qxcommunication_blockRead(CommunicationHandle* handle, int count, BlockInfo* blocks, unsigned char* buffer,
                              int* sequence);
// Legacy boards only.
int qxcommunication_accessDaughterCardRegister(CommunicationHandle* handle, unsigned short direction,
                                               unsigned short selectRegister, unsigned short dataRegister,
                                               unsigned short daughterCardRegister, unsigned short* value);
int qxcommunication_getEthernetInfo(CommunicationHandle* handle, EthInfo* info);
int qxcommunication_setEthernetInfo(CommunicationHandle* handle, EthInfo info);
int qxcommunication_setDHCPMode(CommunicationHandle* handle, bool on);
int qxcommunication_getDHCPMode(CommunicationHandle* handle, bool* on);
// Lists USB-attached boards into the caller's arrays of `capacity` entries,
// appending from *count (set it to 0 first); no handle needed.
int qxcommunication_getAllUsbDevices(unsigned short* vendorIds, unsigned short* productIds,
                                     unsigned short* portNumbers, QXDEVICES* kinds, int* count, int capacity);
int qxcommunication_getBoardInfo(CommunicationHandle* handle, BrdInfo* info);
int qxcommunication_sendBinaryData(CommunicationHandle* handle, unsigned char* image, int length, int timeout,
                                   char* address);
// Legacy boards only.
int qxcommunication_storeCalibValues(CommunicationHandle* handle, unsigned char device, unsigned long address,
                                     double* values, int count);
int qxcommunication_getCalibValues(CommunicationHandle* handle, unsigned char device, unsigned long address,
                                   double* values, int count);

#ifdef __cplusplus
}
#endif
