/*
 * Turns a captured reflection record into impedance, and gives the time and distance axes that go
 * with it. GetImpedance is the main path: it aligns and smooths rawVoltage itself, has
 * ConvertToOhms relate the samples to a reference level, and copies out the stretch from the
 * chosen start to the middle of the record. tdrWindowBounds steers both, its first two entries
 * being the start and length of the level window and the third a start for the output. AlignTDRs
 * works on its caller's record and does nothing until ReadReferenceTDRFile has loaded a reference.
 */
#include "scope/api/QXDSOAPI.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "signal/DSP_Helpers.h"
#include "signal/NumberText.h"

namespace {

constexpr double kLightMillimetresPerPs = 0.30000000000000004;
constexpr double kAlignBandwidthGHz = 60.0;
constexpr int kAlignRotation = 100;
constexpr int kEdgeMergeDistance = 50;
constexpr std::size_t kMaxEdgePositions = 600;
constexpr std::size_t kOffsetWindow = 50;  // samples whose mean lifts a 7328 record
constexpr int kOffsetBoard = 7328;

// Mean of values[start .. start + count - 1], summed and divided in single
// precision.
double FloatMean(const std::vector<double>& values, std::size_t start, std::size_t count) {
    float sum = 0.0f;
    for (std::size_t i = start; i < start + count; ++i) sum += static_cast<float>(values[i]);
    return static_cast<double>(sum / static_cast<float>(count));
}

}  // namespace

// With a tdrTimeStep of 10 and a velocity of 0.7, sample 100 gets time 1000 and distance 1000 *
// 0.7 * 0.3 / 2000 = 0.105. Null arrays are accepted only for n = 0. A step of zero fills both
// arrays with zeros and returns false.
bool QXDSOAPI::CalculateTdrXValues(int n, double velocity, double* times, double* distances) {
    if (n < 0 || (n > 0 && (times == nullptr || distances == nullptr))) {
        return false;
    }
    for (int i = 0; i < n; ++i) {
        times[i] = i * tdrTimeStep;
        distances[i] = times[i] * velocity * kLightMillimetresPerPs / 2000.0;
    }
    return tdrTimeStep != 0.0;
}

void QXDSOAPI::AlignTDRs(std::vector<double>& record) {
    try {
        const int patternLength = configuration.patternLength;
        if (tdrReference.empty() || patternLength <= 0 || record.size() < kOffsetWindow ||
            record.size() < static_cast<std::size_t>(patternLength)) {
            return;
        }
        std::vector<double> s = record;
        Filters::ApplyGaussianFilter(&s, configuration.dataRate, kAlignBandwidthGHz,
                                     static_cast<int>(record.size() / static_cast<std::size_t>(patternLength)));
        const std::vector<double> d = MathFunctions::Derivative(s, false);
        const auto extremes = std::minmax_element(d.begin(), d.end());
        const double peak =
            std::abs(*extremes.second) > std::abs(*extremes.first) ? *extremes.second : *extremes.first;
        std::vector<int> edges;
        // Magnitudes are compared, so rising and falling edges both count from a tenth of the
        // steepest slope. The positions only decide whether the record is altered: if more than
        // kMaxEdgePositions remain after merging, it stays as it was.
        for (std::size_t i = 0; i < d.size(); ++i) {
            if (std::abs(d[i]) > 0.1 * std::abs(peak)) edges.push_back(static_cast<int>(i));
        }
        // Merging passes: a position closer than the merge distance to the one
        // before it goes, and the position that takes its place is kept
        // without a comparison in that pass.
        while (edges.size() >= 3) {
            std::vector<int> kept;
            kept.reserve(edges.size());
            kept.push_back(edges[0]);
            std::size_t i = 1;
            while (i < edges.size()) {
                // The comparison is with the old list, not with kept. Positions 10, 20, 30, 200
                // become 10, 30, 200 in the first pass and 10, 200 in the second, and the loop
                // ends as fewer than three are left.
                if (edges[i] - edges[i - 1] < kEdgeMergeDistance) {
                    if (i + 1 < edges.size()) kept.push_back(edges[i + 1]);
                    i += 2;
                } else {
                    kept.push_back(edges[i]);
                    ++i;
                }
            }
            if (kept.size() == edges.size()) break;
            edges.swap(kept);
        }
        if (edges.size() > kMaxEdgePositions) {
            return;
        }
        DSP_Helpers::original_CircularShift(kAlignRotation, &record);
        if (connectionManager.boardId == kOffsetBoard) {
            double sum = 0.0;
            for (std::size_t i = 0; i < kOffsetWindow; ++i) sum += record[i];
            const double lift = std::abs(sum / static_cast<double>(kOffsetWindow));
            for (double& y : record) y += lift;
        } else {
            for (double& y : record) y = kTdrAlignGain * y + kTdrAlignOffset;
        }
    } catch (...) {
    }
}

std::vector<double> QXDSOAPI::ConvertToOhms(std::vector<double> v, InputConfiguration input) {
    std::vector<double> z;
    const long long start = tdrWindowBounds[0];
    const long long length = tdrWindowBounds[1];
    if (length <= 0 || start < 0 || start + length > static_cast<long long>(v.size())) {
        return z;
    }
    const std::size_t w0 = static_cast<std::size_t>(start);
    const std::size_t count = static_cast<std::size_t>(length);
    const bool singleEnded = input == SINGLE_ENDED;
    try {
        if (singleEnded) {
            // For single-ended input, half of the signal is taken away up to the end of the
            // window, and half of the window's mean from there on. With 0.4 in the window and 0.5
            // later, the level becomes 0.2 and the later sample 0.3.
            std::vector<double> h(v.size());
            for (std::size_t i = 0; i < w0 + count; ++i) h[i] = 0.5 * v[i];
            const double m = FloatMean(h, w0, count);
            for (std::size_t i = w0 + count; i < v.size(); ++i) h[i] = m;
            for (std::size_t i = 0; i < v.size(); ++i) v[i] -= h[i];
        }
        const double level = FloatMean(v, w0, count);
        const double z0 = singleEnded ? 50.0 : 100.0;
        const double limit = singleEnded ? 250.0 : 500.0;
        z.reserve(v.size());
        bool over = false;
        for (double x : v) {
            // In that single-ended example rho is 0.5, which gives 50 * 1.5 / 0.5 = 150 ohms.
            const double rho = (x - level) / level;
            double ohms = z0 * (1.0 + rho) / (1.0 - rho);
            // The first sample above the limit makes itself and all later ones infinite. Without
            // this, a later sample with rho above 1 would come out negative and be shown as 0
            // ohms.
            if (!over && ohms > limit) over = true;
            if (over) {
                ohms = std::numeric_limits<double>::infinity();
            } else if (ohms < 0.0) {
                ohms = 0.0;
            }
            z.push_back(ohms);
        }
    } catch (...) {
    }
    return z;
}

int QXDSOAPI::GetImpedance(qxtdrParams params, double* voltages, double* impedances) {
    if (configuration.measurementMode != 0) {
        return -1;
    }
    try {
        const int impedanceStart = tdrWindowBounds[2];
        // A request beyond 40 percent of the record falls back to impedanceStart; otherwise the
        // later of the two is used. For recordLength 1000 and impedanceStart 50, requests of 450,
        // 120 and 10 give 50, 120 and 50.
        const long long c = params.requestedStart > 0.4 * recordLength
                                ? impedanceStart
                                : std::max<long long>(params.requestedStart, impedanceStart);
        AlignByEdge(rawVoltage);
        const long long n = static_cast<long long>(rawVoltage.size());
        if (n == 0) {
            return 0;
        }
        if (params.smoothingWindow > 1) {
            Filters::ApplySmoothing_nonCircular(&rawVoltage, params.smoothingWindow);
        }
        const std::vector<double> z =
            ConvertToOhms(rawVoltage, params.singleEnded != 0 ? SINGLE_ENDED : DIFFERENTIAL);
        // ConvertToOhms returns fewer values than it was given when its window does not fit or an
        // exception stops it, so equal sizes are the sign of success.
        if (z.size() != rawVoltage.size() || voltages == nullptr || impedances == nullptr) {
            return 0;
        }
        const long long m = n / 2 - c;
        if (m > std::numeric_limits<int>::max() || m < std::numeric_limits<int>::min()) {
            return 0;
        }
        for (long long i = 0; i < m; ++i) {
            const long long k = ((c + i) % n + n) % n;
            voltages[i] = rawVoltage[static_cast<std::size_t>(k)];
            impedances[i] = z[static_cast<std::size_t>(k)];
        }
        return static_cast<int>(m);
    } catch (...) {
        return 0;
    }
}

// The TDR reference step record, read from the file "TDR_Reference".
bool QXDSOAPI::ReadReferenceTDRFile() {
    try {
        tdrReference.clear();
        std::ifstream in("TDR_Reference");
        Classic(in);
        std::string line;
        while (std::getline(in, line)) {
            double v = 0;
            // A line that is not a number counts as 0.0, so line positions stay sample positions.
            if (!TextLines::ClassicNumber(line.c_str(), v)) v = 0.0;
            tdrReference.push_back(v);
        }
        return !tdrReference.empty();
    } catch (...) {
        return false;
    }
}
