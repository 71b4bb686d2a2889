// QAM de-embedding filter and stream deskew of the board manager.
#include "scope/board/ConnectionManager.h"
#include "support/ManagedScopeBoard.h"
#include "support/SocketWaitRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

using testsupport::CalibrationImage;
using testsupport::ManagedScopeBoard;
using Vec = std::vector<double>;

namespace {

// Returns the first index if several entries share the largest magnitude, and 0 for an empty
// vector.
size_t LargestMagnitude(const Vec& v) {
    return static_cast<size_t>(std::max_element(v.begin(), v.end(),
                                                [](double a, double b) { return std::fabs(a) < std::fabs(b); }) -
                               v.begin());
}

// Direct circular convolution of a record with a shorter kernel.
Vec DirectCircular(const Vec& x, const Vec& h) {
    const size_t n = x.size();
    Vec out(n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        // Taking j % n before subtracting keeps the unsigned index from wrapping below zero, even
        // for a kernel longer than the record. With n = 4, i = 1 and j = 6 the index is (1 + 4 -
        // 2) % 4 = 3.
        for (size_t j = 0; j < h.size(); ++j) out[i] += h[j] * x[(i + n - j % n) % n];
    }
    return out;
}

}  // namespace

TEST(ConnectionManagerCma, Tables) {
    const Vec connector = GetDeembeddingFilterConnector();
    const Vec host = GetDeembeddingFilterHost();
    ASSERT_EQ(connector.size(), 65536u);
    ASSERT_EQ(host.size(), 65536u);
    // Peak position and sum together catch a shifted, lost or altered entry that the size check
    // would miss. The last quarter starts at 49152, so both peaks lie inside it.
    EXPECT_EQ(LargestMagnitude(connector), 64078u);
    EXPECT_EQ(LargestMagnitude(host), 61975u);
    EXPECT_NEAR(std::accumulate(connector.begin(), connector.end(), 0.0), 1.0015, 1e-9);
    EXPECT_NEAR(std::accumulate(host.begin(), host.end(), 0.0), -0.489, 1e-9);
    // The main part lies in the last quarter of both tables.
    EXPECT_LT(std::fabs(connector[100]), 1e-12);
    EXPECT_LT(std::fabs(host[100]), 1e-12);
}

TEST(ConnectionManagerCma, FilterFromTheSwitchesAndTheTimeStep) {
    ConnectionManager m;
    // With neither switch on there is nothing to build: the call fails, but it replaces the empty
    // filter of a new manager with the unit impulse. Deembedding then refuses and leaves the
    // stream alone.
    EXPECT_FALSE(m.PrepareCmaDeembedding());
    EXPECT_EQ(m.CmaFilter(), Vec{1.0});
    Vec stream = {1, 2, 3};
    EXPECT_FALSE(m.DeembedCma(stream));
    EXPECT_EQ(stream, (Vec{1, 2, 3}));

    // 127 x 1000 / 53.125 / 16384 ps per sample: ceil(34816.0) taps.
    EXPECT_FALSE(m.ConfigureCmaDeembedding(127, 53.125, 16384));
    // The configuration above returned false because both switches were off, yet its timing was
    // kept, so switching a table on is enough to build the filter.
    EXPECT_TRUE(m.EnableCmaDeembedding(true, false));
    // The sample step is about 0.14591 ps and the tables span 5080 ps, which gives exactly 34816
    // taps. The quotient is a whole number, so an upward rounding error before ceil would show as
    // 34817. One table or both together give the same length.
    EXPECT_EQ(m.CmaFilter().size(), 34816u);
    EXPECT_TRUE(m.EnableCmaDeembedding(false, true));
    EXPECT_EQ(m.CmaFilter().size(), 34816u);
    EXPECT_TRUE(m.EnableCmaDeembedding(true, true));
    EXPECT_EQ(m.CmaFilter().size(), 34816u);

    // Pattern length or rate 0: the unit impulse; record length 0: no taps.
    EXPECT_FALSE(m.ConfigureCmaDeembedding(0, 53.125, 16384));
    EXPECT_EQ(m.CmaFilter(), Vec{1.0});
    // Zero and negative record lengths are both refused, and a stream passed afterwards must come
    // back unchanged.
    EXPECT_FALSE(m.ConfigureCmaDeembedding(127, 53.125, 0));
    EXPECT_FALSE(m.ConfigureCmaDeembedding(127, 53.125, -5));
    stream = {1, 2, 3};
    EXPECT_FALSE(m.DeembedCma(stream));
    EXPECT_EQ(stream, (Vec{1, 2, 3}));
}

TEST(ConnectionManagerCma, ResamplingRepeatsTaps) {
    Vec v = {1, 2, 3};
    // Each call resamples the result of the one before, so the order of these steps matters. Equal
    // steps leave the taps as they are.
    ConnectionManager::InterpolateFilter(v, 0.5, 0.5);
    EXPECT_EQ(v, (Vec{1, 2, 3}));
    // Halving the step doubles the count, 3 x 1.0 / 0.5 = 6. Taps are repeated, neither blended
    // nor scaled.
    ConnectionManager::InterpolateFilter(v, 1.0, 0.5);
    EXPECT_EQ(v, (Vec{1, 1, 2, 2, 3, 3}));
    // The six taps now shrink to 6 x 1.0 / 3.0 = 2, picked at positions 0 and 3 of {1, 1, 2, 2, 3,
    // 3}.
    ConnectionManager::InterpolateFilter(v, 1.0, 3.0);
    EXPECT_EQ(v, (Vec{1, 2}));
    // A step that is not a number leaves no taps instead of an undefined count.
    ConnectionManager::InterpolateFilter(v, 1.0, std::nan(""));
    EXPECT_TRUE(v.empty());
}

TEST(ConnectionManagerCma, DeembeddingMatchesTheDirectConvolution) {
    ConnectionManager m;
    // 12700 ps over 64 samples: the 5080 ps tables shrink to 26 taps.
    m.EnableCmaDeembedding(true, false);
    // Here the switch is set before the timing, the reverse of the filter test above, so this call
    // has to build the filter. The step is 12700 / 64 = 198.4375 ps, and 5080 / 198.4375 = 25.6 is
    // rounded up to 26.
    ASSERT_TRUE(m.ConfigureCmaDeembedding(127, 10.0, 64));
    const Vec filter = m.CmaFilter();
    ASSERT_EQ(filter.size(), 26u);
    Vec table = GetDeembeddingFilterConnector();
    ConnectionManager::InterpolateFilter(table, ConnectionManager::kDeembeddingTableStepPs, 127 * 1000.0 / 10.0 / 64);
    // Exact equality is possible because resampling only picks table entries and does no
    // arithmetic on them.
    EXPECT_EQ(filter, table);

    Vec stream(64);
    // The spikes at every fifth sample break the regularity of the sine, so a shifted or reversed
    // result cannot pass for the right one.
    for (size_t i = 0; i < stream.size(); ++i) stream[i] = std::sin(0.3 * i) + (i % 5 == 0 ? 1.0 : 0.0);
    const Vec expected = DirectCircular(stream, filter);
    ASSERT_TRUE(m.DeembedCma(stream));
    ASSERT_EQ(stream.size(), expected.size());
    // The tolerance leaves room for the convolution being computed in another way than the direct
    // sum.
    for (size_t i = 0; i < stream.size(); ++i) EXPECT_NEAR(stream[i], expected[i], 1e-5) << i;
}

TEST(ConnectionManagerCma, ShiftsAndDeskew) {
    struct Case {
        int k;
        Vec in, out;
    } cases[] = {{2, {1, 2, 3, 4}, {3, 4, 1, 2}}, {4, {1, 2, 3, 4}, {1, 2, 3, 4}}, {0, {1, 2, 3}, {1, 2, 3}},
                 {5, {1, 2, 3, 4}, {2, 3, 4, 1}}, {-1, {1, 2, 3, 4}, {4, 1, 2, 3}}, {3, {}, {}}};
    // A positive k rotates to the left, and k is taken modulo the length: 5 on four entries acts
    // as 1, and -1 acts as 3. An empty vector stays empty. The loop needs a reference because the
    // shift works in place.
    for (auto& c : cases) {
        ConnectionManager::CircularShift(c.k, c.in);
        EXPECT_EQ(c.in, c.out) << c.k;
    }
}

TEST(ConnectionManagerCma, DeskewValuesFromTheBoard) {
    testsupport::SocketWaitRecorder waits;
    ManagedScopeBoard t(false);
    ASSERT_TRUE(t.Board().Listening());
    CalibrationImage image;
    image.SetDate(2024, 1, 2, 3, 4, 5);
    // Deskew values sit in group 2, keyed by stream index. Key 1 is left out on purpose to test a
    // missing entry.
    image.AddGroup(2, {{0, testsupport::LittleEndianDouble(0.25)}, {2, testsupport::LittleEndianDouble(0.5)}});
    image.WriteTo(t.Board());
    t.Board().SetRegister(20, 7318);

    ConnectionManager& m = t.manager;
    // The address form keeps the board kind of the stored record.
    m.Params().connectionType = 0;
    // A failed connection keeps the values.
    EXPECT_FALSE(m.ReadDeskewingValsForCMA(std::string("127.0.0.254")));
    // 300 characters are more than the address record can hold, so this must fail as well.
    EXPECT_FALSE(m.ReadDeskewingValsForCMA(std::string(300, '1')));
    EXPECT_TRUE(m.ReadDeskewingValsForCMA(std::string(testsupport::kLegacyScopeBoardAddress)));
    EXPECT_EQ(m.QamDeskew()[0], 0.25);
    EXPECT_EQ(m.QamDeskew()[1], 0.0);  // missing
    EXPECT_EQ(m.QamDeskew()[2], 0.5);
    EXPECT_EQ(m.boardId, 7318);
    // The connection is closed again.
    unsigned short v = 0;
    EXPECT_FALSE(m.AccessBoardRegister(0, 0, 20, &v));
    // Only the address differs from the working parameters, so the failure below comes from the
    // unreachable board.
    QXDSO::ConnectionParams nowhere = t.Params();
    std::strcpy(nowhere.address, "127.0.0.254");
    EXPECT_FALSE(m.ReadDeskewingValsForCMA(nowhere));
    EXPECT_EQ(m.QamDeskew()[0], 0.25);

    // Deskew 0.25 of 8 entries: k = round(fmod(1.75, 1) x 8) = 6, entry 0 to position 2.
    Vec s1 = {0, 1, 2, 3, 4, 5, 6, 7}, s2 = s1, s3 = {0, 1, 2, 3};
    // The deskew is a fraction of each stream's own length. The third stream has 0.5 of 4 entries,
    // so k = 2, and the second has deskew 0 and stays in place.
    m.ApplyDeskewingOnCmaDData(s1, s2, s3);
    EXPECT_EQ(s1, (Vec{6, 7, 0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(s2, (Vec{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(s3, (Vec{2, 3, 0, 1}));
}

// The store answers from the image of the board the connection reaches, not
// from one loaded earlier from another board (127.0.43.3 and 127.0.43.4).
TEST(ConnectionManagerCma, DeskewValuesOfEachBoardReached) {
    testsupport::SocketWaitRecorder waits;
    using testsupport::CommandBoardSim;
    // Both boards listen at the same time on one port number and differ in their address, so the
    // manager can change between them without a restart.
    CommandBoardSim first(CommandBoardSim::Kind::ScopeBoard, "127.0.43.3", 6653);
    CommandBoardSim second(CommandBoardSim::Kind::ScopeBoard, "127.0.43.4", 6653);
    ASSERT_TRUE(first.Listening() && second.Listening());
    const double values[] = {0.25, 0.125};
    CommandBoardSim* boards[] = {&first, &second};
    for (int k = 0; k < 2; ++k) {
        CalibrationImage image;
        image.AddGroup(2, {{0, testsupport::LittleEndianDouble(values[k])}});
        image.WriteTo(*boards[k]);
    }
    // One manager serves all three reads. A new one per board could not show whether an earlier
    // image is reused.
    ConnectionManager m;
    m.Params().connectionType = 0;
    // Going back to the first board also catches a store that reloads once and then keeps the
    // second image.
    for (int k : {0, 1, 0}) {
        ASSERT_TRUE(m.ReadDeskewingValsForCMA(boards[k]->Address()));
        EXPECT_EQ(m.QamDeskew()[0], values[k]) << boards[k]->Address();
    }
}
