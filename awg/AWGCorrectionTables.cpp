#include "awg/AWGCorrectionTables.h"

#include <cmath>
#include <vector>

namespace AWGCorrection {

namespace {

constexpr int kSize = 7938;

// The measured response of the output path, as knots (grid index, value)
// joined by a shape-preserving cubic (monotone between knots, so the
// extremes of the curve are knot values).
struct Knot {
    int index;
    double value;
};

// Gain: 1 at 0 Hz, 1.024293995 at 1.0016 GHz, 1.21090086 at 5.0016 GHz,
// 1.488697478 at 20 GHz, peak 2.042582424 at 30.0031 GHz, 1.261765474 at
// 40 GHz, 0.035889117 at 49.9969 GHz.
const Knot kGain[] = {
    {0, 1.0},          {159, 1.024293995},  {794, 1.21090086},  {3175, 1.488697478},
    {4763, 2.042582424}, {6350, 1.261765474}, {7937, 0.035889117},
};

// Phase: 0 at 0 Hz, 0.060449136 at 1.0016 GHz, 0.031278808 at 5.0016 GHz,
// -0.303675477 at 20 GHz, lowest -0.310207246 at 21.4173 GHz, 0.389120067 at
// 40 GHz, highest 0.523808041 at 45.3543 GHz, 0.407341248 at 49.9969 GHz.
const Knot kPhase[] = {
    {0, 0.0},           {159, 0.060449136},  {794, 0.031278808},  {3175, -0.303675477},
    {3400, -0.310207246}, {6350, 0.389120067}, {7200, 0.523808041}, {7937, 0.407341248},
};

// Fritsch-Carlson slopes, then cubic Hermite segments evaluated at every grid index.
template <size_t N>
std::vector<double> Curve(const Knot (&k)[N]) {
    double h[N - 1], d[N - 1], m[N];
    for (size_t i = 0; i + 1 < N; ++i) {
        h[i] = k[i + 1].index - k[i].index;
        d[i] = (k[i + 1].value - k[i].value) / h[i];
    }
    m[0] = d[0];
    m[N - 1] = d[N - 2];
    for (size_t i = 1; i + 1 < N; ++i) {
        if (d[i - 1] * d[i] <= 0) {
            m[i] = 0;
        } else {
            const double w1 = 2 * h[i] + h[i - 1], w2 = h[i] + 2 * h[i - 1];
            m[i] = (w1 + w2) / (w1 / d[i - 1] + w2 / d[i]);
        }
    }
    // End slopes limited so the end segments stay monotone too.
    for (size_t e : {size_t{0}, N - 1}) {
        const double de = e == 0 ? d[0] : d[N - 2];
        if (m[e] * de <= 0) m[e] = 0;
        if (std::fabs(m[e]) > 3 * std::fabs(de)) m[e] = 3 * de;
    }
    std::vector<double> out(kSize);
    size_t seg = 0;
    for (int i = 0; i < kSize; ++i) {
        while (seg + 2 < N && i >= k[seg + 1].index) ++seg;
        const double t = (i - k[seg].index) / h[seg];
        const double t2 = t * t, t3 = t2 * t;
        out[i] = (2 * t3 - 3 * t2 + 1) * k[seg].value + (t3 - 2 * t2 + t) * h[seg] * m[seg] +
                 (-2 * t3 + 3 * t2) * k[seg + 1].value + (t3 - t2) * h[seg] * m[seg + 1];
        if (i == k[seg].index) out[i] = k[seg].value;
        if (i == k[seg + 1].index) out[i] = k[seg + 1].value;
    }
    return out;
}

struct Storage {
    std::vector<double> frequencies, magnitudes, phases;
    Table table;
    Storage() : frequencies(kSize), magnitudes(Curve(kGain)), phases(Curve(kPhase)) {
        for (int i = 0; i < kSize; ++i) frequencies[i] = std::round(i * 8e9 / 127.0) / 10.0;
        table = Table{frequencies.data(), magnitudes.data(), phases.data(), kSize};
    }
};

const Storage& Shared() {
    static const Storage storage;
    return storage;
}

}  // namespace

const Table& Table6350() { return Shared().table; }
const Table& Table6370() { return Shared().table; }

}  // namespace AWGCorrection
