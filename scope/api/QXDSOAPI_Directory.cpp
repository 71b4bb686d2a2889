/*
 * Lists the entry names of one directory, optionally only those with a given extension.
 */
#include "scope/api/QXDSOAPI.h"

#include <dirent.h>

#include <memory>

std::string QXDSOAPI::getFileExt(const std::string& name) {
    const std::string::size_type dot = name.rfind('.');
    if (dot == std::string::npos) {
        return std::string();
    }
    return name.substr(dot + 1);
}

std::vector<std::string> QXDSOAPI::read_directory(const std::string& dir, std::string extension) {
    std::vector<std::string> names;
    // The handle closes the directory on every exit, even when push_back throws.
    std::unique_ptr<DIR, int (*)(DIR*)> handle(opendir(dir.c_str()), closedir);
    if (!handle) {
        return names;
    }
    while (const dirent* entry = readdir(handle.get())) {
        std::string name(entry->d_name);
        // Compared without the dot and case-sensitively: "csv" matches "a.b.csv" but not "a.CSV".
        if (extension.empty() || getFileExt(name) == extension) {
            names.push_back(std::move(name));
        }
    }
    return names;
}
