#pragma once
// Current values of the scope API's reported measurements by their row of
// the history table (1 to 121, in the order of the results texts), as the
// measurement code would leave them. The failing-points row (22) holds an
// int: a value given for it is truncated
// (0 for one that is not finite).

#include "scope/api/QXDSOAPI.h"

#include <functional>

namespace testsupport {

constexpr int kFailingPointsRowNumber = 22;

void SetCurrent(QXDSOAPI& api, int row, double value);
double Current(const QXDSOAPI& api, int row);
// SetCurrent(api, row, value(row)) for every row.
void SetAllCurrent(QXDSOAPI& api, const std::function<double(int row)>& value);
// The history of a row as doubles.
std::vector<double> History(const QXDSOAPI& api, int row);

}  // namespace testsupport
