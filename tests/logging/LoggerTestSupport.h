/*
 * Gives each logger test a private folder and swaps the platform layer's clock, id and event hooks
 * for fixed ones, so that expected log lines can be written as literal text. SetUp installs the
 * hooks and TearDown takes them out; they are set through free functions rather than on a logger,
 * so they apply to whatever logger the test creates in between. Config builds the record a test
 * hands to its logger, Line builds the text expected in the file, and ReadFile fetches what is
 * really there.
 */
#pragma once

// Fixture for the logger tests: a fixed local time, fixed ids, a recording
// event sink and a temporary folder of its own for every test.

// GoogleTest's FAIL() would hide the logger's FAIL entry point.
#define GTEST_DONT_DEFINE_FAIL 1

#include "logging/Logger.h"
#include "logging/Platform.h"
#include "logging/Quillet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace logging_test {

namespace platform = quillet::platform;

struct RecordedEvent {
    std::u16string source;
    platform::EventType type;
    std::uint16_t category;
    std::uint32_t eventId;
    std::u16string text;
};

class RecordingEventSink : public platform::EventSink {
public:
    void* RegisterSource(const std::u16string& sourceName) override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++registrations;
        // The attempt is counted before the refusal, so registrations can exceed the number of
        // handles given out.
        if (refuseRegistration) {
            return nullptr;
        }
        // push_back on a deque does not move the elements already there, and nothing is erased, so
        // earlier handles stay valid as long as the sink lives.
        names_.push_back(sourceName);
        return &names_.back();  // a distinct handle per registration
    }

    void Report(void* source, platform::EventType type, std::uint16_t category, std::uint32_t eventId,
                const std::u16string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // The handle is read as a string, so it must be one that RegisterSource returned, not the
        // null of a refusal.
        events.push_back({*static_cast<std::u16string*>(source), type, category, eventId, text});
    }

    void DeregisterSource(void*) override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++deregistrations;
    }

    bool refuseRegistration = false;
    int registrations = 0;
    int deregistrations = 0;
    std::vector<RecordedEvent> events;

private:
    std::mutex mutex_;
    std::deque<std::u16string> names_;  // stable addresses serve as handles
};

// 2024-05-01 13:45:10, a Wednesday.
inline std::tm TestTime() {
    // tm counts years from 1900 and months and year days from 0: May is 4, and 1 May of a leap
    // year is day 31 + 29 + 31 + 30 = 121.
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 4;
    t.tm_mday = 1;
    t.tm_hour = 13;
    t.tm_min = 45;
    t.tm_sec = 10;
    t.tm_wday = 3;
    t.tm_yday = 121;
    return t;
}

// "[2024-05-01 13:45:10]\t[4242/17]\t[" is what every test line starts with.
constexpr std::uint32_t kTestPid = 4242;
constexpr std::uint32_t kTestTid = 17;

inline std::string Line(const std::string& level, const std::string& message) {
    return "[2024-05-01 13:45:10]\t[4242/17]\t[" + level + "]\t" + message;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    // Binary mode keeps CR LF as stored. A file that cannot be opened reads as an empty string, so
    // an empty result does not prove that the file exists.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

template <std::size_t N>
void SetText(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    // At most N - 1 bytes land on the zeroed field, so a terminating NUL remains: with N = 4,
    // "abcde" is stored as "abc".
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillet-XXXXXX").string();
        // mkdtemp writes the unique name over the X characters, so it needs a writable buffer.
        ASSERT_NE(::mkdtemp(&pattern[0]), nullptr);
        dir_ = pattern;
        platform::SetLocalTimeSource(TestTime);
        platform::SetIdSource([] { return kTestPid; }, [] { return kTestTid; });
        platform::SetEventSink(&sink_);
    }

    void TearDown() override {
        // The sink is a member of this fixture, so the platform must let go of its address before
        // the fixture is destroyed.
        platform::SetEventSink(nullptr);
        platform::SetIdSource(nullptr, nullptr);
        platform::SetLocalTimeSource(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // A record as the application fills it: to the file in the test folder,
    // every level, no rotation, source "QuilletTest".
    LoggerConfiguration Config(std::uint8_t destinations = QUILLET_TO_FILE, std::int32_t minimumLevel = 0) const {
        LoggerConfiguration c;
        std::memset(&c, 0, sizeof c);
        c.destinations = destinations;
        c.minimumLevel = minimumLevel;
        SetText(c.logFilePath, LogPath().string());
        SetText(c.timeFormat, "%Y-%m-%d %H:%M:%S");
        c.maxFileSize = 5 * 1024 * 1024;
        c.numberOfBackups = 1;
        c.rotate = 0;
        SetText(c.eventSourceName, "QuilletTest");
        return c;
    }

    std::filesystem::path LogPath() const { return dir_ / "Log"; }
    std::filesystem::path Backup(int n) const { return dir_ / ("Log." + std::to_string(n)); }

    std::filesystem::path dir_;
    RecordingEventSink sink_;
};

}  // namespace logging_test
