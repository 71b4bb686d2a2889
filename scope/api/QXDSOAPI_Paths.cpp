#include "scope/api/QXDSOAPI.h"

#include <cmath>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace {

// The directories of the tree are the base texts with these names appended
// as they stand, so a base is expected to end with '/'.
struct TreeEntry {
    bool underResults;
    const char* name;
};

constexpr TreeEntry kTree[] = {
    {false, ""}, {false, "ClkConfig"}, {true, ""},           {true, "EyeData"},
    {true, "PatternData"}, {true, "Statistics"}, {true, "QAMDcaData"}, {true, "S2P"},
};

// Creates the directory and its missing parents through the file system;
// true when it exists afterwards. An empty path is the working directory.
bool MakeDirectory(const std::string& path) {
    if (path.empty()) {
        return true;
    }
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return std::filesystem::is_directory(path, error);
}

}  // namespace

bool QXDSOAPI::ConfigureApplication(char* calibrationPath, char* configurationBase_, char* resultsBase_,
                                    bool statisticsFile, bool dataFiles, bool consoleResults_, bool consoleEye_,
                                    double qamExportPeriods_) {
    if (!calibrationPath || !configurationBase_ || !resultsBase_ || !std::isfinite(qamExportPeriods_) ||
        qamExportPeriods_ < 0.0) {
        return false;  // nothing stored
    }
    try {
        SetCalibrationPath(calibrationPath);
        configurationBase = configurationBase_;
        resultsBase = resultsBase_;
    } catch (...) {
        return false;
    }
    statisticsFileSwitch = statisticsFile;
    dataFileSwitch = dataFiles;
    consoleResults = consoleResults_;
    consoleEye = consoleEye_;
    qamExportPeriods = qamExportPeriods_;
    return Init();
}

bool QXDSOAPI::Init() {
    bool complete = true;
    try {
        for (const TreeEntry& entry : kTree) {
            const std::string& base = entry.underResults ? resultsBase : configurationBase;
            complete = MakeDirectory(base + entry.name) && complete;
            ClearLine();
        }
    } catch (...) {
        complete = false;
    }
    std::cout.precision(15);
    return complete;
}
