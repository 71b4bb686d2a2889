#pragma once
// Sample playback and calibration override files in a temporary folder that
// is removed with the fixture. A file holds, in this order and each only
// when given: "[ACALIBRATIONFACTOR]" and "[BCALIBRATIONFACTOR]" with their
// value lines, "[SAMPLINGFREQUENCY]" with its value line, and "[SAMPLES]"
// followed by one "time,volts" line per sample. Numbers are written in the
// classic locale with 17 significant digits.

#include "support/BoardSimulators.h"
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

// The codes of one pattern period of volts for the factors a and b (volts =
// code x a - b), rounded to the nearest code.
std::vector<uint16_t> PeriodCodes(const std::vector<double>& volts, double a, double b);

// The playback file of what the board's generator serves on a lane: n
// record samples at the generator's strobe whose values read back as the
// same codes (code x a - b after the file's factors a and b).
PlaybackContent GeneratorPlayback(const PatternGenerator& g, size_t n, int lane, double a, double b);

// A strobe near nearMHz whose n equivalent-time phases cover the pattern
// period evenly: frac(Ts / Tp) = m / n with m odd.
double CoherentStrobeMHz(double rateGbps, int patternLength, size_t n, double nearMHz);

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
