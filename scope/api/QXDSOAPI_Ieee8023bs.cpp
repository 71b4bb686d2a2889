// PAM4 measurements after IEEE 802.3bs that the host runs on its own record:
// the three eye heights and widths read from cumulative distributions, and
// the transition time of the 000333 and 333000 symbol runs of the test
// pattern (Annex 120E).

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "scope/api/QXDSOAPI.h"
#include "signal/Convolution.h"

namespace {

const double kNotANumber = std::numeric_limits<double>::quiet_NaN();

// Reference receiver of the transition time: fourth-order Bessel-Thomson at 33 GHz.
constexpr double kTransitionFilterHz = 33e9;
// Edge positions of the pattern when it is anchored at its run of seven
// equal extreme symbols: symbols 1822 and 2088 counted from the first symbol
// of that run as symbol 1, so that, as for the searched runs, the edge lies
// between the first and the second symbol of its window.
constexpr int kAnchoredRisingEdge = 1822 - 1;
constexpr int kAnchoredFallingEdge = 2088 - 1;
constexpr int kAnchorRun = 7;
// The alignment reference may hold at most this many records' worth of samples.
constexpr long long kReferenceRecordRatio = 4;

enum class Anchor { Threes, Zeros, Search };

// True when v holds `count` values equal to value from start on.
bool RunAt(const std::vector<double>& v, int start, int count, double value) {
    if (start < 0 || static_cast<size_t>(start) + static_cast<size_t>(count) > v.size()) {
        return false;
    }
    return std::all_of(v.begin() + start, v.begin() + start + count, [value](double e) { return e == value; });
}

// Mean of count samples of w from start; NaN when they do not all lie in w.
double WindowMean(const std::vector<double>& w, long long start, long long count) {
    if (start < 0 || count <= 0 || start + count > static_cast<long long>(w.size())) {
        return kNotANumber;
    }
    double sum = 0.0;
    for (long long j = start; j < start + count; ++j) {
        sum += w[static_cast<size_t>(j)];
    }
    return sum / static_cast<double>(count);
}

}  // namespace

bool QXDSOAPI::GetPam4EyesCharacteristics_IEEE802_3bs(int n, double* eyeTimes, double* voltages, double* levels,
                                                      double* result) {
    if (configuration.signalCoding != PAM4 || levels == nullptr || result == nullptr ||
        !ValidRecordArrays(n, {eyeTimes, voltages})) {
        return false;
    }
    try {
        LoadRecordArrays(n, eyeTimes, voltages, nullptr, false);
        ieeeMeasurement.PAM4_EyeHeight_EyeWidth_IEEE_Measurement_Process(voltage, eyeTime, levels, result);
        return true;
    } catch (...) {
        return false;
    }
}

double QXDSOAPI::GetTransitionTime_802_3bs_120E(double* phases, double* eyeTimes, double* voltages, int n,
                                                bool filter) {
    if (!ValidRecordArrays(n, {phases, eyeTimes, voltages})) {
        return kNotANumber;
    }
    try {
        // The edges need the eye located on the record, not its levels.
        LoadRecordArrays(n, eyeTimes, voltages, phases, false);
        updateData(n, patternPhase, eyeTime, voltage);
        return TransitionTime120E(n, filter);
    } catch (...) {
        return kNotANumber;
    }
}

double QXDSOAPI::GetTransitionTime_802_3bs_120E(bool filter) {
    const int n = recordLength;
    if (n <= 0 || patternPhase.size() < static_cast<size_t>(n) || eyeTime.size() / 2 < static_cast<size_t>(n) ||
        voltage.size() / 2 < static_cast<size_t>(n)) {
        return kNotANumber;
    }
    try {
        std::vector<double> phases(patternPhase.begin(), patternPhase.begin() + n);
        std::vector<double> eyes(eyeTime.begin(), eyeTime.begin() + 2 * static_cast<size_t>(n));
        std::vector<double> volts(voltage.begin(), voltage.begin() + 2 * static_cast<size_t>(n));
        return GetTransitionTime_802_3bs_120E(phases.data(), eyes.data(), volts.data(), n, filter);
    } catch (...) {
        return kNotANumber;
    }
}

double QXDSOAPI::TransitionTime120E(int n, bool filter) {
    const int P = configuration.patternLength;
    const double rate = configuration.dataRate;
    if (P <= 0 || !(rate > 0.0) || voltage.size() < static_cast<size_t>(n) ||
        patternPhase.size() < static_cast<size_t>(n)) {
        return kNotANumber;
    }
    // Samples per symbol.
    const long long S = configuration.patternProcessing
                            ? configuration.samplesPerUi
                            : std::llround(static_cast<double>(n) / static_cast<double>(P));
    const long long h = S / 2;
    // The alignment reference (pattern length x samples per symbol) must
    // not exceed the record several times over.
    if (h <= 0 || static_cast<long long>(P) * S > kReferenceRecordRatio * static_cast<long long>(n)) {
        return kNotANumber;
    }

    std::vector<double> w(voltage.begin(), voltage.begin() + n);
    if (filter) {
        std::vector<double> frequencies(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            frequencies[static_cast<size_t>(i)] = i * static_cast<double>(S) * rate * 1e9 / n;
        }
        Filters::BesselThomson4th(&w, frequencies, kTransitionFilterHz);
    }

    // Ideal symbols of the pattern and the anchor of the edge positions.
    const std::string ideal = prbs.GetIdealPrbsSequencePAM4(w, P, configuration.doubledQPattern);
    if (ideal.size() < static_cast<size_t>(P)) {
        return kNotANumber;
    }
    std::vector<double> v(static_cast<size_t>(P));
    for (int i = 0; i < P; ++i) {
        v[static_cast<size_t>(i)] = ideal[static_cast<size_t>(i)] - '0';
    }
    Anchor anchor = Anchor::Search;
    const int k3 = PRBS::getLongestSeq(v, 3);
    if (RunAt(v, k3, kAnchorRun, 3.0)) {
        anchor = Anchor::Threes;
        std::rotate(v.begin(), v.begin() + k3, v.end());
    } else {
        const int k0 = PRBS::getLongestSeq(v, 0);
        if (RunAt(v, k0, kAnchorRun, 0.0)) {
            anchor = Anchor::Zeros;
            std::rotate(v.begin(), v.begin() + k0, v.end());
        }
    }

    // Edge positions in symbols.
    long long p1 = kAnchoredRisingEdge;
    long long p2 = kAnchoredFallingEdge;
    if (anchor == Anchor::Search) {
        const size_t rising = ideal.find("000333");
        const size_t falling = ideal.find("333000");
        if (rising == std::string::npos || falling == std::string::npos) {
            return kNotANumber;
        }
        p1 = static_cast<long long>(rising) + 2;
        p2 = static_cast<long long>(falling) + 2;
    }

    // Every window of the edges must lie in the record.
    const auto inRecord = [n](long long first, long long count) {
        return first >= 0 && count > 0 && first + count <= static_cast<long long>(n);
    };
    long long levelWindows[4];
    if (anchor == Anchor::Zeros) {
        const long long c1 = p1 * S - 1;
        const long long d = static_cast<long long>(std::trunc(static_cast<double>(p2 * S) - 1.5 * S));
        levelWindows[0] = c1;           // high of the first edge
        levelWindows[1] = c1 + 3 * S;   // its low
        levelWindows[2] = d;            // low of the second edge
        levelWindows[3] = d + 3 * S;    // its high
    } else {
        const long long a = static_cast<long long>(std::trunc(static_cast<double>(p1 * S) - 1.5 * S));
        const long long b = p2 * S - 1;
        levelWindows[0] = a;            // low of the first edge
        levelWindows[1] = a + 3 * S;    // its high
        levelWindows[2] = b;            // high of the second edge
        levelWindows[3] = b + 3 * S;    // its low
    }
    for (long long start : levelWindows) {
        if (!inRecord(start, h + 1)) {
            return kNotANumber;
        }
    }
    if (!inRecord(p1 * S, 2 * S) || !inRecord(p2 * S, 2 * S)) {
        return kNotANumber;
    }

    // Align the waveform with the symbols: correlation with the reversed
    // reference waveform, the strongest peak of either sign.
    std::vector<double> reference;
    reference.reserve(static_cast<size_t>(P) * static_cast<size_t>(S));
    for (double symbol : v) {
        reference.insert(reference.end(), static_cast<size_t>(S), symbol);
    }
    std::reverse(reference.begin(), reference.end());
    const std::vector<double> c = Convolution::CircularConv(reference, w);
    if (c.empty()) {
        return kNotANumber;
    }
    const auto largest = std::max_element(c.begin(), c.end());
    const auto smallest = std::min_element(c.begin(), c.end());
    const size_t shift =
        static_cast<size_t>((std::fabs(*smallest) >= *largest ? smallest : largest) - c.begin()) % w.size();
    std::rotate(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(shift), w.end());

    // Low and high level of each edge, each the mean of h + 1 samples.
    double low1, high1, high2, low2;
    if (anchor == Anchor::Zeros) {
        high1 = WindowMean(w, levelWindows[0], h + 1);
        low1 = WindowMean(w, levelWindows[1], h + 1);
        low2 = WindowMean(w, levelWindows[2], h + 1);
        high2 = WindowMean(w, levelWindows[3], h + 1);
    } else {
        low1 = WindowMean(w, levelWindows[0], h + 1);
        high1 = WindowMean(w, levelWindows[1], h + 1);
        high2 = WindowMean(w, levelWindows[2], h + 1);
        low2 = WindowMean(w, levelWindows[3], h + 1);
    }

    // 20-80 % time of one edge window [p S, (p + 2) S - 1], in picoseconds.
    const auto edgeTime = [&](long long p, double low, double high) {
        const long long first = p * S;
        const long long last = (p + 2) * S - 1;
        if (std::isnan(low) || std::isnan(high) || first < 0 || last >= n) {
            return kNotANumber;
        }
        const double amplitude = high - low;
        const double lower = low + 0.2 * amplitude;
        const double upper = low + 0.8 * amplitude;
        double earliest = std::numeric_limits<double>::infinity();
        double latest = -std::numeric_limits<double>::infinity();
        for (long long j = first; j <= last; ++j) {
            const double y = w[static_cast<size_t>(j)];
            if (lower < y && y < upper) {
                earliest = std::min(earliest, patternPhase[static_cast<size_t>(j)]);
                latest = std::max(latest, patternPhase[static_cast<size_t>(j)]);
            }
        }
        if (earliest > latest) {
            return kNotANumber;
        }
        return (latest - earliest) / rate * 1000.0 * P;
    };
    const double t1 = edgeTime(p1, low1, high1);
    const double t2 = edgeTime(p2, low2, high2);
    if (std::isnan(t1) || std::isnan(t2)) {
        return kNotANumber;
    }
    return std::min(t1, t2);
}
