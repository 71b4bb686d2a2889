// The PRBS signal-integrity generator: one pattern period at high
// oversampling, filtered circularly (FIR, channel, Gaussian band limit),
// repeated over the record, impaired in time (noise, jitter, interference)
// and resampled onto the board's sample grid.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "awg/WaveformBuilder.h"
#include "awg/WaveformBuilderChecks.h"
#include "awg/WaveformBuilderClock.h"
#include "awg/WaveformBuilderPam4Patterns.h"
#include "awg/WaveformBuilderRandom.h"
#include "models/interp1q/interp1q.h"
#include "models/interpolate_Sparameters/interpolate_Sparameters.h"
#include "signal/Convolution.h"
#include "signal/FFT_IFFT.h"
#include "signal/Filters.h"
#include "signal/PRBS.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Samples of the oversampled pattern period, at least.
constexpr double kFineSamples = 168000.0;
// Largest repeated signal built (values); beyond it the request is refused
// rather than exhausting the machine's memory.
constexpr long long kMaxLongSignal = 1LL << 26;
// The Gaussian band limit never exceeds this.
constexpr double kMaxBandwidth = 35e9;

struct Pam4PatternRow {
    int length;     // 2^n − 1 symbols
    int order;      // n
    int tap;        // b[k] = b[k − n] xor b[k − tap]
    const char* seed;  // first n bits
};

// A seed needs at least one 1, because the XOR recurrence cannot leave an all-zero state, and tap
// must not exceed order, as generation starts at k = order and reads b[k − tap].
constexpr Pam4PatternRow kPam4Patterns[] = {
    {127, 7, 6, "0010100"},
    {511, 9, 5, "001000110"},
    {2047, 11, 9, "00001010000"},
};

// The n NRZ symbols of a pattern: the ideal PRBS whose period is nearest n,
// repeated or cut to n symbols, so that every length loops without a seam (a
// PRBS period such as 127 is the sequence itself). A length of 40 or less
// would be read as an order, so its order is asked for instead.
std::string NrzSymbols(int n) {
    if (n < 1) return std::string();
    const int arg = n == 1 ? 1 : (n <= 40 ? std::max(2, PRBS::GetPrbsBase2FromNumBits(n)) : n);
    const std::string period = PRBS::GetIdealPrbsSequenceNRZ(arg);
    if (period.empty()) return std::string();
    std::string symbols(static_cast<size_t>(n), '0');
    for (size_t j = 0; j < symbols.size(); ++j) symbols[j] = period[j % period.size()];
    return symbols;
}

// Applies the channel read from the Touchstone map to one pattern period.
std::vector<double> ApplyChannel(const Filters::SparamMap& channel, const std::vector<double>& signal, double fp) {
    const int len = static_cast<int>(signal.size());
    const int half = len / 2;
    std::vector<double> freqIn;
    std::vector<std::complex<double>> sIn;
    for (const auto& entry : channel) {
        freqIn.push_back(entry.first);
        sIn.push_back(entry.second);
    }
    std::vector<double> freqOut(static_cast<size_t>(half) + 1);
    // One pattern period lasts 1/fp, so bin i of its transform lies at i × fp; only bins 0 … half
    // are interpolated, the upper ones follow by symmetry.
    for (int i = 0; i <= half; ++i) freqOut[static_cast<size_t>(i)] = i * fp;
    std::vector<std::complex<double>> h(freqOut.size());
    interpolate_Sparameters(freqIn.data(), sIn.data(), freqOut.data(), h.data(), static_cast<int>(freqIn.size()),
                            static_cast<int>(freqOut.size()));

    std::vector<std::complex<double>> x(signal.begin(), signal.end());
    // An empty result signals a failed transform; BuildPrbs notices it by the size.
    if (!FFT_IFFT::Forward(x.data(), len)) return {};
    x[0] *= h[0];
    // Every conjugate pair of bins; for an odd length that includes the
    // highest bin below half, for an even one the half bin stands alone.
    const int lastPair = len % 2 == 0 ? half - 1 : half;
    // The upper bin of a pair is set to the conjugate of the filtered lower one, which keeps the
    // time signal real. With len = 8 the pairs are 1/7, 2/6, 3/5 and bin 4 stays alone; with len =
    // 7 they are 1/6, 2/5, 3/4.
    for (int k = 1; k <= lastPair; ++k) {
        x[static_cast<size_t>(k)] *= h[static_cast<size_t>(k)];
        x[static_cast<size_t>(len - k)] = std::conj(x[static_cast<size_t>(k)]);
    }
    if (len % 2 == 0 && half > 0) x[static_cast<size_t>(half)] *= h[static_cast<size_t>(half)];
    if (!FFT_IFFT::Inverse(x.data(), len, true)) return {};
    std::vector<double> out(signal.size());
    // Bin 0 and the half bin have no partner, so a complex channel value there leaves an imaginary
    // part, dropped here.
    for (size_t i = 0; i < out.size(); ++i) out[i] = x[i].real();
    return out;
}

// The filters act on a single period; repetition comes after them, because noise and jitter differ
// along the record. The caller's output is written in the last block, after the final check and
// allocation, so a refusal leaves it as it was.
int BuildPrbs(const inputData& in, outputData& out, int n, bool nrz, bool grayCoding, const PRBSAdvInputs& adv) {
    constexpr int kInvalid = WaveformBuilder::kInvalidArgument;
    const double s = in.lineRate * in.osrFactor;
    const double rate = in.frequency;
    // ---- Validation, in order ------------------------------------------------------
    if (out.samples == nullptr || n < 1) return kInvalid;
    // The negated comparisons also refuse NaN. At the limit a symbol still covers 1.5 board
    // samples.
    if (!(rate <= s / 1.5)) return kInvalid;
    const double fp = rate / n;
    // One whole pattern has to fit the sample capacity: at S = 60e9 and 10e9 symbols/s a symbol
    // takes 6 samples, so 33,600 samples hold at most 5,600 symbols.
    if (!(fp >= s / WaveformBuilder::kCapacity)) return kInvalid;
    if (!(adv.bandwidth > 0)) return kInvalid;
    if (adv.firEnable) {
        bool anyTap = false;
        for (int tap : adv.firTaps) {
            if (tap < -1000 || tap > 1000) return kInvalid;
            anyTap = anyTap || tap != 0;
        }
        // The taps are later divided by the sum of their magnitudes, which must not be 0.
        if (!anyTap) return kInvalid;
    }
    // Spreads and amplitudes must be finite too: an infinite one would put
    // NaN times into the sort of the jittered samples.
    auto spread = [](double v) { return v >= 0 && std::isfinite(v); };
    if (adv.noiseEnable && !spread(adv.noiseSigma)) return kInvalid;
    if (adv.randomJitterEnable && !spread(adv.randomJitter)) return kInvalid;
    if (adv.sinusoidalJitter1Enable && !spread(adv.sinusoidalJitter1Amplitude)) return kInvalid;
    if (adv.sinusoidalJitter2Enable && !spread(adv.sinusoidalJitter2Amplitude)) return kInvalid;
    // These frequencies are multiples of the pattern rate fp: 3 means three jitter cycles per
    // pattern.
    if (adv.sinusoidalJitter1Enable && adv.sinusoidalJitter1Frequency < 1) return kInvalid;
    if (adv.sinusoidalJitter2Enable && adv.sinusoidalJitter2Frequency < 1) return kInvalid;
    if (!WaveformCommonChecks(in, fp)) return kInvalid;

    // ---- Plan ----------------------------------------------------------------------------
    std::vector<double> axis(WaveformBuilder::kCapacity, 0.0);
    double planLineRate = out.lineRate;
    double planFrequency = out.frequency;
    const int count =
        WaveformBuilder::DataConfiguration(in.lineRate, in.osrFactor, fp, in.keepLineRate, WaveformBuilder::kGranularity,
                                           WaveformBuilder::kSteps, planLineRate, planFrequency, axis.data());
    if (count < 1) return kInvalid;

    // ---- Symbols and the oversampled pattern period ---------------------------------------
    std::string symbols;
    if (nrz) {
        symbols = NrzSymbols(n);
    } else {
        symbols = StoredPam4Pattern(n);
    }
    // Catches an empty NRZ sequence as well as a PAM4 length without a stored pattern.
    if (symbols.size() != static_cast<size_t>(n)) return kInvalid;
    const E_SIGNAL_CODING coding = nrz ? NRZ : PAM4;
    // Rounding up keeps len at kFineSamples or more: n = 127 gives 1323 samples per symbol and len
    // = 168,021. The checks above limit n to 22,400, so spu is at least 8 and len stays far inside
    // int.
    const int spu = static_cast<int>(std::trunc(std::ceil(kFineSamples / n)));
    const int len = n * spu;
    const double amp = in.amplitude;

    // Patterns in the record, its duration times the planned pattern rate: 100 ns at 20 MHz gives
    // 2.
    const long long r = static_cast<long long>(
        std::trunc(std::round(count * planFrequency / (in.osrFactor * planLineRate))));
    const long long m = std::max(1LL, r) * len;
    if (m > kMaxLongSignal) return kInvalid;

    Filters::SparamMap channel;
    if (adv.sparamEnable) {
        channel = Filters::loadSparamFile(adv.sparamFile, adv.portOrder, 0, 0.0);
        if (channel.empty()) return kInvalid;
    }

    std::vector<double> signal = grayCoding
                                     ? PRBS::GetIdealSignalFromPrbsSymbols(-amp, amp, symbols, spu, coding)
                                     : PRBS::GetIdealSignalFromPrbsSymbols_withoutGrayCoding(-amp, amp, symbols, spu,
                                                                                             coding);
    if (signal.size() != static_cast<size_t>(len)) return kInvalid;

    // ---- Circular filters over one period ---------------------------------------------------
    if (adv.firEnable) {
        // Dividing by the summed magnitudes keeps the filtered signal within ±A: taps 100 and −25
        // become 0.8 and −0.2.
        double sum = 0.0;
        for (int tap : adv.firTaps) sum += std::abs(tap);
        std::vector<double> kernel(static_cast<size_t>(15) * spu, 0.0);
        // The 15 taps sit one symbol, spu fine samples, apart, with zeros between them.
        for (int i = 0; i < 15; ++i) kernel[static_cast<size_t>(i) * spu] = adv.firTaps[i] / sum;
        signal = Convolution::CircularConv(signal, kernel);
    }
    if (adv.sparamEnable) {
        signal = ApplyChannel(channel, signal, fp);
        if (signal.size() != static_cast<size_t>(len)) return kInvalid;
    }
    const double bandwidth = std::min(adv.bandwidth, kMaxBandwidth);
    signal = Convolution::CircularConv(signal, Filters::GetGaussianFilter(rate * 1e-9, bandwidth * 1e-9, spu, len,
                                                                          false, 0.2, 50));
    // The loop below indexes one full period, so a failed filter must not pass with a shorter
    // result.
    if (signal.size() != static_cast<size_t>(len)) return kInvalid;

    // ---- Repetition and time-domain impairments --------------------------------------------
    std::vector<double> y(static_cast<size_t>(m));
    std::vector<double> x(static_cast<size_t>(m));
    for (long long i = 0; i < m; ++i) {
        y[static_cast<size_t>(i)] = signal[static_cast<size_t>(i % len)];
        x[static_cast<size_t>(i)] = i / (spu * rate);
    }
    if (adv.noiseEnable) {
        std::srand(WaveformBuilderClock::Seed());
        for (double& v : y) v += randGaussian(adv.noiseSigma, 0);
    }
    if (adv.randomJitterEnable || adv.sinusoidalJitter1Enable || adv.sinusoidalJitter2Enable) {
        std::srand(WaveformBuilderClock::Seed());
        // Times pushed past either end are wrapped by the record's span: with 100 ns, −2 ps
        // becomes 99.998 ns.
        const double span = x.back();
        for (double& t : x) {
            double shifted = t;
            if (adv.randomJitterEnable) shifted += randGaussian(adv.randomJitter, 0) * 1e-12;
            if (adv.sinusoidalJitter1Enable) {
                // The amplitude is peak to peak in picoseconds, so 4 swings the edge by ±2 ps. The
                // sine is taken at the unshifted t, which keeps it independent of the other jitter
                // terms.
                shifted += adv.sinusoidalJitter1Amplitude * 0.5e-12 *
                           std::sin(2 * kPi * adv.sinusoidalJitter1Frequency * fp * t);
            }
            if (adv.sinusoidalJitter2Enable) {
                shifted += adv.sinusoidalJitter2Amplitude * 0.5e-12 *
                           std::sin(2 * kPi * adv.sinusoidalJitter2Frequency * fp * t);
            }
            if (shifted < 0) {
                shifted += span;
            } else if (shifted > span) {
                shifted -= span;
            }
            t = shifted;
        }
        // Jitter can swap neighbouring samples, while the interpolation works on ascending times.
        // Sorting pairs keeps each value with its shifted time; equal times are ordered by value.
        std::vector<std::pair<double, double>> pairs(static_cast<size_t>(m));
        for (size_t i = 0; i < pairs.size(); ++i) pairs[i] = {x[i], y[i]};
        std::sort(pairs.begin(), pairs.end());
        for (size_t i = 0; i < pairs.size(); ++i) {
            x[i] = pairs[i].first;
            y[i] = pairs[i].second;
        }
    }
    if (adv.interferenceEnable) {
        for (size_t i = 0; i < y.size(); ++i) {
            // Computed at the shifted times after the sort, so the interference comes on top of
            // the jitter and carries none itself.
            y[i] += adv.interferenceAmplitude * std::sin(2 * kPi * adv.interferenceFrequency * fp * x[i]);
        }
    }

    // ---- Resampling onto the board's grid and normalisation -----------------------------------
    std::vector<double> grid(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) grid[static_cast<size_t>(k)] = k / (in.osrFactor * planLineRate);
    std::vector<double> samples(static_cast<size_t>(count));
    interp1q(x.data(), y.data(), grid.data(), samples.data(), static_cast<int>(m), count);
    double peak = 0.0;
    for (double v : samples) peak = std::fmax(peak, std::fabs(v));
    // The smallest normal double as a floor turns an all-zero record into 0 / floor = 0 instead of
    // 0 / 0.
    peak = std::fmax(peak, 2.2250738585072014e-308);
    for (int k = 0; k < count; ++k) {
        // With amp = 127 and peak = 0.5 a sample of 0.25 gives 63.5, rounded to 64. fmax passed
        // over NaN samples above, and they end as 0 here.
        const double v = std::round(amp * samples[static_cast<size_t>(k)] / peak);
        out.samples[k] = std::isnan(v) ? 0.0 : v;
    }
    out.count = count;
    out.lineRate = planLineRate;
    // Planning worked on the pattern rate; the caller gets a symbol rate back, as in in.frequency:
    // 127 × 100 MHz = 12.7 GHz.
    out.frequency = n * planFrequency;
    return WaveformBuilder::kSuccess;
}

}  // namespace

// The 2N bits run twice through a PRBS of odd length, so the second pass pairs the bits one
// position later than the first. For 127 the seed 0010100 continues with b[7] = b[0] xor b[1] = 0,
// and the symbols start 0, 2, 2, 0; symbol 63 joins the last bit of one pass to the first of the
// next.
std::string StoredPam4Pattern(int length) {
    for (const Pam4PatternRow& row : kPam4Patterns) {
        if (row.length != length) continue;
        std::vector<int> b;
        b.reserve(static_cast<size_t>(2 * length));
        for (int i = 0; i < row.order; ++i) b.push_back(row.seed[i] - '0');
        for (int k = row.order; k < 2 * length; ++k) {
            b.push_back(b[static_cast<size_t>(k - row.order)] ^ b[static_cast<size_t>(k - row.tap)]);
        }
        std::string symbols(static_cast<size_t>(length), '0');
        for (int j = 0; j < length; ++j) {
            symbols[static_cast<size_t>(j)] =
                static_cast<char>('0' + 2 * b[static_cast<size_t>(2 * j)] + b[static_cast<size_t>(2 * j + 1)]);
        }
        return symbols;
    }
    return std::string();
}

// Turns a failed allocation in the chain into the argument error; other exceptions pass on to the
// caller.
int WaveformBuilder::PRBS(inputData in, outputData& out, int patternLength, bool nrz, bool grayCoding,
                          PRBSAdvInputs advanced) {
    try {
        return BuildPrbs(in, out, patternLength, nrz, grayCoding, advanced);
    } catch (const std::bad_alloc&) {
        return kInvalidArgument;
    }
}
