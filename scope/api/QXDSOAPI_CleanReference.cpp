#include "scope/api/QXDSOAPI.h"
#include "signal/NumberText.h"

#include <fstream>

namespace {

constexpr int kFileReferenceLength = 65535;

// A pattern file name is a plain name: letters, digits, '.', '-', '_' and
// space, never a path or a parent reference.
bool IsPlainName(const std::string& name) {
    if (name.empty() || name.find("..") != std::string::npos) {
        return false;
    }
    for (const char ch : name) {
        const bool allowed = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                             ch == '.' || ch == '-' || ch == '_' || ch == ' ';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

std::string StemOf(const std::string& name) {
    const std::string::size_type dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

std::string QXDSOAPI::prepareCleanReferenceForAlignmentAndPAM4Measurements(int patternLength, bool fromFile) {
    const int period = static_cast<int>(PRBS::CheckIfPRBSMultiple(patternLength));
    std::string reference;

    if (patternLength == kFileReferenceLength && fromFile) {
        if (cleanReferenceFolder.empty() || !IsPlainName(cleanReferenceName)) {
            return reference;
        }
        for (const std::string& entry : read_directory(cleanReferenceFolder, "txt")) {
            if (StemOf(entry) != cleanReferenceName) {
                continue;
            }
            std::ifstream file(cleanReferenceFolder + "/" + entry);
            Classic(file);
            std::string line;
            while (std::getline(file, line)) {
                reference += line;
            }
            break;
        }
        return reference;
    }

    if (patternLength % 2 != 0 && period == 0) {
        reference = PRBS::GetIdealPrbsSequenceNRZ(patternLength);
    } else if (!configuration.doubledQPattern && period > 0) {
        const std::string one = PRBS::GetIdealPrbsSequenceNRZ(period);
        const int repeats = patternLength / period;
        reference.reserve(one.size() * static_cast<std::size_t>(repeats));
        for (int k = 0; k < repeats; ++k) {
            reference += one;
        }
    }
    return reference;
}
