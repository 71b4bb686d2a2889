#include "signal/FFT_IFFT.h"

#include <fftw3.h>

extern "C" {
pthread_mutex_t mutex_1 = PTHREAD_MUTEX_INITIALIZER;

int Lock() { return pthread_mutex_lock(&mutex_1); }
int Unlock() { return pthread_mutex_unlock(&mutex_1); }
}

namespace {

fftwf_complex* Buffer(int n) {
    return static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * static_cast<size_t>(n)));
}

// Plans, executes and destroys one transform of n points; the lock must be held.
void Transform(int n, fftwf_complex* in, fftwf_complex* out, int sign) {
    fftwf_plan plan = fftwf_plan_dft_1d(n, in, out, sign, FFTW_ESTIMATE);
    if (plan) {
        fftwf_execute(plan);
        fftwf_destroy_plan(plan);
    }
}

bool Transform(std::complex<double>* data, int n, int sign, double divisor) {
    if (data == nullptr || n <= 0) return false;
    fftwf_complex* in = Buffer(n);
    fftwf_complex* out = Buffer(n);
    if (in == nullptr || out == nullptr) {
        fftwf_free(in);
        fftwf_free(out);
        return false;
    }
    for (int i = 0; i < n; ++i) {
        in[i][0] = static_cast<float>(data[i].real());
        in[i][1] = static_cast<float>(data[i].imag());
        out[i][0] = out[i][1] = 0.0f;
    }

    Lock();
    Transform(n, in, out, sign);
    fftwf_free(in);
    for (int i = 0; i < n; ++i)
        data[i] = std::complex<double>(static_cast<double>(out[i][0]) / divisor,
                                       static_cast<double>(out[i][1]) / divisor);
    fftwf_free(out);
    fftwf_cleanup();
    Unlock();
    return true;
}

}  // namespace

bool FFT_IFFT::Forward(std::complex<double>* data, int n) { return Transform(data, n, FFTW_FORWARD, 1.0); }

bool FFT_IFFT::Inverse(std::complex<double>* data, int n, bool normalize) {
    return Transform(data, n, FFTW_BACKWARD, normalize ? static_cast<double>(n) : 1.0);
}

std::vector<double> FFT_IFFT::CircConv_Optimized(std::vector<double> a, std::vector<double> b, int n) {
    std::vector<double> result;
    if (n < 1 || a.size() < static_cast<size_t>(n) || b.size() < static_cast<size_t>(n)) return result;

    fftwf_complex* aIn = Buffer(n);
    fftwf_complex* aOut = Buffer(n);
    fftwf_complex* bIn = Buffer(n);
    fftwf_complex* bOut = Buffer(n);
    if (!aIn || !aOut || !bIn || !bOut) {
        fftwf_free(aIn);
        fftwf_free(aOut);
        fftwf_free(bIn);
        fftwf_free(bOut);
        return result;
    }
    for (int i = 0; i < n; ++i) {
        aIn[i][0] = static_cast<float>(a[i]);
        aIn[i][1] = 0.0f;
        bIn[i][0] = static_cast<float>(b[i]);
        bIn[i][1] = 0.0f;
        aOut[i][0] = aOut[i][1] = bOut[i][0] = bOut[i][1] = 0.0f;
    }

    // The lock is held from the first plan to the cleanup, the product and
    // the conversion of the result included.
    Lock();
    Transform(n, aIn, aOut, FFTW_FORWARD);
    fftwf_free(aIn);
    Transform(n, bIn, bOut, FFTW_FORWARD);
    fftwf_free(bIn);

    fftwf_complex* p = Buffer(n);
    if (p) {
        for (int k = 0; k < n; ++k) {
            const float ar = aOut[k][0], ai = aOut[k][1];
            const float br = bOut[k][0], bi = bOut[k][1];
            p[k][0] = ar * br - ai * bi;
            p[k][1] = ai * br + bi * ar;
        }
    }
    fftwf_free(aOut);
    fftwf_free(bOut);

    fftwf_complex* r = p ? Buffer(n) : nullptr;
    if (r) {
        Transform(n, p, r, FFTW_BACKWARD);
        fftwf_free(p);
        result.assign(static_cast<size_t>(n), 0.0);
        const float fn = static_cast<float>(n);
        for (int i = 0; i < n; ++i) result[i] = static_cast<double>(r[i][0] / fn);
        fftwf_free(r);
    } else {
        fftwf_free(p);
    }
    fftwf_cleanup();
    Unlock();
    return result;
}
