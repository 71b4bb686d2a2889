// Record-length planning, the Gaussian random source and the text forms of
// the builder's records.

#include "awg/WaveformBuilder.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "awg/WaveformBuilderRandom.h"

int WaveformBuilder::DataConfiguration(double lineRate, double osrFactor, double frequency, bool keepLineRate,
                                       int granularity, int steps, double& outLineRate, double& outFrequency,
                                       double* timeAxis) {
    if (steps <= 0 || granularity < 1 || timeAxis == nullptr ||
        static_cast<long long>(granularity) * steps > kCapacity) {
        return 0;
    }
    const double ts = 1e12 / (lineRate * osrFactor);
    double bestError = DBL_MAX;
    int bestStep = 0;
    double planLineRate = 0.0;
    double planFrequency = 0.0;
    for (int i = 1; i <= steps; ++i) {
        const double n = static_cast<double>(i) * granularity;
        const double r = std::round(n / ((1e12 / frequency) / ts));
        // NaN or absurd counts (from non-finite inputs) give no candidates.
        if (!(r >= 0.0 && r < 1e15)) continue;
        const double first = r > 1.0 ? r - 1.0 : 1.0;
        for (double c = first; c <= r + 1.0; c += 1.0) {
            const double achieved = 1e12 / ((n / c) * ts);
            const double e = achieved - frequency;
            if (!(std::fabs(e) < std::fabs(bestError))) continue;
            if (keepLineRate) {
                planFrequency = achieved;
                planLineRate = lineRate;
            } else {
                const double needed = n * frequency / (c * osrFactor);
                if (!(needed >= kMinLineRate && needed <= kMaxLineRate)) continue;
                planFrequency = frequency;
                planLineRate = needed;
            }
            bestError = e;
            bestStep = i;
        }
    }
    const int length = granularity * bestStep;
    if (length < 1) return length;
    outLineRate = planLineRate;
    outFrequency = planFrequency;
    const double tsPlanned = 1e12 / (osrFactor * planLineRate);
    for (int k = 0; k < length; ++k) timeAxis[k] = k * tsPlanned;
    return length;
}

namespace {
int call = 0;
double X1 = 0.0;
double X2 = 0.0;
}  // namespace

double randGaussian(double sigma, double mean) {
    if (call == 1) {
        call = 0;
        return mean + sigma * X2;
    }
    double u = 0.0;
    double v = 0.0;
    double w = 0.0;
    do {
        u = 2.0 * std::rand() / 2147483647.0 - 1.0;
        v = 2.0 * std::rand() / 2147483647.0 - 1.0;
        w = u * u + v * v;
    } while (!(w > 0.0 && w < 1.0));
    const double s = std::sqrt(-2.0 * std::log(w) / w);
    X1 = u * s;
    X2 = v * s;
    call = 1;
    return mean + sigma * X1;
}

std::ostream& operator<<(std::ostream& os, const inputData& in) {
    os << "[" << in.lineRate << "," << in.osrFactor << "," << in.frequency << "," << in.amplitude << ","
       << in.phase << "," << in.keepLineRate << "]";
    return os;
}

std::ostream& operator<<(std::ostream& os, const PRBSAdvInputs& adv) {
    os << "[" << adv.firEnable << ",";
    for (int i = 0; i < 15; ++i) os << (i ? ";" : "") << adv.firTaps[i];
    os << "," << adv.noiseEnable << "," << adv.noiseSigma << "," << adv.randomJitterEnable << ","
       << adv.randomJitter << "," << adv.sinusoidalJitter1Enable << "," << adv.sinusoidalJitter2Enable << ","
       << adv.sinusoidalJitter1Amplitude << "," << adv.sinusoidalJitter2Amplitude << ","
       << adv.sinusoidalJitter1Frequency << "," << adv.sinusoidalJitter2Frequency << "," << adv.bandwidth << "]";
    return os;
}
