#pragma once
// Helpers of the step-record edge alignment (QXDSOAPI::AlignByEdge) that are
// useful on their own: the window sizes per board and the edge candidates.

#include <vector>

namespace stepedge {

struct Window {
    int length;      // samples of the fitted window
    int halfSearch;  // offsets -halfSearch .. halfSearch around each candidate
};

// 7328: 110 and 80; 7318: 300 and 200; every other board 160 and 100.
Window WindowFor(int boardId);

// Ascending indices i with |r[i + 1] - r[i]| above a tenth of the largest
// such step, thinned: while more than two remain, a pass removes every
// candidate (but the last) that lies 49 samples or less after the one before
// it, until a pass removes nothing. Empty for a record without any step.
std::vector<int> Candidates(const std::vector<double>& record);

}  // namespace stepedge
