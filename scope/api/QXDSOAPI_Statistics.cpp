#include "scope/api/QXDSOAPI.h"

bool QXDSOAPI::ClearStatistics() {
    // clear() keeps the storage, so the next run appends without reallocating.
    for (std::vector<double>& history : histories) {
        history.clear();
    }
    failingPointsHistory.clear();
    return true;
}
