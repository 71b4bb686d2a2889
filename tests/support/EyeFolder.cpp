/*
 * Synthesises folded eye records for tests from a symbol list. FoldEye samples the repeated list
 * pass by pass against displaced symbol boundaries, folds each sample into one UI and finally
 * appends the whole record again one UI later. The two helpers only fill in options and symbols
 * and then call it. One seeded generator supplies both jitter and noise, so equal inputs repeat
 * the same record.
 */
#include "support/EyeFolder.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "support/Waveforms.h"

namespace testsupport {

FoldedEye FoldEye(const std::vector<int>& symbols, const EyeOptions& o)
{
    FoldedEye eye;
    if (symbols.empty() || o.levels.empty() || o.samplesPerUi < 1 || o.passes < 1) {
        return eye;
    }
    const long n = static_cast<long>(symbols.size());
    // The double modulo keeps negative indices inside the period: with 127 symbols, k = -1 reads
    // symbol 126. A symbol beyond the level table is clamped to its nearest end.
    auto level = [&](long k) {
        const int s = symbols[static_cast<size_t>(((k % n) + n) % n)];
        return o.levels[static_cast<size_t>(std::clamp(s, 0, static_cast<int>(o.levels.size()) - 1))];
    };
    std::mt19937 rng(o.seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    const double e = std::max(o.edgeFraction, 0.0);
    const double half = e * 0.5;
    // With e = 0 the ramp intervals below are empty; the test here also avoids a division by zero.
    auto ramp = [e](double from, double to, double x) { return e > 0 ? from + (to - from) * (x / e) : to; };

    const size_t perPass = static_cast<size_t>(n) * static_cast<size_t>(o.samplesPerUi);
    eye.times.reserve(2 * perPass * static_cast<size_t>(o.passes));
    eye.volts.reserve(eye.times.capacity());
    for (int p = 0; p < o.passes; ++p) {
        // One displacement per boundary k (between symbols k - 1 and k).
        std::vector<double> shift(static_cast<size_t>(n));
        // No number is drawn when jitter is off, so turning it on also changes the noise sequence
        // for the same seed.
        for (double& d : shift) d = o.jitterSigmaUi > 0 ? o.jitterSigmaUi * gauss(rng) : 0.0;
        auto boundary = [&](long k) { return static_cast<double>(k) + shift[static_cast<size_t>(((k % n) + n) % n)]; };
        for (size_t i = 0; i < perPass; ++i) {
            // Pass 1 of 4 at 32 samples per UI starts at 0.25 / 32 UI, between the first two
            // samples of pass 0.
            const double t = (static_cast<double>(i) + static_cast<double>(p) / o.passes) / o.samplesPerUi;
            const long s = static_cast<long>(std::floor(t));
            const double b0 = boundary(s);
            const double b1 = boundary(s + 1);
            double v;
            // Jitter can move a boundary past t, so the neighbours of symbol s must be considered
            // at both ends.
            if (t < b0 - half) v = level(s - 1);
            else if (t < b0 + half) v = ramp(level(s - 1), level(s), t - (b0 - half));
            else if (t < b1 - half) v = level(s);
            else if (t < b1 + half) v = ramp(level(s), level(s + 1), t - (b1 - half));
            else v = level(s + 1);
            if (o.noiseSigma > 0) v += o.noiseSigma * gauss(rng);
            // Boundaries lie at whole t, so crossingUi = 0.5 folds them to 0.5. The correction
            // below is needed for a negative crossingUi.
            double f = std::fmod(t + o.crossingUi, 1.0);
            if (f < 0) f += 1.0;
            eye.times.push_back(f);
            eye.volts.push_back(v);
        }
    }
    // The second UI: every sample again, one UI later.
    const size_t once = eye.times.size();
    // The bound is taken before the loop because the loop grows the same vectors.
    for (size_t i = 0; i < once; ++i) {
        eye.times.push_back(eye.times[i] + 1.0);
        eye.volts.push_back(eye.volts[i]);
    }
    return eye;
}

FoldedEye NrzPrbs7Eye(double noiseSigma, double jitterSigmaUi)
{
    EyeOptions o;
    o.levels = {0.0, 1.0};
    o.noiseSigma = noiseSigma;
    o.jitterSigmaUi = jitterSigmaUi;
    return FoldEye(PrbsPeriod(7), o);
}

FoldedEye Pam4Eye(double noiseSigma, double jitterSigmaUi)
{
    EyeOptions o;
    o.levels = {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0};
    o.noiseSigma = noiseSigma;
    o.jitterSigmaUi = jitterSigmaUi;
    o.crossingUi = 0.5;
    // 127 is odd, so bit pairs line up with the sequence again only after two periods: 254 bits
    // make 127 symbols that wrap without a seam.
    return FoldEye(BitsToPam4(PrbsBits(7, 2 * 127)), o);
}

}  // namespace testsupport
