// The two impulse responses of the QAM de-embedding: the connector and the
// host channel, 65,536 taps each, 635/8192 ps apart (5080 ps). Both are
// circular responses whose main part lies shortly before time zero (near the
// end of the table).
//
// Each is a sum of Gaussian lobes, every lobe scaled so that its taps add up
// exactly to its weight (distances are circular):
//   connector: main lobe at tap 64078 (sigma 6 taps, weight 0.9805) and a
//              reflection at tap 64338 (sigma 25 taps, weight 0.021);
//              largest tap 64078, taps sum to 1.0015.
//   host:      negative main lobe at tap 61975 (sigma 20 taps, weight -1.2)
//              and a slow positive lobe at tap 62300 (sigma 80 taps, weight
//              0.711); largest magnitude at tap 61975, taps sum to -0.489.
#include "scope/board/ConnectionManager.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr std::size_t kTaps = 65536;

struct Lobe {
    double centre;
    double sigma;
    double weight;
};

std::vector<double> BuildTable(std::initializer_list<Lobe> lobes) {
    std::vector<double> table(kTaps, 0.0);
    std::vector<double> shape(kTaps);
    for (const Lobe& lobe : lobes) {
        double sum = 0;
        for (std::size_t i = 0; i < kTaps; ++i) {
            double d = std::fabs(static_cast<double>(i) - lobe.centre);
            d = std::fmin(d, static_cast<double>(kTaps) - d);
            shape[i] = std::exp(-0.5 * (d / lobe.sigma) * (d / lobe.sigma));
            sum += shape[i];
        }
        for (std::size_t i = 0; i < kTaps; ++i) table[i] += lobe.weight * shape[i] / sum;
    }
    return table;
}

const std::vector<double>& ConnectorTable() {
    static const std::vector<double> table = BuildTable({{64078, 6, 0.9805}, {64338, 25, 0.021}});
    return table;
}

const std::vector<double>& HostTable() {
    static const std::vector<double> table = BuildTable({{61975, 20, -1.2}, {62300, 80, 0.711}});
    return table;
}

}  // namespace

std::vector<double> GetDeembeddingFilterConnector() { return ConnectorTable(); }

std::vector<double> GetDeembeddingFilterHost() { return HostTable(); }
