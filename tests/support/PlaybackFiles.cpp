/*
 * Turns a PlaybackContent into section text in memory and stores it in the temporary folder; Write
 * does the formatting and hands the result to WriteText, which stores text as given.
 */
#include "support/PlaybackFiles.h"

#include <locale>
#include <sstream>

namespace testsupport {

std::string PlaybackFolder::WriteText(const std::string& name, const std::string& text) const {
    folder_.WriteFile(name, text);
    return folder_ / name;
}

std::string PlaybackFolder::Write(const std::string& name, const PlaybackContent& c) const {
    std::ostringstream out;
    // A global locale with a decimal comma would make the numbers clash with the comma between
    // time and volts.
    out.imbue(std::locale::classic());
    // 17 significant digits let a double be read back unchanged.
    out.precision(17);
    const std::string& e = c.lineEnd;
    for (const auto& line : c.extraLines) out << line << e;
    auto a = [&] {
        // The test is for presence, not value, so a gain of 0 is still written.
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
    // An empty but present list writes the section header with no lines after it.
    if (c.samples) {
        out << "[SAMPLES]" << e;
        for (size_t i = 0; i < c.samples->size(); ++i) out << i * 1e-12 << "," << (*c.samples)[i] << e;
    }
    return WriteText(name, out.str());
}

}  // namespace testsupport
