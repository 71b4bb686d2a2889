// IEEE 802.3 transmitter measurements on one period of a pattern-locked PAM4
// waveform: the linear fit of the waveform to its symbol sequence (pulse
// response and fit error), the steady-state voltage, SNDR and the outer OMA.

#include "eye/EyeMeasurements.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "eye/EyeMeasurements_Internal.h"
#include "signal/Convolution.h"
#include "signal/CorrelationPeak.h"
#include "signal/DSP_Helpers.h"

using eyeinternal::kNaN;

namespace {

// Fits a PAM4 waveform to its symbol sequence by least squares and derives transmitter figures
// from the result. LinearFitProcedure aligns the waveform with the ideal signal and returns the
// pulse response and the fit error; the steady-state voltage and SNDR wrappers pass these to
// SteadyStateVoltageOfFit and SndrOfFit. The outer OMA does its own alignment and averages the
// waveform inside the longest runs of symbols 3 and 0. An empty pulse means that no fit was
// possible, and the figures are then NaN.
constexpr int kPulseLengthUi = 14;
// Together with the row shifts 0 to 13 in the fit, this makes the taps cover net shifts of -2 to
// 11 symbols.
constexpr int kPulseDelayUi = 2;
constexpr int kFitRows = kPulseLengthUi + 1;  // the pulse taps and one constant row
constexpr int kNoRunEnd = 97;                  // run end used when no run is scanned

// The resampler reads the first time of its time vector (only for folding);
// a record without times still resamples.
std::vector<double> TimesForResampling(const std::vector<double>& times)
{
    return times.empty() ? std::vector<double>(1, 0.0) : times;
}

// Mean of the samples of w at the given positions that lie inside w.
double WindowAverage(const std::vector<double>& w, long long from, long long to, long long period)
{
    // The window is half open and may cross the end of the period. With period 1000, the window
    // 990 to 1010 takes samples 990 to 999 and then 0 to 9. The helper clips to the size of w, and
    // a window without samples gives NaN instead of a division by zero.
    std::vector<double> window;
    auto take = [&](long long first, long long last) {
        for (long long i = std::max(0LL, first); i < last && i < static_cast<long long>(w.size()); ++i) {
            window.push_back(w[static_cast<size_t>(i)]);
        }
    };
    // A window that starts beyond the period is folded back first: with period 600, 970 to 990
    // becomes 370 to 390.
    if (period < from) {
        const long long first = from % period;
        const long long last = to % period;
        if (last >= first) {
            take(first, last);
        } else {
            // The window wraps past the end of the period.
            take(first, period);
            take(0, last);
        }
    } else if (to > period) {
        take(from, static_cast<long long>(w.size()));
        take(0, to % period);
    } else {
        take(from, to);
    }
    return window.empty() ? kNaN : MathFunctions::Average(window);
}

}  // namespace

// Results are appended to pulse and error only at the very end. Each early return leaves both as
// they were, so callers pass empty vectors and read an empty pulse as "no fit".
void EyeMeasurements::LinearFitProcedure(int samplesPerUi, int symbols, std::vector<double> waveform,
                                         std::vector<double>& pulse, std::vector<double>& error,
                                         std::string symbolText, bool useGivenSymbols, bool doubledQPattern)
{
    const int m = samplesPerUi;
    const int n = symbols;
    // The regression needs at least as many symbols as fit rows.
    if (m < 1 || n < kFitRows) {
        return;
    }
    // The product is taken in 64 bits and limited to INT_MAX, because lengths and shifts are later
    // passed on as int.
    const long long wanted = static_cast<long long>(m) * n;
    if (wanted > INT_MAX) {
        return;
    }
    // Only the first half of the waveform enters the fit.
    std::vector<double> y(waveform.begin(), waveform.begin() + static_cast<std::ptrdiff_t>(waveform.size() / 2));
    if (static_cast<long long>(y.size()) != wanted) {
        // For 10 samples per symbol and 100 symbols, a half of 980 samples gives extra = 20; a
        // negative value means that samples must go.
        const long long extra = wanted - static_cast<long long>(y.size());
        std::vector<double> t = TimesForResampling(times);
        interpolatefreqdomain_optimized(t, y, std::vector<double>(), n, false, false, false, extra > 0,
                                        static_cast<int>(extra));
        if (static_cast<long long>(y.size()) != wanted) {
            return;
        }
    }

    std::string used = useGivenSymbols ? symbolText : prbs.GetIdealPrbsSequence(y, n, PAM4, doubledQPattern);
    if (used.size() < static_cast<size_t>(n)) {
        return;
    }
    // A longer sequence is cut to one symbol per fitted column.
    used.resize(static_cast<size_t>(n));
    const std::vector<double> ideal = PRBS::GetIdealSignalFromPrbsSymbols_withoutGrayCoding(-1.0, 1.0, used, m, PAM4);
    if (static_cast<long long>(ideal.size()) != wanted) {
        return;  // a character that is no PAM4 symbol
    }

    std::vector<double> idealCopy = ideal;
    // Circular convolution with the reversed ideal signal is a circular correlation, so its peak
    // gives the rotation that lines y up with the symbols. The reversal gets a copy because ideal
    // is read again below.
    const std::vector<double> xc = Convolution::CircularConv(DSP_Helpers::reverse(idealCopy), y);
    const int k = static_cast<int>(correlationdetail::CorrelationPeakIndex(xc));
    PRBS::CircularShift(-k, &y, false, -1);

    std::vector<double> s;
    // Each symbol spans m equal steps of ideal, so every m-th sample yields one value per symbol.
    for (size_t i = 0; i < ideal.size(); i += static_cast<size_t>(m)) {
        s.push_back(ideal[i]);
    }
    PRBS::CircularShift(-kPulseDelayUi, &s, false, -1);

    // The design matrix has one row per tap and one column per symbol; each row is the symbol
    // sequence rotated by one more place.
    DSP_Helpers::Matrix x;
    x.reserve(kFitRows);
    for (int i = 0; i < kPulseLengthUi; ++i) {
        std::vector<double> row = s;
        PRBS::CircularShift(i, &row, false, -1);
        x.push_back(row);
    }
    // The constant row takes up a vertical offset of the waveform, which would otherwise leak into
    // the taps.
    x.push_back(std::vector<double>(static_cast<size_t>(n), 1.0));

    // Rows are the sample positions within a symbol and columns are the symbols, so each position
    // gets its own regression against the same x.
    DSP_Helpers::Matrix measured(static_cast<size_t>(m), std::vector<double>(static_cast<size_t>(n)));
    for (int j = 0; j < n; ++j) {
        for (int r = 0; r < m; ++r) {
            measured[static_cast<size_t>(r)][static_cast<size_t>(j)] = y[static_cast<size_t>(j) * m + r];
        }
    }

    // Normal equations: c = Y * xT * (x * xT)^-1 with Y the measured matrix, and f = c * x is the
    // fitted waveform. The matrix to invert is 15 by 15; with fewer than 15 symbols it would be
    // singular, hence the check at the top.
    const DSP_Helpers::Matrix xt = DSP_Helpers::MatrixTranspose(x);
    const DSP_Helpers::Matrix a = DSP_Helpers::MultiplyDoubleMatrices(x, xt);
    const DSP_Helpers::Matrix ai = DSP_Helpers::MatrixInverse(a);
    const DSP_Helpers::Matrix b = DSP_Helpers::MultiplyDoubleMatrices(measured, xt);
    const DSP_Helpers::Matrix c = DSP_Helpers::MultiplyDoubleMatrices(b, ai);
    const DSP_Helpers::Matrix f = DSP_Helpers::MultiplyDoubleMatrices(c, x);

    // Column by column restores time order; the sign is fit minus measurement.
    error.reserve(error.size() + static_cast<size_t>(wanted));
    for (int j = 0; j < n; ++j) {
        for (int r = 0; r < m; ++r) {
            error.push_back(f[static_cast<size_t>(r)][static_cast<size_t>(j)] -
                            measured[static_cast<size_t>(r)][static_cast<size_t>(j)]);
        }
    }
    pulse.reserve(pulse.size() + static_cast<size_t>(kPulseLengthUi) * m);
    // Tap by tap, then by position, the pulse reads as one continuous response of 14 * m samples.
    // The coefficient of the constant row, the last column of c, is left out.
    for (int i = 0; i < kPulseLengthUi; ++i) {
        for (int r = 0; r < m; ++r) {
            pulse.push_back(c[static_cast<size_t>(r)][static_cast<size_t>(i)]);
        }
    }
}

void EyeMeasurements::CalculateSteadyStateVoltage_IEEE(int samplesPerUi, int symbols, std::vector<double> waveform,
                                                       std::string symbolText, bool useGivenSymbols,
                                                       bool doubledQPattern, double& vf)
{
    std::vector<double> pulse;
    std::vector<double> error;
    LinearFitProcedure(samplesPerUi, symbols, std::move(waveform), pulse, error, std::move(symbolText),
                       useGivenSymbols, doubledQPattern);
    vf = SteadyStateVoltageOfFit(pulse, samplesPerUi);
}

// Sum of the pulse over samples per symbol: with 4 samples per symbol, a pulse of 0.5 over one
// symbol and 0 elsewhere gives 2.0 / 4 = 0.5. A fit with samplesPerUi below 1 leaves the pulse
// empty, so the early return also covers a zero divisor.
double EyeMeasurements::SteadyStateVoltageOfFit(const std::vector<double>& pulse, int samplesPerUi)
{
    if (pulse.empty()) {
        return kNaN;  // no fit
    }
    double sum = 0.0;
    for (double v : pulse) {
        sum += v;
    }
    return sum / samplesPerUi;
}

void EyeMeasurements::CalculateSNDR_IEEE(int samplesPerUi, int symbols, std::vector<double> waveform,
                                         std::string symbolText, double noise, bool useGivenSymbols,
                                         bool doubledQPattern, double& sndr)
{
    std::vector<double> pulse;
    std::vector<double> error;
    LinearFitProcedure(samplesPerUi, symbols, std::move(waveform), pulse, error, std::move(symbolText),
                       useGivenSymbols, doubledQPattern);
    sndr = SndrOfFit(pulse, error, noise);
}

double EyeMeasurements::SndrOfFit(std::vector<double>& pulse, std::vector<double>& error, double noise)
{
    if (pulse.empty()) {
        return kNaN;  // no fit
    }
    const double sigmaE = MathFunctions::Std(error);
    const double p = MathFunctions::Max(pulse);
    return 10.0 * std::log10(p * p / (sigmaE * sigmaE + noise * noise));
}

double EyeMeasurements::CalculateOuterOma_IEEE(double& levelThree, double& levelZero,
                                               std::vector<double> lengthReference, std::vector<double> scratch,
                                               std::vector<double> values, bool samplesPerUiGiven, int samplesPerUi,
                                               int symbols, bool /*ignoredFlag*/, bool resample,
                                               bool invertAroundMean, bool useGivenSymbols, std::string symbolText,
                                               std::vector<double> alternateValues, bool useAlternateValues,
                                               bool doubledQPattern)
{
    // Set first, so that every early return leaves both levels as NaN.
    levelThree = kNaN;
    levelZero = kNaN;
    const int n = symbols;
    if (n < 1) {
        return kNaN;
    }
    const long long recordLength = static_cast<long long>(lengthReference.size());
    // Without a given value the samples per symbol are rounded: 1003 samples for 100 symbols give
    // 10.
    const long long t = samplesPerUiGiven ? samplesPerUi : std::llround(static_cast<double>(recordLength) / n);
    int u = static_cast<int>(PRBS::CheckIfPRBSMultiple(n));
    if (u <= 0 || doubledQPattern) {
        u = n;
    }
    const int order = PRBS::GetPrbsBase2FromNumBits(u);
    const long long period = t * u;
    if (t < 1 || period > INT_MAX) {
        return kNaN;
    }

    std::vector<double> w;
    if (useAlternateValues) {
        w = alternateValues;
    } else {
        // The values are cut to the length of lengthReference; the alternate values are taken
        // whole.
        w.assign(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(
                                                      std::min(values.size(), lengthReference.size())));
    }
    if (w.empty()) {
        return kNaN;
    }
    // A derived t may have been rounded, so the record is resampled even when the lengths happen
    // to agree.
    if (resample && (period != recordLength || !samplesPerUiGiven)) {
        const long long extra = period - recordLength;
        // Only the lower end needs a check before the cast to int: period is at most INT_MAX and
        // recordLength is not negative.
        if (extra < INT_MIN) {
            return kNaN;
        }
        std::vector<double> x = TimesForResampling(scratch);
        interpolatefreqdomain_optimized(x, w, lengthReference, n, false, false, false, extra > 0,
                                        static_cast<int>(extra));
    }

    const std::string used = useGivenSymbols ? symbolText : prbs.GetIdealPrbsSequencePAM4(w, u, doubledQPattern);
    // The run scan reads one symbol value per symbol of the period.
    if (used.size() < static_cast<size_t>(u)) {
        return kNaN;
    }
    std::vector<int> v(used.size());
    for (size_t i = 0; i < used.size(); ++i) {
        v[i] = used[i] - '0';
    }

    std::vector<double> ideal = PRBS::GetIdealSignalFromPrbsSymbols_withoutGrayCoding(
        0.0, 3.0, used, static_cast<int>(t), signalCoding);
    std::reverse(ideal.begin(), ideal.end());
    // The correlation pairs every ideal sample with a sample of the record.
    if (ideal.empty() || ideal.size() > w.size()) {
        return kNaN;
    }
    // Both means are removed so that a common offset does not hide the peak or decide its sign.
    const double idealMean = MathFunctions::Average(ideal);
    const double wMean = MathFunctions::Average(w);
    for (double& s : ideal) {
        s -= idealMean;
    }
    std::vector<double> d(ideal.size());
    for (size_t i = 0; i < ideal.size(); ++i) {
        d[i] = w[i] - wMean;
    }
    const std::vector<double> xc = Convolution::CircularConv(ideal, d);
    const size_t k = correlationdetail::CorrelationPeakIndex(xc);
    PRBS::CircularShift(-static_cast<int>(k), &w, false, -1);
    // A negative peak means that the waveform runs opposite to the symbols, and g = -1 turns it
    // over. With mean 0.5, a sample of 0.7 becomes 0.3 around the mean, or -0.7 otherwise; the two
    // differ by a constant, so the outer OMA is the same.
    const int g = MathFunctions::sign(xc[k]);
    for (double& s : w) {
        s = invertAroundMean ? g * (s - wMean) + wMean : g * s;
    }

    // Longest runs of the highest and of the lowest symbol in the cyclic
    // symbol sequence; a run length counts pairs of equal neighbours.
    auto value = [&](int i) { return v[static_cast<size_t>(i < u ? i : i - u)]; };
    int end3 = kNoRunEnd, end0 = kNoRunEnd, run3 = 0, run0 = 0;
    int count3 = 0, count0 = 0;
    // The scan runs past u and wraps to the first symbols, so a run across the end of the period
    // is counted in full. The strict comparison keeps the first of equally long runs.
    for (int i = 1; i <= u + order - 1; ++i) {
        const int cur = value(i);
        const int prev = value(i - 1);
        if (cur == 3) {
            if (prev != 3) {
                count3 = 0;
            } else if (++count3 > run3) {
                run3 = count3;
                end3 = i;
            }
        }
        if (cur == 0) {
            if (prev != 0) {
                count0 = 0;
            } else if (++count0 > run0) {
                run0 = count0;
                end0 = i;
            }
        }
    }
    // Starts in the middle of the run, away from the transitions at its ends. Seven equal symbols
    // at 10 to 16 give run 6 and end 16, so the start is 10 + 3 = 13, and the two-symbol window
    // covers 13 and 14.
    auto windowStart = [u](int end, int run) {
        int start = end - run;
        if (start < 0) {
            start += u;
        }
        return start + run / 2;
    };
    // The position is turned into samples in 64 bits. It may lie near or beyond the end of the
    // period, which WindowAverage folds back.
    const long long a3 = static_cast<long long>(windowStart(end3, run3)) * t;
    const long long a0 = static_cast<long long>(windowStart(end0, run0)) * t;
    levelThree = WindowAverage(w, a3, a3 + 2 * t, period);
    levelZero = WindowAverage(w, a0, a0 + 2 * t, period);
    // NaN if either window held no samples.
    return levelThree - levelZero;
}
