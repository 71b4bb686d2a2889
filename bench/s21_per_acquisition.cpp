// Speed of the per-acquisition S21: one 127 x 129-point pattern period
// convolved with a 64-tap combined component filter, transformed and turned
// into the smoothed S21 map, with the assume-ideal corrections on.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "scope/api/QXDSOAPI.h"

namespace {

void BM_CalculateS21(benchmark::State& state) {
    QXDSOAPI api;
    api.configuration.patternLength = 127;
    api.configuration.samplesPerUi = 129;
    api.configuration.dataRate = 25.78125;
    api.s21AssumeIdeal = true;
    api.s21MinimumFrequency = 5e7;
    api.s21MaximumFrequency = 0.8 * api.configuration.dataRate * 1e9;
    const std::size_t n = 127 * 129;
    api.voltage.resize(2 * n);
    for (std::size_t i = 0; i < api.voltage.size(); ++i) {
        api.voltage[i] = std::sin(0.013 * static_cast<double>(i)) > 0 ? 0.4 : -0.4;
    }
    api.s21Reference.resize(64);
    for (std::size_t k = 0; k < api.s21Reference.size(); ++k) {
        api.s21Reference[k] = std::exp(-0.1 * static_cast<double>(k)) * 0.1;
    }
    for (auto _ : state) {
        api.CalculateS21();
        benchmark::DoNotOptimize(api.s21.size());
    }
}
BENCHMARK(BM_CalculateS21)->Unit(benchmark::kMillisecond);

}  // namespace
