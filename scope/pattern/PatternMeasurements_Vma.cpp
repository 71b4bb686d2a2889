// Pattern engine: vertical modulation amplitude, the mean voltage in the
// middle 20 % of a run of ones minus that of the neighbouring run of zeros,
// taken from the captured samples of the last InitializeData.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "scope/pattern/PatternMeasurements.h"

namespace {

// Share of a run, around its centre, that the window covers.
constexpr double kWindowShare = 0.2;

struct Run {
    long long first = 0;  // index of its first symbol
    long long last = 0;   // index of its last symbol (smaller than first when it wraps)
};

// Extends a run from index first while the next symbol (modulo the length)
// equals the current one, at most 2 L - 1 steps.
long long RunEnd(const std::string& symbols, long long first)
{
    const long long length = static_cast<long long>(symbols.size());
    long long current = first;
    for (long long step = 0; step < 2 * length - 1; ++step) {
        const long long next = (current + 1) % length;
        if (symbols[static_cast<size_t>(next)] != symbols[static_cast<size_t>(current)]) {
            break;
        }
        current = next;
    }
    return current;
}

// Bounds of the run's window as fractions of the period.
void RunWindow(const Run& run, long long length, double* begin, double* end)
{
    const double centre = static_cast<double>(run.first + run.last + 1) / 2.0;
    const double halfWidth = static_cast<double>(run.last - run.first + 1) * kWindowShare * 0.5;
    *begin = (centre - halfWidth) / static_cast<double>(length);
    *end = (centre + halfWidth) / static_cast<double>(length);
}

// Mean of the y values whose x lies within [begin, end]; NaN when there is none.
double WindowMean(const std::vector<double>& x, const std::vector<double>& y, double begin, double end)
{
    double sum = 0.0;
    double count = 0.0;
    const size_t n = x.size() < y.size() ? x.size() : y.size();
    for (size_t i = 0; i < n; ++i) {
        if (x[i] >= begin && x[i] <= end) {
            sum += y[i];
            count += 1.0;
        }
    }
    return sum / count;
}

}  // namespace

double PatternMeasurements::GetVMA(double position, double* onesStart, double* onesEnd, double* zerosStart,
                                   double* zerosEnd, _PatternMainPoints record)
{
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    const std::string& symbols = record.symbols;
    if (symbols.empty() || std::isnan(position) || position >= 1.0) {
        return notANumber;
    }
    const long long length = static_cast<long long>(symbols.size());
    long long startIndex = 0;
    if (position > 0.0) {
        startIndex = static_cast<long long>(position * static_cast<double>(length));
        if (startIndex > length - 1) {
            startIndex = length - 1;  // a position just below 1 that rounds up to L
        }
    }
    const char startSymbol = symbols[static_cast<size_t>(startIndex)];

    // First run: the next run of the other symbol.
    Run first;
    bool otherFound = false;
    for (long long i = startIndex + 1; i <= 2 * length - 1; ++i) {
        if (symbols[static_cast<size_t>(i % length)] != startSymbol) {
            first.first = i % length;
            otherFound = true;
            break;
        }
    }
    if (otherFound) {
        first.last = RunEnd(symbols, first.first);
    }
    // Second run: the start symbol again, right after the first run.
    Run second;
    second.first = (first.last + 1) % length;
    second.last = RunEnd(symbols, second.first);

    double firstBegin = 0.0, firstEnd = 0.0, secondBegin = 0.0, secondEnd = 0.0;
    RunWindow(first, length, &firstBegin, &firstEnd);
    RunWindow(second, length, &secondBegin, &secondEnd);
    const bool firstIsOnes = startSymbol == '0';
    const double onesBegin = firstIsOnes ? firstBegin : secondBegin;
    const double onesFinish = firstIsOnes ? firstEnd : secondEnd;
    const double zerosBegin = firstIsOnes ? secondBegin : firstBegin;
    const double zerosFinish = firstIsOnes ? secondEnd : firstEnd;
    if (onesStart != nullptr) *onesStart = onesBegin;
    if (onesEnd != nullptr) *onesEnd = onesFinish;
    if (zerosStart != nullptr) *zerosStart = zerosBegin;
    if (zerosEnd != nullptr) *zerosEnd = zerosFinish;

    // A pattern made of one symbol has no run of the other one.
    if (!otherFound) {
        return notANumber;
    }
    const std::vector<double>& x = *xRecord;
    const std::vector<double>& y = *yRecord;
    return WindowMean(x, y, onesBegin, onesFinish) - WindowMean(x, y, zerosBegin, zerosFinish);
}
