#pragma once
// Records and enumerations shared by the board classes of both firmware
// generations and the qxcommunication_* C interface. Plain C layouts, so the
// C interface header can be used from C as well.

#ifdef __cplusplus
#include <cstdint>
#define QX_ENUM(name, type) enum name : type
#else
#include <stdbool.h>
#include <stdint.h>
#define QX_ENUM(name, type) typedef enum name
#endif

// How a board is reached: 0 Ethernet (TCP), any other value USB.
QX_ENUM(CONNECTIONTYPE, int){CONNECTION_ETHERNET = 0, CONNECTION_USB = 1}
#ifndef __cplusplus
CONNECTIONTYPE
#endif
;

// Register access direction: 0 read, 1 write (RTOS boards take any non-zero value as write).
QX_ENUM(REGACCESS, int){REGACCESS_READ = 0, REGACCESS_WRITE = 1}
#ifndef __cplusplus
REGACCESS
#endif
;

// Device kinds of the USB-attached instrument boards (0: no kind).
QX_ENUM(QXDEVICES, int){
    QXDEVICE_NONE = 0, QXDEVICE_01, QXDEVICE_02, QXDEVICE_03, QXDEVICE_04, QXDEVICE_05, QXDEVICE_06,
    QXDEVICE_07, QXDEVICE_08, QXDEVICE_09, QXDEVICE_10, QXDEVICE_11, QXDEVICE_12, QXDEVICE_13,
    QXDEVICE_14, QXDEVICE_15, QXDEVICE_16, QXDEVICE_17, QXDEVICE_18, QXDEVICE_19, QXDEVICE_20,
    QXDEVICE_21, QXDEVICE_22, QXDEVICE_23, QXDEVICE_24, QXDEVICE_25, QXDEVICE_26, QXDEVICE_27}
#ifndef __cplusplus
QXDEVICES
#endif
;

// Stage or outcome of a firmware image upload.
QX_ENUM(DATATRANSFERSTATUS, int){
    DATATRANSFER_SENDING = 0,         // sending the image, later the status request
    DATATRANSFER_WAITING_STATUS = 1,  // status request sent, waiting for the reply
    DATATRANSFER_UNKNOWN_CODE = 2,    // status reply with a code above 6
    DATATRANSFER_DONE = 4,            // image sent; after the reply: the board reported success
    DATATRANSFER_RECONNECTING = 5,    // reconnecting after the pause
    DATATRANSFER_BOARD_ERROR_1 = 6,   // board error codes 1 to 6 give 6 to 11
    DATATRANSFER_BOARD_ERROR_2 = 7,
    DATATRANSFER_BOARD_ERROR_3 = 8,
    DATATRANSFER_BOARD_ERROR_4 = 9,
    DATATRANSFER_BOARD_ERROR_5 = 10,
    DATATRANSFER_BOARD_ERROR_6 = 11}
#ifndef __cplusplus
DATATRANSFERSTATUS
#endif
;

#undef QX_ENUM

// A board register: the RTOS boards use only the register (a one-byte block
// address), the device belongs to the legacy boards. Packed into 32 bits the
// register is in bits 31..16 and the device in bits 15..0.
typedef struct Register_Info {
    unsigned short device;
    unsigned short reg;
} Register_Info;

// Board identity; all texts NUL-terminated.
typedef struct BrdInfo {
    unsigned short boardId;
    char hardwareRevision[8];
    char firmwareVersion[8];
    char reserved[8];
    char serialNumber[21];
} BrdInfo;

// Network settings: dotted-decimal addresses and the MAC as XX:XX:XX:XX:XX:XX.
typedef struct EthInfo {
    char ipAddress[16];
    char subnetMask[16];
    char gateway[16];
    char macAddress[18];
} EthInfo;

// One block of the RTOS register space: start address (bits 23..0 travel) and length.
typedef struct Block_Info {
    int address;
    int length;
} Block_Info;

// The callers' block record of the C interface (same layout as Block_Info).
typedef struct BlockInfo {
    int address;
    int length;
} BlockInfo;
