#include "eye/Histogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
const double kInf = std::numeric_limits<double>::infinity();

std::vector<double> Keys(const std::map<double, int>& h) {
    std::vector<double> k;
    for (const auto& kv : h) k.push_back(kv.first);
    return k;
}
}  // namespace

TEST(Histogram, EmptyDataGivesAnEmptyMap) {
    EXPECT_TRUE(Histogram::GetHistogram({}, 1.0).empty());
    EXPECT_TRUE(Histogram::GetHistogram({}, 0).empty());
    EXPECT_TRUE(Histogram::GetHistogramWhenBinsDefined({}, {0, 1}, 1.0).empty());
    EXPECT_TRUE(Histogram::GetHistogramWhenBinsDefined({}, {0, 1}, 2).empty());
}

TEST(Histogram, BinsFollowTheDataAndGapsAreFilled) {
    auto h = Histogram::GetHistogram({0, 1, 2, 10}, 1.0);
    EXPECT_EQ(Keys(h), (std::vector<double>{0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5, 10.5}));
    for (double k : {0.5, 1.5, 2.5, 10.5}) EXPECT_EQ(h[k], 1) << k;
    for (double k = 3.5; k < 10; k += 1.0) EXPECT_EQ(h[k], 0) << k;

    EXPECT_EQ(Histogram::GetHistogram({0, 0.3, 1.6}, 1.0), (std::map<double, int>{{0.5, 2}, {1.5, 1}}));

    // A gap of exactly 1.5 widths stays; 1.6 widths gets one empty bin.
    EXPECT_EQ(Histogram::GetHistogram({0, 1.5}, 1.0).size(), 2u);
    auto g = Histogram::GetHistogram({0, 1.6}, 1.0);
    EXPECT_EQ(Keys(g), (std::vector<double>{0.5, 1.5}));
    auto g3 = Histogram::GetHistogram({0.0, 0.1, 3.3}, 1.0);  // keys 0.5 and 3.5: three widths apart
    EXPECT_EQ(Keys(g3), (std::vector<double>{0.5, 1.5, 2.5, 3.5}));
}

TEST(Histogram, BinCountForm) {
    auto h = Histogram::GetHistogram({0, 1, 2, 3}, 0);
    ASSERT_EQ(h.size(), 2u);
    const double w = (3 + 1e-10) / 2;
    auto it = h.begin();
    EXPECT_DOUBLE_EQ(it->first, w / 2);
    EXPECT_EQ(it->second, 2);
    ++it;
    EXPECT_DOUBLE_EQ(it->first, w + w / 2);
    EXPECT_EQ(it->second, 2);

    auto same = Histogram::GetHistogram({5, 5, 5}, 4);
    ASSERT_EQ(same.size(), 1u);
    EXPECT_NEAR(same.begin()->first, 5.0, 1e-9);
    EXPECT_EQ(same.begin()->second, 3);
}

TEST(Histogram, BadWidthsAndSamplesDoNotCrash) {
    EXPECT_TRUE(Histogram::GetHistogram({1, 2}, 0.0).empty());
    EXPECT_TRUE(Histogram::GetHistogram({1, 2}, -1.0).empty());
    EXPECT_TRUE(Histogram::GetHistogram({1, 2}, -3).empty());
    EXPECT_TRUE(Histogram::GetHistogram({0, 1e12}, 1e-3).empty());  // would need 1e15 bins
    EXPECT_TRUE(Histogram::GetHistogram({0, kInf}, 1.0).empty());
    auto h = Histogram::GetHistogram({std::nan(""), 1.0, 1.2}, 1.0);
    EXPECT_EQ(h, (std::map<double, int>{{1.5, 2}}));
}

TEST(Histogram, DefinedBins) {
    auto h = Histogram::GetHistogramWhenBinsDefined({0.1, 0.9, 1.2, 5.0}, {0, 1}, 1.0);
    EXPECT_EQ(h, (std::map<double, int>{{-kInf, 1}, {0.5, 2}, {1.5, 1}}));
    EXPECT_EQ(Histogram::GetHistogramWhenBinsDefined({3.0}, {}, 1.0), (std::map<double, int>{{-kInf, 1}}));
    // A sample on an edge belongs to the interval below; empty intervals keep their key.
    auto e = Histogram::GetHistogramWhenBinsDefined({0.5, 0.5000001}, {0, 1, 2}, 1.0);
    EXPECT_EQ(e, (std::map<double, int>{{-kInf, 1}, {0.5, 1}, {1.5, 0}, {2.5, 0}}));
    // NaN and minus infinity land nowhere; plus infinity in the last interval.
    auto n = Histogram::GetHistogramWhenBinsDefined({std::nan(""), -kInf, kInf}, {0}, 1.0);
    EXPECT_EQ(n, (std::map<double, int>{{-kInf, 0}, {0.5, 1}}));
    // Unordered centres: intervals are tested one by one.
    auto u = Histogram::GetHistogramWhenBinsDefined({0.0, 0.9, 1.2}, {1, 0}, 1.0);
    // Edges -inf, 1.5, 0.5, +inf: 0.9 and 1.2 fall in (-inf, 1.5] and in (0.5, +inf].
    EXPECT_EQ(u, (std::map<double, int>{{-kInf, 3}, {0.5, 2}, {1.5, 0}}));
    // Bin-count form: width (1e-10 + 2 - 0)/2, edges about 0.5, 1.5, 2.5.
    auto b = Histogram::GetHistogramWhenBinsDefined({0.4, 0.6, 2.0}, {0, 1, 2}, 2);
    ASSERT_EQ(b.size(), 4u);
    auto it = b.begin();
    EXPECT_EQ(it->second, 1);
    EXPECT_EQ((++it)->second, 1);
    EXPECT_EQ((++it)->second, 1);
    EXPECT_EQ((++it)->second, 0);
}
