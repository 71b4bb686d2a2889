/*
 * Serialises calibration tables into a flash image and fills single table entries for tests.
 * SetEntry prepares the tables in memory, and BuildImage then lays them out as bytes, with the
 * checksum last because it covers everything before it.
 */
#include "support/GeneratorCalibrationImage.h"

#include <cstring>

namespace testsupport {

// The 4096-byte image: 40 records of 96 bytes (index 5 x channel + mode),
// 0xFF filler, mode byte at 0xFEF, date at 0xFF0, 64-bit big-endian byte sum
// of 0..0xFF7 at 0xFF8.
Bytes BuildImage(const CalTables& t, uint8_t modeByte, const ImageDate& date) {
    // Records end at 40 x 96 = 0xF00. The gap up to the mode byte and the unused bytes 58..63 and
    // 80..95 of each record keep the filler, which counts in the sum.
    Bytes image(4096, 0xFF);
    for (int c = 0; c < 8; ++c) {
        for (int m = 0; m < 5; ++m) {
            // For c = 2 and m = 3 the record index is 13, so it starts at 1248 (0x4E0).
            const size_t at = 96u * (5u * c + m);
            for (int k = 0; k < 7; ++k) {
                uint64_t bits;
                std::memcpy(&bits, &t.coefficients[c][m][k], 8);
                // Coefficients are stored low byte first, whereas counts, taps and the year are
                // stored high byte first.
                for (int b = 0; b < 8; ++b) image[at + 8 * k + b] = static_cast<uint8_t>(bits >> (8 * b));
            }
            image[at + 56] = static_cast<uint8_t>((t.counts[c][m] >> 8) & 0xFF);
            image[at + 57] = static_cast<uint8_t>(t.counts[c][m] & 0xFF);
            for (int k = 0; k < 8; ++k) {
                // Negative taps keep their two's complement form: -1 becomes 0xFF, 0xFF.
                image[at + 64 + 2 * k] = static_cast<uint8_t>((t.taps[c][m][k] >> 8) & 0xFF);
                image[at + 65 + 2 * k] = static_cast<uint8_t>(t.taps[c][m][k] & 0xFF);
            }
        }
    }
    image[0xFEF] = modeByte;
    image[0xFF0] = static_cast<uint8_t>(date.year >> 8);
    image[0xFF1] = static_cast<uint8_t>(date.year & 0xFF);
    image[0xFF2] = static_cast<uint8_t>(date.month);
    image[0xFF3] = static_cast<uint8_t>(date.day);
    image[0xFF4] = static_cast<uint8_t>(date.hour);
    image[0xFF5] = static_cast<uint8_t>(date.minute);
    image[0xFF6] = static_cast<uint8_t>(date.second);
    image[0xFF7] = static_cast<uint8_t>(date.dst);
    uint64_t sum = 0;
    for (int i = 0; i < 0xFF8; ++i) sum += image[i];
    for (int b = 0; b < 8; ++b) image[0xFF8 + b] = static_cast<uint8_t>(sum >> (56 - 8 * b));
    return image;
}

// One usable entry: level = 2 A + 10 between 1 and 50, scaling reference 100.
void SetEntry(CalTables& t, int channel, int mode, int count, std::vector<int> taps) {
    // The channel counts from 1 here, the mode from 0.
    double* c = t.coefficients[channel - 1][mode];
    const double values[7] = {0, 0, 2, 10, 1, 50, 0};
    std::memcpy(c, values, sizeof values);
    for (int k = 0; k < 8; ++k) t.taps[channel - 1][mode][k] = k < static_cast<int>(taps.size()) ? taps[k] : -1;
    // Slot 7 is overwritten after the loop, so at most seven of the caller's taps survive: {3, 5}
    // gives 3, 5, five times -1, then 100.
    t.taps[channel - 1][mode][7] = 100;
    t.counts[channel - 1][mode] = count;
}

}  // namespace testsupport
