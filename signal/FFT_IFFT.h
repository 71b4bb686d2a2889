#pragma once
// Discrete Fourier transforms over FFTW (single precision) under the one
// process-wide transform lock. FFTW's planner is not safe for concurrent use,
// so every plan creation and execution in the process runs while mutex_1 is
// held. A host that calls FFTW itself joins the same exclusion through Lock()
// and Unlock().
//
// One FFTW_ESTIMATE plan per length and direction is made on first use and
// kept with its work buffers: up to 16 lengths and 4,194,304 points in all,
// the least recently used length dropped first (a longer length is planned
// for its call only). The library never calls fftwf_cleanup, so a host's own
// FFTW plans stay valid across library transforms. A host must not call
// fftwf_cleanup itself while the library is loaded: that would invalidate
// the kept plans.

#include <pthread.h>

#include <complex>
#include <vector>

extern "C" {
// The transform lock: a default (non-recursive) mutex, statically initialised.
extern pthread_mutex_t mutex_1;
// Lock and unlock mutex_1; each returns the status of the pthread call (0 on success).
int Lock();
int Unlock();
}

class FFT_IFFT {
public:
    FFT_IFFT() {}
    FFT_IFFT(const FFT_IFFT&) {}
    virtual ~FFT_IFFT() {}

    void InitializeMemory() {}

    // In-place forward DFT of n points, X[k] = sum x[j]·exp(-2πi·jk/n), not
    // normalised. False (array untouched, lock not taken) for a null array or
    // n <= 0, and also when the transform buffers cannot be allocated.
    static bool Forward(std::complex<double>* data, int n);

    // The forward DFT of a real record of n points that is zero but for
    // values[j] at point first + j: the first spectrum.size() bins of what
    // Forward gives on that record, to the bit, without the record itself.
    // False (spectrum untouched) for n <= 0, values that do not fit from
    // first, more bins than n, or buffers that cannot be allocated.
    static bool ForwardOfPaddedReal(const std::vector<double>& values, int first, int n,
                                    std::vector<std::complex<double>>& spectrum);

    // In-place backward DFT, x[j] = sum X[k]·exp(+2πi·jk/n), divided by n when
    // normalize is set. Same false returns as Forward.
    static bool Inverse(std::complex<double>* data, int n, bool normalize);

    // Circular convolution of the first n samples of a and b through their
    // transforms: c[m] = sum a[j]·b[(m - j) mod n], exactly n values. An empty
    // vector for n < 1 or when a or b holds fewer than n samples.
    static std::vector<double> CircConv_Optimized(std::vector<double> a, std::vector<double> b, int n);
};
