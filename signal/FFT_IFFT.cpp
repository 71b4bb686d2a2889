#include "signal/FFT_IFFT.h"

#include <fftw3.h>

#include <cstddef>
#include <cstring>
#include <vector>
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
// into buffer 1) when first needed. FFTW's global state is never cleaned up,
// so a host's own plans stay valid; only the library's own plans are
// destroyed when a length is dropped.
struct Transforms {
    int n = 0;
    unsigned long long lastUse = 0;
    fftwf_complex* buffer[3] = {nullptr, nullptr, nullptr};
    fftwf_plan forward = nullptr;
    fftwf_plan backward = nullptr;
};

// A few lengths are kept, the least recently used dropped first, and no more
// points than this in all: a caller that transforms many distinct or very
// long records does not make the kept memory grow without bound (a length
// above the budget is planned for its call and released after it).
constexpr std::size_t kKeptLengths = 16;
constexpr std::size_t kKeptPoints = std::size_t{1} << 22;

// Never destroyed: its plans must stay valid whatever runs at unload.
std::vector<Transforms>& KeptTransforms() {
    static std::vector<Transforms>* kept = new std::vector<Transforms>();
    return *kept;
}

void Release(Transforms& t) {
    if (t.forward != nullptr) fftwf_destroy_plan(t.forward);
    if (t.backward != nullptr) fftwf_destroy_plan(t.backward);
    for (fftwf_complex* b : t.buffer) fftwf_free(b);
    t = Transforms();
}

// Drops the least recently used lengths until the kept ones fit the
// budget. The lock must be held.
void Trim() {
    std::vector<Transforms>& kept = KeptTransforms();
    for (;;) {
        std::size_t points = 0;
        for (const Transforms& t : kept) points += static_cast<std::size_t>(t.n);
        if (kept.empty() || (kept.size() <= kKeptLengths && points <= kKeptPoints)) return;
        std::size_t oldest = 0;
        for (std::size_t i = 1; i < kept.size(); ++i) {
            if (kept[i].lastUse < kept[oldest].lastUse) oldest = i;
        }
        Release(kept[oldest]);
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(oldest));
    }
}

// Holds the transform lock for one scope; the kept lengths are trimmed to
// the budget before it is released.
class TransformLock {
public:
    TransformLock() { Lock(); }
    ~TransformLock() {
        Trim();
        Unlock();
    }
    TransformLock(const TransformLock&) = delete;
    TransformLock& operator=(const TransformLock&) = delete;
};

// The transforms of length n with the plans of the asked directions made;
// null when a buffer cannot be allocated or FFTW makes no plan. The pointer
// is valid until the lock is released. The lock must be held.
Transforms* TransformsFor(int n, bool forward, bool backward) {
    static unsigned long long uses = 0;
    std::vector<Transforms>& kept = KeptTransforms();
    Transforms* t = nullptr;
    for (Transforms& k : kept) {
        if (k.n == n) t = &k;
    }
    if (t == nullptr) {
        try {
            kept.emplace_back();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        t = &kept.back();
        t->n = n;
    }
    t->lastUse = ++uses;
    for (fftwf_complex*& b : t->buffer) {
        if (b == nullptr) b = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * static_cast<size_t>(n)));
        if (b == nullptr) return nullptr;
    }
    if (forward && t->forward == nullptr)
        t->forward = fftwf_plan_dft_1d(n, t->buffer[0], t->buffer[1], FFTW_FORWARD, FFTW_ESTIMATE);
    if (backward && t->backward == nullptr)
        t->backward = fftwf_plan_dft_1d(n, t->buffer[0], t->buffer[1], FFTW_BACKWARD, FFTW_ESTIMATE);
    if ((forward && t->forward == nullptr) || (backward && t->backward == nullptr)) return nullptr;
    return t;
}

fftwf_plan PlanOf(const Transforms& t, int sign) { return sign == FFTW_FORWARD ? t.forward : t.backward; }

bool Transform(std::complex<double>* data, int n, int sign, double divisor) {
    if (data == nullptr || n <= 0) return false;
    TransformLock lock;
    Transforms* t = TransformsFor(n, sign == FFTW_FORWARD, sign != FFTW_FORWARD);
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
    Transforms* t = TransformsFor(n, true, false);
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
    Transforms* t = TransformsFor(n, true, true);
    if (t == nullptr) return {};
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
