// libFuzzer target for the Touchstone reader: the input becomes the content of
// a file read as two-port, four-port (both port orders) and S21 text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "FuzzInputFile.h"
#include "signal/Filters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string base = FuzzInputPath("input");
    static const char* const kExtensions[] = {".s2p", ".s4p", ".s21"};
    for (const char* extension : kExtensions) {
        const std::string path = base + extension;
        WriteFuzzInput(path, data, size);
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
