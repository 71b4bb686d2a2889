// Speed of the corrected waveform upload at the largest record (33,600
// samples): forward transform, table interpolation, correction, inverse
// transform and 8-bit conversion, staged without a board.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "awg/AWGHardware_API.h"

namespace {

// A driver that counts as connected, so the upload only stages.
class StagingDriver : public AWGHardware_API {
public:
    StagingDriver() {
        connected = true;
        SetSRCValues();
    }
};

void BM_SendAWGData(benchmark::State& state) {
    const unsigned long n = 33600;
    std::vector<short> samples(n);
    for (unsigned long i = 0; i < n; ++i)
        samples[i] = static_cast<short>(std::lround(100 * std::sin(0.05 * i) + 20 * std::sin(0.9 * i)));
    StagingDriver driver;
    for (auto _ : state) {
        int r = driver.SendAWGData(1, samples.data(), n, 56e9, AWGHARDWARE_OSR_HIGH, false);
        benchmark::DoNotOptimize(r);
        driver.ClearConfiguration();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}
BENCHMARK(BM_SendAWGData)->Unit(benchmark::kMillisecond);

}  // namespace
