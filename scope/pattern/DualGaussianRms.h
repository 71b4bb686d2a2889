#pragma once
// Split of a set of jitter samples into periodic and random rms through the
// spectrum of their histogram. Stateless: every operation is static.

#include <complex>
#include <vector>

class DualGaussianRms {
public:
    DualGaussianRms();
    DualGaussianRms(const DualGaussianRms& other);
    DualGaussianRms& operator=(const DualGaussianRms& other);
    virtual ~DualGaussianRms();

    // (samples, their total rms, out PJ peak-to-peak, out PJ rms, out RJ rms),
    // outputs in the unit of the samples. An empty set, a NaN extreme or a
    // histogram wider than the transform leaves the outputs as they are;
    // non-finite samples are not counted, and a zero or non-finite bin width
    // counts nothing. When the periodic estimate takes the whole total, RJ
    // becomes 0.4 and PJ what 0.4 leaves of the total (NaN below 0.4). Null
    // pointers are not written.
    static void SplitRjAndPj(std::vector<double> samples, double totalRms, double* pjPeakToPeak, double* pjRms,
                             double* rjRms);
    // Histogram of 1000 points of one sine period over the given number of
    // bins; empty for bins <= 0.
    static std::vector<double> GetSineDistribution(int bins);
    // sqrt(re² + im²), computed directly.
    static double magnitude(std::complex<double> value);
};
