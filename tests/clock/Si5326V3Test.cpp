#include "clock/Si5326V3.h"

#include "signal/WaitClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <set>

namespace {

using QXDSO::Si5326V3;

struct Plan {
    double fs = 0;
    int n1hs = 0, n2hs = 0, nc1ls = 0, n2ls = 0, n3 = 0;
};

// A clock that moves one second forward at every reading, so budgets run out
// after a known number of passes without any real waiting.
class SteppingClock {
public:
    SteppingClock() {
        WaitClock::SetNow([this] {
            ++reads_;
            return WaitClock::TimePoint(std::chrono::seconds(reads_));
        });
    }
    ~SteppingClock() { WaitClock::Reset(); }
    long long reads() const { return reads_; }

private:
    long long reads_ = 0;
};

void ExpectSi5326Ranges(const Plan& p) {
    EXPECT_GE(p.n1hs, 4);
    EXPECT_LE(p.n1hs, 11);
    EXPECT_GE(p.n2hs, 4);
    EXPECT_LE(p.n2hs, 11);
    EXPECT_TRUE(p.nc1ls == 1 || (p.nc1ls % 2 == 0 && p.nc1ls >= 2 && p.nc1ls <= 1048576)) << p.nc1ls;
    EXPECT_TRUE(p.n2ls % 2 == 0 && p.n2ls >= 2 && p.n2ls <= 1048576) << p.n2ls;
    EXPECT_GE(p.n3, 1);
    EXPECT_LE(p.n3, 524288);
}

TEST(Si5326V3, SamplingFrequencyOfDividers) {
    Si5326V3 planner;
    EXPECT_DOUBLE_EQ(planner.CalculateSamplingFreq(156.25, 4, 24, 8, 330, 80), 53.7109375);
}

TEST(Si5326V3, GreatestCommonDivisor) {
    const long long cases[][3] = {
        {12, 18, 6}, {7, 7, 7}, {1000000000, 3, 1}, {0, 9, 9}, {9, 0, 9},
        {LLONG_MAX, LLONG_MAX - 1, 1}, {4611686018427387904LL, 6917529027641081856LL, 2305843009213693952LL},
    };
    for (auto& c : cases) EXPECT_EQ(Si5326V3::GetGCD(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

TEST(Si5326V3, PrimeFactors) {
    Si5326V3 planner;
    EXPECT_EQ(planner.GetPrimeFactors(1), std::vector<long long>{});
    EXPECT_EQ(planner.GetPrimeFactors(2), std::vector<long long>{2});
    EXPECT_EQ(planner.GetPrimeFactors(12), (std::vector<long long>{2, 2, 3}));
    EXPECT_EQ(planner.GetPrimeFactors(25), (std::vector<long long>{5, 5}));
    EXPECT_EQ(planner.GetPrimeFactors(97), std::vector<long long>{97});
    EXPECT_EQ(planner.GetPrimeFactors(2 * 3 * 1000003LL), (std::vector<long long>{2, 3, 1000003}));
    EXPECT_EQ(planner.GetPrimeFactors(0), std::vector<long long>{});
}

TEST(Si5326V3, OnlyOneRateIsPlannedCoherentlyOnly) {
    EXPECT_TRUE(Si5326V3::IsRateTestedForEquallySpacedSampling(9.8304));
    EXPECT_FALSE(Si5326V3::IsRateTestedForEquallySpacedSampling(9.83040001));
}

TEST(Si5326V3, CoherentPlanPutsSamplesOnEquallySpacedPhases) {
    // 127 symbols run the main stage only; 2047 the long-pattern stage first.
    for (long long pattern : {127LL, 2047LL}) {
        SCOPED_TRACE(pattern);
        Si5326V3 planner;
        Plan p;
        ASSERT_TRUE(planner.GetBestSampling(16384, 5000, 9, 10.3125, 156.25, static_cast<double>(pattern), 2, &p.fs,
                                            &p.n1hs, &p.n2hs, &p.nc1ls, &p.n2ls, &p.n3));
        ExpectSi5326Ranges(p);
        EXPECT_EQ(p.fs, planner.CalculateSamplingFreq(156.25, p.n1hs, p.nc1ls, p.n2hs, p.n2ls, p.n3));
        EXPECT_GE(p.fs, 50.0);
        EXPECT_LE(p.fs, 100.0);
        const double fvco = 156.25 / p.n3 * p.n2hs * p.n2ls;
        EXPECT_GE(fvco, 4850.0);
        EXPECT_LE(fvco, 5670.0);

        // One sample period in pattern periods, as an exact fraction:
        // Ts / Tp = (Rm / P) / Fs with Rm / fin = 66.
        long long num = 66LL * p.n1hs * p.nc1ls * p.n3;
        long long den = pattern * p.n2hs * p.n2ls;
        const long long g = Si5326V3::GetGCD(num, den);
        num /= g;
        den /= g;
        const long long M = den;  // phases repeat after M samples
        EXPECT_GT(M, 1);
        EXPECT_LE(M, 16384);
        std::set<long long> phases;
        for (long long i = 0; i < M; ++i) phases.insert((i * num) % den);
        EXPECT_EQ(static_cast<long long>(phases.size()), M) << "M phases in units of 1/M must all differ";
    }
}

TEST(Si5326V3, FailedPlansThrowAfterTheirMessage) {
    struct Case {
        double rate, fin, pattern;
        int record, slots;
        int code;
        bool randomRuns;
    };
    const Case cases[] = {
        // No count of 1 sample is a multiple of the pattern: coherent search fails.
        {9.8304, 156.25, 127, 1, 5000, 5, false},
        {9.83040001, 156.25, 127, 1, 400, 6, true},  // not special; random refuses 400 slots
        {9.83040001, 156.25, 127, 1, 5001, 6, true},  // the maps hold 5000 slots
        {0.1, 156.25, 127, 16384, 5000, 6, false},  // symbol rate below the input: ratio 0
        {std::nan(""), 156.25, 127, 16384, 5000, 6, false},
        {10.3125, std::numeric_limits<double>::infinity(), 127, 16384, 5000, 6, false},
        {10.3125, 156.25, 0.5, 16384, 5000, 6, false},
    };
    for (const Case& c : cases) {
        Si5326V3 planner;
        Plan p;
        testing::internal::CaptureStderr();
        int thrown = 0;
        try {
            planner.GetBestSampling(c.record, c.slots, 9, c.rate, c.fin, c.pattern, 2, &p.fs, &p.n1hs, &p.n2hs,
                                    &p.nc1ls, &p.n2ls, &p.n3);
        } catch (int code) {
            thrown = code;
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(thrown, c.code) << c.rate;
        const std::string first =
            c.code == 5 ? "Exception: Could not tune to a Coherent sampling rate that supports the desired baude "
                          "rate, frequency, pattern length, or packet size.\n"
                        : "Exception: Could not tune to a sampling rate that supports the desired baude rate, "
                          "frequency, pattern length, or packet size.\n";
        EXPECT_EQ(err, first + "Try modifying one of these parameters.");
        // The random search sets N1_HS to 4 when it starts.
        EXPECT_EQ(p.n1hs == 4, c.randomRuns) << c.rate;
    }
}

TEST(Si5326V3, SpentBudgetEndsTheSearchWithoutWaiting) {
    SteppingClock clock;
    Si5326V3 planner;
    Plan p;
    // Every pass over a count reads the clock once; a budget of 3 s allows only
    // the first couple of counts (16384 down), and the first plan lies at 15367.
    EXPECT_FALSE(planner.GetEquallySpacedSampling(16384, 127, 10.3125, 156.25, &p.fs, &p.n1hs, &p.n2hs, &p.nc1ls,
                                                  &p.n2ls, &p.n3, 3));
    EXPECT_LE(clock.reads(), 5);

    // A budget of 0 through GetBestSampling: both searches end at once, failure 6.
    planner.SetTimeBudget(0);
    testing::internal::CaptureStderr();
    int thrown = 0;
    try {
        planner.GetBestSampling(16384, 5000, 9, 10.3125, 156.25, 127, 2, &p.fs, &p.n1hs, &p.n2hs, &p.nc1ls,
                                &p.n2ls, &p.n3);
    } catch (int code) {
        thrown = code;
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(thrown, 6);
}

TEST(Si5326V3, OnePassCannotOutlastTheBudget) {
    // At 10 Tbit/s one count alone holds some 10^10 candidates; the budget
    // still ends the search, here after three readings inside that pass.
    SteppingClock clock;
    Si5326V3 planner;
    Plan p;
    EXPECT_FALSE(planner.GetEquallySpacedSampling(127, 127, 10000, 156.25, &p.fs, &p.n1hs, &p.n2hs, &p.nc1ls,
                                                  &p.n2ls, &p.n3, 3));
    EXPECT_LE(clock.reads(), 5);

    // Far beyond that, the steps of w below its lower bound alone never end
    // (w outgrows its step); the budget ends them too.
    EXPECT_FALSE(planner.GetEquallySpacedSampling(64, 1, 1e15, 156.25, &p.fs, &p.n1hs, &p.n2hs, &p.nc1ls, &p.n2ls,
                                                  &p.n3, 3));
}

TEST(Si5326V3, HugeDividerCandidatesArePassedOver) {
    // A 1 kHz reference at 1 Pbit/s gives feedback ratios beyond every divider;
    // both stages pass over them (and stay inside 64-bit arithmetic).
    SteppingClock clock;
    Si5326V3 planner;
    Plan p;
    for (double pattern : {127.0, 2001.0}) {
        EXPECT_FALSE(planner.GetEquallySpacedSampling(16384, pattern, 1e6, 0.001, &p.fs, &p.n1hs, &p.n2hs,
                                                      &p.nc1ls, &p.n2ls, &p.n3, 3))
            << pattern;
    }
}

TEST(Si5326V3, RandomSamplingCoversEverySlot) {
    Si5326V3 planner;
    Plan first, firstNegative, third;
    ASSERT_TRUE(planner.GetRandomSampling(0, 600, 9, 10.3125, 156.25, 127, 0, &first.fs, &first.n1hs, &first.n2hs,
                                          &first.nc1ls, &first.n2ls, &first.n3, 90));
    ASSERT_TRUE(planner.GetRandomSampling(0, 600, 9, 10.3125, 156.25, 127, -1, &firstNegative.fs,
                                          &firstNegative.n1hs, &firstNegative.n2hs, &firstNegative.nc1ls,
                                          &firstNegative.n2ls, &firstNegative.n3, 90));
    ASSERT_TRUE(planner.GetRandomSampling(0, 600, 9, 10.3125, 156.25, 127, 2, &third.fs, &third.n1hs, &third.n2hs,
                                          &third.nc1ls, &third.n2ls, &third.n3, 90));
    EXPECT_EQ(first.fs, firstNegative.fs);
    EXPECT_EQ(first.n3, firstNegative.n3);
    for (const Plan* p : {&first, &third}) {
        ExpectSi5326Ranges(*p);
        EXPECT_EQ(p->n1hs, 4);
        EXPECT_EQ(p->fs, planner.CalculateSamplingFreq(156.25, 4, p->nc1ls, p->n2hs, p->n2ls, p->n3));
        EXPECT_GE(p->fs, 50.0);
        const double hz = p->fs * 1e6;
        EXPECT_EQ(hz, std::trunc(hz)) << "a whole number of hertz";
        // Every one of the 600 slots of the unit interval and of the pattern is hit.
        const double ts = 1 / p->fs, ui = 1 / 10312.5, tp = 127 / 10312.5;
        std::set<int> eye, pattern;
        for (int j = 0; j < 32000; ++j) {
            double x = j * (ts / ui), y = j * (ts / tp);
            eye.insert(static_cast<int>((x - std::trunc(x)) * 600));
            pattern.insert(static_cast<int>((y - std::trunc(y)) * 600));
        }
        EXPECT_EQ(eye.size(), 600u);
        EXPECT_EQ(pattern.size(), 600u);
    }
    EXPECT_LE(first.fs, 90.0);
    EXPECT_LE(third.fs, 100.0);
}

TEST(Si5326V3, RegisterListOfAPlan) {
    Si5326V3 planner;
    int regs[45], vals[45];
    planner.GetSi5326Registers(regs, vals, 156.25, false, 1, 2, 4, 24, 8, 330, 80);
    const int wantRegs[45] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,  16,  17,  18,  19,  20,  21, 22, 23,
                              24, 25, 31, 32, 33, 34, 35, 36, 40, 41, 42, 43,  44,  45,  46,  47,  48,  55, 131,
                              132, 138, 139, 142, 143, 136};
    const int wantVals[45] = {20, 228, 34, 21, 18, 237, 45, 42, 0, 192, 8, 66, 0, 128, 0, 44, 62, 254, 223, 31,
                              63, 0,   0,  0,  23, 0,   0,  23, 128, 1, 73, 0, 0, 79, 0, 0, 79, 27, 31, 2,
                              15, 255, 0,  0,  64};
    for (int i = 0; i < 45; ++i) {
        EXPECT_EQ(regs[i], wantRegs[i]) << "entry " << i;
        EXPECT_EQ(vals[i], wantVals[i]) << "register " << wantRegs[i];
    }

    // Bypass, clock input 2 and another bandwidth change only their entries.
    int regs2[45], vals2[45];
    planner.GetSi5326Registers(regs2, vals2, 156.25, true, 2, 4, 4, 24, 8, 330, 80);
    for (int i = 0; i < 45; ++i) {
        int want = wantVals[i];
        if (regs2[i] == 0) want = 22;
        if (regs2[i] == 1) want = 225;
        if (regs2[i] == 2) want = 66;
        if (regs2[i] == 3) want = 85;
        if (regs2[i] == 11) want = 64;
        EXPECT_EQ(vals2[i], want) << "register " << regs2[i];
    }

    // Largest dividers the registers hold.
    planner.GetSi5326Registers(regs, vals, 156.25, false, 1, 2, 11, 1048576, 11, 1048576, 524288);
    EXPECT_EQ(vals[21], 224);
    EXPECT_EQ(vals[22], 15);
    EXPECT_EQ(vals[23], 255);
    EXPECT_EQ(vals[24], 255);
    EXPECT_EQ(vals[28], 224 + 15);
    EXPECT_EQ(vals[31], 7);
    EXPECT_EQ(vals[32], 255);
    EXPECT_EQ(vals[33], 255);
}

TEST(Si5326V3, InputRateBand) {
    const std::pair<double, int> cases[] = {{26.999, 0}, {27, 9},   {53.9, 9},  {54, 18},  {105, 27},
                                            {156.25, 27}, {215, 36}, {435, 45}, {709.9, 45}, {710, -1}};
    Si5326V3 planner;
    for (auto c : cases) {
        int regs[45], vals[45];
        planner.GetSi5326Registers(regs, vals, c.first, false, 1, 2, 4, 24, 8, 330, 80);
        EXPECT_EQ(regs[37], 55);
        EXPECT_EQ(vals[37], c.second) << c.first;
    }
}

}  // namespace
