#pragma once
// Raw commands that boards take outside the block protocol, sent straight over
// a byte transport: the network and DHCP commands of the boards' USB link
// (0xF9, 0xFD) and the short binary commands of the SoC scope board that the
// FPGA boards also understand. Every send, and every receive that takes no
// time-out of its own, uses the board time-out of 5 seconds.

#include "comm/BoardRecords.h"
#include "comm/ByteTransport.h"
#include "scope/board/BoardWire.h"

namespace RawBoardCommands {

// Network items of the 0xF9 commands.
enum NetworkItem : unsigned char { kIpAddress = 0, kSubnetMask = 1, kGateway = 2, kMacAddress = 3 };

// Sends the 8-byte "set a network address" command for IP (0), mask (1) and
// gateway (2) in this order; the texts must be valid dotted quads (checked by
// the caller). Stops at the first failing send; no reply is read.
int SetNetworkAddresses(VXConnection::ConnectionManager& link, const uint8_t ip[4], const uint8_t mask[4],
                        const uint8_t gateway[4]);

// Queries IP (0), gateway (2), mask (1) and MAC (3) in this order with the
// 64-byte query and a 6-byte reply each; fills the texts as they arrive and
// stops at the first failure (texts filled before stay filled).
int QueryNetworkAddresses(VXConnection::ConnectionManager& link, EthInfo* info);

// The 4-byte "set DHCP" command {0xFD, 0x00, 0x00, state}; no reply.
int SetDhcp(VXConnection::ConnectionManager& link, bool on);

// Sends a short command of the one-byte protocol (its binary form).
int SendFrame(VXConnection::ConnectionManager& link, const QXDSO::BoardWire::Frame& frame);
// Sends the command and receives its two-byte acknowledgement {command byte,
// 0xBA} within the given time-out; a reply that is no acknowledgement gives 1.
int AckCommand(VXConnection::ConnectionManager& link, const QXDSO::BoardWire::Frame& frame, int timeoutSeconds);

// Register write {0x02, address low, high, value low, high}; the reply must be {0x02, 0xBA}.
int SpiWrite(VXConnection::ConnectionManager& link, unsigned short address, unsigned short value);
// Register read {0x03, address low, high}; the reply must be {0x03, low, high, 0xBA}.
// The value is written only on success.
int SpiRead(VXConnection::ConnectionManager& link, unsigned short address, unsigned short& value);

}  // namespace RawBoardCommands
