#pragma once
// Text form of the per-symbol lists of _PatternMainPoints.

#include <string>
#include <vector>

// The values in order, each as to_string<double> writes it, joined by ","
// with no separator before the first or after the last.
std::string JoinListValues(const std::vector<double>& values);
