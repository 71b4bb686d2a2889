// Calibration image in board flash and the amplitude calibration that turns
// a requested output amplitude into low-rate filter taps and a filter level.

#include "awg/AWGHardware_API.h"
#include "awg/AWGRegisterMap.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>

using namespace AWGRegisters;

namespace {

// Keeps the calibration tables in memory, exchanges them with the flash image or a caller's
// arrays, and uses them to stage an amplitude. LoadCalibration fills the shared tables and lets
// calLoaded record whether the stored checksum matched; ReadCalibration, GetCalAmpLimits and
// CalculateTaps call it first, so flash is read again only while calLoaded is false. SetAmplitude
// chains the rest: CalculateTaps scales the request, checks it against the record and evaluates a
// cubic, then two filter setters stage the result. Line rate, amplitude scale and modulation come
// from pendingConfig, so set them first.
constexpr double kUncalibratedModeDivisor = 1.2;
constexpr uint8_t kErased = 0xFF;
constexpr uint8_t kWrittenCalMode = 1;

// Channel is zero-based here. Records lie channel by channel, so channel 1, mode 2 is record
// kCalModes + 2.
int RecordOffset(int channel, int mode) { return kCalRecordBytes * (kCalModes * channel + mode); }

// Stops before kCalSumOffset, so the stored sum does not count itself. When writing, every field
// below that offset must be in place first.
uint64_t ByteSum(const uint8_t* image) {
    uint64_t sum = 0;
    for (int i = 0; i < kCalSumOffset; ++i) sum += image[i];
    return sum;
}

// True when every level of the three tables is present.
bool TablesPresent(double*** coefficients, int*** taps, int** counts) {
    if (coefficients == nullptr || taps == nullptr || counts == nullptr) return false;
    for (int c = 0; c < kCalChannels; ++c) {
        if (coefficients[c] == nullptr || taps[c] == nullptr || counts[c] == nullptr) return false;
        for (int m = 0; m < kCalModes; ++m) {
            if (coefficients[c][m] == nullptr || taps[c][m] == nullptr) return false;
        }
    }
    return true;
}

// Copies values between existing arrays and leaves the pointers alone, so each side keeps its own
// memory. Both sides need all levels allocated.
void CopyTables(double*** fromCoefficients, int*** fromTaps, int** fromCounts, double*** toCoefficients,
                int*** toTaps, int** toCounts) {
    for (int c = 0; c < kCalChannels; ++c) {
        for (int m = 0; m < kCalModes; ++m) {
            std::memcpy(toCoefficients[c][m], fromCoefficients[c][m], kCalCoefficients * sizeof(double));
            std::memcpy(toTaps[c][m], fromTaps[c][m], kCalTaps * sizeof(int));
            toCounts[c][m] = fromCounts[c][m];
        }
    }
}

}  // namespace

int AWGHardware_API::LoadCalibration(bool force) {
    // An object whose tables went to another by a take-over has none.
    if (calCoefficients == nullptr || calTapWords == nullptr || calTapCounts == nullptr || calDate == nullptr)
        return 1;
    if (!force && calLoaded) return 0;
    uint8_t image[kCalImageBytes] = {};
    BlockInfo block{static_cast<int>(kCalibrationImage), kCalImageBytes};
    const int r = BlockRead(1, &block, image);
    // A failed read leaves the old tables in place but clears calLoaded, so the next call goes
    // back to flash even without force.
    if (r != 0) {
        calLoaded = false;
        return r;
    }
    for (int c = 0; c < kCalChannels; ++c) {
        for (int m = 0; m < kCalModes; ++m) {
            const uint8_t* record = image + RecordOffset(c, m);
            for (int k = 0; k < kCalCoefficients; ++k) calCoefficients[c][m][k] = GetDouble(record + 8 * k);
            // The count is read unsigned but the taps signed, so an erased tap word 0xFFFF becomes
            // -1, the value CalculateTaps looks for.
            calTapCounts[c][m] = Get16(record + kCalCountOffset);
            for (int k = 0; k < kCalTaps; ++k) calTapWords[c][m][k] = GetSigned16(record + kCalTapsOffset + 2 * k);
        }
    }
    // An erased mode byte counts as mode 0, which makes GetCalScalingFactor apply its extra
    // divisor.
    calMode = image[kCalModeByte] == kErased ? 0 : image[kCalModeByte];
    const uint8_t* date = image + kCalDateOffset;
    *calDate = tm();
    // The image holds the full year and a month from 1, while tm counts years from 1900 and months
    // from 0: a stored month 3 becomes 2.
    calDate->tm_year = Get16(date) - 1900;
    calDate->tm_mon = date[2] - 1;
    calDate->tm_mday = date[3];
    calDate->tm_hour = date[4];
    calDate->tm_min = date[5];
    calDate->tm_sec = date[6];
    calDate->tm_isdst = date[7];
    uint64_t stored = 0;
    for (int i = 0; i < 8; ++i) stored = (stored << 8) | image[kCalSumOffset + i];
    // The tables have already been overwritten here, so after a mismatch they hold the rejected
    // data and calLoaded is what keeps it from use. Fully erased flash fails too: its stored sum
    // is all ones, far above any sum of the image bytes.
    calLoaded = stored == ByteSum(image);
    return calLoaded ? 0 : 6;
}

int AWGHardware_API::SaveCalibrationToFlash(double*** coefficients, int*** taps, int** counts) {
    if (!TablesPresent(coefficients, taps, counts)) return 4;
    uint8_t image[kCalImageBytes];
    // Bytes that no field below fills keep the erased value.
    std::memset(image, kErased, sizeof image);
    for (int c = 0; c < kCalChannels; ++c) {
        for (int m = 0; m < kCalModes; ++m) {
            uint8_t* record = image + RecordOffset(c, m);
            // Coefficients go out in the machine's own byte order, unlike the counts, taps, year
            // and sum, which are stored high byte first.
            std::memcpy(record, coefficients[c][m], kCalCoefficients * sizeof(double));
            const uint16_t count = static_cast<uint16_t>(counts[c][m]);
            record[kCalCountOffset] = static_cast<uint8_t>(count >> 8);
            record[kCalCountOffset + 1] = static_cast<uint8_t>(count & 0xFF);
            for (int k = 0; k < kCalTaps; ++k) {
                // The cast keeps the low 16 bits, so a tap of -1 is stored as 0xFF 0xFF and reads
                // back as -1.
                const uint16_t tap = static_cast<uint16_t>(taps[c][m][k]);
                record[kCalTapsOffset + 2 * k] = static_cast<uint8_t>(tap >> 8);
                record[kCalTapsOffset + 2 * k + 1] = static_cast<uint8_t>(tap & 0xFF);
            }
        }
    }
    image[kCalModeByte] = kWrittenCalMode;
    const std::time_t now = std::time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    const uint16_t year = static_cast<uint16_t>(local.tm_year + 1900);
    uint8_t* date = image + kCalDateOffset;
    date[0] = static_cast<uint8_t>(year >> 8);
    date[1] = static_cast<uint8_t>(year & 0xFF);
    date[2] = static_cast<uint8_t>(local.tm_mon + 1);
    date[3] = static_cast<uint8_t>(local.tm_mday);
    date[4] = static_cast<uint8_t>(local.tm_hour);
    date[5] = static_cast<uint8_t>(local.tm_min);
    date[6] = static_cast<uint8_t>(local.tm_sec);
    date[7] = static_cast<uint8_t>(local.tm_isdst > 0 ? 1 : 0);
    // Taken only after records, mode byte and date are written; a later change to a summed byte
    // would make LoadCalibration return 6.
    const uint64_t sum = ByteSum(image);
    for (int i = 0; i < 8; ++i) image[kCalSumOffset + i] = static_cast<uint8_t>(sum >> (56 - 8 * i));
    // One run of the image split in two, with the sum listed after the data it covers. The tables
    // in memory are not changed by this call.
    BlockInfo blocks[2] = {{static_cast<int>(kCalibrationImage), kCalSumOffset},
                           {static_cast<int>(kCalibrationImage + kCalSumOffset), 8}};
    return BlockWrite(2, blocks, image);
}

int AWGHardware_API::SetCalibration(double*** coefficients, int*** taps, int** counts) {
    if (!TablesPresent(coefficients, taps, counts) ||
        !TablesPresent(calCoefficients, calTapWords, calTapCounts))
        return 4;
    CopyTables(coefficients, taps, counts, calCoefficients, calTapWords, calTapCounts);
    // Marking the tables as loaded keeps a later LoadCalibration(false) from replacing them with
    // the flash contents. Nothing is written to the board.
    calMode = kWrittenCalMode;
    calLoaded = true;
    return 0;
}

int AWGHardware_API::ReadCalibration(double*** coefficients, int*** taps, int** counts, tm* date, bool force) {
    if (!TablesPresent(coefficients, taps, counts) || date == nullptr) return 4;
    const int r = LoadCalibration(force);
    if (r != 0) return r;
    CopyTables(calCoefficients, calTapWords, calTapCounts, coefficients, taps, counts);
    *date = *calDate;
    return 0;
}

int AWGHardware_API::GetCalibrationInfo(tm* date, bool* loaded, bool force) {
    if (date == nullptr || loaded == nullptr) return 4;
    const int r = LoadCalibration(force);
    if (r != 0) return r;
    *date = *calDate;
    *loaded = calLoaded;
    return 0;
}

AWGHARDWARE_CALMODE AWGHardware_API::GetCalMode() {
    // The threshold itself belongs to mode 2. Only modes 0 and 2 are chosen here.
    return calRateThreshold <= pendingConfig.lineRate ? AWGHARDWARE_CALMODE_2 : AWGHARDWARE_CALMODE_0;
}

double AWGHardware_API::GetCalScalingFactor(int channel) {
    if (!ValidChannel(channel) || calTapWords == nullptr) return std::numeric_limits<double>::quiet_NaN();
    // The last tap slot of the record serves as the reference for the amplitude scale. With
    // reference 120 and scale 100 the factor is 1.2, or 1.0 when calMode is 0. The tables must be
    // loaded and the scale nonzero, which both callers check beforehand.
    const double reference = calTapWords[channel - 1][GetCalMode()][kCalTaps - 1];
    double factor = reference / static_cast<uint16_t>(pendingConfig.amplitudeScale[channel - 1]);
    if (calMode == 0) factor /= kUncalibratedModeDivisor;
    return factor;
}

int AWGHardware_API::GetCalAmpLimits(int channel, double* minimum, double* maximum) {
    if (!ValidChannel(channel) || minimum == nullptr || maximum == nullptr) return 4;
    const int r = LoadCalibration(false);
    if (r != 0) return r;
    if (pendingConfig.amplitudeScale[channel - 1] == 0) return 1;
    const double factor = GetCalScalingFactor(channel);
    // Entries 4 and 5 bound the scaled amplitude, so dividing by the factor gives limits in the
    // caller's unit: factor 1.2 and an upper bound of 600 give 500.
    const double* c = calCoefficients[channel - 1][GetCalMode()];
    *minimum = c[4] / factor;
    *maximum = c[5] / factor;
    return 0;
}

int AWGHardware_API::CalculateTaps(int channel, double amplitude, AWGHARDWARE_CALMODE mode, int* taps,
                                   double* level) {
    if (!ValidChannel(channel) || taps == nullptr || level == nullptr) return 4;
    if (mode < AWGHARDWARE_CALMODE_0 || mode > AWGHARDWARE_CALMODE_4) return 4;
    const int r = LoadCalibration(false);
    if (r != 0) return r;
    if (!calLoaded) return 6;
    const int i = channel - 1;
    const int count = calTapCounts[i][mode];
    const double* c = calCoefficients[i][mode];
    const int* entryTaps = calTapWords[i][mode];
    if (count != 3 && count != 7) return 6;
    // Seven-tap records are accepted for NRZ only; three-tap records work with any modulation.
    if (count == 7 && pendingConfig.signalModulation[i] != AWGHARDWARE_SIGMODULATION_NRZ) return 7;
    // Eight erased bytes form a NaN, so this turns away a record whose coefficients were not
    // written.
    for (int k = 0; k < kCalCoefficients; ++k) {
        if (std::isnan(c[k])) return 6;
    }
    bool allUnused = true;
    for (int k = 0; k < kCalTaps; ++k) allUnused = allUnused && entryTaps[k] == -1;
    if (allUnused) return 6;
    if (pendingConfig.amplitudeScale[i] == 0) return 1;
    const double a = GetCalScalingFactor(channel) * amplitude;
    // Written as a negated range test so that a NaN amplitude is refused as well.
    if (!(a >= c[4] && a <= c[5])) return 4;
    // A cubic with the highest power first. With coefficients 0, 0, 0.1 and 5, a scaled amplitude
    // of 600 gives level 65; negative results become 0.
    const double polynomial = c[0] * a * a * a + c[1] * a * a + c[2] * a + c[3];
    *level = polynomial > 0 ? polynomial : 0.0;
    // Writes only count entries, so the caller must clear the others. SetAmplitude passes seven
    // zeros because SetLowSRFilter reads all seven, even for a three-tap record.
    for (int k = 0; k < count; ++k) taps[k] = entryTaps[k];
    return 0;
}

int AWGHardware_API::SetAmplitude(int channel, double amplitude, bool apply) {
    int taps[7] = {0, 0, 0, 0, 0, 0, 0};
    double level = 0;
    int r = CalculateTaps(channel, amplitude, GetCalMode(), taps, &level);
    if (r != 0) return r;
    // Taps and level are staged without applying, so the single ApplyIf at the end covers both.
    r = SetLowSRFilter(channel, taps, false);
    if (r != 0) return r;
    r = SetFilterAmplitude(channel, level, false);
    if (r != 0) return r;
    return ApplyIf(apply);
}
