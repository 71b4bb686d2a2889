// The platform layer on Windows: Win32 and C runtime calls.
#if defined(_WIN32)

#include "logging/Platform.h"
#include "logging/PlatformNative.h"

#include <windows.h>

#include <climits>
#include <cstdio>
#include <cstring>

namespace quillet {
namespace platform {

namespace {

class WindowsEventLog : public EventSink {
public:
    void* RegisterSource(const std::u16string& sourceName) override {
        const std::wstring name(sourceName.begin(), sourceName.end());
        return ::RegisterEventSourceW(nullptr, name.c_str());
    }

    void Report(void* source, EventType type, std::uint16_t category, std::uint32_t eventId,
                const std::u16string& text) override {
        const std::wstring line(text.begin(), text.end());
        LPCWSTR strings[1] = {line.c_str()};
        ::ReportEventW(static_cast<HANDLE>(source), static_cast<WORD>(type), category, eventId, nullptr, 1, 0,
                       strings, nullptr);
    }

    void DeregisterSource(void* source) override { ::DeregisterEventSource(static_cast<HANDLE>(source)); }
};

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DayOfYear(int year, int month, int day) {
    static const int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    int result = before[(month - 1) % 12] + day - 1;
    if (month > 2 && IsLeapYear(year)) {
        ++result;
    }
    return result;
}

}  // namespace

// --- Critical section ---

struct CriticalSection::Native {
    CRITICAL_SECTION section;
};

CriticalSection::CriticalSection() : native_(new Native) { ::InitializeCriticalSection(&native_->section); }

CriticalSection::~CriticalSection() {
    ::DeleteCriticalSection(&native_->section);
    delete native_;
}

void CriticalSection::Enter() { ::EnterCriticalSection(&native_->section); }
void CriticalSection::Leave() { ::LeaveCriticalSection(&native_->section); }

// --- Ids, environment, time ---

namespace native {

std::uint32_t ProcessId() { return static_cast<std::uint32_t>(::GetCurrentProcessId()); }
std::uint32_t ThreadId() { return static_cast<std::uint32_t>(::GetCurrentThreadId()); }

std::tm LocalTime() {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    TIME_ZONE_INFORMATION zone;
    const DWORD zoneState = ::GetTimeZoneInformation(&zone);
    std::tm result{};
    result.tm_year = now.wYear - 1900;
    result.tm_mon = now.wMonth - 1;
    result.tm_mday = now.wDay;
    result.tm_hour = now.wHour;
    result.tm_min = now.wMinute;
    result.tm_sec = now.wSecond;
    result.tm_wday = now.wDayOfWeek;
    result.tm_yday = DayOfYear(now.wYear, now.wMonth, now.wDay);
    result.tm_isdst = zoneState == TIME_ZONE_ID_DAYLIGHT ? 1 : 0;
    return result;
}

bool TimeFormatAccepted(const std::string& format) {
    // The C runtime's strftime treats an unknown conversion as an invalid
    // parameter, which ends the process; such a format gives no time text.
    static const char known[] = "aAbBcdHIjmMpSUwWxXyYzZ%";
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            continue;
        }
        ++i;
        if (i < format.size() && format[i] == '#') {
            ++i;
        }
        if (i >= format.size() || std::strchr(known, format[i]) == nullptr) {
            return false;
        }
    }
    return true;
}

EventSink& EventLog() {
    static WindowsEventLog sink;
    return sink;
}

}  // namespace native

std::string EnvironmentValue(const char* name) {
    if (!name) {
        return std::string();
    }
    std::string value;
    DWORD needed = ::GetEnvironmentVariableA(name, nullptr, 0);
    while (needed > 0) {
        value.resize(needed);
        const DWORD length = ::GetEnvironmentVariableA(name, &value[0], needed);
        if (length < needed) {
            value.resize(length);
            return value;
        }
        needed = length;  // the value grew in between
    }
    return std::string();
}

// --- Text conversion ---

std::u16string AnsiToUtf16(const std::string& text) {
    if (text.empty()) {
        return std::u16string();
    }
    const int size = text.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    if (length <= 0) {
        return std::u16string();
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, &wide[0], length);
    return std::u16string(wide.begin(), wide.end());
}

// --- Files: the C runtime's behaviour ---

bool FileExists(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) {
        return false;
    }
    std::fclose(file);
    return true;
}

bool FileSize(const std::string& path, std::int64_t& size) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return false;
    }
    bool known = false;
    if (::_fseeki64(file, 0, SEEK_END) == 0) {
        const long long position = ::_ftelli64(file);
        if (position >= 0) {
            size = position;
            known = true;
        }
    }
    std::fclose(file);
    return known;
}

bool RemoveFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

bool RenameNoReplace(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING an existing target makes the move fail.
    return ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_COPY_ALLOWED) != 0;
}

std::vector<std::int64_t> NumberedSiblings(const std::string& path, std::int64_t maxNumber) {
    std::vector<std::int64_t> numbers;
    const std::size_t slash = path.find_last_of("\\/:");
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA((path + ".*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return numbers;
    }
    do {
        const std::string name = found.cFileName;
        std::int64_t number = 0;
        if (name.size() > base.size() && name[base.size()] == '.' &&
            ::CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, name.c_str(), static_cast<int>(base.size()),
                             base.c_str(), static_cast<int>(base.size())) == CSTR_EQUAL &&
            native::ParseBackupNumber(name, base.size() + 1, maxNumber, number)) {
            numbers.push_back(number);
        }
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    return numbers;
}

// --- Text-mode append file ---

TextAppendFile::~TextAppendFile() { Close(); }

bool TextAppendFile::Open(const std::string& path) {
    Close();
    file_ = std::fopen(path.c_str(), "at");
    return file_ != nullptr;
}

bool TextAppendFile::Write(const std::string& text) {
    if (!file_) {
        return false;
    }
    return std::fwrite(text.data(), 1, text.size(), file_) == text.size();
}

bool TextAppendFile::Close() {
    if (!file_) {
        return true;
    }
    const int result = std::fclose(file_);
    file_ = nullptr;
    return result == 0;
}

}  // namespace platform
}  // namespace quillet

#endif
