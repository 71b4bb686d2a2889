/*
 * Turns each accepted message into one text line and offers it to the sinks whose destination bits
 * are set. The file sink works under a lock: it rotates a log that has grown past its limit, then
 * opens, appends and closes. The event-log sink registers its source anew for each event. A sink's
 * failure costs only its own copy of the line, and the caller is not told.
 */
#include "logging/Logger.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iostream>

// Callers fill this record and Configure reads it field by field, so a shifted offset would make
// both sides disagree about the contents. The one-byte rotate flag at 528 puts the source name at
// the odd offset 529.
static_assert(offsetof(LoggerConfiguration, destinations) == 0, "record layout");
static_assert(offsetof(LoggerConfiguration, minimumLevel) == 4, "record layout");
static_assert(offsetof(LoggerConfiguration, logFilePath) == 8, "record layout");
static_assert(offsetof(LoggerConfiguration, timeFormat) == 264, "record layout");
static_assert(offsetof(LoggerConfiguration, maxFileSize) == 520, "record layout");
static_assert(offsetof(LoggerConfiguration, numberOfBackups) == 524, "record layout");
static_assert(offsetof(LoggerConfiguration, rotate) == 528, "record layout");
static_assert(offsetof(LoggerConfiguration, eventSourceName) == 529, "record layout");

namespace platform = quillet::platform;

namespace {

const char* const kLevelNames[] = {"TRACE", "DEBUG", "INFO", "WARN", "FAIL"};
constexpr int kLevelCount = 5;
// Events start at INFO; this is also the offset into the event type table in ReportToEventLog.
constexpr int kFirstEventLevel = 2;
constexpr std::uint32_t kEventId = 123;
constexpr std::size_t kTimeBufferSize = 30;  // at most 29 characters of time text

// Up to this many backups the rotation looks at every numbered name in turn;
// above it only at the names that are present, so a huge count cannot stall
// every line.
constexpr std::int32_t kBackupsCheckedOneByOne = 1024;

// Accepts a field filled to its last byte without a terminator: the search stops at N, and all N
// characters are then taken.
template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
    const void* end = std::memchr(field, '\0', N);
    const std::size_t length = end ? static_cast<std::size_t>(static_cast<const char*>(end) - field) : N;
    return std::string(field, length);
}

std::string BackupName(const std::string& path, std::int64_t number) {
    return path + "." + std::to_string(number);
}

// Holds an event source for one scope, so it is deregistered even when the report throws. Copying
// is disabled because a copy would deregister the same source twice.
class EventSourceRegistration {
public:
    EventSourceRegistration(platform::EventSink& sink, const std::u16string& name)
        : sink_(sink), source_(sink.RegisterSource(name)) {}
    ~EventSourceRegistration() {
        if (source_) {
            sink_.DeregisterSource(source_);
        }
    }
    EventSourceRegistration(const EventSourceRegistration&) = delete;
    EventSourceRegistration& operator=(const EventSourceRegistration&) = delete;
    void* Source() const { return source_; }

private:
    platform::EventSink& sink_;
    void* source_;
};

}  // namespace

Logger::Logger()
    : destinations_(QUILLET_TO_FILE),
      minimumLevel_(2),
      logFilePath_(platform::EnvironmentValue("APPDATA") + "\\QX AWG\\Log"),
      timeFormat_("%Y-%m-%d %H:%M:%S"),
      maxFileSize_(5 * 1024 * 1024),
      numberOfBackups_(1),
      rotate_(true),
      eventSourceName_("Logger") {}

Logger::~Logger() { stream_.Close(); }

// The language makes this first-use initialisation thread-safe. The object is deliberately left
// undeleted, so code that runs during process exit can still log.
Logger& Logger::Instance() {
    static Logger* const instance = new Logger();
    return *instance;
}

// A new path applies from the next line, since the file is closed between lines. Numbers are
// stored as given: a minimum level above 4 silences everything, and a negative one lets all five
// levels through.
void Logger::Configure(const LoggerConfiguration& configuration) {
    destinations_ = configuration.destinations;
    minimumLevel_ = configuration.minimumLevel;
    logFilePath_ = FieldText(configuration.logFilePath);
    timeFormat_ = FieldText(configuration.timeFormat);
    maxFileSize_ = configuration.maxFileSize;
    numberOfBackups_ = configuration.numberOfBackups;
    rotate_ = configuration.rotate != 0;
    eventSourceName_ = FieldText(configuration.eventSourceName);
}

void Logger::Log(int level, const std::string& message) {
    // The range test also protects the kLevelNames lookup in BuildLine.
    if (level < 0 || level >= kLevelCount || level < minimumLevel_) {
        return;
    }
    // Built once, so every sink shows the same time and ids.
    const std::string line = BuildLine(level, message);
    // Each sink on its own: one that fails does not stop the others.
    if (destinations_ & QUILLET_TO_FILE) {
        try {
            WriteToFile(line);
        } catch (...) {
        }
    }
    if (destinations_ & QUILLET_TO_CONSOLE) {
        try {
            WriteToConsole(line);
        } catch (...) {
        }
    }
    if (destinations_ & QUILLET_TO_EVENT_LOG) {
        try {
            ReportToEventLog(level, line);
        } catch (...) {
        }
    }
}

// Gives "[time]", "[1200/77]", "[WARN]" and the message, separated by tabs. If the time cannot be
// formatted, the first brackets are empty.
std::string Logger::BuildLine(int level, const std::string& message) const {
    std::string line;
    // 64 is the longest possible prefix: 29 characters of time, two ids of 10 digits, a 5-letter
    // level and 10 characters of brackets, tabs and slash.
    line.reserve(64 + message.size());
    line += '[';
    line += platform::FormatLocalTime(timeFormat_, kTimeBufferSize);
    line += "]\t[";
    line += std::to_string(platform::ProcessId());
    line += '/';
    line += std::to_string(platform::ThreadId());
    line += "]\t[";
    line += kLevelNames[level];
    line += "]\t";
    line += message;
    return line;
}

void Logger::WriteToFile(const std::string& line) {
    const std::string text = line + "\n";
    // Held from the size check to the close, so two threads cannot both rotate or write into a
    // file that is being renamed.
    platform::CriticalSectionGuard guard(fileLock_);
    std::int64_t size = 0;
    // The size is tested before the new line is added, so a log may end up past the limit by its
    // last line. With the default of 5242880 bytes, a file of exactly that size still takes
    // another line.
    if (rotate_ && platform::FileExists(logFilePath_) && platform::FileSize(logFilePath_, size) &&
        size > static_cast<std::int64_t>(maxFileSize_)) {
        Rotate();
    }
    // Fails, for example, when the folder is missing, since opening creates only the file.
    if (!stream_.Open(logFilePath_)) {
        return;  // dropped for this sink only
    }
    stream_.Write(text);
    stream_.Close();
}

// Moves every backup up by one and the log itself to ".1". With three backups, ".3" is removed,
// ".2" becomes ".3", ".1" becomes ".2", and the log becomes ".1". The highest number must go
// first, because the rename refuses a name that is still taken. Called with fileLock_ held.
void Logger::Rotate() {
    const std::int32_t backups = numberOfBackups_;
    if (backups <= 0) {
        // No backups are kept: the full log is removed and the line starts a
        // new one. (Moving it to ".1" would leave a file that no later
        // rotation removes and that blocks every later move.)
        stream_.Close();
        platform::RemoveFile(logFilePath_);
        return;
    }
    auto shift = [&](std::int64_t number) {
        const std::string backup = BackupName(logFilePath_, number);
        if (!platform::FileExists(backup)) {
            return;
        }
        if (number == backups) {
            platform::RemoveFile(backup);
        } else {
            platform::RenameNoReplace(backup, BackupName(logFilePath_, number + 1));
        }
    };
    if (backups <= kBackupsCheckedOneByOne) {
        for (std::int64_t number = backups; number >= 1; --number) {
            shift(number);
        }
    } else {
        // The names come back in no particular order, so they are sorted and then walked from the
        // highest down.
        std::vector<std::int64_t> present = platform::NumberedSiblings(logFilePath_, backups);
        std::sort(present.begin(), present.end());
        present.erase(std::unique(present.begin(), present.end()), present.end());
        for (auto it = present.rbegin(); it != present.rend(); ++it) {
            shift(*it);
        }
    }
    if (platform::FileExists(logFilePath_)) {
        // Windows does not rename a file that is still held open here. If the move fails, the log
        // stays in place and the next line is appended to it.
        stream_.Close();
        platform::RenameNoReplace(logFilePath_, BackupName(logFilePath_, 1));
    }
}

void Logger::WriteToConsole(const std::string& line) const {
    // The line and its newline in one insertion: lines that threads log at
    // the same time never interleave.
    const std::string text = line + "\n";
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cout.flush();
}

// TRACE and DEBUG never reach the event log. The others index the table from INFO, so WARN (3)
// takes entry 1, Warning.
void Logger::ReportToEventLog(int level, const std::string& line) const {
    if (level < kFirstEventLevel) {
        return;
    }
    static const platform::EventType types[] = {platform::EventType::Information, platform::EventType::Warning,
                                                platform::EventType::Error};
    platform::EventSink& sink = platform::ActiveEventSink();
    // Must outlive the Report call below, which uses the source handle it owns.
    EventSourceRegistration registration(sink, platform::AnsiToUtf16(eventSourceName_));
    if (!registration.Source()) {
        return;  // the event is dropped
    }
    sink.Report(registration.Source(), types[level - kFirstEventLevel], 0, kEventId, platform::AnsiToUtf16(line));
}
