// Whether a file can be opened for reading; offered to the host.

#include "scope/api/QXDSOAPI.h"

bool QXDSOAPI::fileExists(const char* path) {
    if (path == nullptr) {
        return false;
    }
    std::ifstream in(path);
    const bool good = in.good();
    in.close();
    return good;
}
