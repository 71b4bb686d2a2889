// Settle position of a TDR step record. Without a reference step the edge
// alignment leaves the record as it is, so the records here are given in
// their aligned form (plateau 1000).

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Low until `edge`, then `high` to the end.
std::vector<double> Step(std::size_t n, std::size_t edge, double high) {
    std::vector<double> v(n, 0.0);
    for (std::size_t i = edge; i < n; ++i) v[i] = high;
    return v;
}

TEST(QXDSOAPIDeskew, OutsideTdrModeNothingIsAligned) {
    QXDSOAPI api;
    api.configuration.measurementMode = 1;
    api.tdrReference = std::vector<double>(400, 1.0);
    api.rawVoltage = Step(2000, 500, 0.7);
    EXPECT_EQ(api.Deskew(), -1);
    EXPECT_EQ(api.rawVoltage, Step(2000, 500, 0.7));
}

TEST(QXDSOAPIDeskew, SettlePositionAgainstTheWindowBound) {
    struct Case {
        const char* name;
        std::vector<double> raw;
        double spacingPs;
        int recordLength;
        int bound;
        int expected;
    } cases[] = {
        // Scanning down from sample 999, sample 999 qualifies: b = 998, plus 10 samples of 1 ps.
        {"settled, above the bound", Step(2000, 100, 1000.0), 1.0, 16384, 600, 1008},
        {"settled, below the bound", Step(2000, 100, 1000.0), 1.0, 16384, 1600, 1600},
        {"no spacing, no margin", Step(2000, 100, 1050.0), 0.0, 16384, 600, 998},
        // b beyond 0.4 of the record length gives the bound itself.
        {"beyond 0.4 of the record", Step(2000, 100, 1000.0), 1.0, 2000, 1600, 1600},
        {"never within 100 of 1000", Step(2000, 100, 850.0), 1.0, 16384, 1600, 1600},
        {"never settled, bound smaller", Step(2000, 100, 1200.0), 2.0, 16384, 3, 5},
        // A tiny spacing must not overflow the sample count.
        {"tiny spacing", Step(2000, 100, 1000.0), 1e-300, 16384, 1600, 1600},
        {"empty record", {}, 1.0, 16384, 1600, 1600},
    };
    for (const Case& c : cases) {
        QXDSOAPI api;
        api.configuration.measurementMode = 0;
        api.rawVoltage = c.raw;
        api.tdrTimeStep = c.spacingPs;
        api.recordLength = c.recordLength;
        api.tdrWindowBounds[2] = c.bound;
        EXPECT_EQ(api.Deskew(), c.expected) << c.name;
    }
}

}  // namespace
