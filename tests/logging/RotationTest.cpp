/*
 * Drives a real logger against a small size limit and compares the log and its numbered backups
 * byte for byte. Start configures the logger, Write logs numbered messages, and Stored builds the
 * content expected for a list of those numbers. The limit is compared with the size the file has
 * before the new line is added, so a file can end up larger than the limit and is moved away only
 * by the next write. Tests that need a full log at once place a file of 101 bytes before they
 * start.
 */
#include "LoggerTestSupport.h"

#include <climits>

using namespace logging_test;

namespace {

class RotationTest : public LoggerTest {
protected:
    // May be called again on the same logger, as the looping tests do; each call hands over a
    // complete new configuration.
    void Start(std::int32_t maxFileSize, std::int32_t backups, bool rotate = true) {
        LoggerConfiguration config = Config();
        config.maxFileSize = maxFileSize;
        config.numberOfBackups = backups;
        config.rotate = rotate ? 1 : 0;
        logger_.Configure(config);
    }

    // A message whose file line is 60 bytes with its CR LF.
    static std::string Message(int n) {
        std::string m = "message " + std::to_string(n);
        // The prefix up to the last tab takes 21 + 1 + 9 + 1 + 6 + 1 = 39 bytes with level INFO;
        // 19 bytes of message and CR LF make 60. Padding keeps this true for numbers of any length
        // used here.
        m.resize(19, '.');
        return m;
    }
    static std::string Stored(std::initializer_list<int> numbers) {
        std::string text;
        for (int n : numbers) {
            text += Line("INFO", Message(n)) + "\r\n";
        }
        return text;
    }
    // Level 2 is the one that appears as INFO, which Stored relies on.
    void Write(int n) { logger_.Log(2, Message(n)); }

    Logger logger_;
};

}  // namespace

TEST_F(RotationTest, SixtyByteLinesRotateAtTheThirdLineAndKeepTwoBackups) {
    // The rotation points below depend on this length, so a changed line format fails here first.
    ASSERT_EQ(Stored({1}).size(), 60u);
    Start(100, 2);
    Write(1);
    Write(2);
    EXPECT_EQ(ReadFile(LogPath()), Stored({1, 2}));
    EXPECT_FALSE(std::filesystem::exists(Backup(1)));

    Write(3);  // 120 > 100: Log becomes Log.1 first
    EXPECT_EQ(ReadFile(Backup(1)), Stored({1, 2}));
    EXPECT_EQ(ReadFile(LogPath()), Stored({3}));

    for (int n = 4; n <= 7; ++n) {
        Write(n);
    }
    EXPECT_EQ(ReadFile(LogPath()), Stored({7}));
    EXPECT_EQ(ReadFile(Backup(1)), Stored({5, 6}));
    EXPECT_EQ(ReadFile(Backup(2)), Stored({3, 4}));
    EXPECT_FALSE(std::filesystem::exists(Backup(3)));
}

TEST_F(RotationTest, ThreeBackupsDropTheOldestAndShiftTheOthers) {
    WriteFile(LogPath(), std::string(101, 'L'));
    WriteFile(Backup(1), "one");
    WriteFile(Backup(2), "two");
    WriteFile(Backup(3), "three");
    Start(100, 3);
    Write(1);
    EXPECT_EQ(ReadFile(LogPath()), Stored({1}));
    EXPECT_EQ(ReadFile(Backup(1)), std::string(101, 'L'));
    EXPECT_EQ(ReadFile(Backup(2)), "one");
    EXPECT_EQ(ReadFile(Backup(3)), "two");
    EXPECT_FALSE(std::filesystem::exists(Backup(4)));
}

TEST_F(RotationTest, ExistingBackupTargetBlocksTheMovesBelowIt) {
    // Log.3 is present but is no readable file, so it is neither deleted nor
    // replaced: Log.2 cannot move, which keeps Log.1 and Log in place, and the
    // line is appended to the full Log.
    std::filesystem::create_directory(Backup(3));
    WriteFile(Backup(2), "two");
    WriteFile(Backup(1), "one");
    WriteFile(LogPath(), std::string(101, 'L'));
    Start(100, 3);
    Write(1);
    EXPECT_TRUE(std::filesystem::is_directory(Backup(3)));
    EXPECT_EQ(ReadFile(Backup(2)), "two");
    EXPECT_EQ(ReadFile(Backup(1)), "one");
    EXPECT_EQ(ReadFile(LogPath()), std::string(101, 'L') + Stored({1}));
}

TEST_F(RotationTest, SizeMustExceedTheMaximum) {
    struct Case {
        std::size_t size;
        std::int32_t maximum;
        bool rotates;
    };
    // The comparison is strict: 100 bytes with a limit of 100 stay, 101 rotate. An empty file is
    // not over a limit of 0 but is over -1.
    const Case cases[] = {{100, 100, false}, {101, 100, true}, {0, 0, false}, {0, -1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " > " + std::to_string(c.maximum));
        // A backup left by the previous case would make the existence check below meaningless.
        std::filesystem::remove(Backup(1));
        WriteFile(LogPath(), std::string(c.size, 'L'));
        Start(c.maximum, 1);
        Write(1);
        EXPECT_EQ(std::filesystem::exists(Backup(1)), c.rotates);
        EXPECT_EQ(ReadFile(LogPath()), (c.rotates ? std::string() : std::string(c.size, 'L')) + Stored({1}));
    }
}

TEST_F(RotationTest, RotationOffLetsTheFileGrowAndLeavesBackupsAlone) {
    WriteFile(Backup(1), "one");
    Start(100, 1, false);
    for (int n = 1; n <= 5; ++n) {
        Write(n);
    }
    EXPECT_EQ(ReadFile(LogPath()), Stored({1, 2, 3, 4, 5}));
    EXPECT_EQ(ReadFile(Backup(1)), "one");
}

TEST_F(RotationTest, NoBackupsMeansTheFullLogIsStartedAgain) {
    // A negative count acts like 0: the full log is discarded instead of moved, and an existing
    // Log.1 is left alone.
    for (std::int32_t backups : {0, -3}) {
        SCOPED_TRACE(backups);
        WriteFile(Backup(1), "older");
        WriteFile(LogPath(), std::string(101, 'L'));
        Start(100, backups);
        Write(1);
        EXPECT_EQ(ReadFile(LogPath()), Stored({1}));
        Write(2);
        Write(3);  // rotates again: the size stays bounded
        EXPECT_EQ(ReadFile(LogPath()), Stored({3}));
        EXPECT_EQ(ReadFile(Backup(1)), "older");
    }
}

TEST_F(RotationTest, HugeBackupCountHandlesOnlyTheBackupsPresent) {
    WriteFile(LogPath(), std::string(101, 'L'));
    WriteFile(Backup(1), "one");
    // The gap from 2 to 6 must not end the shifting: Log.7 still becomes Log.8.
    WriteFile(Backup(7), "seven");
    WriteFile(dir_ / "Log.07", "not a backup");
    // This file already has the highest number allowed, so it is dropped as the oldest; adding one
    // to its number would overflow an int.
    WriteFile(dir_ / ("Log." + std::to_string(INT_MAX)), "last");
    Start(100, INT_MAX);
    Write(1);
    EXPECT_EQ(ReadFile(LogPath()), Stored({1}));
    EXPECT_EQ(ReadFile(Backup(1)), std::string(101, 'L'));
    EXPECT_EQ(ReadFile(Backup(2)), "one");
    EXPECT_EQ(ReadFile(Backup(8)), "seven");
    EXPECT_FALSE(std::filesystem::exists(Backup(7)));
    EXPECT_EQ(ReadFile(dir_ / "Log.07"), "not a backup");
    EXPECT_FALSE(std::filesystem::exists(dir_ / ("Log." + std::to_string(INT_MAX))));
}

TEST_F(RotationTest, FileIsReopenedForEveryLine) {
    Start(1000, 1);
    Write(1);
    std::filesystem::rename(LogPath(), dir_ / "moved");
    Write(2);
    EXPECT_EQ(ReadFile(dir_ / "moved"), Stored({1}));
    EXPECT_EQ(ReadFile(LogPath()), Stored({2}));
}
