// The platform layer off Windows: POSIX calls that behave as the Windows
// facilities the logger was written for.
#if !defined(_WIN32)

#include "logging/Platform.h"
#include "logging/PlatformNative.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace quillet {
namespace platform {

namespace {

// Windows accepts '\' as a path separator; so does this layer.
std::string NativePath(const std::string& path) {
    std::string result = path;
    for (char& c : result) {
        if (c == '\\') {
            c = '/';
        }
    }
    return result;
}

// Opens for reading as the C runtime would: a folder is not a readable file.
// O_NONBLOCK keeps a FIFO from blocking the open.
int OpenForReading(const std::string& path) {
    const int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return -1;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

class NoEventLog : public EventSink {
public:
    void* RegisterSource(const std::u16string&) override { return nullptr; }
    void Report(void*, EventType, std::uint16_t, std::uint32_t, const std::u16string&) override {}
    void DeregisterSource(void*) override {}
};

}  // namespace

// --- Critical section ---

struct CriticalSection::Native {
    std::mutex mutex;
};

CriticalSection::CriticalSection() : native_(new Native) {}
CriticalSection::~CriticalSection() { delete native_; }
void CriticalSection::Enter() { native_->mutex.lock(); }
void CriticalSection::Leave() { native_->mutex.unlock(); }

// --- Ids, environment, time ---

namespace native {

std::uint32_t ProcessId() { return static_cast<std::uint32_t>(::getpid()); }
std::uint32_t ThreadId() { return static_cast<std::uint32_t>(::syscall(SYS_gettid)); }

std::tm LocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm result{};
    ::localtime_r(&now, &result);
    return result;
}

bool TimeFormatAccepted(const std::string&) {
    // glibc's strftime copies an unknown conversion as it stands.
    return true;
}

EventSink& EventLog() {
    static NoEventLog sink;
    return sink;
}

}  // namespace native

std::string EnvironmentValue(const char* name) {
    const char* value = name ? std::getenv(name) : nullptr;
    return value ? std::string(value) : std::string();
}

// --- Text conversion: UTF-8 to UTF-16 ---

std::u16string AnsiToUtf16(const std::string& text) {
    std::u16string result;
    result.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned lead = bytes[i];
        if (lead < 0x80) {
            result.push_back(static_cast<char16_t>(lead));
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;   // no overlong forms
            if (lead == 0xED) high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
        }
        // Consume the longest valid start of a sequence; an invalid or
        // incomplete one becomes one U+FFFD.
        std::size_t used = 1;
        bool complete = length != 0;
        for (std::size_t k = 1; complete && k < length; ++k) {
            if (i + k >= size) {
                complete = false;
                break;
            }
            const unsigned next = bytes[i + k];
            const unsigned lo = k == 1 ? low : 0x80;
            const unsigned hi = k == 1 ? high : 0xBF;
            if (next < lo || next > hi) {
                complete = false;
                break;
            }
            code = (code << 6) | (next & 0x3F);
            ++used;
        }
        if (!complete) {
            result.push_back(u'\uFFFD');
        } else if (code >= 0x10000) {
            code -= 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            result.push_back(static_cast<char16_t>(code));
        }
        i += used;
    }
    return result;
}

// --- Files ---

bool FileExists(const std::string& path) {
    const int fd = OpenForReading(path);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

bool FileSize(const std::string& path, std::int64_t& size) {
    const int fd = OpenForReading(path);
    if (fd < 0) {
        return false;
    }
    const off_t end = ::lseek(fd, 0, SEEK_END);
    ::close(fd);
    if (end < 0) {
        return false;
    }
    size = static_cast<std::int64_t>(end);
    return true;
}

bool RemoveFile(const std::string& path) {
    // unlink, not remove: a folder is not removed, as on Windows.
    return ::unlink(NativePath(path).c_str()) == 0;
}

bool RenameNoReplaceByLink(const std::string& from, const std::string& to) {
    const std::string source = NativePath(from);
    const std::string target = NativePath(to);
    // link() fails with EEXIST when the target exists, so nothing is replaced.
    if (::link(source.c_str(), target.c_str()) != 0) {
        return false;
    }
    if (::unlink(source.c_str()) != 0) {
        ::unlink(target.c_str());
        return false;
    }
    return true;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
    const std::string source = NativePath(from);
    const std::string target = NativePath(to);
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;  // the target exists, the source is missing, ...
    }
    // The file system has no no-replace rename.
    return RenameNoReplaceByLink(from, to);
}

std::vector<std::int64_t> NumberedSiblings(const std::string& path, std::int64_t maxNumber) {
    std::vector<std::int64_t> numbers;
    const std::string full = NativePath(path);
    const std::size_t slash = full.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : full.substr(0, slash));
    const std::string prefix = (slash == std::string::npos ? full : full.substr(slash + 1)) + ".";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return numbers;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        std::int64_t number = 0;
        if (name.compare(0, prefix.size(), prefix) == 0 &&
            native::ParseBackupNumber(name, prefix.size(), maxNumber, number)) {
            numbers.push_back(number);
        }
    }
    ::closedir(dir);
    return numbers;
}

// --- Text-mode append file ---

TextAppendFile::~TextAppendFile() { Close(); }

bool TextAppendFile::Open(const std::string& path) {
    Close();
    fd_ = ::open(NativePath(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    return fd_ >= 0;
}

bool TextAppendFile::Write(const std::string& text) {
    if (fd_ < 0) {
        return false;
    }
    std::string stored;
    stored.reserve(text.size() + 8);
    for (const char c : text) {
        if (c == '\n') {
            stored.push_back('\r');
        }
        stored.push_back(c);
    }
    // One write per call: with O_APPEND, lines of other processes do not
    // land inside it.
    return WriteAll(fd_, stored.data(), stored.size());
}

bool TextAppendFile::Close() {
    if (fd_ < 0) {
        return true;
    }
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0;
}

}  // namespace platform
}  // namespace quillet

#endif
