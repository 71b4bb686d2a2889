// Statistics that tie a noise level to an error ratio: the inverse K-factor
// look-up, the Q threshold of the TDECQ method for a target symbol error
// ratio, the folded cumulative distributions behind it and the symbol error
// ratio of Gaussian noise at three thresholds.

#include "eye/EyeMeasurements.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "eye/EyeMeasurements_Internal.h"
#include "models/common/GaussianSum.h"

using eyeinternal::Put;

namespace {

constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kSqrtPi = 1.7724538509055159;

// Ideal four-level model of the Q threshold.
constexpr int kQtPoints = 70001;
constexpr double kQtAxisStart = -0.6666666666666666;
constexpr double kQtLevelWeight = 0.25;
constexpr double kQtLevels[5] = {0.0, 0.3333333333333333, 0.6666666666666666, 1.0, 1.3333333333333333};
constexpr double kLevelToThreshold = 0.16666666666666666;  // half a level spacing
constexpr double kQtSigmaHigh = 0.2;
constexpr double kQtTolerance = 1e-12;

// Bounds of the sigma bisection: a target above the error ratio at the top
// of the bracket can never be met. The bracket shrinks below the step bound
// after about 38 halvings; realistic targets are met after about 31. Where
// the error ratio rises steeply (large targets) the bracket can close before
// the ratio comes within the tolerance: a target inside the bracket is then
// met at the bracket's centre, and only a bracket whose top never moved
// (the target lies above it) gives no sigma.
constexpr int kQtMaxSteps = 200;
constexpr double kQtMinStep = 1e-12;

// Nearest integer, halves away from zero.
int RoundIndex(double v)
{
    return static_cast<int>(std::lround(v));
}

}  // namespace

double EyeMeasurements::GetBerFromK(double k)
{
    const std::vector<double>& table = kValues.kTable;
    for (size_t i = 1; i < table.size(); ++i) {
        if (table[i - 1] <= k && k <= table[i]) {
            return -static_cast<double>(i) - (k - table[i - 1]) / (table[i] - table[i - 1]);
        }
    }
    // Outside the table (or NaN): no error ratio.
    return std::numeric_limits<double>::quiet_NaN();
}

void EyeMeasurements::calculate_cum_func(std::vector<double> pdf, int index, std::vector<double>& out)
{
    const int n = static_cast<int>(pdf.size());
    const int split = std::min(std::max(index, 0), n);
    std::vector<double> left(static_cast<size_t>(split));
    double sum = 0.0;
    for (int m = split - 1; m >= 0; --m) {
        sum += pdf[static_cast<size_t>(m)];
        left[static_cast<size_t>(m)] = sum;
    }
    out.insert(out.end(), left.begin(), left.end());
    sum = 0.0;
    for (int m = split; m < n; ++m) {
        sum += pdf[static_cast<size_t>(m)];
        out.push_back(sum);
    }
}

void EyeMeasurements::cum_prob_func(std::vector<double> pdf, int index1, int index2, int index3,
                                    std::vector<double>& out1, std::vector<double>& out2, std::vector<double>& out3)
{
    if (index1 > 0) {
        calculate_cum_func(pdf, index1, out1);
    }
    if (index2 > 0) {
        calculate_cum_func(pdf, index2, out2);
    }
    if (index3 > 0) {
        calculate_cum_func(pdf, index3, out3);
    }
}

namespace {

// Error ratios about the three thresholds; evenAxis says whether x is evenly
// spaced. A distribution shorter than the axis holds nothing past its end.
std::vector<double> SymbolErrorRatios(double sigma, double scale, const std::vector<double>* cums[3],
                                      const double thresholds[3], const std::vector<double>& x, double binWidth,
                                      bool evenAxis)
{
    const double s = sigma * scale * kSqrt2;
    const double g = binWidth / (s * kSqrtPi);
    std::vector<double> result(3, 0.0);
    for (int k = 0; k < 3; ++k) {
        const std::vector<double>& cum = *cums[k];
        const size_t n = std::min(x.size(), cum.size());
        const bool even = evenAxis && n == x.size();
        result[static_cast<size_t>(k)] = g * GaussianSum::Sum(x.data(), cum.data(), n, thresholds[k], s, even);
    }
    return result;
}

}  // namespace

std::vector<double> EyeMeasurements::CalculateSER(double sigma, double scale, std::vector<double> cum1,
                                                  std::vector<double> cum2, std::vector<double> cum3,
                                                  double threshold1, double threshold2, double threshold3,
                                                  std::vector<double> x, double binWidth)
{
    const std::vector<double>* cums[3] = {&cum1, &cum2, &cum3};
    const double thresholds[3] = {threshold1, threshold2, threshold3};
    return SymbolErrorRatios(sigma, scale, cums, thresholds, x, binWidth,
                             GaussianSum::EvenlySpaced(x.data(), x.size()));
}

double EyeMeasurements::CalCulate_QT(double targetSer)
{
    std::vector<double> x(kQtPoints);
    x[0] = kQtAxisStart;
    for (int k = 1; k < kQtPoints; ++k) {
        x[static_cast<size_t>(k)] = (k * 0.0001 - 2) / 3;
    }
    const double delta = x[1] - x[0];

    std::vector<double> p(kQtPoints, 0.0);
    for (double level : kQtLevels) {
        p[static_cast<size_t>(RoundIndex((level - x[0]) / delta) + 1)] = kQtLevelWeight;
    }
    const double t1 = (kQtLevels[0] + kQtLevels[1]) / 2;
    const double t2 = (kQtLevels[1] + kQtLevels[2]) / 2;
    const double t3 = (kQtLevels[2] + kQtLevels[3]) / 2;
    const int i1 = RoundIndex((t1 - x[0]) / delta) + 1;
    const int i2 = RoundIndex((t2 - x[0]) / delta) + 1;
    const int i3 = RoundIndex((t3 - x[0]) / delta) + 1;
    std::vector<double> c1, c2, c3;
    cum_prob_func(p, i1, i2, i3, c1, c2, c3);

    const std::vector<double>* cums[3] = {&c1, &c2, &c3};
    const double thresholds[3] = {t1, t2, t3};
    const bool evenAxis = GaussianSum::EvenlySpaced(x.data(), x.size());
    auto totalSer = [&](double sigma) {
        const std::vector<double> ser = SymbolErrorRatios(sigma, 1.0, cums, thresholds, x, delta, evenAxis);
        return ser[0] + ser[1] + ser[2];
    };

    const double sigma0 = 4 * delta;
    double sigma = std::numeric_limits<double>::quiet_NaN();
    if (targetSer <= totalSer(sigma0)) {
        sigma = delta;
    } else {
        double lo = sigma0;
        double hi = kQtSigmaHigh;
        double mid = (lo + hi) / 2;
        for (int step = 0; step < kQtMaxSteps; ++step) {
            const double d = totalSer(mid) - targetSer;
            if (d < 0) {
                lo = mid;
            } else {
                hi = mid;
            }
            const double next = (lo + hi) / 2;
            if (std::fabs(d) <= kQtTolerance || std::isnan(d)) {
                sigma = next;
                break;
            }
            if (std::fabs(next - mid) < kQtMinStep) {
                if (hi < kQtSigmaHigh) {
                    sigma = next;
                }
                break;
            }
            mid = next;
        }
    }
    return kLevelToThreshold / sigma;
}

namespace {

// Values of a K sweep and the error-ratio exponent of each, sorted together
// by ascending value. False when a value is not a number (no order exists).
bool SortByValue(std::vector<double>& values, std::vector<double>& exponents)
{
    std::vector<std::pair<double, double>> pairs(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        if (std::isnan(values[i])) {
            return false;
        }
        pairs[i] = {values[i], exponents[i]};
    }
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const std::pair<double, double>& a, const std::pair<double, double>& b) {
                         return a.first < b.first;
                     });
    for (size_t i = 0; i < pairs.size(); ++i) {
        values[i] = pairs[i].first;
        exponents[i] = pairs[i].second;
    }
    return true;
}

constexpr double kSweepStep = 0.01;

// Sweeps K over the table: every K adds the two values valuesAt(K), both
// tagged with the error-ratio exponent of K. The values are sorted, and v[first]
// and v[last] are the outermost ones tagged with the wanted exponent; false
// when there are none.
template <typename TwoValues>
bool SweepToExponent(EyeMeasurements& eye, TwoValues valuesAt, double exponent, std::vector<double>& v, int& first,
                     int& last)
{
    std::vector<double> b;
    for (double k = eye.kValues.kMin; k <= eye.kValues.kMax; k += kSweepStep) {
        const double e = eye.GetBerFromK(k);
        const std::pair<double, double> values = valuesAt(k);
        v.push_back(values.first);
        v.push_back(values.second);
        b.push_back(e);
        b.push_back(e);
    }
    first = -1;
    last = -1;
    if (SortByValue(v, b)) {
        eye.findFirstAndLast(b, static_cast<int>(b.size()), exponent, first, last);
    }
    return first >= 0 && last >= 0;
}

}  // namespace

void EyeMeasurements::Construct_IEEE_MIDCDF0_MIDCDF1(double upperLevel, double lowerLevel, double rmsNoise,
                                                     double peakNoise, double* height, double* centre)
{
    std::vector<double> v;
    int first = -1;
    int last = -1;
    const bool found = SweepToExponent(
        *this,
        [&](double k) {
            const double h = 0.5 * (k * rmsNoise + peakNoise);
            return std::make_pair(upperLevel - h, lowerLevel + h);
        },
        -5.0, v, first, last);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Put(height, found ? v[static_cast<size_t>(last)] - v[static_cast<size_t>(first)] : nan);
    Put(centre, found ? (v[static_cast<size_t>(first)] + v[static_cast<size_t>(last)]) / 2 : nan);
}

void EyeMeasurements::Construct_IEEE_MID0CDFL_MID0CDFR(double randomJitter, double deterministicJitter, double span,
                                                       double* centre)
{
    std::vector<double> v;
    int first = -1;
    int last = -1;
    const bool found = SweepToExponent(
        *this,
        [&](double k) {
            const double l = 0.5 * (k * randomJitter / 1000 + deterministicJitter);
            return std::make_pair(l, span - l);
        },
        -3.0, v, first, last);
    Put(centre, found ? 0.5 * (v[static_cast<size_t>(first)] * dataRate / 1000 +
                               dataRate * v[static_cast<size_t>(last)] / 1000)
                      : std::numeric_limits<double>::quiet_NaN());
}
