// SIRC calibration kernels, one per TIA gain mode: computed from the
// measurement files of the per-device calibration folders and kept as SIRC
// files named by the configuration they were computed for.

#include <cmath>
#include <cstring>
#include <fstream>

#include "scope/api/QXDSOAPI.h"
#include "signal/Convolution.h"
#include "signal/NumberText.h"
#include "signal/ValueLines.h"

namespace {

// Indexed by gain mode in the same order as SircKernel and the gain folders in GenerateSIRCFilter;
// the three must stay in step, or a kernel is saved under another mode's name.
const char* const kSircPrefixes[3] = {"filter_High_", "filter_Low_", "filter_ThirdLevel_"};

// device/prefix + rate_pattern_samples_bandwidth, the numbers as to_string writes them.
std::string SircFilePath(const std::string& device, int mode, double rate, int patternLength, int samplesPerUI,
                         double bandwidth) {
    return device + "/" + kSircPrefixes[mode] + to_string(rate) + "_" + to_string(patternLength) + "_" +
           to_string(samplesPerUI) + "_" + to_string(bandwidth);
}

}  // namespace

// Accepts one folder name made of ASCII letters, digits, dots, hyphens and underscores. "a/b"
// fails on the slash and ".." is refused as a whole, while "a..b" passes.
bool QXDSOAPI::PlainPathComponent(const std::string& name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '.' || c == '-' || c == '_';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

// The device address doubles as the name of its calibration folder, relative to the working
// directory. folder is written only on success.
bool QXDSOAPI::DeviceFolder(std::string& folder) const {
    const char* address = connectionParams.address;
    // The length is bounded by the array, so an address that fills it without a terminating zero
    // is not read past its end.
    const std::string text(address, strnlen(address, sizeof(connectionParams.address)));
    if (!PlainPathComponent(text)) {
        return false;
    }
    folder = text;
    return true;
}

std::vector<double>* QXDSOAPI::SircKernel(int mode) {
    switch (mode) {
        case 0:
            return &sircHighGain;
        case 1:
            return &sircLowGain;
        case 2:
            return &sircThirdLevel;
        default:
            return nullptr;
    }
}

// Writes one value per line and replaces an existing file. The stream is closed before the final
// check so that errors in the last flush count.
bool QXDSOAPI::SaveFile(std::string path, std::vector<double> values) {
    try {
        std::ofstream out(path, std::ios::out | std::ios::trunc);
        Classic(out);
        if (!out.is_open()) {
            return false;
        }
        for (double v : values) {
            out << to_string(v) << '\n';
        }
        out.close();
        return !out.fail();
    } catch (...) {
        return false;
    }
}

// Empties all three kernels before anything can fail, so none from an earlier configuration stays
// in use. One kernel with values is enough for true; those still empty are left for
// GenerateSIRCFilter.
bool QXDSOAPI::LoadSIRCFilter() {
    const auto emptyKernels = [this] {
        for (int mode = 0; mode < 3; ++mode) {
            SircKernel(mode)->clear();
        }
    };
    emptyKernels();
    try {
        std::string device;
        if (!DeviceFolder(device)) {
            return false;
        }
        const ConfigurationParams& c = configuration;
        bool any = false;
        for (int mode = 0; mode < 3; ++mode) {
            std::vector<double>& kernel = *SircKernel(mode);
            AppendValueLines(SircFilePath(device, mode, c.dataRate, c.patternLength, c.samplesPerUi, c.sircBandwidth),
                             kernel);
            any = any || !kernel.empty();
        }
        return any;
    } catch (...) {
        emptyKernels();
        return false;
    }
}

// Computes only the kernels that are empty. After a configuration change LoadSIRCFilter has to run
// first, because it clears them; otherwise the old ones are kept. LoadSIRCFilter builds its file
// names from the configuration, so it finds the files saved here only if the arguments match those
// settings.
bool QXDSOAPI::GenerateSIRCFilter(double dataRate, int patternLength, int samplesPerUI, double bandwidth) {
    try {
        // With playback files present nothing is computed, and true does not mean that kernels
        // exist.
        if (!playbackFiles.empty()) {
            return true;
        }
        std::string device;
        if (!DeviceFolder(device)) {
            return false;
        }
        const std::string referenceFolder = device + "/" + filters.dcaFolder;
        const std::vector<std::string> references = read_directory(referenceFolder, "txt");
        if (references.empty()) {
            return false;
        }
        // Only the first text file listed is used, and it serves as the reference for all three
        // modes.
        const std::string reference = referenceFolder + "/" + references.front();
        const std::string* gainFolders[3] = {&filters.highTiaGainFolder, &filters.lowTiaGainFolder,
                                             &filters.thirdLevelTiaGainFolder};
        for (int mode = 0; mode < 3; ++mode) {
            std::vector<double>& kernel = *SircKernel(mode);
            if (!kernel.empty()) {
                continue;  // loaded from its file
            }
            const std::string measurementFolder = device + "/" + *gainFolders[mode];
            const std::vector<std::string> measurements = read_directory(measurementFolder, "txt");
            // A mode without measurements is no error: its kernel stays empty and the other modes
            // go on.
            if (measurements.empty()) {
                continue;
            }
            kernel = filters.GenerateSircFilter_BasedOnDCA(measurementFolder + "/" + measurements.front(), reference,
                                                           dataRate, patternLength, samplesPerUI, bandwidth,
                                                           static_cast<E_SIGNAL_CODING>(currentCoding));
            // An empty result or a NaN in front counts as a failed computation. It ends the whole
            // run, but kernels finished for earlier modes stay in place and on disk.
            if (kernel.empty() || std::isnan(kernel.front())) {
                kernel.clear();
                return false;
            }
            // The result does not depend on the save: if it fails, the kernel still serves from
            // memory.
            SaveFile(SircFilePath(device, mode, dataRate, patternLength, samplesPerUI, bandwidth), kernel);
        }
        return true;
    } catch (...) {
        return false;
    }
}

// Returns a copy, which is empty for a mode outside the three known ones.
std::vector<double> QXDSOAPI::GetSIRCFilter(E_TIA_GAIN_MODE mode) {
    const std::vector<double>* kernel = SircKernel(static_cast<int>(mode));
    return kernel != nullptr ? *kernel : std::vector<double>();
}

std::vector<double> QXDSOAPI::GetSIRCFilter() { return GetSIRCFilter(configuration.tiaGainMode); }

// Filters the samples with the kernel of the configured gain mode. False means that no filter was
// applied and out is untouched, so the caller can go on with the unfiltered samples.
bool QXDSOAPI::ApplySIRC(std::vector<double> samples, std::vector<double>& out) {
    try {
        if (!configuration.patternProcessing || !configuration.sirc) {
            return false;
        }
        const std::vector<double>* kernel = SircKernel(static_cast<int>(configuration.tiaGainMode));
        if (kernel == nullptr || kernel->empty()) {
            return false;
        }
        if (samples.empty()) {
            // No samples is a valid input and gives an empty output, but only once the switches
            // and the kernel have been checked.
            out.clear();
            return true;
        }
        // Taken before the samples are moved away; it is compared with the output size below.
        const size_t count = samples.size();
        std::vector<double> convolved = Convolution::CircularConv(std::move(samples), *kernel);
        if (convolved.size() != count) {
            return false;  // the convolution could not run: out unchanged
        }
        out = std::move(convolved);
        return true;
    } catch (...) {
        return false;
    }
}

// Computes a kernel from two named files with the current configuration and only the bandwidth
// chosen freely. The result goes to the caller alone; the stored kernels and their files do not
// change.
std::vector<double> QXDSOAPI::GenerateSircFilter_BasedOnDCA(std::string measurementFile, std::string referenceFile,
                                                            double bandwidth) {
    try {
        const ConfigurationParams& c = configuration;
        return filters.GenerateSircFilter_BasedOnDCA(std::move(measurementFile), std::move(referenceFile), c.dataRate,
                                                     c.patternLength, c.samplesPerUi, bandwidth,
                                                     static_cast<E_SIGNAL_CODING>(currentCoding));
    } catch (...) {
        return {};
    }
}
