/*
 * Runs the logger under simultaneous writers and checks the stored text for lines that are torn,
 * lost or repeated. Two tests call the global CONFIGURE and INFO functions with many threads; the
 * last gives a parent and its forked child a Logger each on the same path. The writers must have
 * finished before the output is read, since the expected counts hold only for a complete record.
 */
#include "LoggerTestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <set>
#include <sstream>
#include <thread>

using namespace logging_test;

namespace {

// Lines ended by `newline`; `whole` is false when text follows the last one.
std::vector<std::string> SplitLines(const std::string& text, const std::string& newline, bool& whole) {
    // Text after the last newline is dropped and only reported: "a\r\nb" gives {"a"} with whole
    // false, while empty text gives no lines with whole true. The newline must not be empty, or
    // start would never move on.
    std::vector<std::string> lines;
    whole = true;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(newline, start);
        if (end == std::string::npos) {
            whole = false;
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + newline.size();
    }
    return lines;
}

std::vector<std::string> SplitLines(const std::string& text, bool& whole) { return SplitLines(text, "\r\n", whole); }

}  // namespace

TEST_F(LoggerTest, SixteenThreadsWriteWholeLinesToTheConsoleAndTheFile) {
    // The file stores its newline as carriage return and line feed.
    struct Sink {
        const char* name;
        std::uint8_t destination;
        const char* newline;
    } sinks[] = {{"console", QUILLET_TO_CONSOLE, "\n"}, {"file", QUILLET_TO_FILE, "\r\n"}};
    constexpr int kThreads = 16;
    constexpr int kLines = 2000;
    // Thread and line number make all 32,000 messages distinct, so a repeated line can be told
    // from a valid one.
    std::set<std::string> expected;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kLines; ++i) {
            expected.insert(Line("INFO", "thread " + std::to_string(t) + " line " + std::to_string(i)));
        }
    }
    for (const auto& sink : sinks) {
        SCOPED_TRACE(sink.name);
        LoggerConfiguration config = Config(sink.destination);
        config.rotate = 1;
        // Rotation stays switched on, but the limit is far above what these lines need, so they
        // all remain in one file.
        config.maxFileSize = INT_MAX;
        CONFIGURE(&config);
        const bool console = sink.destination == QUILLET_TO_CONSOLE;
        if (console) testing::internal::CaptureStdout();
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < kLines; ++i) {
                    INFO(("thread " + std::to_string(t) + " line " + std::to_string(i)).c_str());
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        const std::string text = console ? testing::internal::GetCapturedStdout() : ReadFile(LogPath());
        bool whole = false;
        const auto lines = SplitLines(text, sink.newline, whole);
        EXPECT_TRUE(whole);
        // Every line one whole message, and each message once: no line torn or joined.
        std::set<std::string> seen;
        std::size_t broken = 0;
        std::string firstBroken;
        for (const auto& line : lines) {
            // A torn or joined line is not in expected, and a second copy fails the insert. Lost
            // lines show up only in the size checks below.
            if (expected.count(line) == 0 || !seen.insert(line).second) {
                if (broken++ == 0) firstBroken = line;
            }
        }
        EXPECT_EQ(broken, 0u) << "first: \"" << firstBroken << "\"";
        EXPECT_EQ(seen.size(), expected.size());
        EXPECT_EQ(lines.size(), expected.size());
    }
}

TEST_F(LoggerTest, ThreadsRotateOnceForEachFullFile) {
    // 60-byte lines, rotation above 600 bytes: every backup holds exactly 11
    // lines. A rotation run twice, or a size test raced by a write, would
    // leave a shorter or longer one.
    LoggerConfiguration config = Config();
    config.rotate = 1;
    // Ten lines make exactly 600 bytes, which is not above the limit; the eleventh makes 660, so
    // the next write rotates first. The 1,600 lines fill 145 files and leave 5 lines in the live
    // one.
    config.maxFileSize = 600;
    config.numberOfBackups = 3;
    CONFIGURE(&config);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i) {
                INFO("nineteen characters");
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(ReadFile(Backup(n)).size(), 660u);
    }
    EXPECT_EQ(ReadFile(LogPath()).size() % 60, 0u);
}

TEST_F(LoggerTest, TwoProcessesAppendToOneFile) {
    platform::SetIdSource(nullptr, nullptr);  // the real process ids
    LoggerConfiguration config = Config();
    auto logLines = [&config](const char* who) {
        Logger logger;
        logger.Configure(config);
        for (int i = 0; i < 300; ++i) {
            logger.Log(2, who);
        }
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Leaves without returning into the test framework or flushing stdio buffers inherited
        // from the parent.
        logLines("child");
        ::_exit(0);
    }
    logLines("parent");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));

    bool whole = false;
    const auto lines = SplitLines(ReadFile(LogPath()), whole);
    EXPECT_TRUE(whole);
    ASSERT_EQ(lines.size(), 600u);
    int fromParent = 0;
    int fromChild = 0;
    const std::string parentId = "\t[" + std::to_string(::getpid()) + "/";
    const std::string childId = "\t[" + std::to_string(child) + "/";
    for (const auto& line : lines) {
        // The size test keeps size() - 7 from wrapping below zero, as compare throws for a
        // position past the end. Id and text must both match, so a line mixed from the two
        // processes counts for neither.
        if (line.find(parentId) != std::string::npos && line.size() > 6 &&
            line.compare(line.size() - 7, 7, "\tparent") == 0) {
            ++fromParent;
        } else if (line.find(childId) != std::string::npos && line.size() > 5 &&
                   line.compare(line.size() - 6, 6, "\tchild") == 0) {
            ++fromChild;
        }
    }
    EXPECT_EQ(fromParent, 300);
    EXPECT_EQ(fromChild, 300);
}
