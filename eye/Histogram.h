#pragma once
// Counts sample values into bins. GetHistogram derives the bins from the data
// (bin width or bin count given) and fills the gaps with empty bins;
// GetHistogramWhenBinsDefined counts into intervals around given bin centres.
// Results are ordered maps from bin key to count; no state is kept.

#include <map>
#include <vector>

class Histogram {
public:
    Histogram() {}
    virtual ~Histogram() {}

    // Key = centre of the bin [min + k·width, min + (k+1)·width) → count, with
    // empty bins inserted into gaps wider than 1.5 widths. An empty map for
    // empty data, a width that is not positive and finite, or data spanning more
    // than kMaxBins bins. NaN samples are not counted.
    static std::map<double, int> GetHistogram(std::vector<double> data, double width);
    // As above with width = (max + 1e-10 - min) / bins; bins = 0 means
    // ceil(sqrt(number of samples)).
    static std::map<double, int> GetHistogram(std::vector<double> data, int bins);

    // Keys: -infinity and c + width/2 for every centre c; each key counts the
    // samples x with key < x <= next edge (+infinity after the last centre).
    // Every key is present, also with count 0. Empty data gives an empty map.
    static std::map<double, int> GetHistogramWhenBinsDefined(std::vector<double> data, std::vector<double> centres,
                                                             double width);
    // As above with width = (1e-10 + max(centres) - min(centres)) / bins.
    static std::map<double, int> GetHistogramWhenBinsDefined(std::vector<double> data, std::vector<double> centres,
                                                             int bins);

    // Largest bin index range GetHistogram accepts (keeps a tiny width over a
    // wide record from filling memory with empty bins).
    static constexpr double kMaxBins = 1 << 22;
};
