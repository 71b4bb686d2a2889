/*
 * Builds pseudo-random bit patterns with a linear feedback shift register, compares captured bits
 * with them, and converts between symbol strings and sampled levels. A check derives the register
 * order from the number of bits, generates one ideal period and tries it as a rotation, then
 * inverted, then reversed. The conversions with and without Gray coding share one helper per
 * direction and differ in a flag, and both CircularShift overloads share RotateRecord. No result
 * depends on the state of an object.
 */
#include "signal/PRBS.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Bit p of the shift register, positions reduced modulo 32; a position at or
// above the order reads 0.
inline uint32_t RegisterBit(uint32_t f, int p, int order)
{
    // The default taps in FeedbackBit go negative for small orders. Adding 32 brings the remainder
    // into 0 to 31: for order 4, position 4 - 5 = -1 becomes 31, which is above the order and
    // reads 0.
    int q = ((p % 32) + 32) % 32;
    if (q >= order) {
        return 0u;
    }
    return (f >> q) & 1u;
}

// Bit p holds the output of p + 1 steps ago, so order 7 combines the bits from six and seven steps
// back. Each case includes the top bit, the one the next shift drops. That makes a step
// reversible, which is why the generator loop is certain to return to its start state.
uint32_t FeedbackBit(uint32_t f, int d)
{
    switch (d) {
    case 7:
        return ((f >> 5) ^ (f >> 6)) & 1u;
    case 9:
        return ((f >> 4) ^ (f >> 8)) & 1u;
    case 11:
        return ((f >> 8) ^ (f >> 10)) & 1u;
    case 13:
        return (f ^ (f >> 1) ^ (f >> 11) ^ (f >> 12)) & 1u;
    case 15:
        return ((f >> 13) ^ (f >> 14)) & 1u;
    case 16:
        return ((f >> 1) ^ (f >> 2) ^ (f >> 4) ^ (f >> 15)) & 1u;
    default:
        return RegisterBit(f, d - 1, d) ^ RegisterBit(f, d - 5, d) ^ RegisterBit(f, d - 14, d) ^
               RegisterBit(f, d - 15, d);
    }
}

// Level of one symbol, or false when the character is not a symbol.
bool SymbolLevel(char c, double low, double high, E_SIGNAL_CODING coding, bool gray, double* level)
{
    // With low 0 and high 3 the symbols 0, 1, 2, 3 map to 0, 1, 3, 2 under Gray coding and to 0,
    // 1, 2, 3 without it. NRZ changes only the level of '1'.
    const double s = high - low;
    switch (c) {
    case '0':
        *level = low;
        return true;
    case '1':
        *level = (coding == NRZ) ? high : low + s / 3.0;
        return true;
    case '2':
        *level = gray ? high : low + 2.0 * s / 3.0;
        return true;
    case '3':
        *level = gray ? low + 2.0 * s / 3.0 : high;
        return true;
    default:
        return false;
    }
}

std::vector<double> SymbolsToSignal(double low, double high, const std::string& symbols, int samplesPerSymbol,
                                    E_SIGNAL_CODING coding, bool gray)
{
    std::vector<double> out;
    // Also keeps a negative count from turning into a huge size_t below.
    if (samplesPerSymbol < 1) {
        return out;
    }
    out.reserve(symbols.size() * static_cast<size_t>(samplesPerSymbol));
    for (char c : symbols) {
        double level = 0.0;
        // Other characters, such as separators, are skipped and add no samples, so the signal can
        // be shorter than the string suggests.
        if (SymbolLevel(c, low, high, coding, gray, &level)) {
            out.insert(out.end(), static_cast<size_t>(samplesPerSymbol), level);
        }
    }
    return out;
}

std::string SignalToSymbols(std::vector<double>& signal, int nSymbols, E_SIGNAL_CODING coding, bool gray)
{
    if (nSymbols < 1) {
        return std::string();
    }
    const double max = MathFunctions::Max(signal);
    const double min = MathFunctions::Min(signal);
    // The mean is the middle threshold. The outer thresholds lie halfway between the mean and each
    // extreme, so a record whose levels are unevenly used shifts all of them.
    const double mean = MathFunctions::Average(signal);
    // Rounded down: samples left over at the end belong to no symbol, though they still count in
    // the extremes and the mean. With fewer samples than symbols m is 0, and each empty window has
    // the median 0.
    const size_t m = signal.size() / static_cast<size_t>(nSymbols);
    std::vector<std::string> parts;
    parts.reserve(static_cast<size_t>(nSymbols));
    std::vector<double> window;
    for (int i = 0; i < nSymbols; ++i) {
        // Median sorts its argument, so it gets a copy of the window instead of the signal itself.
        window.assign(signal.begin() + static_cast<std::ptrdiff_t>(i * m),
                      signal.begin() + static_cast<std::ptrdiff_t>(i * m + m));
        const double med = MathFunctions::Median(window);
        char symbol;
        if (coding == PAM4) {
            if (med > mean) {
                // For levels 0, 1, 2, 3 used equally the mean is 1.5. A median of 3 is nearer the
                // maximum and gives '2' under Gray coding; a median of 2 is nearer the mean and
                // gives '3'.
                const bool nearMax = (med - mean) > (max - med);
                symbol = gray ? (nearMax ? '2' : '3') : (nearMax ? '3' : '2');
            } else {
                symbol = ((mean - med) > (med - min)) ? '0' : '1';
            }
        } else {
            // Codings other than PAM4 are read as two levels.
            symbol = (med > mean) ? '1' : '0';
        }
        parts.emplace_back(1, symbol);
    }
    return PRBS::join(parts, "");
}

// A positive shift moves the samples to later positions: {1, 2, 3, 4} shifted by 1 starts at h = 3
// and gives {4, 1, 2, 3}, and by -1 gives {2, 3, 4, 1}. The reversal comes before the rotation,
// and swapping the two would change the result.
template <typename T>
void RotateRecord(int shift, std::vector<T>* v, bool reverseFirst, int length)
{
    if (v == nullptr || v->empty()) {
        return;
    }
    const int64_t n = static_cast<int64_t>(v->size());
    // A negative or too large length keeps the whole record; a smaller one shortens the vector to
    // that many samples after the shift.
    const int64_t count = (length < 0 || length > n) ? n : length;
    // The start index is taken as an unsigned 64-bit remainder, so a shift
    // beyond the length wraps as the difference does in two's complement.
    uint64_t h;
    if (shift >= 0) {
        h = static_cast<uint64_t>(n - static_cast<int64_t>(shift)) % static_cast<uint64_t>(n);
    } else {
        h = static_cast<uint64_t>(-static_cast<int64_t>(shift)) % static_cast<uint64_t>(n);
    }
    if (reverseFirst) {
        std::reverse(v->begin(), v->end());
    }
    // A separate buffer is needed, as writing in place would overwrite samples that are still to
    // be read.
    std::vector<T> out(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        out[static_cast<size_t>(i)] = (*v)[static_cast<size_t>((h + static_cast<uint64_t>(i)) % static_cast<uint64_t>(n))];
    }
    v->swap(out);
}

}  // namespace

PRBS::PRBS() : mathFunctions() {}

PRBS::PRBS(const PRBS& /*other*/) : mathFunctions() {}

// Assignment leaves mathFunctions as it is, just as the copy constructor builds it afresh.
PRBS& PRBS::operator=(const PRBS& /*other*/)
{
    return *this;
}

PRBS::~PRBS() = default;

// The argument is a register order up to 40 and a number of bits above that. It returns one period
// as '0' and '1' characters, or an empty string if no register fits.
std::string PRBS::GetIdealPrbsSequenceNRZ(int arg)
{
    if (arg == 1) {
        return "1";
    }
    int d;
    if (arg <= 40) {
        d = arg;
    } else {
        // Halves the bit count while its order is even, to get from several periods to one: 254
        // gives order 8, is halved to 127 and gives order 7. 65535 is exempt because order 16 is
        // itself wanted. The loop ends at 1 at the latest, whose order is odd.
        while (GetPrbsBase2FromNumBits(arg) % 2 == 0 && arg != 65535) {
            arg /= 2;
        }
        d = (arg > 40) ? GetPrbsBase2FromNumBits(arg) : arg;
    }
    // Orders outside 2..31 have no register that returns to its start state.
    if (d < 2 || d > 31) {
        return std::string();
    }
    const uint32_t mask = static_cast<uint32_t>((uint64_t(1) << d) - 1u);
    // The start state must not be zero, because a zero register feeds back zeros for ever.
    uint32_t f = 2u;
    std::string out;
    // Longer patterns grow as they are produced instead of reserving their full size up front.
    if (d <= 24) {
        out.reserve((size_t(1) << d) - 1u);
    }
    // The state is tested after the step, since it equals the start value on entry. Order 7 comes
    // back after 127 steps.
    do {
        const uint32_t m = FeedbackBit(f, d);
        f = ((f << 1) | m) & mask;
        out.push_back(m ? '1' : '0');
    } while (f != 2u);
    return out;
}

int PRBS::GetPrbsBase2FromNumBits(int n)
{
    // Rounds log2(n + 1), so 127 gives 7 and nearby counts give the same order. The logarithm is
    // not finite for n of -1 or less, and the result is then 0.
    const double v = std::round(std::log(static_cast<double>(n) + 1.0) / 0.6931471805599453);
    if (!std::isfinite(v)) {
        return 0;
    }
    return static_cast<int>(v);
}

double PRBS::CheckIfPRBSMultiple(int n)
{
    static const double periods[] = {127.0, 511.0, 2047.0, 8191.0, 32767.0, 65535.0};
    for (double v : periods) {
        // The ratio must exceed 1, so a single period does not count: 254 gives 127, but 127 gives
        // 0. Periods are tried in ascending order and the first match wins.
        if (std::fmod(static_cast<double>(n), v) == 0.0 && static_cast<double>(n) / v > 1.0) {
            return v;
        }
    }
    return 0.0;
}

int PRBS::getLongestSeq(std::vector<double> v, int value)
{
    const double target = static_cast<double>(value);
    int bestStart = 0;
    int bestLength = 0;
    int runStart = -1;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == target) {
            if (runStart < 0) {
                runStart = static_cast<int>(i);
            }
        } else if (runStart >= 0) {
            const int length = static_cast<int>(i) - runStart;
            // The strict comparison keeps the earlier of two equally long runs.
            if (length > bestLength) {
                bestLength = length;
                bestStart = runStart;
            }
            runStart = -1;
        }
    }
    // This is a start index, not a length. 0 also comes back when no run was recorded.
    return bestStart;
}

prbsValidationMsg PRBS::CheckPatternValidity(std::string bits)
{
    const std::string ideal = GetIdealPrbsSequenceNRZ(GetPrbsBase2FromNumBits(static_cast<int>(bits.size())));
    if (ideal.empty() || bits.empty()) {
        return PATTERN_INVALID;
    }
    // The order of the tests decides the answer when a pattern fits more than one of them. The
    // three helpers reject unequal lengths, so bits must hold exactly one ideal period.
    if (ideal == bits || IsRotation(ideal, bits)) {
        return PATTERN_VALID;
    }
    if (IsInverted(ideal, bits)) {
        return PATTERN_INVERTED;
    }
    if (IsReversed(ideal, bits)) {
        return PATTERN_REVERSED;
    }
    return PATTERN_INVALID;
}

bool PRBS::IsRotation(std::string a, std::string b)
{
    if (a.empty() || b.empty() || a.size() != b.size()) {
        return false;
    }
    // Doubling a string puts each of its rotations in it as a substring: "110110" contains "101",
    // a rotation of "110".
    return (a + a).find(b) != std::string::npos;
}

bool PRBS::IsInverted(std::string a, std::string b)
{
    if (a.empty() || b.empty() || a.size() != b.size()) {
        return false;
    }
    for (char& c : a) {
        // Any character other than '0' turns into '0', so a should hold only bits.
        c = (c == '0') ? '1' : '0';
    }
    return (a + a).find(b) != std::string::npos;
}

bool PRBS::IsReversed(std::string a, std::string b)
{
    if (a.empty() || b.empty() || a.size() != b.size()) {
        return false;
    }
    std::reverse(a.begin(), a.end());
    // The reversed pattern is accepted at any starting point, again by searching the doubled
    // string.
    return (a + a).find(b) != std::string::npos;
}

std::string PRBS::join(std::vector<std::string>& parts, const char* separator)
{
    std::string out;
    for (const std::string& part : parts) {
        out += part;
        if (separator != nullptr) {
            // The separator follows the last part as well: "a" and "b" with "," give "a,b,".
            out += separator;
        }
    }
    return out;
}

std::vector<double> PRBS::GetIdealSignalFromPrbsSymbols(double low, double high, std::string symbols,
                                                        int samplesPerSymbol, E_SIGNAL_CODING coding)
{
    return SymbolsToSignal(low, high, symbols, samplesPerSymbol, coding, true);
}

std::vector<double> PRBS::GetIdealSignalFromPrbsSymbols_withoutGrayCoding(double low, double high,
                                                                          std::string symbols,
                                                                          int samplesPerSymbol,
                                                                          E_SIGNAL_CODING coding)
{
    return SymbolsToSignal(low, high, symbols, samplesPerSymbol, coding, false);
}

std::string PRBS::GetPrbsSymbolStringFromSignal(std::vector<double> signal, int nSymbols, E_SIGNAL_CODING coding)
{
    return SignalToSymbols(signal, nSymbols, coding, true);
}

std::string PRBS::GetPrbsSymbolStringFromSignal_withoutGrayCoding(std::vector<double> signal, int nSymbols,
                                                                  E_SIGNAL_CODING coding)
{
    return SignalToSymbols(signal, nSymbols, coding, false);
}

void PRBS::CircularShift(int shift, std::vector<double>* v, bool reverseFirst, int length)
{
    RotateRecord(shift, v, reverseFirst, length);
}

void PRBS::CircularShift(int shift, std::vector<std::complex<double>>* v, bool reverseFirst, int length)
{
    RotateRecord(shift, v, reverseFirst, length);
}
