#pragma once
// Calibration images of the generator boards, built byte by byte from the
// board's image layout (independently of the driver's reader and writer),
// for presetting the simulated generator board's flash at 0xA0400.

#include "support/LoopbackServer.h"

#include <cstring>
#include <vector>

namespace testsupport {

constexpr uint32_t kGeneratorCalibrationImage = 0xA0400;

// Calibration tables in the caller's shape: [8][5] entries, addressed through
// pointer arrays as the driver expects them.
struct CalTables {
    double coefficients[8][5][7] = {};
    int taps[8][5][8] = {};
    int counts[8][5] = {};

    CalTables() {
        for (int c = 0; c < 8; ++c) {
            for (int m = 0; m < 5; ++m) {
                coefficientRows[c][m] = coefficients[c][m];
                tapRows[c][m] = taps[c][m];
            }
            coefficientTable[c] = coefficientRows[c];
            tapTable[c] = tapRows[c];
            countTable[c] = counts[c];
        }
    }
    CalTables(const CalTables&) = delete;
    CalTables& operator=(const CalTables&) = delete;

    double*** C() { return coefficientTable; }
    int*** T() { return tapTable; }
    int** N() { return countTable; }

    // A distinct, recognisable entry everywhere.
    void FillDistinct() {
        for (int c = 0; c < 8; ++c) {
            for (int m = 0; m < 5; ++m) {
                for (int k = 0; k < 7; ++k) coefficients[c][m][k] = c * 100 + m * 10 + k + 0.25;
                for (int k = 0; k < 8; ++k) taps[c][m][k] = (k % 2 == 0 ? -1 : 1) * (c * 50 + m * 7 + k);
                counts[c][m] = (c + m) % 2 == 0 ? 3 : 7;
            }
        }
    }

    bool operator==(const CalTables& o) const {
        return std::memcmp(coefficients, o.coefficients, sizeof coefficients) == 0 &&
               std::memcmp(taps, o.taps, sizeof taps) == 0 && std::memcmp(counts, o.counts, sizeof counts) == 0;
    }

private:
    double* coefficientRows[8][5];
    double** coefficientTable[8];
    int* tapRows[8][5];
    int** tapTable[8];
    int* countTable[8];
};

struct ImageDate {
    int year = 2025, month = 6, day = 15, hour = 13, minute = 45, second = 30, dst = 1;
};

// The 4096-byte image: 40 records of 96 bytes (index 5 x channel + mode),
// 0xFF filler, mode byte at 0xFEF, date at 0xFF0, 64-bit big-endian byte sum
// of 0..0xFF7 at 0xFF8.
Bytes BuildImage(const CalTables& t, uint8_t modeByte, const ImageDate& date = ImageDate());

// One usable entry: level = 2 A + 10 between 1 and 50, scaling reference 100.
void SetEntry(CalTables& t, int channel, int mode, int count, std::vector<int> taps);

}  // namespace testsupport
