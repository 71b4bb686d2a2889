#pragma once
// The pattern the simulated scope boards' generator serves, as a playback
// file of the same codes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/BoardSimulators.h"
#include "support/PlaybackFiles.h"

namespace testsupport {

// The codes of one pattern period of volts for the factors a and b (volts =
// code x a - b), rounded to the nearest code.
std::vector<uint16_t> PeriodCodes(const std::vector<double>& volts, double a, double b);

// The playback file of what the board's generator serves on a lane: n
// record samples at the generator's strobe whose values read back as the
// same codes (code x a - b after the file's factors a and b).
PlaybackContent GeneratorPlayback(const PatternGenerator& g, size_t n, int lane, double a, double b);

}  // namespace testsupport
