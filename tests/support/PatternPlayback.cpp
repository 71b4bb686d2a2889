#include "support/PatternPlayback.h"

#include <cmath>

namespace testsupport {

std::vector<uint16_t> PeriodCodes(const std::vector<double>& volts, double a, double b) {
    std::vector<uint16_t> codes;
    for (double v : volts) codes.push_back(static_cast<uint16_t>(std::lround((v + b) / a)));
    return codes;
}

PlaybackContent GeneratorPlayback(const PatternGenerator& g, size_t n, int lane, double a, double b) {
    PlaybackContent c;
    c.gainA = a;
    c.offsetB = b;
    c.samplingMHz = g.samplingMHz;
    std::vector<double> values(n);
    // A quarter code above the code, so that the reader's truncation to a
    // code gives the code itself.
    for (size_t i = 0; i < n; ++i) values[i] = (g.Code(g.dropped + i, lane, false) + 0.25) * a - b;
    c.samples = std::move(values);
    return c;
}

}  // namespace testsupport
