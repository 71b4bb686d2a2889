// The analytic generators of WaveformBuilder: one record of a formula-defined
// shape, a bit pattern or user samples, planned to hold whole periods.

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "awg/WaveformBuilder.h"
#include "awg/WaveformBuilderChecks.h"
#include "awg/WaveformBuilderClock.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Both ends belong to the range, and NaN fails it.
bool InRange(double v, double lo, double hi) { return v >= lo && v <= hi; }

// Both chirp frequencies within S/33,600 … S/2.
bool ChirpChecks(const inputData& in, double startFrequency, double stopFrequency) {
    const double s = in.lineRate * in.osrFactor;
    return InRange(startFrequency, s / WaveformBuilder::kCapacity, s / 2) &&
           InRange(stopFrequency, s / WaveformBuilder::kCapacity, s / 2);
}

// A planned record: its length, planned rate and frequency, time axis (ps),
// period P and sample period Ts (ps).
struct Plan {
    int count = 0;
    double lineRate = 0.0;
    double frequency = 0.0;
    std::vector<double> axis;
    double P = 0.0;
    double Ts = 0.0;
};

// False when no record length exists.
bool MakePlan(double lineRate, double osrFactor, double frequency, bool keepLineRate, Plan& plan) {
    plan.axis.assign(WaveformBuilder::kCapacity, 0.0);
    plan.count = WaveformBuilder::DataConfiguration(lineRate, osrFactor, frequency, keepLineRate,
                                                    WaveformBuilder::kGranularity, WaveformBuilder::kSteps,
                                                    plan.lineRate, plan.frequency, plan.axis.data());
    if (plan.count < 1) return false;
    // Taken from the planned values, not the requested ones, so that the shapes follow the record
    // actually built. 1 GHz gives P = 1000 ps; 64e9 at factor 1.0 gives Ts = 15.625 ps.
    plan.P = 1e12 / plan.frequency;
    plan.Ts = 1e12 / (osrFactor * plan.lineRate);
    return true;
}

// A value that is an indeterminate form (0/0 and the like) gives 0.
double RoundSample(double v) { return std::isnan(v) ? 0.0 : std::round(v); }

// Peak normalisation to ±amplitude; a record without magnitude stays zeros.
void Normalise(std::vector<double>& v, int amplitude) {
    // NaN fails the comparison, so it cannot become the peak. With amplitude 127 and peak 2, −1
    // gives −63.5 and rounds away from zero to −64.
    double peak = -DBL_MAX;
    for (double x : v) {
        if (std::fabs(x) > peak) peak = std::fabs(x);
    }
    for (double& x : v) x = peak > 0.0 ? RoundSample(amplitude * x / peak) : 0.0;
}

// Comes after everything that can fail, so an error leaves the caller's output alone; values must
// hold at least plan.count entries.
void Commit(const Plan& plan, const std::vector<double>& values, outputData& out) {
    for (int k = 0; k < plan.count; ++k) out.samples[k] = values[static_cast<size_t>(k)];
    out.count = plan.count;
    out.lineRate = plan.lineRate;
    out.frequency = plan.frequency;
}

// Time within the current period: the start moves on by at most one period
// per sample. Formula shapes keep the start as m·P; the piecewise shapes move
// their start (and with it every breakpoint) by P.
struct PeriodClock {
    double P;
    bool accumulate;
    long long m = 0;
    double s = 0.0;
    double Tau(double t) {
        // Needs ascending times, since the start is carried along. With P = 100, t = 190 has s at
        // 100 and t = 250 moves it to 200, giving 50. Rounding can leave t just below a new start,
        // so a shape may see a tau near P instead of 0.
        if (t >= s + P) {
            ++m;
            s = accumulate ? s + P : m * P;
        }
        return t - s;
    }
};

enum class Scale { Round, Normalise };

// Runs the common frame around a shape: checks, planning, sample loop.
// shape(plan, k, tau) gives the value of sample k (tau = time in its period).
// A failed allocation of the scratch arrays gives 4 with the output untouched.
template <class Shape>
int Generate(const inputData& in, outputData& out, bool ownChecks, bool accumulate, Scale scale,
             const Shape& shape) {
    if (!ownChecks || out.samples == nullptr || !WaveformCommonChecks(in, in.frequency)) {
        return WaveformBuilder::kInvalidArgument;
    }
    // Covers the shape calls too, because HaverSine and MultiTone allocate at sample 0.
    try {
        Plan plan;
        if (!MakePlan(in.lineRate, in.osrFactor, in.frequency, in.keepLineRate, plan)) {
            return WaveformBuilder::kInvalidArgument;
        }
        std::vector<double> values(static_cast<size_t>(plan.count));
        PeriodClock clock{plan.P, accumulate};
        // Samples run in ascending order, once each: PeriodClock depends on it, and so do shapes
        // that carry state or use k == 0 for setup.
        for (int k = 0; k < plan.count; ++k) {
            const double t = plan.axis[static_cast<size_t>(k)];
            values[static_cast<size_t>(k)] = shape(plan, k, clock.Tau(t));
        }
        if (scale == Scale::Normalise) {
            Normalise(values, in.amplitude);
        } else {
            for (double& v : values) v = RoundSample(v);
        }
        Commit(plan, values, out);
        return WaveformBuilder::kSuccess;
    } catch (const std::bad_alloc&) {
        return WaveformBuilder::kInvalidArgument;
    }
}

}  // namespace

bool WaveformCommonChecks(const inputData& in, double frequency) {
    // The factor is compared exactly, as 1.0 and 1.5 are both representable. At 64e9 × 1.5, S is
    // 96e9 and the frequency may run from about 2.857 MHz to 48 GHz.
    const double s = in.lineRate * in.osrFactor;
    return in.lineRate > 0 && (in.osrFactor == 1.0 || in.osrFactor == 1.5) && in.amplitude >= 1 &&
           InRange(in.lineRate, WaveformBuilder::kMinLineRate, WaveformBuilder::kMaxLineRate) &&
           InRange(frequency, s / WaveformBuilder::kCapacity, s * 0.5);
}

int WaveformBuilder::Sine(inputData in, outputData& out) {
    const double a = in.amplitude;
    return Generate(in, out, true, false, Scale::Round, [&](const Plan& p, int k, double) {
        return a * std::sin(2 * kPi * p.frequency * p.axis[static_cast<size_t>(k)] * 1e-12 + in.phase);
    });
}

int WaveformBuilder::HalfSine(inputData in, outputData& out) {
    const double a = in.amplitude;
    return Generate(in, out, true, false, Scale::Round, [&](const Plan& p, int, double tau) {
        // Half the angular rate, folded by the magnitude, gives one hump per period: with phase 0
        // it is 0 at tau = 0, A at P/2 and back to 0 at P.
        return a * std::fabs(std::sin(kPi * p.frequency * tau * 1e-12 + in.phase));
    });
}

// Generate supplies the checks, the plan and the output's count and rates: the shape stores its
// values in v and returns 0, so zeros are committed first and the last loop overwrites them.
int WaveformBuilder::HaverSine(inputData in, outputData& out) {
    // sin² over the record, scaled by its range rather than its peak.
    std::vector<double> v;
    const int status = Generate(in, out, true, false, Scale::Round, [&](const Plan& p, int k, double) {
        if (k == 0) v.assign(static_cast<size_t>(p.count), 0.0);
        const double s = std::sin(kPi * p.frequency * p.axis[static_cast<size_t>(k)] * 1e-12 + in.phase);
        v[static_cast<size_t>(k)] = s * s;
        return 0.0;
    });
    if (status != kSuccess) return status;
    double lo = DBL_MAX;
    double hi = -DBL_MAX;
    for (double x : v) {
        lo = std::fmin(lo, x);
        hi = std::fmax(hi, x);
    }
    const double range = hi - lo;
    for (size_t k = 0; k < v.size(); ++k) out.samples[k] = range > 0.0 ? RoundSample(in.amplitude * v[k] / range) : 0.0;
    return kSuccess;
}

int WaveformBuilder::Triangle(inputData in, outputData& out) {
    const double a = in.amplitude;
    return Generate(in, out, true, true, Scale::Round, [&](const Plan& p, int, double tau) {
        const double half = p.P / 2;
        if (tau <= 0) return 0.0;
        if (tau <= half) return a * tau / half;
        if (tau <= p.P) return a - a * (tau - half) / half;
        return 0.0;
    });
}

// Both edges last e, one sample period unless the high or low part is shorter. With P = 1000, 25 %
// and Ts = 15.625 the level climbs until 15.625, holds until 250 and is back at 0 at 265.625.
int WaveformBuilder::Square(inputData in, outputData& out, double dutyCycle) {
    const double a = in.amplitude;
    return Generate(in, out, InRange(dutyCycle, 0, 100), true, Scale::Round, [&](const Plan& p, int, double tau) {
        const double h = dutyCycle / 100 * p.P;
        const double e = std::fmin(std::fmin(h, p.P - h), p.Ts);
        // At 0 % and 100 % e is 0; the two edge intervals are then empty, so no division by e
        // takes place.
        if (tau >= 0 && tau < e) return a * tau / e;
        if (tau >= e && tau < h) return a;
        if (tau >= h && tau < h + e) return a - a * (tau - h) / e;
        return 0.0;
    });
}

// The four parts are percentages of the period; what they leave over stays at 0. Delay 10, rise
// 20, high 30 and fall 20 with P = 1000 put the corners at 100, 300, 600 and 800.
int WaveformBuilder::Trapezoid(inputData in, outputData& out, double delay, double highTime, double riseTime,
                               double fallTime) {
    const bool ok = InRange(delay, 0, 100) && InRange(highTime, 0, 100) && InRange(riseTime, 0, 100) &&
                    InRange(fallTime, 0, 100) && delay + highTime + riseTime + fallTime <= 100;
    const double a = in.amplitude;
    return Generate(in, out, ok, true, Scale::Round, [&](const Plan& p, int, double tau) {
        const double d = delay / 100 * p.P;
        const double h = highTime / 100 * p.P;
        const double r = riseTime / 100 * p.P;
        const double f = fallTime / 100 * p.P;
        if (tau <= d) return 0.0;
        // A rise or fall of 0 is never divided by: its interval has the same end as the one tested
        // before it.
        if (tau <= d + r) return a * (tau - d) / r;
        if (tau <= d + r + h) return a;
        if (tau <= d + r + h + f) return a - a * (tau - d - r - h) / f;
        return 0.0;
    });
}

// Builds a staircase from 0 to A in n levels A/(n − 1) apart, hence at least two steps. 5 steps
// with P = 1000 last 200 each, at 0, A/4, A/2, 3A/4 and A.
int WaveformBuilder::Stairs(inputData in, outputData& out, int steps) {
    const double a = in.amplitude;
    // Period start, step offset and level, carried from sample to sample.
    double s = 0.0;
    double o = 0.0;
    double level = 0.0;
    int taken = 0;  // steps taken in this period
    return Generate(in, out, steps > 1, false, Scale::Round, [&](const Plan& p, int k, double) {
        int n = steps;
        double d = p.P / n;
        if (d < p.Ts) {
            n = static_cast<int>(std::trunc(p.P / p.Ts));
            // At least two levels, so that the step height stays finite.
            if (n < 2) n = 2;
            d = p.P / n;
        }
        // Whole picoseconds: P = 1000 and n = 3 give 333, leaving a rest of 1 after the third
        // step.
        const double duration = std::trunc(d);
        const double h = a / (n - 1);
        const double t = p.axis[static_cast<size_t>(k)];
        if (t >= s + p.P) {
            s += p.P;
            o = 0.0;
            level = 0.0;
            taken = 0;
        }
        // Whole-picosecond steps can fit an n-th step into the period; the
        // staircase stops at its top level A.
        const bool atTop = taken >= n - 1;
        if (!atTop && t >= s + o + duration) {
            level += h;
            o += duration;
            ++taken;
        }
        const double end = s + p.P;
        const double next = s + o + duration;
        // The last sample period ramps from A down to 0, so the next staircase starts without a
        // jump; halfway through it is A/2.
        if (t >= end - p.Ts) return a * (end - t) / p.Ts;
        if (taken >= n - 1 || t < next - p.Ts) return level;
        // Over the last sample period before a step the value climbs to the next level: at next −
        // Ts/2 it stands at level + h/2.
        return level + h * (t + p.Ts - next) / p.Ts;
    });
}

// Width is the full width at half maximum in percent of the period; 2.355 is its ratio to sigma.
// At 20 % of P = 1000 sigma is about 84.9, and 100 from the centre the value is A/2. A width of 0
// gives zeros.
int WaveformBuilder::Gaussian(inputData in, outputData& out, double width) {
    const double a = in.amplitude;
    return Generate(in, out, InRange(width, 0, 100), false, Scale::Round, [&](const Plan& p, int, double tau) {
        const double sigma = (width / 100 * p.P) / 2.355;
        const double x = tau - p.P / 2;
        return a * std::exp(-(x * x) / (2 * sigma * sigma));
    });
}

// g is the full width at half maximum: the centre gives 4/g and x = g/2 gives 2/g, up to the
// factor π/2, which normalisation removes.
int WaveformBuilder::Lorentz(inputData in, outputData& out, double width) {
    return Generate(in, out, InRange(width, 0, 100), false, Scale::Normalise, [&](const Plan& p, int, double tau) {
        const double g = width / 100 * p.P;
        const double x = tau - p.P / 2;
        return g / (x * x + (g / 2) * (g / 2)) * kPi / 2;
    });
}

// With phase 0 the zeros lie P / (2 × lobes) apart: 4 lobes and P = 1000 put one every 125 from
// the centre out to the period's edges.
int WaveformBuilder::Sinc(inputData in, outputData& out, int lobes) {
    return Generate(in, out, lobes > 0, false, Scale::Normalise, [&](const Plan& p, int, double tau) {
        const double a = lobes / p.P;
        const double x = tau - p.P / 2;
        if (std::fabs(x) < 2.220446049250313e-16) return 1.0;
        return std::sin(2 * kPi * a * x + in.phase) / (2 * kPi * a * x);
    });
}

// The time constant is P/|exponent|: −5 reaches 1 − e^−5, about 0.993 of A, at the period's end.
// An exponent of 0 makes it infinite and the record all zeros.
int WaveformBuilder::ExponentialRise(inputData in, outputData& out, double exponent) {
    const double a = in.amplitude;
    return Generate(in, out, exponent <= 0, false, Scale::Round, [&](const Plan& p, int, double tau) {
        return a * (1 - std::exp(-tau / (p.P / std::fabs(exponent))));
    });
}

int WaveformBuilder::ExponentialFall(inputData in, outputData& out, double exponent) {
    const double a = in.amplitude;
    return Generate(in, out, exponent <= 0, false, Scale::Round, [&](const Plan& p, int, double tau) {
        return a * std::exp(-tau / (p.P / std::fabs(exponent)));
    });
}

// Adding Ts keeps the argument positive at tau = 0, and the subtraction starts the curve at 0. The
// whole equals log10(1 + tau/Ts), so tau = 9·Ts gives 1 before normalisation.
int WaveformBuilder::Logarithmic(inputData in, outputData& out) {
    return Generate(in, out, true, false, Scale::Normalise, [&](const Plan& p, int, double tau) {
        return std::log10((tau + p.Ts) / p.P) - std::log10(p.Ts / p.P);
    });
}

// The envelope falls by e^−damping over a period, to about 0.05 at 3; 0 leaves it flat. The minus
// sign makes the first swing go down at phase 0, and A/2 cancels in the normalisation.
int WaveformBuilder::DampedOscillation(inputData in, outputData& out, int oscillations, double damping) {
    const double a = in.amplitude;
    return Generate(in, out, oscillations > 0, false, Scale::Normalise, [&](const Plan& p, int, double tau) {
        return -std::exp(-tau / (p.P / damping)) * (a / 2) * std::sin(2 * kPi * oscillations * tau / p.P + in.phase);
    });
}

int WaveformBuilder::SurgePulse(inputData in, outputData& out, double riseExponent, double fallExponent,
                                double width) {
    const bool ok = riseExponent <= 0 && fallExponent <= 0 && InRange(width, 0, 100);
    // An exponent of 0 is taken as the limit from the negative side, so that
    // its time constant is −∞ whichever zero the caller passed.
    const double rise = riseExponent == 0 ? -0.0 : riseExponent;
    const double fall = fallExponent == 0 ? -0.0 : fallExponent;
    const double a = in.amplitude;
    return Generate(in, out, ok, false, Scale::Normalise, [&](const Plan& p, int, double tau) {
        const double t = width / 100 * p.P;
        // With exponents of at most 0 both exponentials decay. rise = −5 gives ra = −t/5, so the
        // rising part nears 1 − e^−5, about 0.993 of A, as tau approaches t.
        const double ra = t / rise;
        const double fb = (1 - width / 100) * p.P / fall;
        if (tau < t) return a * (1 - std::exp(tau / ra));
        return a * std::exp((tau - ra) / fb);
    });
}

// The phase is the integral of a frequency running linearly from start to stop, hence the division
// by 2. From 1 to 3 GHz over P = 1000 ps it counts 1 + 1 = 2 cycles.
int WaveformBuilder::LinearChirp(inputData in, outputData& out, double startFrequency, double stopFrequency) {
    const bool ok = ChirpChecks(in, startFrequency, stopFrequency);
    const double a = in.amplitude;
    return Generate(in, out, ok, false, Scale::Round, [&](const Plan& p, int, double tau) {
        const double f1 = startFrequency;
        const double f2 = stopFrequency;
        return a * std::sin(2 * kPi * 1e-12 * (f1 * tau + ((f2 - f1) / p.P) * tau * tau / 2) + in.phase);
    });
}

int WaveformBuilder::ExponentialChirp(inputData in, outputData& out, double startFrequency, double stopFrequency) {
    const bool ok = ChirpChecks(in, startFrequency, stopFrequency);
    const double a = in.amplitude;
    return Generate(in, out, ok, false, Scale::Round, [&](const Plan& p, int, double tau) {
        // The frequency is f1·k^(tau/P), and cycles is its integral from the period start. With f1
        // = 1 GHz, k = 2 and a planned 1 GHz a period holds 1/ln 2, about 1.443 cycles.
        const double f1 = startFrequency;
        const double k = stopFrequency / f1;
        const double lnk = std::log(k);
        // Equal frequencies: the limit of the sweep, a sine at f1.
        const double cycles =
            lnk == 0.0 ? f1 * (tau / p.P) / p.frequency : f1 * (std::pow(k, tau / p.P) - 1) / (lnk * p.frequency);
        return a * std::sin(2 * kPi * cycles + in.phase);
    });
}

// Shortens both half waves and puts a flat gap after each. Distortion 20 with P = 1000 gives w =
// 400 and g = 100: positive half to 400, gap to 500, negative half to 900, then 0.
int WaveformBuilder::DistortedSine(inputData in, outputData& out, double distortion) {
    const double a = in.amplitude;
    return Generate(in, out, InRange(distortion, 0, 100), true, Scale::Round, [&](const Plan& p, int, double tau) {
        const double d = distortion / 100;
        const double w = (1 - d) * p.P / 2;
        const double g = d * p.P / 2;
        if (tau <= w) return a * std::sin(2 * kPi * tau / (2 * w));
        if (w + g < tau && tau < 2 * w + g) return -a * std::sin(2 * kPi * (tau - w - g) / (2 * w));
        return 0.0;
    });
}

int WaveformBuilder::MultiTone(inputData in, outputData& out, int tones, double startFrequency,
                               WVFRMBUILDER_MULTITONEPHASEDIST phaseDistribution, double phaseOffset) {
    const double s = in.lineRate * in.osrFactor;
    const double grid = in.frequency;
    const bool ok = tones > 1 && startFrequency > s / kCapacity && (tones - 1) * grid + startFrequency <= s &&
                    std::fmod(startFrequency, grid) == 0.0;
    std::vector<double> theta;
    double f0 = startFrequency;
    const double a = in.amplitude;
    return Generate(in, out, ok, false, Scale::Normalise, [&](const Plan& p, int k, double tau) {
        // Done at sample 0 because the planned frequency is unknown before; f0 and theta then
        // serve the whole record.
        if (k == 0) {
            // A kept line rate can move the planned frequency, so f0 goes to its nearest multiple:
            // 100 MHz with 10.1 MHz planned becomes 101 MHz.
            if (in.keepLineRate) f0 = p.frequency * std::round(f0 / p.frequency);
            std::srand(WaveformBuilderClock::Seed());
            theta.assign(static_cast<size_t>(tones), 0.0);
            for (int i = 0; i < tones; ++i) {
                switch (phaseDistribution) {
                    case MULTITONE_RANDOM:
                        theta[static_cast<size_t>(i)] = std::rand() / 2147483647.0 * 2 * kPi;
                        break;
                    case MULTITONE_NEWMAN:
                        // Phases growing with the square of the index keep the tones from peaking
                        // together: four tones get 0, π/4, π and 9π/4.
                        theta[static_cast<size_t>(i)] = kPi * i * static_cast<double>(i) / tones;
                        break;
                    case MULTITONE_SCHROEDER:
                        theta[static_cast<size_t>(i)] = -kPi * i * (i + 1.0) / tones;
                        break;
                    default:
                        break;
                }
            }
        }
        double v = 0.0;
        for (int i = 0; i < tones; ++i) {
            v += a * std::cos(2 * kPi * (f0 + 2.0 * i * p.frequency) * tau * 1e-12 + theta[static_cast<size_t>(i)] +
                              phaseOffset);
        }
        return v;
    });
}

// Compares each sample's end with the end of the current bit. With 4 bits, P = 1000 and Ts = 100 a
// bit lasts 250: samples 0 and 1 carry the first, 2 to 4 the second, 5 and 6 the third, 7 to 9 the
// fourth.
int WaveformBuilder::SerialData(inputData in, outputData& out, int* data, int length) {
    bool ok = data != nullptr && length >= 1 && length <= kCapacity;
    for (int i = 0; ok && i < length; ++i) ok = data[i] == 0 || data[i] == 1;
    long long bit = 1;
    const double a = in.amplitude;
    return Generate(in, out, ok, false, Scale::Round, [&](const Plan& p, int k, double) {
        const double tb = p.P / length;
        if ((k + 1) * p.Ts > bit * tb) ++bit;
        // bit counts on across periods; the modulo brings it back to the start of the pattern.
        return a * data[(bit - 1) % length];
    });
}

int WaveformBuilder::CustomData(double lineRate, double osrFactor, outputData& out, double* data, int length) {
    const double s = lineRate * osrFactor;
    // The length bounds are tested before s / length, so a length of 0 is refused without
    // dividing.
    if (data == nullptr || out.samples == nullptr || !(lineRate > 0) || !(osrFactor == 1.0 || osrFactor == 1.5) ||
        !InRange(lineRate, kMinLineRate, kMaxLineRate) || length < kGranularity || length > kCapacity ||
        length % kGranularity != 0 || !InRange(s / length, s / kCapacity, s / 2)) {
        return kInvalidArgument;
    }
    try {
        Plan plan;
        if (!MakePlan(lineRate, osrFactor, s / length, true, plan)) return kInvalidArgument;
        // The samples are taken over one to one, so the planned count gives way to length; Commit
        // would otherwise read by a count that need not match values.
        plan.count = length;
        std::vector<double> values(data, data + length);
        double peak = 0.0;
        for (double x : values) peak = std::fmax(peak, std::fabs(x));
        // No amplitude is passed in, so the peak goes to 127: 0.5 and −1 become 64 and −127.
        for (double& x : values) x = peak > 0.0 ? RoundSample(127 * x / peak) : 0.0;
        Commit(plan, values, out);
        return kSuccess;
    } catch (const std::bad_alloc&) {
        return kInvalidArgument;
    }
}
