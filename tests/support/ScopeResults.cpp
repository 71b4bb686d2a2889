/*
 * Reads and writes results and histories by row number, through the member pointer and history
 * index in each row of HistoryTable. A null member pointer selects the integer failingPointsCount
 * instead.
 */
#include "support/ScopeResults.h"

#include <cmath>

namespace testsupport {

namespace {

// Rows count from 1, so row 1 is entry 0.
const QXDSOAPI::HistoryRow& Row(int row) { return QXDSOAPI::HistoryTable().at(static_cast<std::size_t>(row - 1)); }

}  // namespace

void SetCurrent(QXDSOAPI& api, int row, double value)
{
    const QXDSOAPI::HistoryRow& r = Row(row);
    if (r.value == nullptr) {
        // Converting NaN or infinity to int is undefined, hence the test; 2.9 is stored as 2.
        api.results.failingPointsCount = std::isfinite(value) ? static_cast<int>(value) : 0;
    } else {
        api.results.*r.value = value;
    }
}

double Current(const QXDSOAPI& api, int row)
{
    const QXDSOAPI::HistoryRow& r = Row(row);
    return r.value == nullptr ? api.results.failingPointsCount : api.results.*r.value;
}

void SetAllCurrent(QXDSOAPI& api, const std::function<double(int row)>& value)
{
    for (int row = 1; row <= QXDSOAPI::kHistoryCount; ++row) {
        SetCurrent(api, row, value(row));
    }
}

std::vector<double> History(const QXDSOAPI& api, int row)
{
    const QXDSOAPI::HistoryRow& r = Row(row);
    // A negative index marks the row whose history is kept apart, in failingPointsHistory.
    if (r.history < 0) {
        return std::vector<double>(api.failingPointsHistory.begin(), api.failingPointsHistory.end());
    }
    return api.histories.at(static_cast<std::size_t>(r.history));
}

}  // namespace testsupport
