#pragma once
// Network settings texts of the boards: dotted-decimal addresses and MAC texts.

#include <cstddef>
#include <cstdint>

namespace BoardNetworkText {

// Reads a dotted-quad address of four numbers 0..255 from at most maxLength
// characters (the text ends at a NUL or at maxLength). False for anything else:
// missing or extra numbers, other separators, values above 255, empty fields.
bool ParseDottedQuad(const char* text, size_t maxLength, uint8_t out[4]);

// Writes "a.b.c.d" (at most 15 characters and the NUL) into out[16].
void FormatDottedQuad(const uint8_t bytes[4], char out[16]);

// Writes six upper-case hexadecimal pairs joined by ':' (17 characters and the NUL) into out[18].
void FormatMac(const uint8_t bytes[6], char out[18]);

}  // namespace BoardNetworkText
