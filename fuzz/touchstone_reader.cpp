// libFuzzer target for the Touchstone reader: the input becomes the content of
// a file read as two-port, four-port (both port orders) and S21 text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <unistd.h>

#include "signal/Filters.h"

namespace {

std::string TempBase() {
    char pattern[] = "/tmp/orlisca_fuzz_touchstone_XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (dir == nullptr) std::abort();
    return std::string(dir) + "/input";
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string base = TempBase();
    static const char* const kExtensions[] = {".s2p", ".s4p", ".s21"};
    for (const char* extension : kExtensions) {
        const std::string path = base + extension;
        WriteFile(path, data, size);
        for (int order : {0, 1}) {
            const Filters::SparamMap m =
                Filters::loadSparamFile(path, static_cast<Filters::PortOrderS4P>(order), 0, 0.0);
            // Keys must come back ordered and never NaN.
            double previous = -std::numeric_limits<double>::infinity();
            for (const auto& kv : m) {
                if (!(kv.first > previous)) std::abort();
                previous = kv.first;
            }
            if (std::string(extension) != ".s4p") break;
        }
        std::remove(path.c_str());
    }
    return 0;
}
