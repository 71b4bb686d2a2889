/*
 * Searches for integer dividers that turn an input clock into a sampling rate suited to a
 * repeating data pattern, and encodes a divider set as register values. GetBestSampling first
 * tries equally spaced sampling, through LongPatternStage for long patterns and then MainStage,
 * and falls back to GetRandomSampling, which checks each candidate rate with OccupancyTest. The
 * first matching set is written through the output pointers, and GetSi5326Registers converts such
 * a set in a separate call. Search limits, counters and slot maps are members used as scratch
 * space, so one object must not run two searches at once.
 */
#include "clock/Si5326V3.h"

#include "signal/WaitClock.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <iostream>

namespace QXDSO {
namespace {

const char* const kMessageCoherent =
    "Exception: Could not tune to a Coherent sampling rate that supports the desired baude rate, frequency, "
    "pattern length, or packet size.\nTry modifying one of these parameters.";
const char* const kMessageAny =
    "Exception: Could not tune to a sampling rate that supports the desired baude rate, frequency, pattern "
    "length, or packet size.\nTry modifying one of these parameters.";

// Prints the message for the code and throws the code itself as an int, so a handler has to catch
// int. Code 5 selects the coherent-sampling text, any other code the general one.
[[noreturn]] void Fail(int code) {
    std::cerr << (code == 5 ? kMessageCoherent : kMessageAny);
    std::cerr.flush();
    throw code;
}

// Truncation toward zero, saturated at the range of the target type so that no
// out-of-range value is converted (NaN gives 0).
long long Trunc64(double x) {
    // NaN is the one value that differs from itself.
    if (!(x == x)) return 0;
    // The limit lies a little below 2^63, about 9.223e18, so values just under the range end are
    // saturated as well.
    if (x >= 9.2e18) return LLONG_MAX;
    if (x <= -9.2e18) return LLONG_MIN;
    return static_cast<long long>(x);
}

// Goes through the 64-bit version, so NaN and huge values are already handled before the int
// limits are applied.
int Trunc32(double x) {
    long long v = Trunc64(x);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// Single-precision conversion, then the nearest integer (halves away from zero).
long long RoundFloat(double x) { return Trunc64(std::round(static_cast<double>(static_cast<float>(x)))); }

// Moves an odd number up to the next even one, 5 to 6, and leaves even numbers alone. The
// low-speed dividers are searched in steps of 2 and need an even start.
long long Even(long long x) { return (x % 2 != 0) ? x + 1 : x; }

// Largest feedback divider N2_HS * N2_LS the splits can reach (11 * 1048576).
constexpr long long kLargestN2 = 11LL * 1048576;

// Wall-clock reading in whole seconds, through the replaceable clock.
long long WholeSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(WaitClock::Now().time_since_epoch()).count();
}

bool Spent(long long start, int budget) { return WholeSeconds() - start >= budget; }

bool Finite(double x) { return std::isfinite(x); }

// Inputs every search needs: finite positive rate, input frequency and pattern
// length, and a symbol rate at least the input frequency (ratio >= 1).
bool UsableInputs(double dataRate, double fin, double patternLength) {
    if (!Finite(dataRate) || !Finite(fin) || !Finite(patternLength)) return false;
    if (dataRate <= 0 || fin <= 0 || patternLength < 1) return false;
    // The factor 1000 brings the data rate to the unit of the input frequency. A rate of 10.3125
    // with an input of 156.25 gives a ratio of 66; below 1 the searches would work with a ratio of
    // 0.
    return Trunc64(1000.0 * dataRate / fin) >= 1;
}

}  // namespace

Si5326V3::Si5326V3() = default;
// Neither copying nor assignment takes over search state: a copy starts like a new object and an
// assigned object keeps its own fields.
Si5326V3::Si5326V3(const Si5326V3&) : Si5326V3() {}
Si5326V3& Si5326V3::operator=(const Si5326V3&) { return *this; }
Si5326V3::~Si5326V3() = default;

void Si5326V3::InitialiseMemory() {}

// An exact comparison, so only the double nearest to 9.8304 matches. For this rate GetBestSampling
// accepts equally spaced sampling or fails, without trying the random search.
bool Si5326V3::IsRateTestedForEquallySpacedSampling(double dataRate) { return dataRate == 9.8304; }

// Computes fin * (N2_HS * N2_LS) / (N1_HS * NC1_LS * N3). With fin 100, N2 = 10 * 520, N3 = 100
// and N1 = 5 * 10, the oscillator runs at 5200 and the result is 104.
double Si5326V3::CalculateSamplingFreq(double fin, int n1hs, int nc1ls, int n2hs, int n2ls, int n3) {
    // The products of real plans are far inside int; 64 bits keep any other
    // argument from overflowing.
    const long long num = static_cast<long long>(n2hs) * n2ls;
    const long long den = static_cast<long long>(n1hs) * nc1ls * n3;
    // The division is done in double, so a zero divider gives infinity or NaN instead of an
    // integer division trap.
    return static_cast<double>(num) * fin / static_cast<double>(den);
}

// Euclid's algorithm on the magnitudes. If one argument is 0 the result is the magnitude of the
// other, and two zeros give 0, which a caller must not divide by.
long long Si5326V3::GetGCD(long long a, long long b) {
    // The magnitude of the smallest long long does not fit its own type, hence the unsigned
    // arithmetic here and the saturated return value.
    unsigned long long x = a < 0 ? 0ull - static_cast<unsigned long long>(a) : static_cast<unsigned long long>(a);
    unsigned long long y = b < 0 ? 0ull - static_cast<unsigned long long>(b) : static_cast<unsigned long long>(b);
    while (y != 0) {
        unsigned long long r = x % y;
        x = y;
        y = r;
    }
    return x > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(x);
}

// Returns the factors in ascending order with repeats: 60 gives 2, 2, 3, 5. Numbers below 2 give
// an empty list.
std::vector<long long> Si5326V3::GetPrimeFactors(long long n) {
    std::vector<long long> factors;
    if (n < 1) return factors;
    while (n % 2 == 0) {
        factors.push_back(2);
        n /= 2;
    }
    // Comparing i with n / i avoids the overflow that i * i could cause. What remains above 2
    // after the loop is itself prime.
    for (long long i = 3; i <= n / i; i += 2) {
        while (n % i == 0) {
            factors.push_back(i);
            n /= i;
        }
    }
    if (n > 2) factors.push_back(n);
    return factors;
}

// Returns true or throws; it does not return false. The time budget applies to each search stage
// on its own, so a call can take several budgets in total. The slot count, resolution and
// candidate index matter only to the random search.
bool Si5326V3::GetBestSampling(int recordLength, int slotCount, int resolutionDigits, double dataRate, double fin,
                               double patternLength, int candidateIndex, double* samplingFreq, int* n1hs,
                               int* n2hs, int* nc1ls, int* n2ls, int* n3) {
    if (!UsableInputs(dataRate, fin, patternLength)) Fail(6);
    if (GetEquallySpacedSampling(recordLength, patternLength, dataRate, fin, samplingFreq, n1hs, n2hs, nc1ls, n2ls,
                                 n3, budgetSeconds_))
        return true;
    if (IsRateTestedForEquallySpacedSampling(dataRate)) Fail(5);
    if (GetRandomSampling(recordLength, slotCount, resolutionDigits, dataRate, fin, patternLength, candidateIndex,
                          samplingFreq, n1hs, n2hs, nc1ls, n2ls, n3, budgetSeconds_))
        return true;
    Fail(6);
}

bool Si5326V3::GetEquallySpacedSampling(int recordLength, double patternLength, double dataRate, double fin,
                                        double* samplingFreq, int* n1hs, int* n2hs, int* nc1ls, int* n2ls, int* n3,
                                        int budgetSeconds) {
    if (!UsableInputs(dataRate, fin, patternLength)) return false;
    // A long-pattern search that fails or runs out of time is followed by the main stage with a
    // fresh start time.
    if (patternLength > 2000 && LongPatternStage(recordLength, patternLength, dataRate, fin, samplingFreq, n1hs,
                                                 n2hs, nc1ls, n2ls, n3, budgetSeconds))
        return true;
    return MainStage(recordLength, patternLength, dataRate, fin, samplingFreq, n1hs, n2hs, nc1ls, n2ls, n3,
                     budgetSeconds);
}

// Looks for a rate at which successive samples advance by w whole patterns plus 1/v of a pattern,
// trying the largest v first. E / F is the wanted ratio of sampling rate to input frequency. It is
// reduced to lowest terms and then scaled up until N3 is in range and N2 splits into the two chip
// dividers.
bool Si5326V3::LongPatternStage(int recordLength, double P, double R, double fin, double* samplingFreq, int* n1hs,
                                int* n2hs, int* nc1ls, int* n2ls, int* n3, int budgetSeconds) {
    const long long start = WholeSeconds();
    const double Rm = 1000.0 * R;
    const long long ratio = Trunc32(Rm / fin);
    // These limits keep fin / N3 between 2 and 0.1. For an input of 100, N3 may run from 50 to
    // 1000.
    const long long hMin = Trunc32(std::ceil(fin / 2));
    const long long hMax = Trunc32(std::floor(fin / 0.1));

    for (int v = recordLength; v >= 1; --v) {
        if (Spent(start, budgetSeconds)) return false;
        // The rate is about Rm / (P * (w + 1/v)). Solving for w at rates of 100 and 50 gives the
        // lower and upper bound.
        const double lo = Rm / (100 * P) - 1.0 / v;
        const double hi = Rm / (50 * P) - 1.0 / v;
        for (int w = 1; w <= 499; ++w) {
            if (lo > w) continue;
            long long E, F;
            if (w <= hi) {
                E = ratio * v;
                F = Trunc64((1.0 + static_cast<double>(w) * v) * P);
            } else {
                // Above the upper bound, w selects a fraction of a pattern as the step instead:
                // the first such w gives D = 1/2, the next 1/3, and so on.
                const double D = 1.0 / (1 + w - static_cast<double>(Trunc64(hi)));
                if (!(Rm * v / (100 * P * v + 100) <= D && D <= Rm * v / (50 * P * v + 50))) continue;
                E = RoundFloat(static_cast<double>(ratio * v) / D);
                F = Trunc64((v + 1.0) * P);
            }
            if (E <= 0 || F <= 0) continue;
            const double G = static_cast<double>(E) * fin / static_cast<double>(F);
            // V and W bound the output divider product so that rate times product lies within 4850
            // to 5670. A rate of 80 gives 61 to 70.
            const long long V = Trunc32(std::ceil(4850 / G));
            const long long W = Trunc32(std::floor(5670 / G));
            // With W / 4 at 1 or less the NC1_LS loop below would have no pass.
            if (W / 4 <= 1) continue;

            const long long K = GetGCD(E, F);
            // N3 has to be a multiple of this reduced denominator to reach the ratio exactly. N2
            // grows by the same multiple t, so each t gives the same rate.
            const long long n3Step = F / K;
            // NC1_LS takes the value 1 or an even number: 1, 2, 4, 6 and so on.
            for (long long nc1 = 1; nc1 < W / 4; nc1 = (nc1 == 1) ? 2 : nc1 + 2) {
                for (long long n1 = 4; n1 <= 11; ++n1) {
                    const long long J = n1 * nc1;
                    if (J < V || J > W) continue;
                    if (n3Step > hMax) continue;
                    // A feedback divider beyond every N2_HS * N2_LS completes no
                    // plan (this also keeps the products inside 64 bits).
                    if (E / K > kLargestN2 / J) continue;
                    const long long n2Step = J * (E / K);
                    for (long long t = 1; t * n3Step <= hMax; ++t) {
                        const long long N3 = t * n3Step;
                        if (N3 < hMin) continue;
                        const long long N2 = t * n2Step;
                        if (N2 > kLargestN2) break;  // and every later t gives more
                        // N2_LS is the outer loop, so the split with the smallest N2_LS wins: 5200
                        // becomes 10 * 520.
                        for (long long ls = 2; ls <= 1048575; ls += 2) {
                            bool anyBelow = false;
                            for (long long hs = 4; hs <= 11; ++hs) {
                                const long long product = hs * ls;
                                if (product == N2) {
                                    *n1hs = static_cast<int>(n1);
                                    *nc1ls = static_cast<int>(nc1);
                                    *n2hs = static_cast<int>(hs);
                                    *n2ls = static_cast<int>(ls);
                                    *n3 = static_cast<int>(N3);
                                    *samplingFreq = CalculateSamplingFreq(fin, *n1hs, *nc1ls, *n2hs, *n2ls, *n3);
                                    return true;
                                }
                                if (product < N2) anyBelow = true;
                            }
                            // Once even 4 * ls is no longer below N2, larger values of ls can only
                            // overshoot.
                            if (!anyBelow) break;
                        }
                    }
                }
            }
        }
    }
    return false;
}

// Searches for a rate of Rm / (P * (w + 1/M)), trying the largest M first. The factor g cancels
// out of the rate: it sets the output divider L = g * P and scales N2 to match, which moves the
// oscillator frequency into its range.
bool Si5326V3::MainStage(int recordLength, double P, double R, double fin, double* samplingFreq, int* n1hs,
                         int* n2hs, int* nc1ls, int* n2ls, int* n3, int budgetSeconds) {
    const long long start = WholeSeconds();
    const double Rm = 1000.0 * R;
    const long long ratio = Trunc32(Rm / fin);

    double u = P;
    while (u < 50) u *= 2;

    // Candidate counts, largest first: N down to 1, or for long patterns the
    // multiples k * P for k = N / 32 down to 1 (products above the int range
    // skipped).
    const bool multiples = P > 3000;
    long long index = multiples ? recordLength / 32 : recordLength;
    for (; index >= 1; --index) {
        long long M = index;
        if (multiples) {
            const double product = static_cast<double>(index) * P;
            if (product > 2147483647.0) continue;
            M = Trunc64(product);
        }
        if (Spent(start, budgetSeconds)) return false;
        // The comparison below is strict, so an input of 100 with limits 50 and 55 allows N3 from
        // 51 to 54. This is much narrower than in LongPatternStage.
        n3Lower_ = Trunc64(fin * 0.5);
        n3Upper_ = Trunc64(fin / 1.8);
        const double perU = static_cast<double>(M) / u;
        // M has to be a multiple of u, so that M * w is whole for each w in steps of 1 / u. A
        // pattern length of 31 gives u = 62, and M is then a multiple of 62.
        if (perU != std::trunc(perU)) continue;
        const double lo = Rm / (100 * P) - 1.0 / static_cast<double>(M);
        const double hi = Rm / (50 * P) - 1.0 / static_cast<double>(M);
        if (hi < 2 / u) continue;

        // A pass normally takes milliseconds; at data rates far beyond any
        // board one pass alone could run for hours (or, once w is too large
        // for the step 1 / u to move it, for ever), so within a pass the
        // budget is read again after every 2^20 steps of w and g.
        unsigned long long candidates = 0;
        for (double w = 2 / u; w <= hi; w += 1 / u) {
            if ((++candidates & 0xFFFFFull) == 0 && Spent(start, budgetSeconds)) return false;
            if (w < lo) continue;
            const double s = static_cast<double>(M) * w + 1;
            // Successive samples advance by s / M patterns. Only if s and M share no factor do M
            // samples land on M different positions: with M = 8, s = 3 reaches all eight but s = 2
            // only four. RoundFloat also removes the error that builds up in w.
            if (GetGCD(RoundFloat(s), M) > 1) continue;
            if (w < 2 / P) continue;
            // Steps of 2 / P make the output divider L run through 2, 4, 6 and so on.
            for (double g = 2 / P; g <= w; g += 2 / P) {
                if ((++candidates & 0xFFFFFull) == 0 && Spent(start, budgetSeconds)) return false;
                const long long H = RoundFloat(s * P);
                const long long I = RoundFloat(g * static_cast<double>(M) * static_cast<double>(ratio) * P);
                if (H < 0 || I < 0) break;  // next w
                const long long K = GetGCD(I, H);
                if (K == 0) continue;
                long long N3 = H / K;
                long long N2 = I / K;
                // Dividers this large fit no N2_HS * N2_LS and no N3 register;
                // passing over them keeps the products below inside 64 bits.
                if (N2 > kLargestN2 || N3 > LLONG_MAX / 5670 / 2) continue;
                // N2_LS is even, so an odd N2 could not be split. Doubling both numbers keeps
                // their ratio: 325 / 26 becomes 650 / 52.
                if (N2 % 2 != 0) {
                    N3 *= 2;
                    N2 *= 2;
                }
                if (!(n3Lower_ < N3 && N3 < n3Upper_)) continue;
                // Keeps the oscillator frequency fin * N2 / N3 within 4850 to 5670. For an input
                // of 100 and N3 = 52, N2 must lie between 2522 and 2948, both excluded.
                if (!(Trunc64(static_cast<double>(N3 * 4850) / fin) < N2 &&
                      N2 < Trunc64(static_cast<double>(N3 * 5670) / fin)))
                    continue;
                const long long L = RoundFloat(g * P);

                // N2_HS is the outer loop here, so the smallest usable one is tried first: 5200 is
                // split as 4 * 1300, unlike in LongPatternStage.
                for (long long hs = 4; hs <= 11; ++hs) {
                    for (long long ls = 2; ls <= 1048576; ls += 2) {
                        const long long product = hs * ls;
                        if (product > N2) break;
                        if (product != N2) continue;
                        // Output split of L.
                        for (long long n1 = 4; n1 <= 11; ++n1) {
                            for (long long nc1 = 1; nc1 <= 1048576; nc1 = (nc1 == 1) ? 2 : nc1 + 2) {
                                const long long out = n1 * nc1;
                                if (out > L) break;
                                if (out == L) {
                                    *n1hs = static_cast<int>(n1);
                                    *nc1ls = static_cast<int>(nc1);
                                    *n2hs = static_cast<int>(hs);
                                    *n2ls = static_cast<int>(ls);
                                    *n3 = static_cast<int>(N3);
                                    *samplingFreq = CalculateSamplingFreq(fin, *n1hs, *nc1ls, *n2hs, *n2ls, *n3);
                                    return true;
                                }
                            }
                        }
                        break;  // output split failed: next N2_HS
                    }
                }
            }
        }
    }
    return false;
}

// Walks through all divider sets with N1_HS fixed at 4 and takes those whose rate has few decimals
// and passes OccupancyTest. The slot count starts at the requested value and drops by 100 while it
// stays above 500, so the finest coverage is tried first. The output pointers serve as working
// storage: after a false result they may hold the last set tried.
bool Si5326V3::GetRandomSampling(int /*recordLength*/, int slotCount, int resolutionDigits, double dataRate,
                                 double fin, double patternLength, int candidateIndex, double* samplingFreq,
                                 int* n1hs, int* n2hs, int* nc1ls, int* n2ls, int* n3, int budgetSeconds) {
    const long long start = WholeSeconds();
    *n1hs = 4;
    *n2hs = 4;
    accepted_ = 0;
    if (!UsableInputs(dataRate, fin, patternLength)) return false;
    n3Lower_ = Trunc64(fin * 0.5);
    n3Upper_ = Trunc64(fin / 0.01);
    // An index above 0 also raises the highest rate from 90 to 100, so it counts through a wider
    // set of candidates than index 0 does.
    const double fmax = candidateIndex > 0 ? 100 : 90;
    if (slotCount <= 500) return false;
    if (slotCount > kSlotMapSize) return false;  // the maps hold 5000 slots
    const double scale = std::pow(10.0, resolutionDigits - 3);

    for (int n = slotCount; n > 500; n -= 100) {
        for (int hs = 4; hs <= 11; ++hs) {
            *n2hs = hs;
            for (long long N3 = n3Lower_; N3 < n3Upper_; N3 += 2) {
                // This leaves only the N3 loop. The outer loops go on but meet the same check at
                // once, so the search soon ends with false.
                if (Spent(start, budgetSeconds)) break;
                f3_ = fin / static_cast<double>(N3);
                // Limits N2_LS so that the oscillator stays at about 4850 to 5670. With f3_ = 2
                // and hs = 4 the values run from 606 up to, but not including, 708.
                const long long lsStart = Even(Trunc32(4850 / (f3_ * hs)));
                n2lsEnd_ = Even(Trunc32(5670 / (f3_ * hs)));
                for (long long ls = lsStart; ls < n2lsEnd_; ls += 2) {
                    fvco_ = static_cast<double>(ls) * f3_ * hs;
                    // The rate is fvco_ / (4 * nc), so these bounds keep it between 50 and fmax.
                    // For 5200 and a limit of 90, nc runs from 16 to 24, giving rates from 81.25
                    // down to about 54.2.
                    const long long ncStart = Even(Trunc32(std::ceil(fvco_ / (4 * fmax))));
                    nc1lsEnd_ = Even(Trunc32(std::ceil(fvco_ / 200)));
                    for (long long nc = ncStart; nc < nc1lsEnd_; nc += 2) {
                        *nc1ls = static_cast<int>(nc);
                        *n2ls = static_cast<int>(ls);
                        *n3 = static_cast<int>(N3);
                        const double fs = CalculateSamplingFreq(fin, 4, *nc1ls, hs, *n2ls, *n3);
                        *samplingFreq = fs;
                        const double x = fs * scale;
                        // Accepts a rate only if it is whole after scaling. With 4 resolution
                        // digits the scale is 10, so 80.5 passes as 805 and 80.25 is rejected as
                        // 802.5.
                        if (x - Trunc32(x) > 0) continue;
                        if (!OccupancyTest(n, fs, dataRate, patternLength)) continue;
                        // A negative index takes the first match. Otherwise that many matches are
                        // passed over, and the count runs on across slot counts, so the same rate
                        // can be counted again at a coarser one.
                        if (accepted_ == candidateIndex || candidateIndex < 0) return true;
                        ++accepted_;
                    }
                }
            }
        }
    }
    return false;
}

// Simulates 32000 sample times and folds them once over the bit period and once over the pattern
// period. Each period is divided into equal slots, and the rate passes only if every slot of both
// is hit. A rate whose sample spacing is a whole number of bits hits one eye slot again and again
// and fails.
bool Si5326V3::OccupancyTest(int slots, double samplingFreq, double dataRate, double patternLength) {
    if (slots < 1 || slots > kSlotMapSize) return false;
    const double ts = 1 / samplingFreq;
    const double ui = 1 / (1000 * dataRate);
    const double tp = 1 / (1000 * dataRate / patternLength);
    std::memset(eyeSlots_, 0, sizeof eyeSlots_);
    std::memset(patternSlots_, 0, sizeof patternSlots_);
    auto slotOf = [slots](double x) {
        // The fractional part of x picks the slot: 3.25 with 1000 slots gives 250. The clamps
        // below keep the index inside the maps even where rounding, or a value beyond int, pushes
        // it outside.
        long long k = Trunc64((x - static_cast<double>(Trunc32(x))) * slots);
        if (k < 0) k = 0;
        if (k >= slots) k = slots - 1;
        return k;
    };
    for (int j = 0; j < 32000; ++j) {
        eyeSlots_[slotOf(j * (ts / ui))] = 1;
        patternSlots_[slotOf(j * (ts / tp))] = 1;
    }
    for (int s = 0; s < slots; ++s)
        if (!eyeSlots_[s] || !patternSlots_[s]) return false;
    return true;
}

// Fills 45 matching entries in both arrays, which the caller must provide at that size. The
// dividers are stored as offsets: low-speed dividers and N3 minus 1, high-speed dividers minus 4
// in the top three bits.
void Si5326V3::GetSi5326Registers(int* registers, int* values, double fin, bool bypass, int inputSelect,
                                  int bandwidthSelect, int n1hs, int nc1ls, int n2hs, int n2ls, int n3) {
    const bool ckin1 = inputSelect == 1;
    // Unsigned arithmetic keeps the subtraction and the shifts defined even for a divider of 0.
    const unsigned nc1 = static_cast<unsigned>(nc1ls) - 1u;
    const unsigned n2 = static_cast<unsigned>(n2ls) - 1u;
    const unsigned n31 = static_cast<unsigned>(n3) - 1u;
    const int nc1Hi = static_cast<int>((nc1 >> 16) & 0x0Fu);
    const int nc1Mid = static_cast<int>((nc1 >> 8) & 0xFFu);
    const int nc1Lo = static_cast<int>(nc1 & 0xFFu);
    // N3 minus 1 is stored in 19 bits, split 3, 8 and 8, while the low-speed dividers use 4, 8 and
    // 8. N3 = 1000 is stored as 999, giving 0, 3 and 231.
    const int n3Hi = static_cast<int>((n31 >> 16) & 0x07u);
    const int n3Mid = static_cast<int>((n31 >> 8) & 0xFFu);
    const int n3Lo = static_cast<int>(n31 & 0xFFu);

    int band;
    if (fin < 27) band = 0;
    else if (fin < 54) band = 9;
    else if (fin < 105) band = 18;
    else if (fin < 215) band = 27;
    else if (fin < 435) band = 36;
    else if (fin < 710) band = 45;
    else band = -1;

    // The output divider goes into both 31 to 33 and 34 to 36, and N3 into both 43 to 45 and 46 to
    // 48. Register 40 combines N2_HS with the top bits of N2_LS: 10 and 520 give 192, 2 and 7 in
    // registers 40 to 42. Register 136 stands last, outside the numeric order, so keep the
    // sequence when writing.
    const int table[45][2] = {
        {0, bypass ? 22 : 20},
        {1, ckin1 ? 228 : 225},
        {2, (16 * bandwidthSelect + 2) & 0xFF},
        {3, ckin1 ? 21 : 85},
        {4, 18},
        {5, 237},
        {6, 45},
        {7, 42},
        {8, 0},
        {9, 192},
        {10, 8},
        {11, ckin1 ? 66 : 64},
        {16, 0},
        {17, 128},
        {18, 0},
        {19, 44},
        {20, 62},
        {21, 254},
        {22, 223},
        {23, 31},
        {24, 63},
        {25, static_cast<int>((static_cast<unsigned>(n1hs - 4) * 32u) & 0xFFu)},
        {31, nc1Hi},
        {32, nc1Mid},
        {33, nc1Lo},
        {34, nc1Hi},
        {35, nc1Mid},
        {36, nc1Lo},
        {40, static_cast<int>(((static_cast<unsigned>(n2hs - 4) * 32u) & 0xE0u) | ((n2 >> 16) & 0x0Fu))},
        {41, static_cast<int>((n2 >> 8) & 0xFFu)},
        {42, static_cast<int>(n2 & 0xFFu)},
        {43, n3Hi},
        {44, n3Mid},
        {45, n3Lo},
        {46, n3Hi},
        {47, n3Mid},
        {48, n3Lo},
        {55, band},
        {131, 31},
        {132, 2},
        {138, 15},
        {139, 255},
        {142, 0},
        {143, 0},
        {136, 64},
    };
    for (int i = 0; i < 45; ++i) {
        registers[i] = table[i][0];
        values[i] = table[i][1];
    }
}

}  // namespace QXDSO
