// Board manager: a record of volts from a 16384-sample playback file, and the
// QAM de-embedding of one stream.
#include "scope/board/ConnectionManager.h"
#include "support/PlaybackFiles.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

static void GetDataFromPlayback(benchmark::State& state) {
    testsupport::PlaybackFolder folder;
    testsupport::PlaybackContent content;
    content.samplingMHz = 100.0;
    content.samples = std::vector<double>(16384);
    for (size_t i = 0; i < content.samples->size(); ++i) (*content.samples)[i] = 0.3 * std::sin(0.01 * i);
    const std::vector<std::string> files = {folder.Write("record.txt", content)};

    ConnectionManager m;
    QXDSO::ConnectionParams p;
    p.playback = true;
    p.connectionType = 1;
    m.Params() = p;
    std::vector<double> eye, phase, volts, q0, q1, q2, q3;
    bool flag = false;
    E_TIA_GAIN_MODE mode = TIA_GAIN_HIGH;
    for (auto _ : state) {
        const bool ok = m.GetData(0, {}, eye, phase, volts, q0, q1, q2, q3, 32, false, 0, files, 127, 10, 100, false,
                                  flag, NRZ, 1 << 30, false, 0, false, 1, false, false, false, -3, mode, 1310,
                                  TIA_GAIN_CAL_TWO_LEVELS, -12, 19.3);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(volts.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 16384);
}
BENCHMARK(GetDataFromPlayback)->Unit(benchmark::kMillisecond);

static void DeembedCma(benchmark::State& state) {
    ConnectionManager m;
    const int recordLength = static_cast<int>(state.range(0));
    m.EnableCmaDeembedding(true, true);
    m.ConfigureCmaDeembedding(127, 53.125, recordLength);
    std::vector<double> stream(static_cast<size_t>(recordLength));
    for (size_t i = 0; i < stream.size(); ++i) stream[i] = (i * 7919 % 127) < 64 ? 0.25 : -0.25;
    for (auto _ : state) {
        std::vector<double> s = stream;
        benchmark::DoNotOptimize(m.DeembedCma(s));
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(DeembedCma)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);
