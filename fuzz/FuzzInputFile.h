#pragma once
// The file a fuzz target hands its input to: a fresh temporary folder per
// process, and the input written there byte for byte.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// "<fresh folder>/<name>"; stops the process when no folder can be made.
inline std::string FuzzInputPath(const char* name) {
    char pattern[] = "/tmp/orlisca_fuzz_XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (dir == nullptr) std::abort();
    return std::string(dir) + "/" + name;
}

inline void WriteFuzzInput(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}
