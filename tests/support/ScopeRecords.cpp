/*
 * Builds synthetic voltage records and puts them into a scope API object. The loaders set the
 * coding and the time axis first, since the record length and the pattern phases are read after
 * CalculateXValues, and then hand SetYValues two equal halves. The initialised loaders go on to
 * ApplyPTB and only then to InitializeMeasurements.
 */
#include "support/ScopeRecords.h"

#include <cmath>
#include <random>

namespace testsupport {

// Takes the waveform sample at or below each phase, with no interpolation, so the wave's own
// samples per UI set the time resolution.
std::vector<double> VoltsAtPhases(const Waveform& wave, const std::vector<double>& phase, double shift,
                                  const SampleImpairments& impairments) {
    std::vector<double> y(phase.size(), 0.0);
    const double size = static_cast<double>(wave.volts.size());
    if (wave.volts.empty()) return y;
    const double symbols = wave.symbols.empty() ? 1.0 : static_cast<double>(wave.symbols.size());
    // Seeded afresh on every call, so equal arguments give equal records. Jitter and noise share
    // this one stream, so switching jitter on also changes the noise drawn.
    std::mt19937 rng(impairments.seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    for (size_t i = 0; i < phase.size(); ++i) {
        double p = phase[i] - shift;
        // Phases count pattern periods and jitter counts UI, hence the division: 0.127 UI over 127
        // symbols moves the phase by 0.001.
        if (impairments.jitterSigmaUi > 0) p -= impairments.jitterSigmaUi * gauss(rng) / symbols;
        p = std::fmod(p, 1.0);
        // fmod keeps the sign of its argument, so a phase of -0.25 stays -0.25 and becomes 0.75
        // here.
        if (p < 0) p += 1.0;
        size_t k = static_cast<size_t>(std::floor(p * size));
        // A tiny negative phase plus 1.0 can round to exactly 1.0, which would index one past the
        // end.
        if (k >= wave.volts.size()) k = wave.volts.size() - 1;
        y[i] = wave.volts[k];
        if (impairments.noiseSigma > 0) y[i] += impairments.noiseSigma * gauss(rng);
    }
    return y;
}

std::vector<double> DoubledPeriodicRecord(const std::vector<double>& period, size_t n) {
    std::vector<double> y(2 * n, 0.0);
    if (period.empty()) return y;
    for (size_t i = 0; i < n; ++i) {
        // n need not be a multiple of the period. With 3 values and n = 5 both halves read 0 1 2 0
        // 1, so the pattern restarts at entry n.
        y[i] = y[n + i] = period[i % period.size()];
    }
    return y;
}

std::vector<double> Prbs7NrzPeriod(int samplesPerUi, double noiseSigma) {
    WaveformOptions o;
    o.samplesPerUi = samplesPerUi;
    o.edgeFraction = 0.3;
    o.noiseSigma = noiseSigma;
    return MakeNrz(PrbsPeriod(7), o).volts;
}

std::vector<double> ResampledBy(std::vector<double> y, std::vector<double> x, const std::vector<double>& t,
                                int patternLength, int delta) {
    // x and y are by-value copies, so the caller's vectors stay as they were whatever the engine
    // does.
    EyeMeasurements().interpolatefreqdomain_optimized(x, y, t, patternLength, false, false, false, delta > 0, delta);
    return y;
}

std::vector<double> TwoCopies(const std::vector<double>& w) {
    std::vector<double> out = w;
    out.insert(out.end(), w.begin(), w.end());
    return out;
}

void LoadPrbs7Record(QXDSOAPI& api, int samplesPerUi, double noiseSigma) {
    api.configuration.samplesPerUi = samplesPerUi;
    api.currentCoding = NRZ;
    api.configuration.signalCoding = NRZ;
    api.CalculateXValues();
    // A negative length cast to size_t would ask for a huge vector; it gives an empty record
    // instead.
    const size_t n = api.recordLength > 0 ? static_cast<size_t>(api.recordLength) : 0;
    api.SetYValues(DoubledPeriodicRecord(Prbs7NrzPeriod(samplesPerUi, noiseSigma), n));
}

void LoadScopeRecord(QXDSOAPI& api, E_SIGNAL_CODING coding, const Waveform& wave, double shift,
                     const SampleImpairments& impairments) {
    api.configuration.signalCoding = coding;
    api.currentCoding = coding;
    api.CalculateXValues();
    api.SetYValues(TwoCopies(VoltsAtPhases(wave, api.patternPhase, shift, impairments)));
    BuildRecordKernel(api);
}

void BuildRecordKernel(QXDSOAPI& api) {
    const int n = api.recordLength;
    // Whole samples per UI, rounded down: 16384 / 127 gives 129. The test keeps a zero pattern
    // length from dividing.
    const int perUi = api.configuration.patternLength > 0 ? n / api.configuration.patternLength : 1;
    api.gaussianKernel = Filters::GetGaussianFilter(api.configuration.dataRate, 80.0, perUi, n, false, 0.2, 50.0);
}

bool ConfigurePlayback(QXDSOAPI& api, const PlaybackFolder& folder, double rateGBd, E_SIGNAL_CODING coding,
                       double samplingMHz) {
    PlaybackContent content;
    content.samplingMHz = samplingMHz;
    content.samples = std::vector<double>(8, 0.0);
    if (!api.ConnectToDSO("", false, 0, false, {folder.Write("strobe.txt", content)})) return false;
    double fs = 0, inA = 0, outA = 0, clock = 0, fs2 = 0;
    // The rate is passed twice, as the first and the last argument; keep the two equal.
    return api.ConfigureDSO(rateGBd, 32.0, 127, false, true, static_cast<E_CLOCK_MODE>(1), 156.25, 0.2, 0.8, false,
                            3, 0.0, 0.0, 0.0, 1.0, 1.0, false, 20, fs, coding, 80, 32, false, inA, outA, clock, fs2, 0,
                            0.0, false, 0.0, false, 0.75, false, 0.0, true, false, 0.0, false, false, false, 0.0,
                            rateGBd);
}

void LoadInitialisedNrzRecord(QXDSOAPI& api) {
    WaveformOptions o;
    o.samplesPerUi = 64;
    o.symbolRateGBd = 10.3125;
    o.levels = {0.0, 0.4};
    o.edgeFraction = 0.5;
    LoadScopeRecord(api, NRZ, MakeNrz(PrbsPeriod(7), o));
    api.ApplyPTB();
    api.InitializeMeasurements(QXDSOAPI::LOCK_CHECK_LOCKED);
}

void LoadInitialisedPam4Record(QXDSOAPI& api) {
    WaveformOptions o;
    o.samplesPerUi = 64;
    o.symbolRateGBd = 10.3125;
    o.levels = {0.0, 0.1, 0.2, 0.3};
    o.edgeFraction = 0.5;
    o.noiseSigma = 0.003;
    // 127 is odd, so one period does not split into pairs. Two periods, 254 bits, give 127
    // symbols, the later ones pairing the bits at the other alignment.
    LoadScopeRecord(api, PAM4, MakePam4(BitsToPam4(PrbsBits(7, 254)), o));
    api.ApplyPTB();
    api.cleanReference = api.prepareCleanReferenceForAlignmentAndPAM4Measurements(127, false);
    api.InitializeMeasurements(QXDSOAPI::LOCK_CHECK_LOCKED);
}

// With 1 Gb/s, 100 symbols, n = 16 and 4 MHz, tp is 0.1 us and the ratio 2.5. Its fraction gives m
// = 8, raised to 9, and the result is 1 / (0.1 x 2.5625), about 3.902 MHz.
double CoherentStrobeMHz(double rateGbps, int patternLength, size_t n, double nearMHz) {
    const double tp = patternLength / (1000.0 * rateGbps);  // microseconds
    const double ratio = 1.0 / (nearMHz * tp);
    const double whole = std::floor(ratio);
    double m = std::round((ratio - whole) * static_cast<double>(n));
    // For n a power of two an odd m shares no factor with it, so the n samples land on n different
    // phases. An m of 0 becomes 1, so the phase still moves.
    if (std::fmod(m, 2.0) == 0.0) m += 1.0;
    return 1.0 / (tp * (whole + m / static_cast<double>(n)));
}

}  // namespace testsupport
