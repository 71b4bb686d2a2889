// Optimised bandwidth tables of the KW19 optical front end: one
// comma-separated file per TIA gain folder, loaded into the board manager.

#include <cstdlib>
#include <fstream>

#include "scope/api/QXDSOAPI.h"
#include "signal/NumberText.h"

namespace {

// The fields of a line split at every ','; empty fields are dropped, except
// that a line ending in ',' keeps one empty last field.
std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    while (start <= line.size()) {
        const std::string::size_type comma = line.find(',', start);
        const std::string::size_type end = comma == std::string::npos ? line.size() : comma;
        if (end > start) {
            fields.push_back(line.substr(start, end - start));
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    if (!line.empty() && line.back() == ',') {
        fields.emplace_back();
    }
    return fields;
}

int Word(const std::string& field) { return static_cast<int>(std::strtol(field.c_str(), nullptr, 10)); }

}  // namespace

void QXDSOAPI::loadOptimizedBandwidthData(std::string path, std::vector<double>& keys, std::vector<int>& words,
                                          std::vector<int>& shared) {
    keys.clear();
    words.clear();
    shared.clear();
    std::ifstream in(path);
    Classic(in);
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = SplitFields(line);
        if (fields.size() == 3) {
            // A new key with its first pair of words.
            keys.push_back(ClassicStrtod(fields[0].c_str()));
            shared.push_back(Word(fields[1]));
            words.push_back(Word(fields[2]));
        } else if (fields.size() >= 2) {
            shared.push_back(Word(fields[0]));
            words.push_back(Word(fields[1]));
        }
    }
}

bool QXDSOAPI::loadOptimizedBandwidth() {
    try {
        std::string device;
        if (!DeviceFolder(device)) {
            return false;
        }
        ConnectionManager& m = connectionManager;
        struct Level {
            const std::string& folder;
            std::vector<double>& keys;
            std::vector<int>& words;
        };
        const Level levels[3] = {{lowGainFolder, m.bwKeysLowGain, m.bwValuesLowGain},
                                 {highGainFolder, m.bwKeysHighGain, m.bwValuesHighGain},
                                 {thirdGainFolder, m.bwKeysThirdGain, m.bwValuesThirdGain}};
        const std::string base = device + "/" + bandwidthFolder + "/";
        for (const Level& level : levels) {
            const std::string folder = base + level.folder;
            const std::vector<std::string> tables = read_directory(folder, "csv");
            if (!tables.empty()) {
                // Every load starts the shared list afresh: it ends with the last level's words.
                loadOptimizedBandwidthData(folder + "/" + tables.front(), level.keys, level.words, m.bwAddresses);
            }
        }
        return !m.bwAddresses.empty();
    } catch (...) {
        return false;
    }
}
