// Timing of the two TDECQ models on a 127-symbol PAM4 cloud at 32 samples
// per symbol, with the settings the TDECQ measurement passes them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "models/optim_tdecq/optim_tdecq.h"
#include "models/tdecq_threshold_Optim/tdecq_threshold_Optim.h"
#include "tests/support/ModelClouds.h"

namespace {

const ModelClouds::Cloud& cloud()
{
    static const ModelClouds::Cloud c = ModelClouds::sortedByTime(ModelClouds::pam4Cloud(127, 32, 0.05));
    return c;
}

// Grid search: phases eye position +-0.2 UI in steps of 0.01 (41), 1000 bins,
// range(0) lower and upper threshold values around 0.5 and 2.5.
void BM_OptimTdecq(benchmark::State& state)
{
    std::vector<double> times = cloud().times;
    std::vector<double> amps = cloud().amplitudes;
    const int nThresholds = static_cast<int>(state.range(0));
    const double step = 0.1;
    const double th1Start = 0.5 - step * (nThresholds - 1) / 2;
    const double th3Start = 2.5 - step * (nThresholds - 1) / 2;
    // The end sits half a step beyond the last value so the truncated count is exact.
    const double th1End = th1Start + step * (nThresholds - 0.5);
    const double th3End = th3Start + step * (nThresholds - 0.5);
    double out[7];
    for (auto _ : state) {
        optim_tdecq(-0.2, 0.01, 0.2, th1Start, step, th1End, th3Start, step, th3End, times.data(), amps.data(), 1000,
                    static_cast<int>(times.size()), 1.5, 3.0, 0.0, 4.8e-4, 3.414, 1.0, &out[0], &out[1], &out[2],
                    &out[3], &out[4], &out[5], &out[6]);
        benchmark::DoNotOptimize(out[2]);
    }
}
BENCHMARK(BM_OptimTdecq)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// Threshold optimisation: 3000 bins, 3 passes from -0.16 .. 0.16 UI in steps
// of 0.04, windows at 0.45 and 0.55 UI +-0.02, range(0) values per threshold.
void BM_TdecqThresholdOptim(benchmark::State& state)
{
    std::vector<double> times = cloud().times;
    std::vector<double> amps = cloud().amplitudes;
    const auto [lo, hi] = std::minmax_element(amps.begin(), amps.end());
    std::vector<double> bins = ModelClouds::evenlySpaced(*lo, *hi, 3000);
    const int n = static_cast<int>(state.range(0));
    const double step = 0.1;
    const double half = step * (n - 1) / 2;
    double phase[3] = {-0.16, 0.04, 0.16};
    double th1[3] = {0.5 - half, step, 0.5 + half};
    double th2[3] = {1.5 - half, step, 1.5 + half};
    double th3[3] = {2.5 - half, step, 2.5 + half};
    double windowA[2] = {0.43, 0.47};
    double windowB[2] = {0.53, 0.57};
    double result[17];
    for (auto _ : state) {
        tdecq_threshold_Optim(phase, th1, th2, th3, windowA, windowB, times.data(), amps.data(), bins.data(), 3000, 3,
                              1e-8, 1.5, 3.0, 0.0, 4.8e-4, 3.414, 1.0, static_cast<int>(times.size()), result);
        benchmark::DoNotOptimize(result[0]);
    }
}
BENCHMARK(BM_TdecqThresholdOptim)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

} // namespace
