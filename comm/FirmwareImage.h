#pragma once
// Firmware image upload of the FPGA boards (both generations): packet 0x99
// with length and checksum, a 30-second pause while the board programs
// itself, reconnection on TCP port 7, status request 0x0A.

#include "comm/BoardRecords.h"
#include "comm/ByteTransport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace FirmwareImage {

constexpr int kBoardPort = 7;
constexpr int kProgrammingPauseSeconds = 30;
constexpr uint8_t kImageHeader = 0x99;

// The board's image checksum (the one of every board image upload,
// QXDSO::BoardWire::ImageChecksum).
uint32_t Checksum(const uint8_t* image, size_t length);

// 0x99, length (4 bytes, little-endian), checksum (4 bytes, big-endian), image.
std::vector<uint8_t> BuildPacket(const uint8_t* image, size_t length);

// Runs the upload over the link; 0 when the board reported success, else 1.
// The status tells the stage reached. The pause goes through WaitClock.
int Upload(VXConnection::ConnectionManager& link, unsigned char* image, int length, int timeout,
           const char* address, DATATRANSFERSTATUS* status);

}  // namespace FirmwareImage
