#include "support/DecimalCommaLocale.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr const char* kName = "de_DE.UTF-8";

// A locale of that name with a decimal comma, or nothing.
bool Usable(std::locale& out) {
    try {
        std::locale german(kName);
        if (std::use_facet<std::numpunct<char>>(german).decimal_point() != ',') return false;
        out = german;
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

// The installed locale, or one compiled once into a folder that LOCPATH
// names (kept for the process; the system's temporary folder cleans it).
bool FindOrMake(std::locale& out) {
    if (Usable(out)) return true;
    static const bool made = [] {
        std::error_code e;
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path(e) / ("orlisca-locale-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder, e);
        if (e) return false;
        const std::string command = "localedef -i de_DE -f UTF-8 '" + (folder / kName).string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return false;
        return ::setenv("LOCPATH", folder.c_str(), 1) == 0;
    }();
    return made && Usable(out);
}

}  // namespace

DecimalCommaLocale::DecimalCommaLocale() {
    std::locale german;
    if (!FindOrMake(german)) return;
    const char* c = std::setlocale(LC_ALL, nullptr);
    previousC_ = c != nullptr ? c : "C";
    previousGlobal_ = std::locale::global(german);
    active_ = std::setlocale(LC_ALL, kName) != nullptr;
    if (!active_) {
        std::locale::global(previousGlobal_);
        std::setlocale(LC_ALL, previousC_.c_str());
    }
}

DecimalCommaLocale::~DecimalCommaLocale() {
    if (!active_) return;
    std::locale::global(previousGlobal_);
    std::setlocale(LC_ALL, previousC_.c_str());
}

}  // namespace testsupport
