// Pattern engine: symbol-string comparison and alignment, PRBS validity of a
// period, level classification, the debug error ratio, the longest run of
// high symbols and the position of a level crossing on the rebuilt period.

#include <algorithm>
#include <cmath>
#include <limits>

#include "scope/pattern/PatternMeasurements.h"

namespace {

// Compares and aligns symbol strings and locates features on the rebuilt period, which is treated
// as circular throughout: strings are doubled to find rotations, and waveform indices wrap at the
// ends. CheckPatternValidity builds the ideal PRBS and tries the rotated, inverted and reversed
// forms in turn. ReturnSameBitsSequence keeps a reference string between calls, so its result
// depends on earlier ones. shiftingCorrection and GetPtbX read the member waveform with
// samplesPerBit points per symbol, so both must be set beforehand; GetPtbX also serves the PAM4
// random jitter, and InterpolateX the random noise.
constexpr double kLog10Of2 = 0.3010299956639812;
constexpr int kShortestCheckedPattern = 127;

// Non-negative remainder of a by n (n > 0).
long long Wrap(long long a, long long n)
{
    // The C++ remainder takes the sign of the dividend, so -1 % 8 is -1 and needs n added to
    // become index 7.
    const long long r = a % n;
    return r < 0 ? r + n : r;
}

// The first flagged index after (step +1) or before (step -1) index, going
// round the ends and never returning index itself; -1 when none or index
// lies outside the flags.
int NearestFlagged(int index, const std::vector<int>& flags, int step)
{
    const long long n = static_cast<long long>(flags.size());
    if (n <= 1 || index < 0 || index >= n) {
        return -1;
    }
    // Stopping at n - 1 steps visits every other index once and leaves out the start. For flags 1,
    // 0, 0, 1 and index 0, a step of -1 reaches index 3 at once.
    for (long long k = 1; k < n; ++k) {
        const long long candidate = Wrap(index + step * k, n);
        if (flags[static_cast<size_t>(candidate)] != 0) {
            return static_cast<int>(candidate);
        }
    }
    return -1;
}

// Every rotation of a string is a substring of the string written twice: 0110 is found at position
// 1 of 00110011.
std::string Doubled(const std::string& s) { return s + s; }

bool SameSize(const std::string& ideal, const std::string& measured)
{
    // Equal lengths are essential to the rotation tests, since a shorter piece would also be found
    // in the doubled string without being a rotation.
    return !ideal.empty() && !measured.empty() && ideal.size() == measured.size();
}

}  // namespace

int PatternMeasurements::CountDifferentBits(std::string a, std::string b)
{
    if (a.empty() || b.empty()) {
        return 0;
    }
    // Only the common length is compared; surplus symbols of the longer string do not count as
    // differences.
    const size_t n = std::min(a.size(), b.size());
    int count = 0;
    for (size_t k = 0; k < n; ++k) {
        if (a[k] != b[k]) {
            ++count;
        }
    }
    return count;
}

int PatternMeasurements::ReturnClosestBitsSequence(std::string pattern, std::string target)
{
    if (pattern.empty()) {
        return 0;
    }
    int best = 10000000;
    int result = 0;
    const std::string doubled = Doubled(pattern);
    for (size_t i = 0; i < pattern.size(); ++i) {
        const int count = CountDifferentBits(doubled.substr(i, pattern.size()), target);
        // Using <= lets the last of several equally good rotations win. For pattern 0101 and
        // target 1010, rotations 1 and 3 both differ in 0 symbols and the result is 3.
        if (count <= best) {
            best = count;
            result = static_cast<int>(i);
        }
    }
    return result;
}

int PatternMeasurements::ReturnSameBitsSequence(std::string sequence, int offset)
{
    // The position of the reference in the doubled sequence is the rotation in symbols. Sequence
    // 1001 with reference 0011 gives 1, so at 16 samples per symbol an offset of 5 becomes 21.
    const size_t found = Doubled(sequence).find(referenceSymbols);
    long long shift;
    if (!referenceSymbols.empty() && found != std::string::npos && found <= referenceSymbols.size()) {
        shift = static_cast<long long>(found);
    } else {
        // The closest rotation is measured against the old reference, so this must precede its
        // replacement by the current symbols. An empty reference gives no shift and is only filled
        // for later calls.
        shift = referenceSymbols.empty() ? 0 : ReturnClosestBitsSequence(sequence, referenceSymbols);
        referenceSymbols = symbols;
    }
    // The sum is formed in 64 bits and clamped, so a large offset saturates instead of overflowing
    // int.
    const long long moved = static_cast<long long>(offset) + shift * samplesPerBit;
    return static_cast<int>(std::clamp<long long>(moved, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}

bool PatternMeasurements::IsPrbsRotated(std::string ideal, std::string measured)
{
    return SameSize(ideal, measured) && Doubled(ideal).find(measured) != std::string::npos;
}

bool PatternMeasurements::IsPrbsInverted(std::string ideal, std::string measured)
{
    if (!SameSize(ideal, measured)) {
        return false;
    }
    for (char& c : ideal) {
        // Any symbol other than 0 becomes 0, so the inversion is meant for two-level strings.
        c = c == '0' ? '1' : '0';
    }
    return Doubled(ideal).find(measured) != std::string::npos;
}

bool PatternMeasurements::IsPrbsBackwards(std::string ideal, std::string measured)
{
    if (!SameSize(ideal, measured)) {
        return false;
    }
    std::reverse(ideal.begin(), ideal.end());
    return Doubled(ideal).find(measured) != std::string::npos;
}

int PatternMeasurements::CheckPatternValidity(_PatternMainPoints record)
{
    const int length = record.patternLength;
    if (length < kShortestCheckedPattern) {
        return PATTERN_INVALID;
    }
    // The cast truncates, so a length between two PRBS lengths takes the lower order: 200 gives 7,
    // and the symbol string must then hold 127 symbols.
    const int order = static_cast<int>(std::log10(static_cast<double>(length) + 1.0) / kLog10Of2);
    // Only symbols as long as the ideal pattern can match it in any form, so
    // a long pattern length with other symbols needs no pattern built.
    if (record.symbols.size() != (size_t {1} << order) - 1) {
        return PATTERN_INVALID;
    }
    const std::string ideal = PRBS::GetIdealPrbsSequenceNRZ(order);
    if (record.symbols == ideal && !ideal.empty()) {
        return PATTERN_VALID;
    }
    if (IsPrbsRotated(ideal, record.symbols)) {
        return PATTERN_VALID;
    }
    if (IsPrbsInverted(ideal, record.symbols)) {
        return PATTERN_INVERTED;
    }
    if (IsPrbsBackwards(ideal, record.symbols)) {
        return PATTERN_REVERSED;
    }
    return PATTERN_INVALID;
}

int PatternMeasurements::GetLevelFromAmplitude(double voltage)
{
    // From the lowest level up the codes are 0, 1, 3, 2, a Gray order in which neighbouring levels
    // differ in one bit. The tests run from the top down and need the thresholds in descending
    // order; a voltage equal to a threshold falls to the level below.
    if (IsFourLevelCoding(coding)) {
        if (voltage > upperThreshold) {
            return 2;
        }
        if (voltage > crossingLevel) {
            return 3;
        }
        if (voltage > lowerThreshold) {
            return 1;
        }
        return 0;
    }
    return voltage > crossingLevel ? 1 : 0;
}

double PatternMeasurements::Getdebugber(_PatternMainPoints record, int window)
{
    // The window is a percentage of the UI centred on the symbol: 20 gives half = 0.1 and admits
    // phases strictly between 0.4 and 0.6.
    const double half = 0.5 * window / 100.0;
    const double length = record.patternLength;
    const std::vector<double>& x = *xRecord;
    const std::vector<double>& y = *yRecord;
    const size_t n = std::min(x.size(), y.size());
    double errors = 0.0;
    double examined = 0.0;
    for (size_t k = 0; k < n; ++k) {
        const double position = length * x[k];
        const double phase = std::fmod(position, 1.0);
        if (!(phase > 0.5 - half && phase < 0.5 + half)) {
            continue;
        }
        const double index = std::floor(position);
        if (!(index >= 0.0 && index < static_cast<double>(symbols.size()))) {
            continue;  // outside the symbol string
        }
        const char symbol = symbols[static_cast<size_t>(index)];
        if ((symbol == '0' && y[k] > crossingLevel) || (symbol == '1' && y[k] < crossingLevel)) {
            errors += 1.0;
        }
        examined += 1.0;
    }
    // With no sample examined this is 0 / 0, which yields NaN rather than an error ratio of zero.
    return errors / examined;
}

int PatternMeasurements::GetPreviousValidIdx(int index, std::vector<int> flags)
{
    return NearestFlagged(index, flags, -1);
}

int PatternMeasurements::GetNextValidIdx(int index, std::vector<int> flags)
{
    return NearestFlagged(index, flags, +1);
}

// Evaluates at v the line through (va, ta) and (vb, tb): v = 0.25 between (0, 10) and (1, 20)
// gives 12.5. Nothing is clamped, so v outside the two points extrapolates; equal va and vb give
// the midpoint instead of a division by zero.
double PatternMeasurements::InterpolateX(double v, double va, double ta, double vb, double tb)
{
    if (va == vb) {
        return (ta + tb) * 0.5;
    }
    return ta + (v - va) / (vb - va) * (tb - ta);
}

int PatternMeasurements::shiftingCorrection(double)
{
    const long long s = samplesPerBit;
    const long long n = static_cast<long long>(waveform.size());
    if (s < 1 || n == 0) {
        return 0;
    }
    const long long halfSymbol = s / 2;
    auto high = [&](long long i) { return waveform[static_cast<size_t>(Wrap(i, n))].y > crossingLevel; };

    // Grid phase: the mean transition phase, each phase moved by half a symbol
    // so that phases on both sides of a boundary average to the boundary.
    long long sum = 1;
    long long transitions = 0;
    for (long long i = 1; i < n; ++i) {
        if (high(i) != high(i - 1)) {
            // With 8 samples per symbol, transitions at phases 7 and 1 become 3 and 5; their mean
            // of 4, moved back by 4, gives boundary phase 0, where a plain mean would land in
            // mid-symbol.
            sum += (i % s + halfSymbol) % s;
            ++transitions;
        }
    }
    const long long grid = transitions == 0 ? 0 : (sum / transitions + halfSymbol) % s;

    // Walk from the end of the first run of equal symbols.
    auto symbolHigh = [&](long long start) { return high(start + halfSymbol); };
    long long j = 1;
    const bool firstState = symbolHigh(grid);
    // Starting the walk at a change of state keeps a run that crosses the end of the period in one
    // piece. The bound on n ends the search when all symbols are equal.
    while (grid + j * s < n && symbolHigh(grid + j * s) == firstState) {
        ++j;
    }
    const long long start = grid + j * s;

    long long best = 0;
    long long run = 0;
    long long result = 0;
    for (long long m = start + halfSymbol; m - (start + halfSymbol) < n; m += s) {
        if (high(m)) {
            ++run;
            if (run > best) {
                best = run;
                // Steps back from the centre of the run's latest symbol to the start of its first.
                // With s = 8, m = 36 and run = 3 this is 36 - 24 + 4 = 16. The strict comparison
                // keeps the earliest of equally long runs.
                result = Wrap(Wrap(m, n) - run * s + halfSymbol, n);
            }
        } else {
            run = 0;
        }
    }
    return static_cast<int>(result);
}

double PatternMeasurements::GetPtbX(double position, double level)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const long long s = samplesPerBit;
    const long long n = static_cast<long long>(samplesPerBit) * patternLength;
    if (s < 1 || patternLength < 1 || n > static_cast<long long>(waveform.size()) || !std::isfinite(position) ||
        !std::isfinite(level)) {
        return kNaN;
    }
    // Only the place within the period matters.
    double centre = std::fmod(static_cast<double>(n) * position, static_cast<double>(n));
    if (centre < 0.0) {
        centre += static_cast<double>(n);
    }
    // Starts with a narrow bracket of about an eighth of a symbol around the position, which then
    // widens point by point until its end values enclose the level.
    long long lo = static_cast<long long>(std::floor(centre)) - s / 16;
    long long hi = static_cast<long long>(std::ceil(centre)) + s / 16;
    double a = 0.0;
    double b = 0.0;
    for (long long widened = 0;; ++widened) {
        lo = Wrap(lo, n);
        hi = Wrap(hi, n);
        a = waveform[static_cast<size_t>(lo)].y;
        b = waveform[static_cast<size_t>(hi)].y;
        if ((a <= level && level <= b) || (b <= level && level <= a)) {
            break;
        }
        if (widened >= n) {
            return kNaN;  // one period of widening does not reach the level
        }
        // The slope between the ends decides which end moves. On a falling stretch still above the
        // level, the crossing lies later and hi advances; below it, the crossing lies earlier and
        // lo retreats. A rising stretch is the mirror image.
        if (b <= a) {
            if (b > level) {
                ++hi;
            } else {
                --lo;
            }
        } else if (level > b) {
            ++hi;
        } else {
            --lo;
        }
    }

    const double ta = waveform[static_cast<size_t>(lo)].x;
    double tb = waveform[static_cast<size_t>(hi)].x;
    // A bracket across the period's end has its right time in the next period; one is added so
    // that time keeps increasing from lo to hi.
    if (ta > tb) {
        tb += 1.0;
    }
    double t;
    if (ta == tb || a == b) {
        t = (ta + tb) / 2.0;
    } else {
        std::vector<double> times;
        std::vector<double> values;
        // Unwraps the right end so that one loop covers the bracket; i % n picks the point and i
        // >= n tells which times need a period added.
        const long long last = hi < lo ? n + hi : hi;
        for (long long i = lo; i <= last; ++i) {
            const _DataPoint& point = waveform[static_cast<size_t>(i % n)];
            times.push_back(i >= n ? point.x + 1.0 : point.x);
            values.push_back(point.y);
        }
        double slope = 0.0;
        double intercept = 0.0;
        MathFunctions::GetLinearVerticalRegression(times, values, &slope, &intercept);
        t = (level - intercept) / slope;
    }
    // Turns the crossing time into its distance from the nearest symbol boundary. For
    // patternLength 10 and t = 0.29, 2.9 + 0.5 leaves 0.4, so the result is -0.1 UI, or -4 ps at a
    // symbolRate of 25.
    double fraction = std::fmod(patternLength * t + 0.5, 1.0);
    if (fraction < 0.0) {
        fraction += 1.0;  // a crossing before the period's start keeps the stated range
    }
    return (fraction - 0.5) * 1000.0 / symbolRate;
}
