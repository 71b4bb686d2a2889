// A small host program on the library's analysis base: it makes an ideal PRBS7
// NRZ record, takes its Fourier transform, filters it with a first-order low-pass
// impulse response by circular convolution, prints a few statistics, then folds
// the filtered record into a two-UI eye and measures it with the eye engine.
// Then it runs the scope road without any board: it writes a PRBS7 playback
// file into a temporary folder, connects the scope API to it, configures a
// capture, takes the samples, aligns them and prints the lock verdict, the
// levels and the crossing; and it runs three iterations of the
// capture-and-measure loop on the same file and prints the statistics file's
// path, the eye height, the eye width and the jitter.
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <random>
#include <string>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "eye/EyeMeasurements.h"
#include "scope/api/QXDSOAPI.h"
#include "signal/Convolution.h"
#include "signal/FFT_IFFT.h"
#include "signal/MathFunctions.h"
#include "signal/PRBS.h"

namespace {

// Folds a periodic record into an eye of 0 ... 2 UI with the mean crossing of
// the record at 0, 1 and 2 UI; every sample appears at its phase and one UI later.
void FoldIntoEye(const std::vector<double>& record, int samplesPerUi, double threshold, std::vector<double>& times,
                 std::vector<double>& volts) {
    // Circular mean of the crossing phases.
    double c = 0.0, s = 0.0;
    const double twoPi = 2.0 * std::acos(-1.0);
    for (size_t i = 1; i < record.size(); ++i) {
        const double a = record[i - 1] - threshold, b = record[i] - threshold;
        if ((a < 0) != (b < 0)) {
            const double at = (i - 1) + a / (a - b);
            const double phase = std::fmod(at, samplesPerUi) / samplesPerUi;
            c += std::cos(twoPi * phase);
            s += std::sin(twoPi * phase);
        }
    }
    const double crossing = std::atan2(s, c) / twoPi;
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 0.005);
    for (size_t i = 0; i < record.size(); ++i) {
        double phase = std::fmod(static_cast<double>(i) / samplesPerUi - crossing, 1.0);
        if (phase < 0) phase += 1.0;
        const double v = record[i] + noise(rng);
        times.push_back(phase);
        volts.push_back(v);
        times.push_back(phase + 1.0);
        volts.push_back(v);
    }
}

// Capture settings of the playback road.
constexpr double kRateGbps = 10.3125;
constexpr int kPatternLength = 127;
constexpr double kRecordFactor = 32.0;  // 16384 samples
constexpr double kStrobeNearMHz = 70.125;
constexpr double kGainA = 1e-5;  // volts per code of the file's calibration
constexpr double kOffsetB = 0.3;

// A strobe near kStrobeNearMHz whose samples cover the pattern period
// evenly: the phase step frac(Ts / Tp) is m / n with m odd, so the n phases
// of a record are the multiples of 1 / n.
double CoherentStrobeMHz() {
    const double n = 512 * kRecordFactor;
    const double periodUs = kPatternLength / (1000.0 * kRateGbps);
    const double ratio = 1.0 / (kStrobeNearMHz * periodUs);
    const double whole = std::floor(ratio);
    double m = std::round((ratio - whole) * n);
    if (std::fmod(m, 2.0) == 0.0) m += 1.0;
    return 1.0 / (periodUs * (whole + m / n));
}

const double kPlaybackMHz = CoherentStrobeMHz();

// Writes a PRBS7 NRZ playback file of +-0.25 V with linear edges of 0.3 UI:
// calibration sections, the sampling frequency and one "time,volts" line per
// sample, each sample at its phase on the scope's equivalent-time base.
bool WritePlaybackFile(const std::string& path) {
    QXDSOAPI layout;
    layout.configuration.dataRate = kRateGbps;
    layout.configuration.patternLength = kPatternLength;
    layout.samplingFrequency = kPlaybackMHz;
    const int n = static_cast<int>(512 * kRecordFactor);
    std::vector<double> phase, eye;
    layout.CalculateXValues(n, phase, eye);
    const std::string bits = PRBS::GetIdealPrbsSequenceNRZ(7);
    if (bits.empty()) return false;

    std::ofstream out(path);
    out.precision(17);
    out << "[ACALIBRATIONFACTOR]\n" << kGainA << "\n[BCALIBRATIONFACTOR]\n" << kOffsetB << "\n";
    out << "[SAMPLINGFREQUENCY]\n" << kPlaybackMHz << "\n[SAMPLES]\n";
    const std::size_t symbols = bits.size();
    for (int i = 0; i < n; ++i) {
        // Linear edges over the first 30 % of a UI that changes level.
        const double x = phase[i] * static_cast<double>(symbols);
        const std::size_t bit = std::min(symbols - 1, static_cast<std::size_t>(x));
        const double level = bits[bit] == '1' ? 0.25 : -0.25;
        const double before = bits[(bit + symbols - 1) % symbols] == '1' ? 0.25 : -0.25;
        const double into = (x - static_cast<double>(bit)) / 0.3;
        const double v = into < 1.0 ? before + (level - before) * into : level;
        out << i * 1e-12 << "," << v << "\n";
    }
    return static_cast<bool>(out);
}

// The scope road on a playback file in a temporary folder; no board and no
// network are contacted.
int RunPlayback() {
    char pattern[] = "/tmp/orlisca_example_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const std::string folder = std::string(made) + "/";
    const std::string file = folder + "prbs7_playback.txt";
    int status = 1;
    if (WritePlaybackFile(file)) {
        QXDSOAPI api;
        std::vector<char> base(folder.begin(), folder.end());
        base.push_back('\0');
        double fs = 0, inA = 0, outA = 0, clock = 0, fs2 = 0;
        if (!api.ConfigureApplication(base.data(), base.data(), base.data(), true, false, false, false, 0.0)) {
            std::fprintf(stderr, "application folders not made\n");
        } else if (!api.ConnectToDSO("", false, 0, false, {file})) {
            std::fprintf(stderr, "playback connection refused\n");
        } else if (!api.ConfigureDSO(kRateGbps, kRecordFactor, kPatternLength, false, false,
                                     static_cast<E_CLOCK_MODE>(1), 156.25, 0.2, 0.8, false, 3, 0.0, 0.0, 0.0, 1.0,
                                     1.0, false, 20, fs, NRZ, 80, 32, false, inA, outA, clock, fs2, 0, 0.0, false,
                                     0.0, false, 0.75, false, 0.0, true, false, 0.0, false, false, false, 0.0,
                                     kRateGbps)) {
            std::fprintf(stderr, "configuration refused\n");
        } else {
            const int n = api.recordLength;
            std::vector<double> samples(2 * static_cast<std::size_t>(n));
            bool locked = false;
            if (!api.GetScopeSamples(0, n, api.patternPhase, api.eyeTime, samples.data(), &locked, false, 0, false,
                                     false)) {
                std::fprintf(stderr, "playback capture failed\n");
            } else {
                double result[QXDSOAPI::kAccumulateResults] = {};
                api.InitializeAlignAndAccumulate(api.eyeTime, api.voltage, api.patternPhase, n,
                                                 locked ? QXDSOAPI::LOCK_CHECK_LOCKED
                                                        : QXDSOAPI::LOCK_CHECK_NOT_LOCKED,
                                                 result);
                std::printf("playback: %d samples at %.3f MHz, pattern %s\n", n, api.samplingFrequency,
                            locked ? "locked" : "not locked");
                std::printf("playback: zero %.4f V, one %.4f V, top %.4f V, base %.4f V, min %.4f V, max %.4f V\n",
                            result[7], result[8], result[5], result[6], result[0], result[1]);
                std::printf("playback: crossing %.3f UI at %.4f V\n", result[3], result[4]);

                // The capture-and-measure loop on the same file: three
                // iterations with the statistics file.
                if (!api.CaptureAndMeasure(0, 3)) {
                    std::fprintf(stderr, "capture-and-measure run failed\n");
                } else {
                    std::printf("loop: statistics in %s\n", api.currentFilePath.c_str());
                    std::printf("loop: eye height %.4f V, eye width %.2f ps\n", api.GetEyeHeight(), api.GetEyeWidth());
                    std::printf("loop: jitter %.3f ps rms, %.2f ps p-p\n", api.GetJitterRms(), api.GetJitterP2P());
                    status = 0;
                }
            }
        }
    } else {
        std::fprintf(stderr, "playback file not written\n");
    }
    std::error_code ignored;
    std::filesystem::remove_all(made, ignored);
    return status;
}

}  // namespace

int main() {
    const int samplesPerUi = 128;  // finer than the eye matrix's columns, so edges are continuous
    const double symbolRateGBd = 26.5625;
    const double sampleSeconds = 1e-9 / symbolRateGBd / samplesPerUi;

    std::vector<double> record;
    const std::string bits = PRBS::GetIdealPrbsSequenceNRZ(7);
    for (char bit : bits)
        for (int i = 0; i < samplesPerUi; ++i) record.push_back(bit == '1' ? 0.25 : -0.25);
    const int n = static_cast<int>(record.size());

    std::vector<std::complex<double>> lines(record.begin(), record.end());
    if (!FFT_IFFT::Forward(lines.data(), n)) {
        std::fprintf(stderr, "transform failed\n");
        return 1;
    }
    // Strongest line above DC.
    int peakBin = 1;
    for (int k = 1; k < n / 2; ++k)
        if (std::abs(lines[k]) > std::abs(lines[peakBin])) peakBin = k;
    const double binHz = 1.0 / (n * sampleSeconds);

    // First-order low-pass with a time constant of a quarter UI.
    const double tau = samplesPerUi / 4.0;
    std::vector<double> kernel;
    double sum = 0.0;
    for (int i = 0; i < 8 * samplesPerUi; ++i) {
        kernel.push_back(std::exp(-i / tau));
        sum += kernel.back();
    }
    for (double& k : kernel) k /= sum;
    std::vector<double> filtered = Convolution::CircularConv(record, kernel);

    // 20 % to 80 % rise time of the first rising edge after the filter.
    double riseSamples = NAN;
    for (int i = 1; i < n; ++i) {
        if (record[i - 1] < 0 && record[i] > 0) {
            int start = -1;
            for (int j = i; j < i + samplesPerUi * 4 && j < n; ++j) {
                const double level = (filtered[j] + 0.25) / 0.5;
                if (start < 0 && level >= 0.2) start = j;
                if (start >= 0 && level >= 0.8) {
                    riseSamples = j - start;
                    break;
                }
            }
            break;
        }
    }

    std::printf("record: %d samples (PRBS7, %d samples per UI, %.4f GBd)\n", n, samplesPerUi, symbolRateGBd);
    std::printf("mean %.6f V, std %.6f V, min %.3f V, max %.3f V\n", MathFunctions::Average(record),
                MathFunctions::Std(record), MathFunctions::Min(record), MathFunctions::Max(record));
    std::printf("transform: DC %.3f, strongest line %.3f at %.3f GHz\n", std::abs(lines[0]) / n,
                std::abs(lines[peakBin]) / n, peakBin * binHz * 1e-9);
    std::vector<double> sorted = filtered;  // Median sorts its argument
    std::printf("filtered: std %.6f V, median %.6f V, 20-80%% rise %.2f ps\n", MathFunctions::Std(filtered),
                MathFunctions::Median(sorted), riseSamples * sampleSeconds * 1e12);

    // The eye of the filtered record.
    std::vector<double> times, volts;
    FoldIntoEye(filtered, samplesPerUi, 0.0, times, volts);
    EyeMeasurements eye;
    eye.InitializeData(times, volts, static_cast<int>(times.size()), symbolRateGBd, 0.2, 0.8, 20, NRZ, 0);
    const _MatrixMainPoints located = eye.DoInitMeasurements({}, 0, {}, false, false);
    double one = NAN, zero = NAN, sigmaOne = NAN, sigmaZero = NAN;
    const double amplitude = eye.CalculateEyeAmplitudeNrz(times, volts, located, &one, &zero, &sigmaOne, &sigmaZero);
    double innerTop = NAN, innerBase = NAN, height = NAN;
    eye.CalculateEyeHeightNrz(times, volts, 0, located, &innerTop, &innerBase, &height, &one, &zero, &sigmaOne,
                              &sigmaZero);
    double top = NAN, base = NAN, topBase = NAN;
    eye.CalculateTopBase(times, volts, static_cast<int>(times.size()), located, &top, &base, &topBase);
    double crossingTime = NAN, crossingLevel = NAN;
    eye.CalculateCrossingNRZ(times, volts, located, top, base, &crossingTime, &crossingLevel);
    double jitterPp = NAN, jitterStart = NAN, jitterEnd = NAN, jitterRms = NAN;
    eye.CalculateJitterNrz(times, volts, located, symbolRateGBd, crossingLevel, &jitterPp, &jitterStart, &jitterEnd,
                           &jitterRms);
    std::printf("eye: one %.4f V, zero %.4f V, amplitude %.4f V, height %.4f V, top %.4f V, base %.4f V\n", one,
                zero, amplitude, height, top, base);
    std::printf("eye: crossing %.3f UI at %.4f V, jitter %.2f ps p-p, %.2f ps rms\n", crossingTime, crossingLevel,
                jitterPp, jitterRms);
    return RunPlayback();
}
