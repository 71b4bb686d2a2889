#include "support/PlaybackFiles.h"

#include <cmath>
#include <locale>
#include <sstream>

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

double CoherentStrobeMHz(double rateGbps, int patternLength, size_t n, double nearMHz) {
    const double tp = patternLength / (1000.0 * rateGbps);  // microseconds
    const double ratio = 1.0 / (nearMHz * tp);
    const double whole = std::floor(ratio);
    double m = std::round((ratio - whole) * static_cast<double>(n));
    if (std::fmod(m, 2.0) == 0.0) m += 1.0;
    return 1.0 / (tp * (whole + m / static_cast<double>(n)));
}

std::string PlaybackFolder::WriteText(const std::string& name, const std::string& text) const {
    folder_.WriteFile(name, text);
    return folder_ / name;
}

std::string PlaybackFolder::Write(const std::string& name, const PlaybackContent& c) const {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(17);
    const std::string& e = c.lineEnd;
    for (const auto& line : c.extraLines) out << line << e;
    auto a = [&] {
        if (c.gainA) out << "[ACALIBRATIONFACTOR]" << e << *c.gainA << e;
    };
    auto b = [&] {
        if (c.offsetB) out << "[BCALIBRATIONFACTOR]" << e << *c.offsetB << e;
    };
    if (c.offsetFirst) {
        b();
        a();
    } else {
        a();
        b();
    }
    if (c.samplingMHz) out << "[SAMPLINGFREQUENCY]" << e << *c.samplingMHz << e;
    if (c.samples) {
        out << "[SAMPLES]" << e;
        for (size_t i = 0; i < c.samples->size(); ++i) out << i * 1e-12 << "," << (*c.samples)[i] << e;
    }
    return WriteText(name, out.str());
}

}  // namespace testsupport
