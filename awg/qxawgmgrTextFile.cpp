// The waveform text file: one item per line, LF line ends, sections
// "[SOURCE]", "[FREQUENCY OUT]", "[LINE RATE OUT]", "[OSR]", "[DATA LENGTH]"
// and "[DATA]" (one sample per line to the end of the file). The reader also
// takes CR LF line ends, other section orders and files without "[SOURCE]".
// Numbers always use a full stop, whatever the process locale.

#include "awg/AWGManagerInstance.h"
#include "signal/NumberText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>

using AWGManager::Guarded;
using AWGManager::kInvalidArgument;
using AWGManager::kSuccess;
using AWGManager::SaturatedSample;

namespace {

const char* const kSource = "[SOURCE]";
const char* const kSourceName = "QX-AWG API";
const char* const kFrequency = "[FREQUENCY OUT]";
const char* const kLineRate = "[LINE RATE OUT]";
const char* const kOsr = "[OSR]";
const char* const kLength = "[DATA LENGTH]";
const char* const kData = "[DATA]";
const char* const kLowOsr = "Low OSR";
const char* const kHighOsr = "High OSR";

// %.12g in the classic locale.
std::string GeneralText(double v) {
    std::ostringstream out;
    Classic(out) << std::setprecision(12) << v;
    return out.str();
}

// The decimal number at the start of a line as strtod reads it in the "C"
// locale: leading white space skipped, 0.0 when there is none.
double LeadingDouble(const std::string& line) { return ClassicStrtod(line.c_str()); }

// The decimal integer at the start of a line (white space and a sign
// accepted, 0 when there is none), saturated to the 64-bit range.
long long LeadingInteger(const std::string& line) { return std::strtoll(line.c_str(), nullptr, 10); }

int32_t SaturatedInt32(long long v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// One line without its LF and one trailing CR; false at the end of the file.
bool ReadLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// The line after a section name; empty when the file ends there.
std::string ValueLine(std::istream& in) {
    std::string line;
    if (!ReadLine(in, line)) line.clear();
    return line;
}

int Export(const char* path, const AWGWaveformRecord* record) {
    const int64_t count = record->count;
    if (count < 0 || count > QXAWGMGR_MAX_SAMPLES) return kInvalidArgument;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) return kInvalidArgument;
    out << kSource << '\n'
        << kSourceName << '\n'
        << kFrequency << '\n'
        << GeneralText(record->frequency) << '\n'
        << kLineRate << '\n'
        << GeneralText(record->lineRate) << '\n'
        << kOsr << '\n'
        << (record->osr != 0 ? kHighOsr : kLowOsr) << '\n'
        << kLength << '\n'
        << std::to_string(count) << '\n'
        << kData << '\n';
    for (int64_t i = 0; i < count && out; ++i) out << std::to_string(record->samples[i]) << '\n';
    out.close();
    return out.fail() ? kInvalidArgument : kSuccess;
}

int Import(const char* path, AWGWaveformRecord* record) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return kInvalidArgument;
    bool frequencySeen = false, lineRateSeen = false, osrSeen = false, lengthSeen = false, complete = false;
    std::string line;
    while (ReadLine(in, line)) {
        if (line == kFrequency) {
            record->frequency = LeadingDouble(ValueLine(in));
            frequencySeen = true;
        } else if (line == kLineRate) {
            record->lineRate = LeadingDouble(ValueLine(in));
            lineRateSeen = true;
        } else if (line == kOsr) {
            record->osr = ValueLine(in) == kLowOsr ? 0 : 1;
            osrSeen = true;
        } else if (line == kLength) {
            record->count = SaturatedInt32(LeadingInteger(ValueLine(in)));
            lengthSeen = true;
        } else if (line == kData) {
            if (!(frequencySeen && lineRateSeen && osrSeen && lengthSeen)) {
                complete = false;
                continue;
            }
            // Every remaining line is a sample; none past the record's end is stored.
            int64_t lines = 0;
            while (ReadLine(in, line)) {
                if (lines < QXAWGMGR_MAX_SAMPLES)
                    record->samples[lines] = SaturatedSample(static_cast<double>(LeadingInteger(line)));
                ++lines;
            }
            if (lines != record->count || record->count > QXAWGMGR_MAX_SAMPLES) return kInvalidArgument;
            complete = true;
        }
    }
    return complete ? kSuccess : kInvalidArgument;
}

}  // namespace

extern "C" {

int qxawgmgr_exportData(AWGManagerInstance* /*instance*/, const char* path, const AWGWaveformRecord* record) {
    if (path == nullptr || record == nullptr) return kInvalidArgument;
    return Guarded([&] { return Export(path, record); });
}

int qxawgmgr_importData(AWGManagerInstance* /*instance*/, const char* path, AWGWaveformRecord* record) {
    if (path == nullptr || record == nullptr) return kInvalidArgument;
    return Guarded([&] { return Import(path, record); });
}

}  // extern "C"
