/*
 * Reads a run of EEPROM packets from a high address down to a low one and files each under its
 * distance from the main header. The caller supplies the read function, so the walk knows nothing
 * of the connection. In UsedBytes mode it reads a short header first, works out from it how many
 * bytes the record uses, and fetches only the rest. A failed read stops the walk and leaves the
 * packets read so far in the list.
 */
#include "scope/board/EEpromPacketWalk.h"

#include <algorithm>

namespace QXDSO {

namespace {
// The flag and count bytes are looked up after only headerSize bytes were read, so each must lie
// within them, including the second byte of the 16-bit count.
bool Fits(const EEPromParam& p) {
    if (p.packetSize <= 0 || p.headerSize <= 0 || p.headerSize > p.packetSize) return false;
    if (p.flagByte < 0 || p.flagByte >= p.headerSize || p.flagBit < 0 || p.flagBit > 7) return false;
    if (p.count8Offset < 0 || p.count8Offset >= p.headerSize) return false;
    if (p.count16Offset < 0 || p.count16Offset + 1 >= p.headerSize) return false;
    return true;
}
}  // namespace

bool WalkEEpromPackets(const EEPromParam& param, EEpromPacketList& packets, EEpromWalk walk,
                       const EEpromReader& read) {
    if (!read || param.packetSize <= 0) return false;
    if (walk == EEpromWalk::UsedBytes && !Fits(param)) return false;
    if (param.startAddress < param.endAddress) return true;
    // A start above the top would make the unsigned index subtraction wrap.
    if (param.topAddress < param.startAddress) return false;

    const uint64_t size = static_cast<uint64_t>(param.packetSize);
    std::vector<uint8_t> packet(size);
    for (uint64_t a = param.startAddress;; a -= size) {
        std::fill(packet.begin(), packet.end(), 0);
        if (walk == EEpromWalk::WholePackets) {
            if (!read(a, packet.data(), param.packetSize)) return false;
        } else {
            if (!read(a, packet.data(), param.headerSize)) return false;
            const bool array = (packet[param.flagByte] >> param.flagBit) & 1u;
            long used = 0;
            if (array) {
                const long count = packet[param.count16Offset] | (packet[param.count16Offset + 1] << 8);
                if (count != 0) used = param.arrayExtra + 8 * count;
            } else {
                const long count = packet[param.count8Offset];
                if (count != 0) used = 9 * count + param.singleExtra;
            }
            // A group of 2 uses 9 * 2 + 3 = 21 bytes; a count of 255 would claim 2298 and is cut
            // to the packet.
            used = std::min<long>(used, param.packetSize);
            const long rest = used - param.headerSize;
            if (rest > 0 && !read(a + param.headerSize, packet.data() + param.headerSize, static_cast<int>(rest))) {
                return false;
            }
        }
        packets.emplace_back(size, 0);
        const uint64_t index = (param.topAddress - a) / size;
        if (index >= packets.size()) packets.resize(index + 1, std::vector<uint8_t>(size, 0));
        auto& target = packets[index];
        if (target.size() < size) target.resize(size, 0);
        std::copy(packet.begin(), packet.end(), target.begin());

        // Tested before the step down, as the unsigned address would wrap below zero.
        if (a < param.endAddress + size || a < size) break;
    }
    return true;
}

}  // namespace QXDSO
