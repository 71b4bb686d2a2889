// The user filter chain: the filter configuration file, its FIR and DFE
// sections run on one pattern period, and the single-kernel filters. The
// period working copy and its write-back, which the equalisers and the
// normalising filter share, live here too.

#include "scope/api/QXDSOAPI.h"

#include <climits>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <locale>
#include <sstream>

#include "signal/Convolution.h"
#include "signal/NumberText.h"

namespace {

// Section names of the filter kinds, indexed by value + 1.
const char* const kFilterTypeNames[] = {"Undefined", "FIR",  "Bessel Thomson",  "CTLE",
                                        "De-Embedding", "DFE", "FFE", "Moving Average"};

// Numbers read one after the other as a stream reads a double; a comma right
// after a number is skipped; the list ends where no number can be read.
std::vector<double> ReadNumberList(const std::string& line) {
    std::istringstream in(line);
    Classic(in);
    std::vector<double> values;
    double value = 0.0;
    while (in >> value) {
        values.push_back(value);
        if (in.peek() == ',') {
            in.get();
        }
    }
    return values;
}

}  // namespace

bool QXDSOAPI::ConfigureFilters(int samplesPerUI, std::string path) {
    if (samplesPerUI < 1) {
        return false;
    }
    configuration.samplesPerUi = samplesPerUI;
    activePatternProcessing = true;
    filterConfigurationLines.clear();
    try {
        std::ifstream file(path);
        Classic(file);
        if (file.is_open()) {
            std::string line;
            while (std::getline(file, line)) {
                filterConfigurationLines.push_back(line);
            }
        }
    } catch (const std::exception&) {
        filterConfigurationLines.clear();
    }
    return !filterConfigurationLines.empty();
}

bool QXDSOAPI::ClearFilters() {
    filterConfigurationLines.clear();
    return true;
}

std::string QXDSOAPI::GetFilterConfigHeader(FilterType type) {
    // In 64 bits: the largest int32_t value plus one must not overflow.
    const long long index = static_cast<long long>(type) + 1;
    const long long count = static_cast<long long>(sizeof(kFilterTypeNames) / sizeof(kFilterTypeNames[0]));
    if (index < 0 || index >= count) {
        return ":";
    }
    return std::string(kFilterTypeNames[index]) + ":";
}

void QXDSOAPI::ApplyFilters() {
    std::vector<double> w;
    if (!PeriodWorkingCopy(w)) {
        return;
    }
    const std::string firHeader = GetFilterConfigHeader(FILTER_FIR);
    double clockDelayPs = 0.0;
    for (size_t k = 0; k + 1 < filterConfigurationLines.size(); ++k) {
        const std::string& line = filterConfigurationLines[k];
        const std::string& value = filterConfigurationLines[k + 1];
        if (line == firHeader) {
            const std::vector<double> kernel = ReadNumberList(value);
            // A value line without a number is skipped: an empty kernel
            // would zero the period.
            if (!kernel.empty()) {
                w = Convolution::CircularConv(w, kernel);
            }
        } else if (line == lineClockDelay) {
            clockDelayPs = ClassicStrtod(value.c_str());
        } else if (line == lineDfeTap) {
            w = filters.ApplyDfe(w, configuration.patternLength, configuration.samplesPerUi, configuration.dataRate,
                                 clockDelayPs, ReadNumberList(value), static_cast<E_SIGNAL_CODING>(currentCoding),
                                 configuration.doubledQPattern, true);
        }
    }
    PeriodWriteBack(w);
}

std::vector<double> QXDSOAPI::ApplyFilter(std::vector<double> samples, std::vector<double> kernel) {
    return Convolution::CircularConv(std::move(samples), std::move(kernel));
}

const std::vector<double>& QXDSOAPI::ApplyFilter(const std::vector<double>& kernel) {
    const size_t n = recordLength > 0 ? static_cast<size_t>(recordLength) : 0;
    voltage.resize(n, 0.0);
    if (n > 0) {
        voltage = Convolution::CircularConv(voltage, kernel);
    }
    rawVoltage = voltage;
    voltage.insert(voltage.end(), rawVoltage.begin(), rawVoltage.end());
    return voltage;
}

bool QXDSOAPI::PeriodWorkingCopy(std::vector<double>& w) const {
    const long long patternLength = configuration.patternLength;
    const long long samplesPerUi = configuration.samplesPerUi;
    if (patternLength <= 0 || samplesPerUi <= 0) {
        return false;
    }
    const long long count = patternLength * samplesPerUi;
    if (count > INT_MAX || static_cast<unsigned long long>(count) > voltage.size()) {
        return false;
    }
    w.assign(voltage.begin(), voltage.begin() + count);
    return true;
}

void QXDSOAPI::PeriodWriteBack(const std::vector<double>& w) {
    voltage.assign(w.begin(), w.end());
    voltage.insert(voltage.end(), w.begin(), w.end());
}
