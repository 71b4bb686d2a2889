#pragma once
// Sample playback and calibration override files in a temporary folder that
// is removed with the fixture. A file holds, in this order and each only
// when given: "[ACALIBRATIONFACTOR]" and "[BCALIBRATIONFACTOR]" with their
// value lines, "[SAMPLINGFREQUENCY]" with its value line, and "[SAMPLES]"
// followed by one "time,volts" line per sample. Numbers are written in the
// classic locale with 17 significant digits.

#include "support/TempFolder.h"

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct PlaybackContent {
    std::optional<double> gainA;
    std::optional<double> offsetB;
    bool offsetFirst = false;  // the B section before the A section
    std::optional<double> samplingMHz;
    std::optional<std::vector<double>> samples;  // volts; times are i x 1e-12
    std::string lineEnd = "\n";                  // "\r\n" for files written on Windows
    std::vector<std::string> extraLines;         // written before everything else
};

class PlaybackFolder {
public:
    const std::string& Path() const { return folder_.Path(); }
    // Writes the file and returns its full path.
    std::string Write(const std::string& name, const PlaybackContent& content) const;
    // A raw text file.
    std::string WriteText(const std::string& name, const std::string& text) const;

private:
    TempFolder folder_;
};

}  // namespace testsupport
