/*
 * Creates and removes temporary folders, can make one the working directory, and reads and writes
 * whole files in binary mode.
 */
#include "support/TempFolder.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace testsupport {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orlisca-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated
    // buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = buffer.data();
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code overload reports failure without throwing a filesystem error out of the
    // destructor.
    std::filesystem::remove_all(path_, ignored);
}

void TempFolder::WriteFile(const std::string& relative, const std::string& content) const {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(*this / relative).parent_path(), ignored);
    std::ofstream file(*this / relative, std::ios::binary | std::ios::trunc);
    file << content;
}

WorkingFolder::WorkingFolder() : previous_(std::filesystem::current_path().string()) {
    // The base class is built first, so the folder already exists here.
    std::filesystem::current_path(Path());
}

WorkingFolder::~WorkingFolder() {
    std::error_code ignored;
    // Runs before the base destructor, so the process has left the folder by the time it is
    // removed.
    std::filesystem::current_path(previous_, ignored);
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    char buffer[4096];
    // The last, short block makes read fail but still has a count: 5000 bytes arrive as 4096 and
    // then 904.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    return bytes;
}

}  // namespace testsupport
