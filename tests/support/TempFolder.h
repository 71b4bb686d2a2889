#pragma once
// A fresh, uniquely named folder under the system's temporary directory,
// removed with everything in it when the object goes.

#include <string>

namespace testsupport {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Absolute path, without a trailing '/'.
    const std::string& Path() const { return path_; }
    // Path() + "/" + relative.
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }
    // Writes a text file (relative to the folder) holding exactly content;
    // missing parent folders are made.
    void WriteFile(const std::string& relative, const std::string& content) const;

private:
    std::string path_;
};

// A temporary folder that is the process's working directory while the
// object lives; the previous working directory comes back when it goes.
class WorkingFolder : public TempFolder {
public:
    WorkingFolder();
    ~WorkingFolder();

private:
    std::string previous_;
};

// The bytes of a file as they stand; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);

}  // namespace testsupport
