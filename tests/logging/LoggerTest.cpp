/*
 * Checks what the logger writes to the file, the console and the event log for given settings, and
 * the binary shape it offers to callers. Most tests build a LoggerConfiguration, pass it to
 * CONFIGURE, log through the global level functions and compare the results with text built by
 * Line. The file ends lines with CR LF and the console with a bare line feed, so the two are
 * compared separately. Events go to the fixture's sink_, which counts registrations and keeps each
 * event.
 */
#include "LoggerTestSupport.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <functional>

using namespace logging_test;

namespace {

std::string WithCrLf(std::initializer_list<std::string> lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

}  // namespace

TEST_F(LoggerTest, DefaultsWriteInfoWarnFailToTheFileOnlyAndRotateAboveFiveMiB) {
    const char* saved = std::getenv("APPDATA");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    const std::string previous = saved ? saved : "";
    // The default path is %APPDATA%\QX AWG\Log; '\' separates folders here too.
    std::filesystem::create_directories(dir_ / "app" / "QX AWG");
    ::setenv("APPDATA", (dir_ / "app").c_str(), 1);
    const auto log = dir_ / "app" / "QX AWG" / "Log";
    // One byte above 5 MiB, so the first write has to move this file to ".1" before it starts a
    // new one.
    WriteFile(log, std::string(5 * 1024 * 1024 + 1, 'x'));

    testing::internal::CaptureStdout();
    {
        Logger logger;
        // No Configure call is made, so the built-in settings apply: levels 0 and 1 are dropped,
        // and 2 to 4 become INFO, WARN and FAIL.
        for (int level = 0; level <= 4; ++level) {
            logger.Log(level, "m" + std::to_string(level));
        }
    }
    const std::string console = testing::internal::GetCapturedStdout();
    if (saved) {
        ::setenv("APPDATA", previous.c_str(), 1);
    } else {
        ::unsetenv("APPDATA");
    }

    EXPECT_EQ(ReadFile(log), WithCrLf({Line("INFO", "m2"), Line("WARN", "m3"), Line("FAIL", "m4")}));
    EXPECT_EQ(std::filesystem::file_size(log.string() + ".1"), 5u * 1024 * 1024 + 1);
    EXPECT_EQ(console, "");
    EXPECT_EQ(sink_.registrations, 0);
}

TEST_F(LoggerTest, EachLevelReachesFileConsoleAndEventLogAsConfigured) {
    // A minimum of 0 lets TRACE through, so each destination sees the lowest level too.
    const LoggerConfiguration config = Config(QUILLET_TO_FILE | QUILLET_TO_CONSOLE | QUILLET_TO_EVENT_LOG, 0);
    CONFIGURE(&config);

    struct Case {
        void (*function)(const char*);
        const char* name;
        // When this is false the loop moves on before it compares type, so the empty type in those
        // rows is never used.
        bool event;
        platform::EventType type;
    };
    const Case cases[] = {
        {TRACE, "TRACE", false, {}},
        {DEBUG, "DEBUG", false, {}},
        {INFO, "INFO", true, platform::EventType::Information},
        {WARN, "WARN", true, platform::EventType::Warning},
        {FAIL, "FAIL", true, platform::EventType::Error},
    };
    std::string expectedFile;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t eventsBefore = sink_.events.size();
        testing::internal::CaptureStdout();
        c.function("motor \xC2\xB5 stalled");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), Line(c.name, "motor \xC2\xB5 stalled") + "\n");
        expectedFile += Line(c.name, "motor \xC2\xB5 stalled") + "\r\n";
        if (!c.event) {
            EXPECT_EQ(sink_.events.size(), eventsBefore);
            continue;
        }
        ASSERT_EQ(sink_.events.size(), eventsBefore + 1);
        const RecordedEvent& e = sink_.events.back();
        EXPECT_EQ(e.source, u"QuilletTest");
        EXPECT_EQ(e.type, c.type);
        EXPECT_EQ(e.category, 0);
        EXPECT_EQ(e.eventId, 123u);
        // Copying char by char into UTF-16 is right only for ASCII, so the line is built up to
        // "motor " and the rest is added as a UTF-16 literal. The two UTF-8 bytes C2 B5 must
        // arrive as the single unit 00B5.
        const std::string line = Line(c.name, "motor ");
        EXPECT_EQ(e.text, std::u16string(line.begin(), line.end()) + u"\u00B5 stalled");
    }
    EXPECT_EQ(ReadFile(LogPath()), expectedFile);
    // The source is registered and released once for each event, not once per configuration: three
    // events give three of both.
    EXPECT_EQ(sink_.registrations, 3);
    EXPECT_EQ(sink_.deregistrations, 3);
}

TEST_F(LoggerTest, MinimumLevelIsComparedSigned) {
    struct Case {
        // Read as unsigned, -1 would be 4294967295 and silence every level; compared as signed, it
        // lets all five through.
        std::int32_t minimum;
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {5, {}},
        {INT_MAX, {}},
        {3, {"WARN", "FAIL"}},
        {-1, {"TRACE", "DEBUG", "INFO", "WARN", "FAIL"}},
        {INT_MIN, {"TRACE", "DEBUG", "INFO", "WARN", "FAIL"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minimum);
        // The logger appends, so lines from the previous case would otherwise still be in the
        // file.
        std::filesystem::remove(LogPath());
        const LoggerConfiguration config = Config(QUILLET_TO_FILE, c.minimum);
        CONFIGURE(&config);
        TRACE("x");
        DEBUG("x");
        INFO("x");
        WARN("x");
        FAIL("x");
        std::string expected;
        for (const auto& name : c.written) {
            expected += Line(name, "x") + "\r\n";
        }
        EXPECT_EQ(ReadFile(LogPath()), expected);
    }
}

TEST_F(LoggerTest, MessagesAreWrittenAsTheyStand) {
    const LoggerConfiguration config = Config(QUILLET_TO_FILE | QUILLET_TO_CONSOLE);
    CONFIGURE(&config);
    testing::internal::CaptureStdout();
    // A null message is logged like an empty one: the line keeps its fields and has no text after
    // them.
    INFO(nullptr);
    INFO("");
    INFO("two\nlines %s %d\t\\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              Line("INFO", "") + "\n" + Line("INFO", "") + "\n" + Line("INFO", "two\nlines %s %d\t\\n") + "\n");
    // Text mode stores every line feed of the line as CR LF.
    EXPECT_EQ(ReadFile(LogPath()),
              Line("INFO", "") + "\r\n" + Line("INFO", "") + "\r\n" + Line("INFO", "two\r\nlines %s %d\t\\n") + "\r\n");
}

TEST_F(LoggerTest, UnwritableFileDropsTheLineForTheFileOnly) {
    // Three ways for the open to fail: a folder that does not exist, an empty path, and a path
    // that is itself a folder.
    for (const std::string& path : {(dir_ / "missing" / "Log").string(), std::string(), dir_.string()}) {
        SCOPED_TRACE(path);
        LoggerConfiguration config = Config(QUILLET_TO_FILE | QUILLET_TO_CONSOLE | QUILLET_TO_EVENT_LOG);
        SetText(config.logFilePath, path);
        CONFIGURE(&config);
        const std::size_t eventsBefore = sink_.events.size();
        testing::internal::CaptureStdout();
        WARN("w");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), Line("WARN", "w") + "\n");
        EXPECT_EQ(sink_.events.size(), eventsBefore + 1);
    }
    // The logger must not create missing folders on the way to its file.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

TEST_F(LoggerTest, EventIsDroppedWhenTheSourceCannotBeRegistered) {
    sink_.refuseRegistration = true;
    const LoggerConfiguration config = Config(QUILLET_TO_FILE | QUILLET_TO_EVENT_LOG);
    CONFIGURE(&config);
    FAIL("f");
    EXPECT_EQ(sink_.registrations, 1);
    EXPECT_TRUE(sink_.events.empty());
    // Nothing was registered, so there is no handle to release; the one attempt above is still
    // counted.
    EXPECT_EQ(sink_.deregistrations, 0);
    EXPECT_EQ(ReadFile(LogPath()), Line("FAIL", "f") + "\r\n");
}

TEST_F(LoggerTest, TimeFieldHoldsAtMostTwentyNineCharacters) {
    struct Case {
        const char* format;
        const char* field;
    };
    const Case cases[] = {
        {"%Y-%m-%d %H:%M:%S", "2024-05-01 13:45:10"},
        {"%A %d %B %Y, %H:%M", "Wednesday 01 May 2024, 13:45"},
        {"%Y-%m-%d %H:%M:%S 0123456789", ""},                              // 30: too long
        {"%Y-%m-%d %H:%M:%S 012345678", "2024-05-01 13:45:10 012345678"},  // 29: fits
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        std::filesystem::remove(LogPath());
        LoggerConfiguration config = Config();
        SetText(config.timeFormat, c.format);
        CONFIGURE(&config);
        INFO("t");
        const std::string field = c.field;
        // A time text that does not fit leaves the brackets empty instead of being cut short, and
        // the rest of the line is still written.
        EXPECT_EQ(ReadFile(LogPath()), "[" + field + "]\t[4242/17]\t[INFO]\tt\r\n");
    }
}

TEST_F(LoggerTest, ConfigureCopiesTextsAndReadsThemWithinTheirArrays) {
    // On the heap and exactly sized, so a read past the record is caught.
    auto* record = new LoggerConfiguration(Config(QUILLET_TO_FILE | QUILLET_TO_EVENT_LOG));
    // Fills both arrays to the last byte, leaving no terminator. The 256 characters of time text
    // exceed the limit of 29, so the field comes out empty, while the source name is used at its
    // full 256.
    std::memset(record->timeFormat, 'x', sizeof record->timeFormat);
    std::memset(record->eventSourceName, 'S', sizeof record->eventSourceName);
    CONFIGURE(record);
    // Had CONFIGURE kept a pointer to the record, the path would now be empty and the line below
    // would not reach the file.
    std::memset(record->logFilePath, 0, sizeof record->logFilePath);
    delete record;

    WARN("w");
    EXPECT_EQ(ReadFile(LogPath()), "[]\t[4242/17]\t[WARN]\tw\r\n");
    ASSERT_EQ(sink_.events.size(), 1u);
    EXPECT_EQ(sink_.events[0].source, std::u16string(256, u'S'));

    CONFIGURE(nullptr);  // changes nothing
    WARN("again");
    EXPECT_EQ(ReadFile(LogPath()), "[]\t[4242/17]\t[WARN]\tw\r\n[]\t[4242/17]\t[WARN]\tagain\r\n");
}

TEST(LoggerRecord, FieldOffsetsMatchTheBinaryInterface) {
    // Callers fill this record by position, so a moved or resized field would make them write into
    // the wrong one. Each text takes 256 bytes, as in 8 + 256 = 264, and the one-byte rotate puts
    // the source name at the odd offset 529.
    EXPECT_EQ(offsetof(LoggerConfiguration, destinations), 0u);
    EXPECT_EQ(offsetof(LoggerConfiguration, minimumLevel), 4u);
    EXPECT_EQ(offsetof(LoggerConfiguration, logFilePath), 8u);
    EXPECT_EQ(offsetof(LoggerConfiguration, timeFormat), 264u);
    EXPECT_EQ(offsetof(LoggerConfiguration, maxFileSize), 520u);
    EXPECT_EQ(offsetof(LoggerConfiguration, numberOfBackups), 524u);
    EXPECT_EQ(offsetof(LoggerConfiguration, rotate), 528u);
    EXPECT_EQ(offsetof(LoggerConfiguration, eventSourceName), 529u);
}

TEST(LoggerExports, EntryPointsHavePlainCNames) {
    for (const char* name : {"CONFIGURE", "TRACE", "DEBUG", "INFO", "WARN", "FAIL"}) {
        // dlsym compares names exactly as exported, so a function with C++ linkage would be stored
        // under a mangled name and give null here. The symbols must also be visible to the dynamic
        // linker.
        EXPECT_NE(::dlsym(RTLD_DEFAULT, name), nullptr) << name;
    }
}
