#pragma once
// The register list of the Si534x calculators: two parallel vectors of chip
// register addresses (page in the high byte) and values, in write order.

#include <initializer_list>
#include <utility>
#include <vector>

namespace QXDSO {

// Appends one pair: the address to the address list, then the value.
inline void AppendRegister(std::vector<unsigned short>& addresses, std::vector<unsigned short>& values,
                           unsigned short address, unsigned short value) {
    addresses.push_back(address);
    values.push_back(value);
}

// Appends a field of `bytes` consecutive registers from `firstAddress`, least
// significant byte first: register k receives bits 8k+7..8k of the value.
inline void AppendRegisterField(std::vector<unsigned short>& addresses, std::vector<unsigned short>& values,
                                unsigned short firstAddress, unsigned long long value, int bytes) {
    for (int k = 0; k < bytes; ++k) {
        unsigned short byte = k < 8 ? static_cast<unsigned short>((value >> (8 * k)) & 0xFFu) : 0;
        AppendRegister(addresses, values, static_cast<unsigned short>(firstAddress + k), byte);
    }
}

// Every address of the inclusive ranges (first, last), range by range.
inline std::vector<unsigned short> ExpandAddressRanges(
    std::initializer_list<std::pair<unsigned short, unsigned short>> ranges) {
    std::vector<unsigned short> out;
    for (const auto& r : ranges)
        for (unsigned a = r.first; a <= r.second; ++a) out.push_back(static_cast<unsigned short>(a));
    return out;
}

}  // namespace QXDSO
