// Firmware image check value and packet over image sizes of real boards.
#include "scope/board/BoardWire.h"

#include <benchmark/benchmark.h>

#include <vector>

// The image is built once, before the loop, so only the check value is timed, and the byte rate
// counts the whole image on each pass.
static void ImageChecksum(benchmark::State& state) {
    std::vector<uint8_t> image(static_cast<size_t>(state.range(0)));
    // 131 is odd, so any 256 bytes in a row hold each byte value once: 7, 138, 13 (269 - 256) and
    // so on.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 131 + 7);
    for (auto _ : state) benchmark::DoNotOptimize(QXDSO::BoardWire::ImageChecksum(image.data(), image.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(ImageChecksum)->Arg(4096)->Arg(1 << 20)->Arg(8 << 20);

static void RegisterCommand(benchmark::State& state) {
    uint16_t value = 0;
    for (auto _ : state) {
        uint16_t word = 0;
        QXDSO::BoardWire::CommandRegisterWord(true, 2, 5, word);
        // The register word must be filled first. The value steps on each pass and wraps from
        // 65535 to 0.
        auto p = QXDSO::BoardWire::RegisterCommand(word, ++value);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(RegisterCommand);
