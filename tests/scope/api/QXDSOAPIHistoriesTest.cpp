// The table of reported measurements and how AddResults appends the current
// values to their histories.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "support/ScopeResults.h"

using testsupport::History;
using testsupport::SetAllCurrent;
using testsupport::SetCurrent;

namespace {

// NaN marks a value that AddResults leaves out, unlike -1 and the kNotMeasured marker, which it
// appends.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Rows (from 1) that only an optical front end appends.
const std::set<int> kOpticalRows = {40, 41, 42, 43, 45, 111, 112, 113, 115, 116};

// Rows count from 1 and histories from 0, and the failing points row, number 22, has no history
// number. Row 21 is therefore history 20, row 23 is history 21, and row 121 is history 119.
TEST(QXDSOAPIHistories, OneRowPerHistoryInResultsOrder) {
    const auto& table = QXDSOAPI::HistoryTable();
    std::set<const void*> members;
    QXDSOAPI api;
    int next = 0;
    for (int row = 1; row <= QXDSOAPI::kHistoryCount; ++row) {
        const QXDSOAPI::HistoryRow& r = table[static_cast<std::size_t>(row - 1)];
        if (row == testsupport::kFailingPointsRowNumber) {
            EXPECT_EQ(r.history, -1);
            EXPECT_EQ(r.value, nullptr);
            continue;
        }
        EXPECT_EQ(r.history, next++) << "row " << row;
        // Addresses inside one object stand in for the member pointers, which a set cannot order.
        // Two rows naming the same member would leave the set short of 120.
        members.insert(&(api.results.*r.value));
        // Comparing addresses shows that the lookup hands out the table's own row and not a copy.
        EXPECT_EQ(&QXDSOAPI::RowOfHistory(static_cast<QXDSOAPI::E_HISTORY>(r.history)), &r);
        // Checked in both directions: an optical row missing from the list fails just as a listed
        // row with another rule does.
        EXPECT_EQ(r.rule == QXDSOAPI::AppendRule::Optical, kOpticalRows.count(row) == 1) << "row " << row;
    }
    EXPECT_EQ(members.size(), 120u);  // every row its own member
    // A few rows against their measurement.
    EXPECT_EQ(table[0].value, &QXDSOAPI::MeasurementResults::top);
    // Index 113 is row 114. It is absent from kOpticalRows, so TDECQ is appended without an
    // optical front end as well.
    EXPECT_EQ(table[113].value, &QXDSOAPI::MeasurementResults::tdecq);
    EXPECT_EQ(table[116].value, &QXDSOAPI::MeasurementResults::pam4Rlm);
    EXPECT_EQ(table[117].value, &QXDSOAPI::MeasurementResults::pam4LevelSpacingRatio);
    EXPECT_EQ(table[120].value, &QXDSOAPI::MeasurementResults::vrms);
}

TEST(QXDSOAPIHistories, IndexOutsideTheHistoriesGivesNoSuchHistory) {
    EXPECT_EQ(&QXDSOAPI::RowOfHistory(QXDSOAPI::H_VRMS), &QXDSOAPI::HistoryTable()[120]);
    // 120 is the first number past the last history. -1 is what the failing points row carries,
    // yet looking it up does not lead to that row.
    for (int h : {-1, 120, 100000000, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        const QXDSOAPI::HistoryRow& row = QXDSOAPI::RowOfHistory(static_cast<QXDSOAPI::E_HISTORY>(h));
        EXPECT_EQ(row.history, QXDSOAPI::kNoSuchHistory) << h;
        EXPECT_EQ(row.value, nullptr) << h;
        EXPECT_FALSE(row.inLatest || row.inSpread) << h;
    }
}

TEST(QXDSOAPIHistories, AddResultsAppendsByEachRowsRule) {
    // Each case starts from an object whose row r holds 10 r, applies change, and calls AddResults
    // once. A row named in neither skipped nor appended must end up with 10 r.
    struct Case {
        const char* name;
        bool optical;
        std::function<void(QXDSOAPI&)> change;  // on top of row r holding 10 r
        std::set<int> skipped;                  // rows left empty
        std::map<int, double> appended;         // rows whose value is not 10 r (NaN compares as NaN)
    };
    std::set<int> allButFailingPoints;
    for (int row = 1; row <= QXDSOAPI::kHistoryCount; ++row) {
        if (row != testsupport::kFailingPointsRowNumber) allButFailingPoints.insert(row);
    }
    const Case cases[] = {
        {"plain values without an optical front end", false, [](QXDSOAPI&) {}, kOpticalRows, {}},
        {"plain values with an optical front end", true, [](QXDSOAPI&) {}, {}, {}},
        {"NaN everywhere but the count, which has none", true,
         [](QXDSOAPI& a) {
             SetAllCurrent(a, [](int) { return kNaN; });
             // Set after the sweep, so that row 22 holds a real count while all the others hold
             // NaN.
             SetCurrent(a, 22, 5);
         },
         allButFailingPoints, {{22, 5}}},
        {"sentinels are kept", false,
         [](QXDSOAPI& a) {
             // -1 and the marker are ordinary numbers to the NaN test, so they reach the
             // histories. Zero is kept for the failing points too.
             SetCurrent(a, 1, -1.0);
             SetCurrent(a, 114, QXDSOAPI::kNotMeasured);  // TDECQ, without the optical flag
             SetCurrent(a, 22, 0);
         },
         kOpticalRows, {{1, -1.0}, {114, QXDSOAPI::kNotMeasured}, {22, 0}}},
        {"NaN rise time takes its start and end times along", false,
         [](QXDSOAPI& a) { SetCurrent(a, 5, kNaN); }, {5, 7, 8, 40, 41, 42, 43, 45, 111, 112, 113, 115, 116}, {}},
        {"NaN fall time takes its start and end times along", true,
         [](QXDSOAPI& a) { SetCurrent(a, 6, kNaN); }, {6, 9, 10}, {}},
        {"start and end times go with the rise time unseen", true,
         [](QXDSOAPI& a) {
             // Rows 5 and 6 still hold 50 and 60, and they alone decide for rows 7 to 10. The NaN
             // start and end times are therefore appended without being looked at.
             SetCurrent(a, 7, kNaN);
             SetCurrent(a, 10, kNaN);
         },
         {}, {{7, kNaN}, {10, kNaN}}},
        {"a NaN optical value is skipped on an optical front end", true,
         [](QXDSOAPI& a) { SetCurrent(a, 45, kNaN); }, {45}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QXDSOAPI api;
        api.optical = c.optical;
        // A different value in each row exposes a value that lands in the wrong history.
        SetAllCurrent(api, [](int row) { return 10.0 * row; });
        c.change(api);
        api.AddResults();
        for (int row = 1; row <= QXDSOAPI::kHistoryCount; ++row) {
            const std::vector<double> h = History(api, row);
            if (c.skipped.count(row)) {
                EXPECT_TRUE(h.empty()) << "row " << row;
                continue;
            }
            // Must hold before h[0] is read. A second append would fail here as well.
            ASSERT_EQ(h.size(), 1u) << "row " << row;
            const auto special = c.appended.find(row);
            const double expected = special == c.appended.end() ? 10.0 * row : special->second;
            if (std::isnan(expected)) {
                EXPECT_TRUE(std::isnan(h[0])) << "row " << row;
            } else {
                EXPECT_EQ(h[0], expected) << "row " << row;
            }
        }
    }
}

TEST(QXDSOAPIHistories, EachCallAppendsOneValuePerHistoryInOrderAndClearingKeepsCurrentValues) {
    QXDSOAPI api;
    for (int a = 0; a < 3; ++a) {
        // Row 5 receives 5, 6 and 7 in the three calls, so both the order and the number of
        // appends can be read from its history.
        SetAllCurrent(api, [a](int row) { return row + a; });
        api.AddResults();
    }
    for (int row = 1; row <= QXDSOAPI::kHistoryCount; ++row) {
        // The object is left without an optical front end, so the optical rows stay empty through
        // all three calls.
        const std::vector<double> expected = kOpticalRows.count(row)
                                                 ? std::vector<double>{}
                                                 : std::vector<double>{row + 0.0, row + 1.0, row + 2.0};
        EXPECT_EQ(History(api, row), expected) << "row " << row;
    }
    EXPECT_TRUE(api.ClearStatistics());
    for (int row = 1; row <= QXDSOAPI::kHistoryCount; ++row) {
        EXPECT_TRUE(History(api, row).empty()) << "row " << row;
        // Clearing empties the histories only. The current values remain those of the last call,
        // where a was 2.
        EXPECT_EQ(testsupport::Current(api, row), row + 2.0) << "row " << row;
    }
}

}  // namespace
