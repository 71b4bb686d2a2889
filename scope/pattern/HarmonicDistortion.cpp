// Harmonic selection of a THD mode and the THD of a spectrum.

#include "scope/pattern/HarmonicDistortion.h"

#include <cmath>

// Sums the squared magnitudes at multiples of the fundamental bin and turns their ratio to the
// fundamental's into a percentage; the first harmonic beyond the spectrum ends the sum and
// discards it.
double HarmonicDistortionPercent(const std::complex<double>* spectrum, size_t size, int fundamentalBin, int count,
                                 E_THD_MODE mode, double outsideValue)
{
    if (count <= 0) {
        return 0.0;
    }
    if (spectrum == nullptr || fundamentalBin < 0 || static_cast<size_t>(fundamentalBin) >= size) {
        return outsideValue;
    }
    const long long first = (mode == THD_EVEN_HARMONICS || mode == THD_ALL_FROM_SECOND) ? 2 : 3;
    const long long step = (mode == THD_ODD_HARMONICS || mode == THD_EVEN_HARMONICS) ? 2 : 1;
    const long long bin = fundamentalBin;
    const double fundamentalPower = std::norm(spectrum[bin]);
    double harmonicPower = 0.0;
    if (bin == 0) {
        // Every harmonic of bin 0 is bin 0 itself.
        harmonicPower = static_cast<double>(count) * fundamentalPower;
    } else {
        for (long long term = 0; term < count; ++term) {
            // With fundamental bin 5, THD_ODD_HARMONICS reads bins 15, 25, 35; THD_EVEN_HARMONICS
            // reads 10, 20, 30.
            const long long harmonicBin = (first + term * step) * bin;
            if (harmonicBin >= static_cast<long long>(size)) {
                return outsideValue;
            }
            harmonicPower += std::norm(spectrum[harmonicBin]);
        }
    }
    // The root turns the power ratio into an amplitude ratio: harmonics of 0.03 and 0.04 against 1
    // give 5 percent.
    return 100.0 * std::sqrt(harmonicPower / fundamentalPower);
}
