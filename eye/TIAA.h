#pragma once
// Crossing-wander tracker: cuts a record into overlapping windows of
// consecutive samples and estimates, per window, the time (UI) at which the
// signal crosses a level, following the estimate from window to window. The
// estimate is the count-weighted mean of a 200-bin crossing-time histogram
// over ±0.3 UI around the previous estimate, which favours the peak.

#include <vector>

class TIAA {
public:
    static constexpr int kBins = 201;

    TIAA();
    virtual ~TIAA();

    // Windows [k·step, k·step + window) while they fit in sampleCount (and in
    // both vectors). results receives one crossing time per window and then
    // the last one again; capacity is the length of results, so at most
    // capacity - 1 windows run. *count = number of windows (0 when none runs;
    // results is then not written); *minimum / *maximum = extremes of the
    // window results (3000 / -3000 when no window runs).
    void GetTIA(std::vector<double>& times, std::vector<double>& voltages, int sampleCount, double top,
                double base, double expected, double level, int window, int step, double* results, int capacity,
                int* count, double* minimum, double* maximum);

    double binTimeSums[kBins];
    int binCounts[kBins];
};
