// TDR impedance: conversion of reflected voltages to ohms (worked by hand),
// the time and distance axes, the alignment of host records and the
// impedance read-out inside and outside TDR mode.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/TempFolder.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// An object whose level window is samples [10, 30).
void SmallWindow(QXDSOAPI& api) {
    api.tdrWindowBounds[0] = 10;
    api.tdrWindowBounds[1] = 20;
}

TEST(QXDSOAPITdr, ConvertToOhmsDifferential) {
    QXDSOAPI api;
    SmallWindow(api);
    struct Case {
        const char* name;
        std::vector<double> tail;  // samples after the 30 window-level ones
        std::vector<double> ohms;  // expected for the tail
    };
    // Window level 0.2 V: rho = (v - 0.2) / 0.2, Z = 100 (1 + rho) / (1 - rho).
    const double v600 = 0.2 * 12.0 / 7.0;  // rho = 5/7, Z = 600 ohm
    const std::vector<Case> cases = {
        {"0.25 V gives 166.67 ohm", {0.25, 0.2}, {100.0 * 1.25 / 0.75, 100.0}},
        {"negative values become 0 before any over-limit sample", {-0.1, 0.5, 0.15}, {0.0, 0.0, 100.0 * 0.75 / 1.25}},
        {"over the limit: that sample and all later are infinite", {0.25, v600, 0.2, -0.1}, {166.6666667, kInf, kInf, kInf}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> v(30, 0.2);
        v.insert(v.end(), c.tail.begin(), c.tail.end());
        const std::vector<double> before = v;
        const std::vector<double> z = api.ConvertToOhms(v, QXDSOAPI::DIFFERENTIAL);
        ASSERT_EQ(z.size(), v.size());
        EXPECT_EQ(v, before);
        EXPECT_NEAR(z[10], 100.0, 1e-4);  // the window level is a float mean
        for (std::size_t i = 0; i < c.tail.size(); ++i) {
            if (std::isinf(c.ohms[i])) {
                EXPECT_EQ(z[30 + i], kInf) << i;
            } else {
                EXPECT_NEAR(z[30 + i], c.ohms[i], 1e-4) << i;
            }
        }
    }
}

TEST(QXDSOAPITdr, ConvertToOhmsSingleEnded) {
    QXDSOAPI api;
    SmallWindow(api);
    // 0.4 V up to the end of the window, 0.5 V after it: the window samples
    // become 0.2 V (50 ohm), the later ones 0.3 V (150 ohm).
    std::vector<double> v(30, 0.4);
    v.resize(40, 0.5);
    const std::vector<double> z = api.ConvertToOhms(v, QXDSOAPI::SINGLE_ENDED);
    ASSERT_EQ(z.size(), 40u);
    for (int i = 0; i < 30; ++i) EXPECT_NEAR(z[i], 50.0, 1e-5) << i;
    for (int i = 30; i < 40; ++i) EXPECT_NEAR(z[i], 150.0, 1e-4) << i;
    // 300 ohm is over the single-ended limit of 250.
    v.back() = 0.2 * (1.0 + 5.0 / 7.0) + 0.2;
    EXPECT_EQ(api.ConvertToOhms(v, QXDSOAPI::SINGLE_ENDED).back(), kInf);
}

TEST(QXDSOAPITdr, ConvertToOhmsWindowOutsideTheRecord) {
    QXDSOAPI api;
    const std::vector<double> v(100, 0.2);
    struct Window {
        int start, length;
    };
    for (const Window w : {Window{90, 20}, Window{10, 0}, Window{-1, 20}, Window{0, -5}}) {
        api.tdrWindowBounds[0] = w.start;
        api.tdrWindowBounds[1] = w.length;
        EXPECT_TRUE(api.ConvertToOhms(v, QXDSOAPI::DIFFERENTIAL).empty()) << w.start << " " << w.length;
    }
    api.tdrWindowBounds[0] = 80;
    api.tdrWindowBounds[1] = 20;
    EXPECT_EQ(api.ConvertToOhms(v, QXDSOAPI::DIFFERENTIAL).size(), 100u);
}

TEST(QXDSOAPITdr, TimeAndDistanceAxes) {
    QXDSOAPI api;
    std::vector<double> t(11, -1), d(11, -1);
    EXPECT_FALSE(api.CalculateTdrXValues(11, 0.7, t.data(), d.data()));  // time step 0
    EXPECT_EQ(t[10], 0.0);
    api.tdrTimeStep = 2.0;
    EXPECT_TRUE(api.CalculateTdrXValues(11, 0.7, t.data(), d.data()));
    EXPECT_EQ(t[10], 20.0);
    EXPECT_NEAR(d[10], 0.0021, 1e-15);
    EXPECT_FALSE(api.CalculateTdrXValues(-1, 0.7, t.data(), d.data()));
    EXPECT_FALSE(api.CalculateTdrXValues(3, 0.7, nullptr, d.data()));
}

// A step from low to high at sample edge, n samples.
std::vector<double> Step(std::size_t n, std::size_t edge, double low, double high) {
    std::vector<double> v(n, low);
    for (std::size_t i = edge; i < n; ++i) v[i] = high;
    return v;
}

TEST(QXDSOAPITdr, AlignTDRs) {
    QXDSOAPI api;
    const std::vector<double> step = Step(4096, 2000, -0.1, 0.3);
    std::vector<double> record = step;
    api.AlignTDRs(record);  // no reference: nothing happens
    EXPECT_EQ(record, step);

    api.tdrReference = {0.0, 1.0};
    struct Case {
        int board;
        double lift;  // added after the rotation
    };
    for (const Case c : {Case{7328, 0.3}, Case{7318, 0.0}, Case{-1, 0.0}}) {
        SCOPED_TRACE(c.board);
        api.connectionManager.boardId = c.board;
        record = step;
        api.AlignTDRs(record);
        ASSERT_EQ(record.size(), step.size());
        for (std::size_t i = 0; i < step.size(); ++i) {
            ASSERT_NEAR(record[(i + 100) % step.size()], step[i] + c.lift, 1e-12) << i;
        }
    }

    // Too short, or shorter than the pattern: unchanged.
    api.connectionManager.boardId = 7328;
    for (std::size_t n : {std::size_t{49}, std::size_t{100}}) {
        record = Step(n, n / 2, 0.0, 1.0);
        const std::vector<double> before = record;
        api.AlignTDRs(record);
        EXPECT_EQ(record, before) << n;
    }

    // A square wave with an edge every 64 samples keeps about 1024 edge
    // positions after the merging: unchanged.
    std::vector<double> square(65536);
    for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 64) % 2 == 0 ? 0.0 : 1.0;
    record = square;
    api.AlignTDRs(record);
    EXPECT_EQ(record, square);
}

TEST(QXDSOAPITdr, ReferenceFileOfTheWorkingDirectoryEnablesTheAlignment) {
    testsupport::WorkingFolder folder;
    QXDSOAPI api;
    const std::vector<double> step = Step(4096, 2000, -0.1, 0.3);
    std::vector<double> record = step;
    EXPECT_FALSE(api.ReadReferenceTDRFile());  // no file: the reference stays empty
    api.AlignTDRs(record);
    EXPECT_EQ(record, step);

    folder.WriteFile("TDR_Reference", "0.1\n0.3\n");
    ASSERT_TRUE(api.ReadReferenceTDRFile());
    EXPECT_EQ(api.tdrReference, (std::vector<double>{0.1, 0.3}));
    api.AlignTDRs(record);
    EXPECT_EQ(record[100], step[0]);
    EXPECT_EQ(record[0], step[4096 - 100]);
}

TEST(QXDSOAPITdr, GetImpedance) {
    QXDSOAPI api;
    std::vector<double> volts(4000, -7.0), ohms(4000, -7.0);
    api.configuration.measurementMode = 1;
    api.rawVoltage = std::vector<double>(4000, 0.2);
    EXPECT_EQ(api.GetImpedance({0, 0, 0}, volts.data(), ohms.data()), -1);
    EXPECT_EQ(volts[0], -7.0);

    api.configuration.measurementMode = 0;
    api.recordLength = 4000;
    // The profile starts at the impedance start (1600) for a requested start of 0.
    std::vector<double> raw(4000, 0.2);
    for (std::size_t i = 1700; i < 4000; ++i) raw[i] = 0.25;
    api.rawVoltage = raw;
    ASSERT_EQ(api.GetImpedance({0, 0, 0}, volts.data(), ohms.data()), 400);
    EXPECT_EQ(volts[0], 0.2);
    // The window level is a float mean of 200 samples: a few parts in 1e6.
    EXPECT_NEAR(ohms[0], 100.0, 2e-3);
    EXPECT_EQ(volts[100], 0.25);
    EXPECT_NEAR(ohms[100], 100.0 * 1.25 / 0.75, 3e-3);
    EXPECT_EQ(volts[400], -7.0);

    // Single-ended, a requested start above the impedance start, and one above
    // 0.4 x record length (back to the impedance start).
    api.tdrWindowBounds[2] = 100;
    EXPECT_EQ(api.GetImpedance({1, 1650, 0}, volts.data(), ohms.data()), 2000 - 100);
    EXPECT_EQ(api.GetImpedance({1, 1500, 0}, volts.data(), ohms.data()), 2000 - 1500);
    EXPECT_NEAR(ohms[0], 50.0, 1e-3);
    EXPECT_NEAR(ohms[250], 150.0, 3e-3);  // 0.25 - 0.1 against 0.1: rho = 0.5

    // Smoothing works on the raw record in place.
    api.rawVoltage = raw;
    EXPECT_EQ(api.GetImpedance({0, 1500, 3}, volts.data(), ohms.data()), 500);
    EXPECT_NEAR(api.rawVoltage[1700], (0.2 + 0.25 + 0.25) / 3, 1e-12);
    EXPECT_NEAR(volts[199], (0.2 + 0.2 + 0.25) / 3, 1e-12);

    // Nothing to work on.
    EXPECT_EQ(api.GetImpedance({0, 0, 0}, nullptr, ohms.data()), 0);
    api.tdrWindowBounds[0] = 3990;
    EXPECT_EQ(api.GetImpedance({0, 0, 0}, volts.data(), ohms.data()), 0);
    api.rawVoltage.clear();
    EXPECT_EQ(api.GetImpedance({0, 0, 0}, volts.data(), ohms.data()), 0);
    // A start beyond half the record gives a negative count and writes nothing.
    api.tdrWindowBounds[0] = 1200;
    api.tdrWindowBounds[2] = 3000;
    api.rawVoltage = raw;
    volts[0] = -7.0;
    EXPECT_EQ(api.GetImpedance({0, 0, 0}, volts.data(), ohms.data()), -1000);
    EXPECT_EQ(volts[0], -7.0);
}

}  // namespace
