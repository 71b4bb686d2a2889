#include "support/DecimalCommaLocale.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace testsupport {

namespace {

constexpr const char* kName = "de_DE.UTF-8";

// A locale of that name with a decimal comma, or nothing.
bool Usable(const std::string& name, std::locale& out) {
    try {
        std::locale german(name.c_str());
        if (std::use_facet<std::numpunct<char>>(german).decimal_point() != ',') return false;
        out = german;
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

// A folder removed with everything in it when the process ends.
struct ProcessFolder {
    std::filesystem::path path;
    ~ProcessFolder() {
        std::error_code e;
        if (!path.empty()) std::filesystem::remove_all(path, e);
    }
};

// The installed locale, or one compiled once per process into a temporary
// folder that LOCPATH then names (removed when the process ends; the C
// library has the locale mapped by then). Empty when neither can be had.
const std::string& LocaleName() {
    static ProcessFolder compiled;
    static const std::string name = [] {
        std::locale unused;
        if (Usable(kName, unused)) return std::string(kName);
        std::error_code e;
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path(e) / ("orlisca-locale-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder, e);
        if (e) return std::string();
        compiled.path = folder;
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + (folder / kName).string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0 || ::setenv("LOCPATH", folder.c_str(), 1) != 0) {
            return std::string();
        }
        return std::string(kName);
    }();
    return name;
}

// The C library keeps a small buffer of its own for a locale found through
// LOCPATH; the leak checker is not to count it.
struct LibraryAllocations {
#if defined(__SANITIZE_ADDRESS__)
    LibraryAllocations() { __lsan_disable(); }
    ~LibraryAllocations() { __lsan_enable(); }
#else
    LibraryAllocations() {}
    ~LibraryAllocations() {}
#endif
};

}  // namespace

DecimalCommaLocale::DecimalCommaLocale() {
    const LibraryAllocations notCounted;
    std::locale german;
    const std::string& name = LocaleName();
    if (name.empty() || !Usable(name, german)) return;
    const char* c = std::setlocale(LC_ALL, nullptr);
    previousC_ = c != nullptr ? c : "C";
    previousGlobal_ = std::locale::global(german);
    active_ = std::setlocale(LC_ALL, name.c_str()) != nullptr;
    if (!active_) {
        std::locale::global(previousGlobal_);
        std::setlocale(LC_ALL, previousC_.c_str());
    }
}

DecimalCommaLocale::~DecimalCommaLocale() {
    if (!active_) return;
    const LibraryAllocations notCounted;
    std::locale::global(previousGlobal_);
    std::setlocale(LC_ALL, previousC_.c_str());
}

}  // namespace testsupport
