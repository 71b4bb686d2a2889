#include "signal/FFT_IFFT.h"

#include <fftw3.h>

#include <cstring>
#include <map>
#include <new>

extern "C" {
pthread_mutex_t mutex_1 = PTHREAD_MUTEX_INITIALIZER;

int Lock() { return pthread_mutex_lock(&mutex_1); }
int Unlock() { return pthread_mutex_unlock(&mutex_1); }
}

namespace {

// The transforms of one length: three work buffers of n points (allocated
// with fftwf_malloc, so all share FFTW's alignment) and the forward and the
// backward plan, each made once (FFTW_ESTIMATE, out of place, from buffer 0
// into buffer 1) when first needed. Plans and buffers are kept for the life
// of the process, so FFTW's global state is never cleaned up behind a host's
// own plans.
struct Transforms {
    fftwf_complex* buffer[3] = {nullptr, nullptr, nullptr};
    fftwf_plan forward = nullptr;
    fftwf_plan backward = nullptr;
};

// Never destroyed: its plans must stay valid whatever runs at unload.
std::map<int, Transforms>& KeptTransforms() {
    static std::map<int, Transforms>* kept = new std::map<int, Transforms>();
    return *kept;
}

// Holds the transform lock for one scope.
class TransformLock {
public:
    TransformLock() { Lock(); }
    ~TransformLock() { Unlock(); }
    TransformLock(const TransformLock&) = delete;
    TransformLock& operator=(const TransformLock&) = delete;
};

// The transforms of length n with the plan of the direction made; null when
// a buffer cannot be allocated or FFTW makes no plan. The lock must be held.
Transforms* TransformsFor(int n, int sign) {
    Transforms* t = nullptr;
    try {
        t = &KeptTransforms()[n];
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    for (fftwf_complex*& b : t->buffer) {
        if (b == nullptr) b = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * static_cast<size_t>(n)));
        if (b == nullptr) return nullptr;
    }
    fftwf_plan& plan = sign == FFTW_FORWARD ? t->forward : t->backward;
    if (plan == nullptr) plan = fftwf_plan_dft_1d(n, t->buffer[0], t->buffer[1], sign, FFTW_ESTIMATE);
    return plan != nullptr ? t : nullptr;
}

fftwf_plan PlanOf(const Transforms& t, int sign) { return sign == FFTW_FORWARD ? t.forward : t.backward; }

bool Transform(std::complex<double>* data, int n, int sign, double divisor) {
    if (data == nullptr || n <= 0) return false;
    TransformLock lock;
    Transforms* t = TransformsFor(n, sign);
    if (t == nullptr) return false;
    fftwf_complex* in = t->buffer[0];
    fftwf_complex* out = t->buffer[1];
    for (int i = 0; i < n; ++i) {
        in[i][0] = static_cast<float>(data[i].real());
        in[i][1] = static_cast<float>(data[i].imag());
    }
    fftwf_execute_dft(PlanOf(*t, sign), in, out);
    for (int i = 0; i < n; ++i)
        data[i] = std::complex<double>(static_cast<double>(out[i][0]) / divisor,
                                       static_cast<double>(out[i][1]) / divisor);
    return true;
}

}  // namespace

bool FFT_IFFT::Forward(std::complex<double>* data, int n) { return Transform(data, n, FFTW_FORWARD, 1.0); }

bool FFT_IFFT::ForwardOfPaddedReal(const std::vector<double>& values, int first, int n,
                                   std::vector<std::complex<double>>& spectrum) {
    if (n <= 0 || first < 0 || first > n || values.size() > static_cast<size_t>(n - first) ||
        spectrum.size() > static_cast<size_t>(n)) {
        return false;
    }
    TransformLock lock;
    Transforms* t = TransformsFor(n, FFTW_FORWARD);
    if (t == nullptr) return false;
    fftwf_complex* in = t->buffer[0];
    fftwf_complex* out = t->buffer[1];
    std::memset(in, 0, sizeof(fftwf_complex) * static_cast<size_t>(n));
    for (size_t j = 0; j < values.size(); ++j) in[static_cast<size_t>(first) + j][0] = static_cast<float>(values[j]);
    fftwf_execute_dft(t->forward, in, out);
    for (size_t k = 0; k < spectrum.size(); ++k)
        spectrum[k] = std::complex<double>(static_cast<double>(out[k][0]), static_cast<double>(out[k][1]));
    return true;
}

bool FFT_IFFT::Inverse(std::complex<double>* data, int n, bool normalize) {
    return Transform(data, n, FFTW_BACKWARD, normalize ? static_cast<double>(n) : 1.0);
}

std::vector<double> FFT_IFFT::CircConv_Optimized(std::vector<double> a, std::vector<double> b, int n) {
    std::vector<double> result;
    if (n < 1 || a.size() < static_cast<size_t>(n) || b.size() < static_cast<size_t>(n)) return result;
    try {
        result.assign(static_cast<size_t>(n), 0.0);
    } catch (const std::bad_alloc&) {
        return {};
    }

    // The lock is held from the first transform to the conversion of the
    // result, the product included.
    TransformLock lock;
    Transforms* t = TransformsFor(n, FFTW_FORWARD);
    if (t == nullptr || TransformsFor(n, FFTW_BACKWARD) == nullptr) return {};
    fftwf_complex* in = t->buffer[0];
    fftwf_complex* out = t->buffer[1];
    fftwf_complex* spectrumA = t->buffer[2];
    for (int i = 0; i < n; ++i) {
        in[i][0] = static_cast<float>(a[i]);
        in[i][1] = 0.0f;
    }
    fftwf_execute_dft(t->forward, in, spectrumA);
    for (int i = 0; i < n; ++i) {
        in[i][0] = static_cast<float>(b[i]);
        in[i][1] = 0.0f;
    }
    fftwf_execute_dft(t->forward, in, out);

    for (int k = 0; k < n; ++k) {
        const float ar = spectrumA[k][0], ai = spectrumA[k][1];
        const float br = out[k][0], bi = out[k][1];
        in[k][0] = ar * br - ai * bi;
        in[k][1] = ai * br + bi * ar;
    }
    fftwf_execute_dft(t->backward, in, out);
    const float fn = static_cast<float>(n);
    for (int i = 0; i < n; ++i) result[i] = static_cast<double>(out[i][0] / fn);
    return result;
}
