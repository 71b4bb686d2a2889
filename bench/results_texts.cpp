// Costs of the results texts and of one statistics display after a run of
// 10,000 acquisitions (every history holds 10,000 values), and the cost of
// one acquisition's display after runs of 100 to 100,000 acquisitions, which
// stays flat.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "scope/api/QXDSOAPI.h"

namespace {

constexpr int kAcquisitions = 10000;

// An object after a run of kAcquisitions acquisitions on an optical NRZ
// scope, every measurement selected.
void FillRun(QXDSOAPI& api, int acquisitions = kAcquisitions) {
    api.optical = true;
    api.currentCoding = NRZ;
    api.patternPhase.assign(8192, 0.0);
    for (int a = 0; a < acquisitions; ++a) {
        for (const QXDSOAPI::HistoryRow& row : QXDSOAPI::HistoryTable()) {
            if (row.value != nullptr) {
                api.results.*row.value = std::sin(0.001 * a + row.history);
            }
        }
        api.results.failingPointsCount = a % 7;
        api.AddResults();
    }
}

void BM_ResultsTexts(benchmark::State& state) {
    QXDSOAPI api;
    FillRun(api);
    for (auto _ : state) {
        std::string text = api.GetResults();
        text += api.GetResultsMin();
        text += api.GetResultsMax();
        text += api.GetResultsStd();
        text += api.GetResultsLatest();
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_ResultsTexts)->Unit(benchmark::kMillisecond);

void BM_ResultsVectors(benchmark::State& state) {
    QXDSOAPI api;
    FillRun(api);
    for (auto _ : state) {
        benchmark::DoNotOptimize(api.GetResultsDouble().data());
        benchmark::DoNotOptimize(api.GetResultsStdDouble().data());
    }
}
BENCHMARK(BM_ResultsVectors)->Unit(benchmark::kMillisecond);

// Every row displayed, to a statistics file that discards its bytes.
void DisplayEverything(QXDSOAPI& api, int acquisitions) {
    bool* flags = reinterpret_cast<bool*>(&api.selected);
    for (int i = 0; i < 54; ++i) flags[i] = true;
    api.statisticsFileSwitch = true;
    api.outputFiles[0].open("/dev/null");
    api.acquisitionCounter = acquisitions;
}

void BM_DisplayResults(benchmark::State& state) {
    QXDSOAPI api;
    FillRun(api);
    DisplayEverything(api, kAcquisitions);
    for (auto _ : state) {
        api.DisplayResults();
    }
}
BENCHMARK(BM_DisplayResults)->Unit(benchmark::kMillisecond);

// One more acquisition of a run of range(0) acquisitions: its values join
// the histories and the display shows the run's statistics.
void BM_DisplayPerAcquisition(benchmark::State& state) {
    QXDSOAPI api;
    const int acquisitions = static_cast<int>(state.range(0));
    FillRun(api, acquisitions);
    DisplayEverything(api, acquisitions);
    api.DisplayResults();  // the statistics catch up with the run once
    for (auto _ : state) {
        api.AddResults();
        api.DisplayResults();
    }
}
BENCHMARK(BM_DisplayPerAcquisition)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
