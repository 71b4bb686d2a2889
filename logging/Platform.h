#pragma once

// The few operating-system facilities the logger needs, behind one small
// interface. On Windows they are the Win32 and C runtime calls; elsewhere they
// reproduce the same behaviour (paths take '\' as a separator, the rename never
// replaces, text files store a line feed as CR LF, the event log is a sink that
// drops everything unless one is installed).

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace quillet {
namespace platform {

// A lock between the threads of one process.
class CriticalSection {
public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter();
    void Leave();

private:
    struct Native;
    Native* native_;
};

class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CriticalSection& section) : section_(section) { section_.Enter(); }
    ~CriticalSectionGuard() { section_.Leave(); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    CriticalSection& section_;
};

std::uint32_t ProcessId();
std::uint32_t ThreadId();

// The value of an environment variable; a variable that is not set gives "".
std::string EnvironmentValue(const char* name);

// The current local time formatted with strftime notation into a buffer of
// `capacity` characters including the terminator. An expansion that does not
// fit, or a format the C runtime would reject, gives "".
std::string FormatLocalTime(const std::string& format, std::size_t capacity);

// 8-bit text of the process's ANSI code page as UTF-16. Off Windows the code
// page is UTF-8; a byte that does not form a valid sequence becomes U+FFFD.
std::u16string AnsiToUtf16(const std::string& text);

// --- Files (paths are 8-bit text of the ANSI code page) ---

// True when the path names a file that can be opened for reading.
bool FileExists(const std::string& path);
// Size in bytes, found by opening the file and seeking to its end.
bool FileSize(const std::string& path, std::int64_t& size);
bool RemoveFile(const std::string& path);
// Renames `from` to `to`; fails, leaving both alone, when `to` exists.
bool RenameNoReplace(const std::string& from, const std::string& to);
// The numbers N for which an entry named "<file name of path>.N" (N in plain
// decimal, 1 to maxNumber) lies beside `path`, in no particular order.
std::vector<std::int64_t> NumberedSiblings(const std::string& path, std::int64_t maxNumber);

#if !defined(_WIN32)
// The no-replace rename for file systems without native support: a hard link
// to the new name followed by removal of the old one. Used by RenameNoReplace.
bool RenameNoReplaceByLink(const std::string& from, const std::string& to);
#endif

// A file opened for appending in text mode: every line feed written is
// stored as carriage return and line feed.
class TextAppendFile {
public:
    TextAppendFile() = default;
    ~TextAppendFile();
    TextAppendFile(const TextAppendFile&) = delete;
    TextAppendFile& operator=(const TextAppendFile&) = delete;

    // Opens for appending, creating the file (not its folder) when missing.
    bool Open(const std::string& path);
    bool Write(const std::string& text);
    bool Close();

private:
#if defined(_WIN32)
    std::FILE* file_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// --- Event log ---

enum class EventType : std::uint16_t { Error = 0x0001, Warning = 0x0002, Information = 0x0004 };

class EventSink {
public:
    virtual ~EventSink() = default;
    // Registers an event source on the local computer; null when it cannot.
    virtual void* RegisterSource(const std::u16string& sourceName) = 0;
    // Reports one event with a single insertion string and no binary data.
    virtual void Report(void* source, EventType type, std::uint16_t category, std::uint32_t eventId,
                        const std::u16string& text) = 0;
    virtual void DeregisterSource(void* source) = 0;
};

// The sink in use: the one a test installed, otherwise the system's event log
// (on Windows) or a sink that registers nothing (elsewhere).
EventSink& ActiveEventSink();

// --- Test hooks: install before logging starts; an empty hook restores the system's own ---

void SetLocalTimeSource(std::function<std::tm()> source);
void SetIdSource(std::function<std::uint32_t()> processId, std::function<std::uint32_t()> threadId);
void SetEventSink(EventSink* sink);

}  // namespace platform
}  // namespace quillet
