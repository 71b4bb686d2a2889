#pragma once

#include "logging/Platform.h"
#include "logging/Quillet.h"

#include <cstdint>
#include <string>

// The process-wide logger behind the exported functions: builds one line per
// message at or above the minimum level and hands it to the file, console and
// event-log sinks chosen by the destination bits.
class Logger {
public:
    // Applies the default configuration: file only, from INFO, the file
    // "%APPDATA%\QX AWG\Log" rotated above 5 MiB into one backup.
    Logger();
    virtual ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // The one logger of the process, created on first use and never destroyed.
    static Logger& Instance();

    // Replaces the whole configuration with the record's fields.
    void Configure(const LoggerConfiguration& configuration);
    // Levels 0 (TRACE) to 4 (FAIL); any other level is ignored.
    void Log(int level, const std::string& message);

private:
    std::string BuildLine(int level, const std::string& message) const;
    void WriteToFile(const std::string& line);
    void WriteToConsole(const std::string& line) const;
    void ReportToEventLog(int level, const std::string& line) const;
    void Rotate();

    quillet::platform::TextAppendFile stream_;  // closed between lines
    std::uint8_t destinations_;
    std::int32_t minimumLevel_;
    std::string logFilePath_;
    std::string timeFormat_;
    std::int32_t maxFileSize_;
    std::int32_t numberOfBackups_;
    bool rotate_;
    std::string eventSourceName_;
    quillet::platform::CriticalSection fileLock_;  // guards the file sink
};
