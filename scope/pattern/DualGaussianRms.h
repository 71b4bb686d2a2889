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
    // outputs in the unit of the samples.
    static void SplitRjAndPj(std::vector<double> samples, double totalRms, double* pjPeakToPeak, double* pjRms,
                             double* rjRms);
    // Histogram of one sine period over the given number of bins.
    static std::vector<double> GetSineDistribution(int bins);
    // sqrt(re² + im²), computed directly.
    static double magnitude(std::complex<double> value);
};
