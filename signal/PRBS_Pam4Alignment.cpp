// Recovery of the ideal symbol string of a pattern-locked PAM4 record: a
// PAM4 test pattern is the sum of an NRZ PRBS (most-significant stream) and a
// shifted copy of it at half weight (least-significant stream), possibly
// inverted or time-reversed.

#include "signal/PRBS.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "signal/Convolution.h"
#include "signal/CorrelationPeak.h"
#include "signal/DSP_Helpers.h"
#include "signal/FiltersInternal.h"
#include "signal/NumberText.h"

namespace {

std::vector<double> Abs(const std::vector<double>& v)
{
    std::vector<double> out(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        out[i] = std::fabs(v[i]);
    }
    return out;
}

using correlationdetail::CorrelationPeakIndex;
using correlationdetail::CorrelationPeakValue;
using filters_internal::PositionOf;
using filters_internal::RemoveMean;

// Digits of a symbol string as values, rotated right by the correlation peak
// of the sub-pattern against its own record.
std::vector<double> AlignSubPattern(const std::string& symbols, std::vector<double> record)
{
    std::vector<double> values(symbols.size());
    for (size_t i = 0; i < symbols.size(); ++i) {
        values[i] = static_cast<double>(symbols[i] - '0');
    }
    std::vector<double> centred = values;
    RemoveMean(centred);
    std::vector<double> reversed = DSP_Helpers::reverse(centred);
    RemoveMean(record);
    const std::vector<double> x = Convolution::CircularConv(reversed, record);
    const int j = static_cast<int>(CorrelationPeakIndex(x));
    PRBS::CircularShift(j, &values, false, -1);
    return values;
}

}  // namespace

std::string PRBS::GetIdealPrbsSequence(std::vector<double> signal, int patternLength, E_SIGNAL_CODING coding,
                                       bool doubledQ)
{
    if (patternLength % 2 != 0 || doubledQ) {
        if (coding == PAM4 || coding == QAM16) {
            return GetIdealPrbsSequencePAM4(signal, patternLength, doubledQ);
        }
        return GetIdealPrbsSequenceNRZ(patternLength);
    }
    return GetPrbsSymbolStringFromSignal(signal, patternLength, coding);
}

std::string PRBS::GetIdealPrbsSequencePAM4(std::vector<double> signal, int patternLength, bool doubledQ)
{
    if (signal.empty()) {
        return std::string();
    }
    if (doubledQ) {
        return GetIdealPrbsSequencePAM4_doubledQ(signal, patternLength, true);
    }
    if (patternLength < 1) {
        return std::string();
    }
    const double r = MathFunctions::Max(signal) - MathFunctions::Min(signal);
    const double mean = MathFunctions::Average(signal);

    // Samples per symbol; fewer samples than half a symbol cannot be decimated.
    const int m = static_cast<int>(std::round(static_cast<double>(signal.size()) / patternLength));
    if (m < 1) {
        return std::string();
    }
    std::vector<double> d;
    d.reserve(signal.size() / static_cast<size_t>(m) + 1);
    for (size_t k = 0; k < signal.size(); k += static_cast<size_t>(m)) {
        d.push_back(signal[k] - mean);
    }

    const std::string bits = GetIdealPrbsSequenceNRZ(patternLength);
    // The record must hold at least half a sample per symbol of the ideal
    // period; a longer sequence (a small length read as a high order, up to
    // hundreds of millions of symbols) cannot be found in it.
    if (bits.empty() || bits.size() > 2 * signal.size()) {
        return std::string();
    }
    std::vector<double> a = GetIdealSignalFromPrbsSymbols_withoutGrayCoding(-r / 3.0, r / 3.0, bits, 1, NRZ);
    RemoveMean(a);
    std::vector<double> b = GetIdealSignalFromPrbsSymbols_withoutGrayCoding(-r / 6.0, r / 6.0, bits, 1, NRZ);
    RemoveMean(b);

    std::vector<double> x1 = Convolution::CircularConv(d, a);
    a = DSP_Helpers::reverse(a);
    std::vector<double> x2 = Convolution::CircularConv(d, a);

    std::vector<double> absX1 = Abs(x1);
    std::vector<double> absX2 = Abs(x2);
    const bool reversedPattern = MathFunctions::Max(absX2) < MathFunctions::Max(absX1);
    if (reversedPattern) {
        b = DSP_Helpers::reverse(b);
    } else {
        a = DSP_Helpers::reverse(a);
    }
    std::vector<double> x = reversedPattern ? x1 : x2;
    std::vector<double> w = Abs(x);

    const int k = static_cast<int>(PositionOf(w, MathFunctions::Max(w)));
    const int n = static_cast<int>(w.size());
    const int c = n / 2;
    CircularShift(c - k, &w, false, -1);
    CircularShift(c - k, &x, false, -1);

    // The least-significant stream: the strongest correlation at least three
    // samples away from the main peak.
    int v = -1;
    for (int i = 0; i < n; ++i) {
        const int dist = std::abs(c - i);
        if ((v == -1 || w[static_cast<size_t>(i)] > w[static_cast<size_t>(v)]) && dist > 2 && n - dist > 2) {
            v = i;
        }
    }
    if (v < 0) {
        // Too short a pattern to hold a second stream.
        return std::string();
    }

    const int s1 = MathFunctions::sign(x[static_cast<size_t>(c)]);
    const int s2 = MathFunctions::sign(x[static_cast<size_t>(v)]);
    std::vector<double> absX = Abs(x);
    const bool negativePeak = MathFunctions::Max(absX) != MathFunctions::Max(x);

    CircularShift(v - c, &b, false, -1);
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        a[i] = a[i] * s1 * s2 + b[i];
    }
    std::vector<double> y = a;
    CircularShift(c, &y, false, -1);
    if (negativePeak) {
        for (double& e : y) {
            e = -e;
        }
    }
    return GetPrbsSymbolStringFromSignal_withoutGrayCoding(y, patternLength, PAM4);
}

std::string PRBS::GetIdealPrbsSequencePAM4_doubledQ(std::vector<double> signal, int patternLength, bool /*flag*/)
{
    const size_t n = signal.size();
    if (n == 0 || patternLength < 1) {
        return std::string();
    }
    std::vector<double> wc(signal);
    RemoveMean(wc);

    const int half = patternLength / 2;
    const int m = static_cast<int>(std::round(static_cast<double>(n) / patternLength));
    if (m < 1 || half < 1) {
        return std::string();
    }

    const std::string bits = GetIdealPrbsSequenceNRZ(half);
    // Two interleaved periods need at least half a sample per symbol.
    if (bits.empty() || bits.size() > n) {
        return std::string();
    }
    std::vector<double> z(bits.size());
    for (size_t i = 0; i < bits.size(); ++i) {
        z[i] = static_cast<double>(bits[i] - '0');
    }
    RemoveMean(z);
    std::vector<double> zr = DSP_Helpers::reverse(z);

    // Orientation of the pattern, from the record decimated at phase 0.
    std::vector<double> decZ;
    for (size_t i = 0; i < n; i += static_cast<size_t>(m)) {
        decZ.push_back(signal[i]);
    }
    RemoveMean(decZ);
    const double p1 = CorrelationPeakValue(Convolution::CircularConv(z, decZ));
    const double p2 = CorrelationPeakValue(Convolution::CircularConv(zr, decZ));
    const std::vector<double>& kPattern =
        (MathFunctions::sign(p1) * p1 > MathFunctions::sign(p2) * p2) ? z : zr;

    // Sampling phase with the strongest correlation.
    const int step = (m / 8 > 0) ? m / 8 : 1;
    double best = 0.0;
    std::vector<double> chosen;
    for (int t = 0; t < m; t += step) {
        std::vector<double> decT;
        for (size_t i = static_cast<size_t>(t); i < n; i += static_cast<size_t>(m)) {
            decT.push_back(wc[i]);
        }
        const double q = CorrelationPeakValue(Convolution::CircularConv(kPattern, decT));
        if (MathFunctions::sign(q) * q > MathFunctions::sign(best) * best) {
            best = q;
            chosen = decT;
        }
    }

    std::vector<double> evens;
    std::vector<double> odds;
    for (size_t i = 0; i < chosen.size(); ++i) {
        (i % 2 == 0 ? evens : odds).push_back(chosen[i]);
    }
    if (evens.empty() || odds.empty()) {
        return std::string();
    }
    const std::string strE = GetIdealPrbsSequencePAM4(evens, half, false);
    const std::string strO = GetIdealPrbsSequencePAM4(odds, half, false);
    if (strE.empty() || strO.empty()) {
        return std::string();
    }
    const std::vector<double> e = AlignSubPattern(strE, evens);
    const std::vector<double> o = AlignSubPattern(strO, odds);

    std::ostringstream out;
    Classic(out);
    for (int i = 0; i < half && static_cast<size_t>(i) < e.size() && static_cast<size_t>(i) < o.size(); ++i) {
        out << e[static_cast<size_t>(i)] << o[static_cast<size_t>(i)];
    }
    return out.str();
}
