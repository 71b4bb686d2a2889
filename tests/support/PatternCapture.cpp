/*
 * Builds a synthetic periodic waveform from a string of symbol digits, and the digit strings
 * themselves from bit patterns. Each sample is computed on its own: its phase becomes a position
 * in symbols, and the voltage is the sum of the level steps around that position, each weighted by
 * Ramp. One seeded generator supplies jitter and noise, so equal options give equal captures.
 */
#include "support/PatternCapture.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "support/Waveforms.h"

namespace testsupport {

namespace {

double Ramp(double t, double centre, double width)
{
    // A zero width would divide by zero below, so it becomes a step that already counts as done at
    // the centre itself.
    if (width <= 0.0) return t >= centre ? 1.0 : 0.0;
    // Half the step is done at the centre: with centre 3 and width 0.5, t = 3.125 gives 0.75.
    return std::clamp((t - centre) / width + 0.5, 0.0, 1.0);
}

}  // namespace

PatternCapture MakePatternCapture(const std::string& symbols, const PatternCaptureOptions& o)
{
    PatternCapture capture;
    capture.symbols = symbols;
    // The modulo in level needs at least one symbol; the early return hands back the symbols with
    // x and y empty.
    if (symbols.empty() || o.sampleCount == 0) return capture;
    const std::vector<double> levels =
        o.levels.empty() ? std::vector<double> {-0.25, 0.25, 0.75, 1.25} : o.levels;
    const long long n = static_cast<long long>(symbols.size());
    auto level = [&](long long index) {
        // The pattern repeats in both directions. C++ keeps the sign of a remainder, hence the
        // second modulo: with n = 4, index -1 becomes 3, the last symbol.
        const char c = symbols[static_cast<size_t>(((index % n) + n) % n)];
        // Characters outside the level table take its nearest end, so '7' with four levels reads
        // levels[3].
        const int digit = std::clamp(c - '0', 0, static_cast<int>(levels.size()) - 1);
        return levels[static_cast<size_t>(digit)];
    };

    std::mt19937 generator(o.seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    capture.x.reserve(o.sampleCount);
    capture.y.reserve(o.sampleCount);
    for (size_t k = 0; k < o.sampleCount; ++k) {
        const double phase = (static_cast<double>(k) + o.phaseOffset) / static_cast<double>(o.sampleCount);
        double t = phase * static_cast<double>(n);
        // Only t moves, not phase, so x stays ascending under jitter. Jitter is drawn before
        // noise, and a sigma of 0 draws nothing, so switching jitter on also changes the noise
        // values.
        if (o.jitterSigmaUi > 0.0) t -= o.jitterSigmaUi * gauss(generator);
        const long long j = static_cast<long long>(std::floor(t));
        // Boundary m lies between symbols m - 1 and m; the four around t
        // cover every edge that can reach it for delays and widths below 1 UI.
        double y = level(j - 2);
        // The steps telescope: edges already passed add in full and later ones add 0. For "01" at
        // t = 1.5 with the default levels, y starts at 0.25, drops to -0.25 at boundary 0 and
        // returns to 0.25 at boundary 1.
        for (long long m = j - 1; m <= j + 2; ++m) {
            const double step = level(m) - level(m - 1);
            if (step == 0.0) continue;
            const double delay = step > 0.0 ? o.risingDelayUi : o.fallingDelayUi;
            y += step * Ramp(t, static_cast<double>(m) + delay, o.edgeUi);
        }
        if (o.noiseSigma > 0.0) y += o.noiseSigma * gauss(generator);
        capture.x.push_back(phase);
        capture.y.push_back(y);
    }
    return capture;
}

std::string PrbsSymbolText(int order)
{
    std::string text;
    for (int bit : PrbsPeriod(order)) text.push_back(bit ? '1' : '0');
    return text;
}

std::string Pam4SymbolText(const std::vector<int>& bits)
{
    static const char kCharacterOfLevel[4] = {'0', '1', '3', '2'};
    std::string text;
    // The bit pair 1, 0 is level 2 and becomes '3', which MakePatternCapture looks up as
    // levels[3]; that is why the third level comes last in the list.
    for (int v : BitsToPam4(bits, false)) text.push_back(kCharacterOfLevel[v]);
    return text;
}

}  // namespace testsupport
