// Whether a file can be opened for reading; offered to the host.

#include "scope/api/QXDSOAPI.h"

#include <filesystem>
#include <system_error>

bool QXDSOAPI::fileExists(const char* path) {
    if (path == nullptr) {
        return false;
    }
    // A directory opens as a stream too, yet holds nothing to read.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        return false;
    }
    std::ifstream in(path);
    const bool good = in.good();
    in.close();
    return good;
}
