// S-parameter operations of the scope API: the frequency grid of a
// configuration, pins against the channel count, validation by the exact
// frequency step, measurement on host records (phase-ordered, no connection)
// and the calibration flow on a configuration that changed.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "signal/DSP_Helpers.h"
#include "support/CalibrationImage.h"

namespace {

using namespace QXDSO::SPARAM;

constexpr double kPi = 3.141592653589793;

void Configure(QXDSOAPI& api, double rate, int patternLength, double recordFactor, int channels = 4) {
    api.configuration.dataRate = rate;
    api.configuration.patternLength = patternLength;
    api.configuration.recordFactor = recordFactor;
    api.connectionManager.Hardware().Settings().channels = channels;
}

PinMapping Pins(int a, int b, int c, int d) {
    PinMapping p;
    p.port1Incident = a;
    p.port1Reflected = b;
    p.port2Incident = c;
    p.port2Reflected = d;
    return p;
}

// Ideal standards on the grid: the polynomial model with a 50 ohm load and
// no inductance, delay or loss.
CalEquations Ideal() {
    CalEquations e;
    e.Z0 = 50;
    e.C0 = 10;
    e.loadResistance = 50;
    return e;
}

TEST(QXDSOAPISparam, FrequencyGrid) {
    struct Case {
        const char* name;
        double rate;
        int patternLength;
        double recordFactor;
        double maximumGHz;
        std::size_t points;
        double step;
    };
    const std::vector<Case> cases = {
        // 0.8 x 10.3125e9 = 8.25e9 Hz; 101 x step is about 8.2013e9 Hz.
        {"automatic, 10.3125 Gb/s", 10.3125, 127, 32, 0, 101, 10.3125e9 / 127},
        // 0.6 x 53.125e9 = 31.875e9 Hz.
        {"automatic, 53.125 Gb/s", 53.125, 127, 32, 0, 76, 53.125e9 / 127},
        // Limited to 40 GHz.
        {"100 GHz asked", 53.125, 127, 32, 100, 95, 53.125e9 / 127},
        // Half the equivalent sampling rate: 76.8 steps.
        {"half the sampling rate", 10.0, 127, 0.3, 0, 76, 10e9 / 127},
        // A limit on a grid point leaves it out; a limit of one step is empty.
        {"limit on a point", 12.7, 127, 32, 0.5, 4, 12.7e9 / 127},
        {"limit of one step", 12.7, 127, 32, 0.1, 0, 12.7e9 / 127},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QXDSOAPI api;
        Configure(api, c.rate, c.patternLength, c.recordFactor);
        ASSERT_TRUE(api.InitializeSparamCalibration(Ideal(), PORT1_ONLY, 1, Pins(0, 1, -1, -1), c.maximumGHz));
        const std::vector<double> grid = api.GetSparamCalibrationSettings().frequencies;
        ASSERT_EQ(grid.size(), c.points);
        for (std::size_t k = 0; k < grid.size(); ++k) EXPECT_EQ(grid[k], (k + 1) * c.step);
        EXPECT_TRUE(api.GetSparamIsInitialized());
        EXPECT_EQ(api.ValidateConfigurationSparam({-1.0}), c.points > 0);
    }
}

TEST(QXDSOAPISparam, PinsAgainstTheChannelCount) {
    QXDSOAPI api;
    Configure(api, 10.3125, 127, 32, 4);
    ASSERT_TRUE(api.InitializeSparamCalibration(Ideal(), TWO_PORT, 2, Pins(0, 1, 2, 3), 0));
    const std::vector<double> grid = api.GetSparamCalibrationSettings().frequencies;
    CalKit kit;
    kit.frequencies = grid;
    kit.shortGamma.assign(grid.size(), -1.0);
    kit.openGamma.assign(grid.size(), 1.0);
    kit.loadGamma.assign(grid.size(), 0.0);
    for (const PinMapping& pins : {Pins(4, 1, 2, 3), Pins(0, 4, 2, 3), Pins(0, 1, 4, 3), Pins(0, 1, 2, 4)}) {
        EXPECT_FALSE(api.InitializeSparamCalibration(Ideal(), PORT1_ONLY, 1, pins, 0));
        EXPECT_FALSE(api.InitializeSparamCalibration(kit, PORT1_ONLY, 1, pins, 0));
        // The engine keeps its calibration.
        EXPECT_TRUE(api.GetSparamIsInitialized());
        EXPECT_EQ(api.sparamMeasurements.getNumberOfAverages(), 2);
        SparamData out;
        EXPECT_FALSE(api.MeasureSparam(PORT1, {}, pins, 1, out, {}));
    }
    // Negative pins pass the count; the engine judges them.
    EXPECT_TRUE(api.InitializeSparamCalibration(kit, PORT1_ONLY, 1, Pins(0, 1, -1, -1), 0));
    EXPECT_FALSE(api.InitializeSparamCalibration(kit, PORT1_ONLY, 1, Pins(0, -1, -1, -1), 0));
    EXPECT_FALSE(api.GetSparamIsInitialized());
}

TEST(QXDSOAPISparam, ValidationByTheExactStep) {
    QXDSOAPI api;
    Configure(api, 10.3125, 127, 32);
    EXPECT_FALSE(api.ValidateConfigurationSparam({}));
    EXPECT_FALSE(api.ValidateConfigurationSparam({-1.0}));  // no grid yet
    EXPECT_TRUE(api.ValidateConfigurationSparam({10.3125e9 / 127, 0.0}));
    EXPECT_FALSE(api.ValidateConfigurationSparam({std::nextafter(10.3125e9 / 127, 0.0)}));
    ASSERT_TRUE(api.InitializeSparamCalibration(Ideal(), PORT1_ONLY, 1, Pins(0, 1, -1, -1), 0));
    EXPECT_TRUE(api.ValidateConfigurationSparam({-1.0}));

    // A changed configuration: every later call fails before the board.
    api.configuration.patternLength = 63;
    EXPECT_FALSE(api.ValidateConfigurationSparam({-1.0}));
    EXPECT_FALSE(api.StartSparamCalibration(PORT1, SHORT));
    CalCoef coefficients;
    coefficients.type = TWO_PORT;
    EXPECT_FALSE(api.ApplySparamCalibration(coefficients));
    EXPECT_EQ(coefficients.type, TWO_PORT);  // not touched
    coefficients.frequencies = api.GetSparamCalibrationSettings().frequencies;
    SparamData out;
    out.S11 = {1.0};
    EXPECT_FALSE(api.MeasureSparam(PORT1, coefficients, Pins(0, 1, -1, -1), 1, out,
                                   std::vector<std::vector<double>>(2, std::vector<double>(16384, 0.0))));
    EXPECT_EQ(out.S11.size(), 1u);
}

// A configuration of 12.7 Gb/s, 127 symbols and 1024-sample records, with
// ideal port-1 coefficients (corrected S11 = b / a).
struct HostRecords {
    static constexpr std::size_t kR = 1024;
    HostRecords() {
        Configure(api, 12.7, 127, 2.0);
        api.recordLength = static_cast<int>(kR);
        EXPECT_TRUE(api.InitializeSparamCalibration(Ideal(), PORT1_ONLY, 1, Pins(0, 1, -1, -1), 0));
        coefficients.type = PORT1_ONLY;
        coefficients.frequencies = api.GetSparamCalibrationSettings().frequencies;
        const std::size_t n = coefficients.frequencies.size();
        coefficients.port1Den.assign(n, 0.0);
        coefficients.port1Inc.assign(n, 0.0);
        coefficients.port1Rfl.assign(n, 1.0);
    }
    // Records in capture order whose phase-ordered forms are sorted[0], sorted[1], ...
    std::vector<std::vector<double>> CaptureOrder(const std::vector<std::vector<double>>& sorted) {
        std::vector<double> phases;
        api.CalculateXPattern(phases);
        std::vector<std::size_t> order(kR);
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return phases[a] < phases[b]; });
        std::vector<std::vector<double>> records;
        for (const auto& s : sorted) {
            std::vector<double> r(kR);
            for (std::size_t j = 0; j < kR; ++j) r[order[j]] = s[j];
            records.push_back(r);
        }
        return records;
    }
    QXDSOAPI api;
    CalCoef coefficients;
};

TEST(QXDSOAPISparam, MeasureOnHostRecordsIsPhaseOrdered) {
    HostRecords h;
    std::vector<double> incident(HostRecords::kR);
    for (std::size_t i = 0; i < incident.size(); ++i) incident[i] = std::sin(0.37 * i * i + 0.1 * i);
    std::vector<double> reflected = incident;
    DSP_Helpers::original_CircularShift(3, &reflected);
    // The board address is a loopback one where nothing listens: host
    // records never connect.
    std::strcpy(h.api.connectionParams.address, "127.0.0.254");
    h.api.connectionParams.connectionType = 0;

    SparamData out;
    ASSERT_TRUE(h.api.MeasureSparam(PORT1, h.coefficients, Pins(0, 1, -1, -1), 1, out,
                                    h.CaptureOrder({incident, reflected})));
    ASSERT_EQ(out.S11.size(), h.coefficients.frequencies.size());
    EXPECT_EQ(out.frequencies, h.coefficients.frequencies);
    EXPECT_TRUE(out.S21.empty());
    for (std::size_t k = 1; k <= out.S11.size(); ++k) {
        const std::complex<double> expected = std::polar(1.0, -2 * kPi * k * 3 / HostRecords::kR);
        EXPECT_NEAR(std::abs(out.S11[k - 1] - expected), 0.0, 1e-4) << k;
    }
    EXPECT_FALSE(h.api.connectionManager.Hardware().Disconnect());  // never connected
}

TEST(QXDSOAPISparam, HostRecordsThatCannotBeMeasured) {
    HostRecords h;
    const std::vector<double> full(HostRecords::kR, 1.0);
    struct Case {
        const char* name;
        std::vector<std::vector<double>> records;
        PinMapping pins;
    };
    const std::vector<Case> cases = {
        {"a pin beyond the records", {full, full}, Pins(0, 2, -1, -1)},
        {"a record shorter than the record length", {full, std::vector<double>(HostRecords::kR - 1, 1.0)},
         Pins(0, 1, -1, -1)},
        {"a port-2 pin for port 1", {full, full}, Pins(-1, -1, 0, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SparamData out;
        out.S22 = {1.0};
        EXPECT_FALSE(h.api.MeasureSparam(PORT1, h.coefficients, c.pins, 1, out, c.records));
    }
}

TEST(QXDSOAPISparam, ApplyAnswersFalseOnASingularSystem) {
    QXDSOAPI api;
    Configure(api, 10.3125, 127, 32);
    ASSERT_TRUE(api.InitializeSparamCalibration(Ideal(), PORT1_ONLY, 1, Pins(0, 1, -1, -1), 0));
    // All-zero spectra for the three standards.
    const std::vector<std::vector<double>> zeros(2, std::vector<double>(16384, 0.0));
    for (REFERENCE r : {SHORT, OPEN, LOAD}) {
        EXPECT_TRUE(api.sparamMeasurements.StartCalibration(PORT1, r, zeros));
    }
    CalCoef coefficients;
    EXPECT_FALSE(api.ApplySparamCalibration(coefficients));
    EXPECT_EQ(coefficients.type, PORT1_ONLY);
    EXPECT_TRUE(coefficients.port1Den.empty());
}

}  // namespace
