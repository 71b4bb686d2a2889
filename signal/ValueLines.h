#pragma once
// Text files of one number per line, as the calibration files are written.

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "signal/NumberText.h"

// Appends one value per line of the file at path, each line converted with
// strtod in the "C" locale (0.0 for a line that does not start with a
// number, an empty one included); a last line without a line end counts
// too. False, appending nothing, when the file cannot be opened; false too
// when reading fails (a folder), the values read before staying.
inline bool AppendValueLines(const std::string& path, std::vector<double>& values)
{
    std::ifstream in(path);
    Classic(in);
    if (!in.is_open()) {
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        values.push_back(ClassicStrtod(line.c_str()));
    }
    // A read error (a folder opens, but cannot be read) is no file read.
    return !in.bad();
}
