// Waveform synthesis: a full 33,600-sample multitone record and a PRBS11
// record with every circular filter and the time-domain impairments.

#include <benchmark/benchmark.h>

#include <vector>

#include "awg/WaveformBuilder.h"

namespace {

// One sample buffer is allocated before the timed loop and lent to a new outputData in each pass,
// so allocation is not part of the measured time. range(0) is the tone count, 16 or 256.
void BM_MultiToneFullRecord(benchmark::State& state) {
    std::vector<double> samples(33600);
    inputData in;
    in.lineRate = 30e9;
    in.osrFactor = 1.0;
    in.frequency = 30e9 / 33600;  // one period in the whole record
    in.amplitude = 127;
    in.keepLineRate = true;
    const int tones = static_cast<int>(state.range(0));
    for (auto _ : state) {
        outputData out;
        out.samples = samples.data();
        benchmark::DoNotOptimize(
            WaveformBuilder::MultiTone(in, out, tones, 2 * in.frequency, MULTITONE_SCHROEDER, 0.0));
        benchmark::DoNotOptimize(out.count);
    }
}
BENCHMARK(BM_MultiToneFullRecord)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_Prbs11Record(benchmark::State& state) {
    std::vector<double> samples(33600);
    inputData in;
    in.lineRate = 25e9;
    in.osrFactor = 1.0;
    // The record repeats 25e9 / 3480 times a second, about 7.18 MHz, and each repeat carries 2047
    // bits, so a bit spans 3480 / 2047 = 1.7 samples, not a whole number.
    in.frequency = 2047 * 25e9 / 3480;  // one pattern period of 3480 samples
    in.amplitude = 127;
    in.keepLineRate = true;
    PRBSAdvInputs adv;
    adv.bandwidth = 20e9;
    adv.firEnable = true;
    adv.firTaps[0] = -10;
    adv.firTaps[1] = 100;
    adv.firTaps[2] = -20;
    // Argument 0 runs the filters alone. Argument 1 also switches on noise, random jitter and
    // sinusoidal jitter, so the gap between the two timings is the cost of these three.
    const bool impaired = state.range(0) != 0;
    adv.noiseEnable = impaired;
    adv.noiseSigma = 2;
    adv.randomJitterEnable = impaired;
    adv.randomJitter = 0.5;
    adv.sinusoidalJitter1Enable = impaired;
    adv.sinusoidalJitter1Amplitude = 5;
    adv.sinusoidalJitter1Frequency = 3;
    for (auto _ : state) {
        outputData out;
        out.samples = samples.data();
        benchmark::DoNotOptimize(WaveformBuilder::PRBS(in, out, 2047, true, true, adv));
        benchmark::DoNotOptimize(out.count);
    }
}
BENCHMARK(BM_Prbs11Record)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
