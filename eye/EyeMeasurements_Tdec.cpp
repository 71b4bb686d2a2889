// TDEC of an NRZ eye: the largest added Gaussian noise that keeps the error
// ratio of two sampling windows at the target, turned into a penalty in dB.

#include "eye/EyeMeasurements.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kTdecTargetRatio = 5e-5;
constexpr double kTdecQ0 = 3.8906;
constexpr double kModalNoiseFactor = 0.0175;
constexpr double kPenaltyFactor = 0.96;
constexpr double kWindowHalfWidthUi = 0.02;
constexpr int kTdecBins = 100;
constexpr double kErrorTolerance = 1e-10;

// Bounds of the sigma search: a window whose error ratio cannot reach the
// target (an almost closed eye, samples on the threshold) would otherwise
// walk for ever. Normal searches end after some tens of steps; the step
// bound also allows walking far upwards at the first step size. The step is
// halved only when the error ratio has crossed the target, so a step below
// its bound means the target is met to within that step: records in small
// units (a sigma of some 1e-8) meet it so before the error tolerance.
constexpr int kMaxSigmaSteps = 20000;
constexpr double kMinSigmaStep = 1e-12;

// The counts of a histogram in ascending key order, divided by their total.
std::vector<double> ProbabilityVector(const std::map<double, int>& counts)
{
    double total = 0.0;
    for (const auto& entry : counts) {
        total += entry.second;
    }
    std::vector<double> p;
    p.reserve(counts.size());
    for (const auto& entry : counts) {
        p.push_back(entry.second / total);
    }
    return p;
}

}  // namespace

double EyeMeasurements::calculateError(double sigma, std::vector<double> upperPdf, std::vector<double> lowerPdf,
                                       double threshold, std::vector<double> bins)
{
    double upperSum = 0.0;
    double lowerSum = 0.0;
    for (double v : upperPdf) {
        upperSum += v;
    }
    for (double v : lowerPdf) {
        lowerSum += v;
    }
    double above = 0.0;  // upper samples pushed below the threshold
    double below = 0.0;  // lower samples pushed above it
    for (size_t i = 0; i < bins.size(); ++i) {
        // A probability vector shorter than the bins holds nothing there.
        if (i < upperPdf.size()) {
            above += upperPdf[i] * (1.0 - MathFunctions::Erf((bins[i] - threshold) / sigma / kSqrt2)) * 0.5;
        }
        if (i < lowerPdf.size()) {
            below += lowerPdf[i] * (1.0 - MathFunctions::Erf((threshold - bins[i]) / sigma / kSqrt2)) * 0.5;
        }
    }
    return 0.5 * (above / upperSum + below / lowerSum);
}

double EyeMeasurements::FindMinSigma(double startSigma, std::vector<double> upperPdf, std::vector<double> lowerPdf,
                                     double threshold, std::vector<double> bins, double targetRatio)
{
    bool movedDown = false;
    bool movedUp = false;
    double sigma = startSigma;
    double step = 0.1;
    for (int i = 0; i < kMaxSigmaSteps; ++i) {
        const double e = calculateError(sigma, upperPdf, lowerPdf, threshold, bins);
        if (e > targetRatio) {
            if (movedUp) {
                step *= 0.5;
            }
            sigma -= step;
            movedDown = true;
            movedUp = false;
        } else if (e < targetRatio) {
            if (movedDown) {
                step *= 0.5;
            }
            sigma += step;
            movedUp = true;
            movedDown = false;
        }
        const double d = std::fabs(e - targetRatio);
        if (d < kErrorTolerance) {
            return sigma;
        }
        if (std::isnan(d) || d == kErrorTolerance) {
            return 0.0;
        }
        if (step < kMinSigmaStep) {
            return sigma;
        }
    }
    // The target cannot be reached.
    return std::numeric_limits<double>::quiet_NaN();
}

void EyeMeasurements::CalculateTdec(std::vector<double> times, std::vector<double> voltages, double scopeNoise,
                                    double eyeStart, double levelOne, double levelZero, double maxVoltage,
                                    double minVoltage, double oma, double& tdec)
{
    if (voltages.empty()) {
        tdec = -1.0;
        return;
    }
    const double binStep = (maxVoltage - minVoltage) / kTdecBins;
    std::vector<double> bins(kTdecBins);
    for (int k = 0; k < kTdecBins; ++k) {
        bins[static_cast<size_t>(k)] = k * binStep + minVoltage;
    }

    const double c1 = 0.4 + eyeStart;
    const double c2 = eyeStart + 0.6;
    const double threshold = (levelOne + levelZero) * 0.5;
    const double modalNoise = threshold * kModalNoiseFactor;

    std::vector<double> upper1, lower1, upper2, lower2;
    const size_t n = std::min(times.size(), voltages.size());
    for (size_t i = 0; i < n; ++i) {
        const double t = times[i];
        const double v = voltages[i];
        if (c1 - kWindowHalfWidthUi <= t && t <= c1 + kWindowHalfWidthUi) {
            (v > threshold ? upper1 : lower1).push_back(v);
        } else if (c2 - kWindowHalfWidthUi <= t && t <= c2 + kWindowHalfWidthUi) {
            (v > threshold ? upper2 : lower2).push_back(v);
        }
    }
    // Without samples on both sides of the threshold in both windows there is
    // no eye to measure.
    if (upper1.empty() || lower1.empty() || upper2.empty() || lower2.empty()) {
        tdec = std::numeric_limits<double>::quiet_NaN();
        return;
    }

    auto pdf = [this, &bins](const std::vector<double>& set) {
        return ProbabilityVector(histogram.GetHistogramWhenBinsDefined(set, bins, kTdecBins));
    };
    const std::vector<double> pUpper1 = pdf(upper1);
    const std::vector<double> pLower1 = pdf(lower1);
    const std::vector<double> pUpper2 = pdf(upper2);
    const std::vector<double> pLower2 = pdf(lower2);

    const double sigma2 = FindMinSigma(1.0, pUpper2, pLower2, threshold, bins, kTdecTargetRatio);
    const double sigma1 = FindMinSigma(1.0, pUpper1, pLower1, threshold, bins, kTdecTargetRatio);
    if (std::isnan(sigma1) || std::isnan(sigma2)) {
        tdec = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    const double s = std::min(sigma1, sigma2);
    const double r = std::sqrt(s * s + scopeNoise * scopeNoise - modalNoise * modalNoise);
    tdec = 10.0 * std::log10(0.5 * oma * (1.0 / (r * kPenaltyFactor * kTdecQ0)));
}
