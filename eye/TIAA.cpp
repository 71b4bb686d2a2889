/*
 * Follows a level crossing through a record, one window of samples at a time. Samples near the
 * level are moved by whole UIs to lie around the current estimate and gathered in a histogram,
 * whose weighted mean becomes the window's result and the centre for the next window. The windows
 * therefore have to run in order. The histogram arrays are members cleared for each window, so one
 * object cannot serve two calls at once.
 */
#include "eye/TIAA.h"

#include <algorithm>
#include <climits>
#include <cmath>

TIAA::TIAA() {
    std::fill(binTimeSums, binTimeSums + kBins, 0.0);
    std::fill(binCounts, binCounts + kBins, 0);
}

TIAA::~TIAA() {}

void TIAA::GetTIA(std::vector<double>& times, std::vector<double>& voltages, int sampleCount, double top,
                  double base, double expected, double level, int window, int step, double* results, int capacity,
                  int* count, double* minimum, double* maximum) {
    double lowest = 3000, highest = -3000;
    int windows = 0;
    const double band = (top - base) * 0.1;
    const double halfSpan = static_cast<double>(0.3f);

    // Never past the end of either vector, nor beyond the caller's array
    // (which needs one slot after the last window).
    const long long usable =
        std::min<long long>(std::max(sampleCount, 0), static_cast<long long>(std::min(times.size(), voltages.size())));
    // One slot stays reserved for the repeated last value: capacity 11 allows 10 windows, and a
    // null array or a capacity below 2 allows none.
    const long long maxWindows = results != nullptr && capacity > 1 ? capacity - 1 : 0;

    double x = expected;
    if (window > 0 && step > 0) {
        for (long long k = 0; k < maxWindows; ++k) {
            const long long begin = k * step;
            const long long end = begin + window;
            if (end > usable) break;

            std::fill(binTimeSums, binTimeSums + kBins, 0.0);
            std::fill(binCounts, binCounts + kBins, 0);

            // An estimate outside the int range has no whole UI to unwrap
            // against: such a window finds nothing.
            const double whole = std::floor(x);
            // The margins keep c - 1 and c + 1 inside int in the shift loop below.
            const bool unwrappable = whole > INT_MIN + 1.0 && whole < INT_MAX - 1.0;
            const int c = unwrappable ? static_cast<int>(whole) : 0;
            const double lower = x - halfSpan, upper = x + halfSpan;
            for (long long i = begin; unwrappable && i < end; ++i) {
                const double v = voltages[i];
                // Written as a negated range test so that a NaN voltage is rejected as well.
                if (!(level - band < v && v < level + band)) continue;
                const double t = times[i];
                double u = 0;
                bool found = false;
                // Tries the neighbouring UIs too, because the span can cross a whole number: with
                // x = 2.9 and t = 0.1, c is 2 and shift 1 gives 3.1, inside 2.6 to 3.2. The span
                // is narrower than 1 UI, so at most one shift fits.
                for (int shift = -1; shift <= 1 && !found; ++shift) {
                    u = (c + shift) + t;
                    found = lower < u && u < upper;
                }
                if (!found) continue;
                // Bins are 0.003 UI wide, so a time equal to x falls around bin 100. The span
                // built from 0.3f is a hair wider than 0.6, so the top edge can reach index 200,
                // which the sums below leave out.
                int bin = static_cast<int>((u - lower) * 200 / 0.6);
                bin = std::min(std::max(bin, 0), kBins - 1);
                binTimeSums[bin] += u;
                binCounts[bin] += 1;
            }

            double numerator = 0, denominator = 0;
            for (int b = 0; b < kBins - 1; ++b) {
                // A bin's time sum is already count times mean, so each bin mean weighs in with
                // its count squared. Three hits at 0.5 and one at 0.7 give (3 * 1.5 + 0.7) / (9 +
                // 1) = 0.52, against a plain mean of 0.55.
                numerator += binCounts[b] * binTimeSums[b];
                denominator += static_cast<double>(binCounts[b]) * binCounts[b];
            }
            const double r = denominator != 0 ? numerator / denominator : 0.0;
            results[k] = r;
            if (r < lowest) lowest = r;
            if (r > highest) highest = r;
            x = r;
            ++windows;
        }
    }
    if (windows > 0) results[windows] = results[windows - 1];
    if (count != nullptr) *count = windows;
    if (minimum != nullptr) *minimum = lowest;
    if (maximum != nullptr) *maximum = highest;
}
