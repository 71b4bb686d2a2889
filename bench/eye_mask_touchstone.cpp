// Costs of the mask margin search, the crossing-wander tracker and the
// Touchstone reader on records and files of realistic size.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "eye/EyeMask.h"
#include "eye/TIAA.h"
#include "signal/Filters.h"

namespace {

// A noisy NRZ eye folded over 0..2 UI: levels ±0.25 V, crossings at 0.5 and 1.5 UI.
void MakeEye(size_t n, std::vector<double>& t, std::vector<double>& v) {
    // The fixed seed gives the same record on each run with the same standard library, so timings
    // of two builds compare like with like.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> phase(0.0, 2.0);
    std::normal_distribution<double> noise(0.0, 0.02);
    std::bernoulli_distribution bit(0.5);
    t.resize(n);
    v.resize(n);
    for (size_t i = 0; i < n; ++i) {
        t[i] = phase(rng);
        // The bit is drawn anew for each sample, so neighbouring samples share no symbol and the
        // record carries no pattern, only the two levels.
        const double level = bit(rng) ? 0.25 : -0.25;
        // With f the fraction of t within its UI, samples less than 0.1 UI from the crossing at f
        // = 0.5 are scaled by 2f - 1, the others by 1. A high bit at t = 1.55 gives 0.25 * 0.1 =
        // 0.025 V before noise, and at t = 1.45 it gives -0.025 V.
        const double edge = std::fabs(std::fmod(t[i], 1.0) - 0.5) < 0.1 ? std::fmod(t[i], 1.0) * 2 - 1 : 1.0;
        v[i] = level * edge + noise(rng);
    }
}

}  // namespace

static void BM_MaskMarginSearch(benchmark::State& state) {
    std::vector<double> t, v;
    MakeEye(static_cast<size_t>(state.range(0)), t, v);
    EyeMask mask;
    for (auto _ : state) {
        int failing = 0;
        double margin = 0;
        // The arguments 0.25 and -0.25 repeat the levels MakeEye draws, so they must change
        // together with it. The outputs are reset on each pass.
        mask.FindMaxMargin(t, v, static_cast<int>(t.size()), 1e-3, &failing, &margin, 0.5, 0.25, -0.25, 0.2, 0.4,
                           0.6, 0.8, 0, 0, 0, -0.1, 0.1, -0.4, 0.4, 0, 0);
        benchmark::DoNotOptimize(margin);
    }
}
BENCHMARK(BM_MaskMarginSearch)->Arg(100000);

static void BM_CrossingWander(benchmark::State& state) {
    std::vector<double> t, v;
    MakeEye(static_cast<size_t>(state.range(0)), t, v);
    TIAA tiaa;
    // Allocated once outside the loop, so its allocation is not timed. Its size goes into the call
    // along with the pointer.
    std::vector<double> results(1024);
    for (auto _ : state) {
        int count = 0;
        double lo = 0, hi = 0;
        tiaa.GetTIA(t, v, static_cast<int>(t.size()), 0.25, -0.25, 1.5, 0.0, 1024, 256, results.data(),
                    static_cast<int>(results.size()), &count, &lo, &hi);
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_CrossingWander)->Arg(200000);

// A generated four-port RI file of n points in a folder of its own (so no
// fixed name in /tmp is written through); removed with the object.
class FourPortFile {
public:
    explicit FourPortFile(int n) {
        // mkdtemp writes the unique name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char folder[] = "/tmp/orlisca_bench_XXXXXX";
        // On failure folder_ stays empty, which is what ok() reports and what makes the destructor
        // leave the disk alone.
        if (::mkdtemp(folder) == nullptr) return;
        folder_ = folder;
        path_ = folder_ + "/channel.s4p";
        std::ofstream out(path_);
        out << "! benchmark file\n# GHz S RI R 50\n";
        // A point takes four lines of four real and imaginary pairs, and only the first line
        // starts with the frequency. For k = 13 that is 0.13, and the pair in row 1, column 2
        // reads 0.12 -0.03. The stream closes when the constructor ends, so the file is complete
        // before a benchmark reads it.
        for (int k = 1; k <= n; ++k) {
            out << 0.01 * k;
            for (int r = 0; r < 4; ++r) {
                for (int c = 0; c < 4; ++c) out << " 0." << (r + 1) << (c + 1) << " -0.0" << k % 10;
                out << "\n";
            }
        }
    }
    ~FourPortFile() {
        if (folder_.empty()) return;
        // The file goes first, because rmdir removes only an empty folder.
        std::remove(path_.c_str());
        ::rmdir(folder_.c_str());
    }
    bool ok() const { return !folder_.empty(); }
    const std::string& path() const { return path_; }

private:
    std::string folder_;
    std::string path_;
};

static void BM_ReadFourPortFile(benchmark::State& state) {
    const FourPortFile file(static_cast<int>(state.range(0)));
    if (!file.ok()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(Filters::loadSparamFile(file.path(), Filters::PortOrder12_34, 0, 0.0));
    }
}
BENCHMARK(BM_ReadFourPortFile)->Arg(2000)->Arg(10000);

// Reference for the reader: the same file read into memory and every number
// on its data lines converted by a plain std::from_chars loop.
static void BM_FromCharsReference(benchmark::State& state) {
    const FourPortFile file(static_cast<int>(state.range(0)));
    if (!file.ok()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    for (auto _ : state) {
        // The file is read again on each pass, so the reference pays for file access as well as
        // for conversion.
        std::ifstream in(file.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const char* p = text.data();
        const char* end = p + text.size();
        double sum = 0.0;
        while (p < end) {
            if (*p == '!' || *p == '#') {
                while (p < end && *p != '\n') ++p;
            } else if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') {
                // from_chars does not skip leading white space, so it has to be consumed here.
                // This branch also takes the newline at which the comment skip stops.
                ++p;
            } else {
                double v = 0.0;
                const std::from_chars_result r = std::from_chars(p, end, v);
                sum += v;
                // When nothing converts, r.ptr equals p and v stays 0, so the scan steps over one
                // character. Without that step the loop would never end on a stray letter.
                p = r.ptr == p ? p + 1 : r.ptr;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_FromCharsReference)->Arg(2000)->Arg(10000);
