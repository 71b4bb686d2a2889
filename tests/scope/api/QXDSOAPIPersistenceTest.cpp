// Eye persistence: merging acquisitions into the buffer with the share per
// acquisition, thinning to the limit, and the even thinning itself.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <numeric>

namespace {

// An acquisition of eyePoints eye points (and half as many phases) whose
// values carry the acquisition number and the index: tag x 100000 + i.
struct Acquisition {
    std::vector<double> eye, volts, phase;
};

Acquisition MakeAcquisition(int tag, size_t eyePoints) {
    Acquisition a;
    for (size_t i = 0; i < eyePoints; ++i) {
        a.eye.push_back(tag * 100000.0 + static_cast<double>(i));
        a.volts.push_back(-(tag * 100000.0 + static_cast<double>(i)));
    }
    for (size_t i = 0; i < eyePoints / 2; ++i) a.phase.push_back(tag * 100000.0 + static_cast<double>(i));
    return a;
}

std::vector<double> Iota(size_t n, double start = 0.0) {
    std::vector<double> v(n);
    std::iota(v.begin(), v.end(), start);
    return v;
}

TEST(QXDSOAPIPersistence, AcquisitionsAreMergedAndThinnedToTheLimit) {
    QXDSOAPI api;
    const int limit = 20000;
    int count = 0;

    Acquisition first = MakeAcquisition(1, 4096);
    EXPECT_EQ(api.AccumulateAndPersistDataPoints(first.eye, first.volts, first.phase, limit, count), 2048);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(api.persistEyeTime.size(), 4096u);
    EXPECT_EQ(api.persistEyeTime, MakeAcquisition(1, 4096).eye);
    EXPECT_EQ(api.recordLength, 2048);

    // The share 10000 holds the second acquisition whole: current points first.
    Acquisition second = MakeAcquisition(2, 4096);
    EXPECT_EQ(api.AccumulateAndPersistDataPoints(second.eye, second.volts, second.phase, limit, count), 4096);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(second.eye.size(), 8192u);
    EXPECT_EQ(second.phase.size(), 4096u);
    EXPECT_EQ(second.eye[0], 200000.0);
    EXPECT_EQ(second.eye[4096], 100000.0);
    EXPECT_EQ(second.volts[4096], -100000.0);
    EXPECT_EQ(api.persistEyeTime, second.eye);
    EXPECT_EQ(api.persistVolts, second.volts);
    EXPECT_EQ(api.persistPhase, second.phase);

    // Third to fifth: 12288, 16384, then 20480 > 20000 (share 4000 < 4096).
    std::vector<size_t> expected{12288, 16384, 20000};
    for (int tag = 3; tag <= 5; ++tag) {
        Acquisition a = MakeAcquisition(tag, 4096);
        api.AccumulateAndPersistDataPoints(a.eye, a.volts, a.phase, limit, count);
        EXPECT_EQ(a.eye.size(), expected[tag - 3]) << tag;
        EXPECT_EQ(a.phase.size(), a.eye.size() / 2) << tag;
    }

    // The sixth: 4096 - 20000 / 5 = 96 current points leave, then 24000 -
    // 20000 = 4000 of the merged record.
    Acquisition sixth = MakeAcquisition(6, 4096);
    const int length = api.AccumulateAndPersistDataPoints(sixth.eye, sixth.volts, sixth.phase, limit, count);
    EXPECT_EQ(count, 6);
    ASSERT_EQ(sixth.eye.size(), 20000u);
    EXPECT_EQ(sixth.volts.size(), 20000u);
    EXPECT_EQ(length, 10000);
    EXPECT_EQ(sixth.phase.size(), 10000u);
    size_t current = 0;
    for (size_t i = 0; i < sixth.eye.size(); ++i) {
        EXPECT_EQ(sixth.volts[i], -sixth.eye[i]);
        if (sixth.eye[i] >= 600000.0) ++current;
    }
    // The current acquisition kept 4000 points before the merged thinning,
    // which takes one of every six: about 4000 x 5/6 remain.
    EXPECT_GT(current, 3000u);
    EXPECT_LT(current, 4000u);
}

TEST(QXDSOAPIPersistence, RecordOverloadWorksOnTheRecordMembers) {
    QXDSOAPI api;
    int count = 0;
    const Acquisition a = MakeAcquisition(1, 100);
    api.eyeTime = a.eye;
    api.voltage = a.volts;
    api.patternPhase = {1.0, 2.0};  // made half as long as the eye times
    EXPECT_EQ(api.AccumulateAndPersistDataPoints(1000, count), 50);
    EXPECT_EQ(api.patternPhase.size(), 50u);
    EXPECT_EQ(api.patternPhase[1], 2.0);
    EXPECT_EQ(api.patternPhase[2], 0.0);
    EXPECT_EQ(api.persistPhase, api.patternPhase);
    EXPECT_EQ(api.recordLength, 50);
}

TEST(QXDSOAPIPersistence, ThinningDropsOnePointPerBlock) {
    QXDSOAPI api;
    std::vector<double> a = Iota(1000), b = Iota(1000, 5000.0), c = Iota(250);
    api.ReduceEquallyFromConcatenatedSources(10, a, b, c);
    ASSERT_EQ(a.size(), 990u);
    ASSERT_EQ(b.size(), 990u);
    std::vector<int> perBlock(10, 0);
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(b[i], a[i] + 5000.0);
        if (i > 0) {
            EXPECT_LT(a[i - 1], a[i]);  // order kept
        }
        ++perBlock[static_cast<size_t>(a[i]) / 100];
    }
    for (int k = 0; k < 10; ++k) EXPECT_EQ(perBlock[static_cast<size_t>(k)], 99) << k;

    // c holds the first 250 indices: it loses the points dropped from blocks
    // 0 and 1 and from block 2 when the drop lies below 250.
    std::vector<double> keptC;
    for (double v : a) {
        if (v < 250.0) keptC.push_back(v);
    }
    EXPECT_EQ(c, keptC);
    EXPECT_LE(c.size(), 248u);
    EXPECT_GE(c.size(), 247u);
}

TEST(QXDSOAPIPersistence, CountsWithoutWholeBlocksLeaveTheVectors) {
    // Below 1 a block would be longer than the vector (a denormal count
    // makes it infinite).
    for (double count : {0.0, -3.0, 1001.0, std::nan(""), 1.0 / 0.0, 0.5, 0.999, std::numeric_limits<double>::min(),
                         std::numeric_limits<double>::denorm_min()}) {
        QXDSOAPI api;
        std::vector<double> a = Iota(1000), b = Iota(1000), c = Iota(10);
        api.ReduceEquallyFromConcatenatedSources(count, a, b, c);
        EXPECT_EQ(a, Iota(1000)) << count;
        EXPECT_EQ(b, Iota(1000)) << count;
        EXPECT_EQ(c, Iota(10)) << count;
    }
    // A count equal to the size takes every point; a fractional count drops
    // one point per whole block and at most one from the partial block.
    QXDSOAPI api;
    std::vector<double> a = Iota(1000), b = Iota(1000), c;
    api.ReduceEquallyFromConcatenatedSources(1000, a, b, c);
    EXPECT_TRUE(a.empty());
    for (int run = 0; run < 20; ++run) {
        std::vector<double> x = Iota(1000), y = Iota(1000), z;
        api.ReduceEquallyFromConcatenatedSources(9.5, x, y, z);
        EXPECT_GE(x.size(), 990u);
        EXPECT_LE(x.size(), 991u);
    }
}

TEST(QXDSOAPIPersistence, AcquisitionCountSaturates) {
    QXDSOAPI api;
    api.persistEyeTime = Iota(10);
    api.persistVolts = Iota(10);
    api.persistPhase = Iota(5);
    int count = INT_MAX;
    Acquisition a = MakeAcquisition(1, 10);
    const int length = api.AccumulateAndPersistDataPoints(a.eye, a.volts, a.phase, 1000, count);
    EXPECT_EQ(count, INT_MAX);
    EXPECT_EQ(static_cast<size_t>(length), a.eye.size() / 2);
    EXPECT_EQ(api.persistEyeTime, a.eye);
}

}  // namespace
