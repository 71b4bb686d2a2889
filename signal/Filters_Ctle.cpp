// Continuous-time linear equalisers: the IEEE 802.3bs reference CTLE (free
// form and set by its peaking), a generic peaking CTLE and the HDMI 2.0 and
// 2.1 reference equalisers, each sampled into a real impulse response.

#include <cmath>
#include <complex>
#include <functional>

#include "signal/Filters.h"
#include "signal/FiltersInternal.h"
#include "signal/HDMI_CtleGainMap.h"
#include "signal/MathFunctions.h"

namespace {

using Complex = std::complex<double>;
using Response = std::function<Complex(Complex)>;
using filters_internal::MirrorAndInvert;

constexpr double kPi = 3.141592653589793;
// Largest transform the response engine builds; a corner search that ends
// closer to DC than fs / kMaxTransform gives an empty response.
constexpr double kMaxTransform = 4194304.0;  // 2^22
// Bounds of the bisections and the gain walk; the searches settle within a
// few hundred passes (the gain walk within a few ten thousand) when a
// solution exists.
constexpr int kMaxBisections = 4000;
constexpr long kMaxGainPasses = 10000000;

double Round(double v, int digits) { return MathFunctions::Round(v, digits); }

Complex At(const Response& h, double angular) { return h(Complex(0.0, angular)); }

// Sample period of the record, or 0 when the rate or the sampling is unusable.
double SamplePeriod(double rateGBd, double samplesPerUI)
{
    const double t = 1.0 / (rateGBd * 1e9) / samplesPerUI;
    return (std::isfinite(t) && t > 0.0) ? t : 0.0;
}

// Samples the rational response h on the record's grid and transforms it
// into an impulse response. zero is the angular frequency of the first zero,
// peaking the number that sets the corner target.
std::vector<double> ResponseEngine(const Response& h, double zero, double peaking, double samplePeriod,
                                   bool log2ByNaturalLog)
{
    const Complex h0 = At(h, 0.0);
    const double a0 = std::abs(h0);
    const double target = Round(peaking / 500.0, 3);
    const double fs = 1.0 / samplePeriod;

    // The corner search starts from the angular value of the zero and reads
    // x as a frequency in hertz.
    double lo = 0.0;
    double hi = 2.0 * zero;
    double x = zero;
    for (int pass = 0; pass < kMaxBisections; ++pass) {
        const double q = Round(20.0 * std::log10(std::abs(At(h, 2.0 * kPi * x)) / a0), 3);
        const bool open = Round(lo, 3) != Round(hi, 3);
        if (q < target && open) {
            lo = x;
            x = (x + hi) / 2.0;
        } else if (q > target && open) {
            hi = x;
            x = (lo + x) / 2.0;
        } else {
            break;
        }
    }

    const double ratio = fs / x;
    if (!std::isfinite(ratio) || !(ratio > 0.0)) {
        return {};
    }
    const double exponent = log2ByNaturalLog ? std::log(ratio) / std::log(2.0) : std::log2(ratio);
    double size = std::pow(2.0, std::ceil(exponent));
    while (size < 1024.0) {
        size *= 2.0;
    }
    if (!(size <= kMaxTransform)) {
        return {};
    }
    const double df = 1.0 / (size * samplePeriod);
    std::vector<Complex> points;
    points.reserve(static_cast<size_t>(size / 2.0) + 2);
    points.push_back(h0);
    for (double f = df; f <= fs / 2.0; f += df) {
        points.push_back(At(h, 2.0 * kPi * f));
    }
    return MirrorAndInvert(points);
}

// The one-zero, two-pole first stage with unit DC gain, zero at wz.
Complex FirstStage(double w1, double w2, double wz, Complex s)
{
    return (w1 * w2 / wz) * (s + wz) / ((s + w1) * (s + w2));
}

// Bisection for the zero that gives the wanted peaking at the evaluation
// point, then the multiplicative walk for the gain that makes the response 1
// there. Both at 5 decimals.
void DesignFirstStage(double w1, double w2, double hiStart, double evaluation, double peakingDb, double* zero,
                      double* gain)
{
    const double target = Round(peakingDb, 5);
    double lo = 0.0;
    double hi = hiStart;
    double wz = hiStart / 2.0;
    for (int pass = 0; pass < kMaxBisections; ++pass) {
        const Complex atEval = FirstStage(w1, w2, wz, Complex(0.0, evaluation));
        const Complex atDc = FirstStage(w1, w2, wz, Complex(0.0, 0.0));
        const double p = Round(20.0 * std::log10(std::abs(atEval) / std::abs(atDc)), 5);
        const bool closed = Round(lo, 5) == Round(hi, 5);
        if (p > target) {
            if (closed) {
                break;
            }
            lo = wz;
            wz = (wz + hi) / 2.0;
        } else if (p < target) {
            if (closed) {
                break;
            }
            hi = wz;
            wz = (lo + wz) / 2.0;
        } else {
            break;
        }
    }
    const double magnitude = std::abs(FirstStage(w1, w2, wz, Complex(0.0, evaluation)));
    double g = 1.0;
    for (long pass = 0; pass < kMaxGainPasses; ++pass) {
        const double m = Round(std::abs(g * magnitude), 5);
        if (m > 1.0) {
            g *= 0.5;
        } else if (m < 1.0) {
            g *= 1.5;
        } else {
            break;
        }
    }
    *zero = wz;
    *gain = g;
}

}  // namespace

HDMI_CtleGainMap::HDMI_CtleGainMap()
{
    gains[1] = 1.35;
    gains[2] = 1.57;
    gains[3] = 1.8;
    gains[4] = 2.05;
    gains[5] = 2.32;
    gains[6] = 2.63;
    gains[7] = 2.97;
    gains[8] = 3.34;
}

std::vector<double> Filters::GetCTLEFilter_IEEE802_3bs(double rateGBd, double samplesPerUI, double peakingDb,
                                                       double dcGain, double pole1GHz, double pole2GHz,
                                                       double zero1GHz, double pole3GHz, double zero2GHz)
{
    const double t = SamplePeriod(rateGBd, samplesPerUI);
    if (t == 0.0) {
        return {};
    }
    const double wp1 = 2.0 * kPi * pole1GHz * 1e9;
    const double wp2 = 2.0 * kPi * pole2GHz * 1e9;
    const double wp3 = 2.0 * kPi * pole3GHz * 1e9;
    const double wz1 = 2.0 * kPi * zero1GHz * 1e9;
    const double wz2 = 2.0 * kPi * zero2GHz * 1e9;
    const double scale = dcGain * (wp1 * wp2 * wp3) / (wz1 * wz2);
    const Response h = [=](Complex s) {
        return scale * (s + wz1) * (s + wz2) / ((s + wp1) * (s + wp2) * (s + wp3));
    };
    return ResponseEngine(h, wz1, peakingDb, t, false);
}

std::vector<double> Filters::GetCTLEFilter_IEEE802_3bs(double rateGBd, double samplesPerUI, double peakingDb)
{
    const double r = rateGBd * 1e9;
    const double w1 = 2.0 * kPi * 0.4 * r;
    const double w2 = 2.0 * kPi * r;
    double wz = 0.0;
    double g = 1.0;
    DesignFirstStage(w1, w2, w2, kPi * r, peakingDb, &wz, &g);
    return GetCTLEFilter_IEEE802_3bs(rateGBd, samplesPerUI, Round(peakingDb, 5), g, 0.4 * rateGBd, rateGBd,
                                     wz / (2.0 * kPi * 1e9), rateGBd / 40.0, rateGBd / 40.0);
}

std::vector<double> Filters::GetCTLEFilter(double rateGBd, double samplesPerUI, double peakingDb)
{
    const double t = SamplePeriod(rateGBd, samplesPerUI);
    if (t == 0.0) {
        return {};
    }
    // First stage in units of 1e9 rad/s.
    const double w1 = 2.0 * kPi * (0.5 - 1.0 / 40.0) * rateGBd;
    const double w2 = 2.0 * kPi * (1.0 / 40.0 + 0.5) * rateGBd;
    double wz = 0.0;
    double g = 1.0;
    DesignFirstStage(w1, w2, w1, kPi * rateGBd, peakingDb, &wz, &g);
    // Second stage in rad/s.
    const double o1 = 1e9 * w1;
    const double o2 = 1e9 * w2;
    const double oz = 1e9 * wz;
    const Response h = [=](Complex s) { return g * (o1 * o2 / oz) * (s + oz) / ((s + o1) * (s + o2)); };
    return ResponseEngine(h, oz, Round(peakingDb, 5), t, false);
}

std::vector<double> Filters::GetCTLEFilter_HDMI_2_0(double rateGBd, double samplesPerUI, int n)
{
    const double t = SamplePeriod(rateGBd, samplesPerUI);
    if (t == 0.0 || n < 1 || n > static_cast<int>(kMaxTransform)) {
        return {};
    }
    const double fs = 1.0 / t;
    const double df = 1.0 / (n * t);
    std::vector<Complex> points;
    points.reserve(static_cast<size_t>(n) / 2 + 2);
    for (double f = 0.0; f <= fs / 2.0; f += df) {
        const double w = 2.0 * kPi * f;
        double p;
        if (f <= 2.5e9) {
            p = 9.7e-8 * std::pow(w, 0.7);
        } else if (f < 3.5e9) {
            const double d = w - 18849555921.538757;
            p = -9.437434334040452e-21 * d * d + 1.4237686496987725;
        } else {
            p = -5.92971487451152e-11 * w + 2.634637314395859;
        }
        const double gainDb = std::exp(p);
        points.push_back(Complex(std::pow(10.0, gainDb / 20.0), 0.0));
    }
    std::vector<double> response = MirrorAndInvert(points);
    const int shift = static_cast<int>(std::floor(0.25 * static_cast<double>(response.size())));
    PRBS::CircularShift(shift, &response, false, -1);
    return response;
}

std::vector<double> Filters::GetCTLEFilter_HDMI_2_1(double rateGBd, double samplesPerUI, double setting)
{
    const double t = SamplePeriod(rateGBd, samplesPerUI);
    // Settings outside 1 ... 8 have no gain factor.
    if (t == 0.0 || !(setting >= 1.0 && setting < 9.0)) {
        return {};
    }
    HDMI_CtleGainMap map;
    const double d = map.gains[static_cast<int>(setting)];
    const double w1 = 62831853071.79586;
    const double w2 = 21991148575.12855;
    const double wz = w2 / d;
    const Response h = [=](Complex s) { return d * w1 * (s + wz) / ((s + w1) * (s + w2)); };
    return ResponseEngine(h, wz, setting, t, true);
}
