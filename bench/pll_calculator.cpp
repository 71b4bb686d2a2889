#include "clock/qxpllapi.h"

#include <benchmark/benchmark.h>

#include <vector>

// One qxpll_Calculate call for the given board: 7317 runs the single-PLL
// output search (mode 9), 7000 the decimal divider search (mode 0).
static void BM_QxpllCalculate(benchmark::State& state) {
    const int board = static_cast<int>(state.range(0));
    void* h = qxpll_CreateInstance();
    std::vector<unsigned short> addresses(504), values(504);
    for (auto _ : state) {
        double inA = 156.25, outA = 312.5, inB = 156.25, outB = 156.25;
        int count = 0;
        qxpll_Calculate(h, &inA, &outA, &inB, &outB, addresses.data(), values.data(), &count, board, -1);
        benchmark::DoNotOptimize(count);
        benchmark::DoNotOptimize(values.data());
    }
    qxpll_DestroyInstance(h);
}
BENCHMARK(BM_QxpllCalculate)->Arg(7317)->Arg(7000);
