#include "comm/NetworkText.h"

#include <cstdio>

namespace BoardNetworkText {

bool ParseDottedQuad(const char* text, size_t maxLength, uint8_t out[4]) {
    if (text == nullptr) return false;
    size_t i = 0;
    auto at = [&](size_t k) -> char { return k < maxLength ? text[k] : '\0'; };
    for (int field = 0; field < 4; ++field) {
        if (field > 0) {
            if (at(i) != '.') return false;
            ++i;
        }
        unsigned value = 0;
        size_t digits = 0;
        while (at(i) >= '0' && at(i) <= '9') {
            if (++digits > 3) return false;
            value = value * 10 + static_cast<unsigned>(at(i) - '0');
            ++i;
        }
        if (digits == 0 || value > 255) return false;
        out[field] = static_cast<uint8_t>(value);
    }
    return at(i) == '\0';
}

void FormatDottedQuad(const uint8_t b[4], char out[16]) {
    std::snprintf(out, 16, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

void FormatMac(const uint8_t b[6], char out[18]) {
    std::snprintf(out, 18, "%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
}

}  // namespace BoardNetworkText
