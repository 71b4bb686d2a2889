// Costs of a two-port S-parameter calibration (initialisation from the
// polynomial kit, the seven captures and the coefficients) and of one
// corrected measurement, on a 500-point grid.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "scope/pattern/SparamMeasurements.h"

using namespace QXDSO::SPARAM;

namespace {

constexpr size_t kGridSize = 500;
constexpr size_t kRecordLength = 4096;
constexpr double kStepHz = 100e6;

std::vector<double> Grid()
{
    std::vector<double> grid;
    // Counting from 1 leaves out zero frequency: the grid runs from 100 MHz to 50 GHz in 100 MHz
    // steps.
    for (size_t k = 1; k <= kGridSize; ++k) grid.push_back(k * kStepHz);
    return grid;
}

CalEquations Kit()
{
    CalEquations e;
    e.Z0 = 50.0;
    e.L0 = 10.0;
    e.shortDelay = 30.0;
    e.shortLoss = 1.5;
    e.C0 = 40.0;
    e.openDelay = 28.0;
    e.openLoss = 1.4;
    // Against Z0 = 50 this load reflects 0.5 / 100.5, about 0.005, so the kit's load is not a
    // perfect match.
    e.loadResistance = 50.5;
    return e;
}

// Four channels of seeded noise: every standard gives a different, regular system.
std::vector<std::vector<double>> Captures(unsigned seed)
{
    // The same seed gives the same captures on every run with the same library. One generator runs
    // on through all four records, so the channels differ from each other.
    std::mt19937 generator(seed);
    std::normal_distribution<double> noise(0.0, 0.1);
    std::vector<std::vector<double>> set(4, std::vector<double>(kRecordLength));
    for (std::vector<double>& record : set) {
        for (double& value : record) value = noise(generator);
    }
    return set;
}

const PinMapping kPins {0, 1, 2, 3};

void BM_TwoPortCalibration(benchmark::State& state)
{
    // Seeds 11 to 17 give each of the seven standards its own data, and drawing the noise here
    // keeps it out of the timing.
    std::vector<std::vector<double>> sets[7];
    for (unsigned i = 0; i < 7; ++i) sets[i] = Captures(11u + i);
    for (auto _ : state) {
        // A new engine in each pass means that no pass inherits captures or coefficients, so the
        // time covers a complete calibration. The order is short, open and load on port 1, the
        // same on port 2, then the thru; ApplyCalibration comes last because it needs all of these
        // captures.
        SparamMeasurements engine;
        engine.InitializeCalibration(Kit(), TWO_PORT, 1, kPins, Grid());
        engine.StartCalibration(PORT1, SHORT, sets[0]);
        engine.StartCalibration(PORT1, OPEN, sets[1]);
        engine.StartCalibration(PORT1, LOAD, sets[2]);
        engine.StartCalibration(PORT2, SHORT, sets[3]);
        engine.StartCalibration(PORT2, OPEN, sets[4]);
        engine.StartCalibration(PORT2, LOAD, sets[5]);
        engine.StartCalibration(PORT1_TO_PORT2, THRU, sets[6]);
        CalCoef coefficients;
        benchmark::DoNotOptimize(engine.ApplyCalibration(coefficients));
        benchmark::DoNotOptimize(coefficients.transmission.data());
    }
}
BENCHMARK(BM_TwoPortCalibration)->Unit(benchmark::kMillisecond);

void BM_CorrectedMeasurement(benchmark::State& state)
{
    // The calibration runs once, outside the loop, so only the correction is timed.
    SparamMeasurements engine;
    engine.InitializeCalibration(Kit(), TWO_PORT, 1, kPins, Grid());
    engine.StartCalibration(PORT1, SHORT, Captures(1));
    engine.StartCalibration(PORT1, OPEN, Captures(2));
    engine.StartCalibration(PORT1, LOAD, Captures(3));
    engine.StartCalibration(PORT2, SHORT, Captures(4));
    engine.StartCalibration(PORT2, OPEN, Captures(5));
    engine.StartCalibration(PORT2, LOAD, Captures(6));
    engine.StartCalibration(PORT1_TO_PORT2, THRU, Captures(7));
    CalCoef coefficients;
    // Without valid coefficients there is nothing to correct, so the benchmark reports the error
    // and returns before its loop.
    if (!engine.ApplyCalibration(coefficients)) {
        state.SkipWithError("calibration failed");
        return;
    }
    // Seed 8 is not used by any standard, so the device record differs from all seven calibration
    // captures.
    const std::vector<std::vector<double>> device = Captures(8);
    SparamData out;
    for (auto _ : state) {
        // Measure is called on the class, not on engine: what it needs from the calibration
        // arrives through coefficients and kPins. out is reused from pass to pass.
        benchmark::DoNotOptimize(SparamMeasurements::Measure(PORT1_TO_PORT2, coefficients, kPins, out, device));
        benchmark::DoNotOptimize(out.S21.data());
    }
}
BENCHMARK(BM_CorrectedMeasurement)->Unit(benchmark::kMicrosecond);

}  // namespace
