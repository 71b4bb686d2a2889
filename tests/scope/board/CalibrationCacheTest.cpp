// The scope calibration store's cache file, in a temporary folder with the
// time zone pinned, against both simulated scope boards.
#include "scope/board/EEPromDSO.h"
#include "support/BoardSimulators.h"
#include "support/CalibrationImage.h"
#include "support/SocketWaitRecorder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testsupport::Bytes;
using testsupport::CalibrationImage;
using testsupport::ScopeBoardUnderTest;

namespace {

std::vector<std::string> Lines(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

void WriteLines(const fs::path& p, const std::vector<std::string>& lines) {
    std::ofstream out(p, std::ios::trunc);
    for (const auto& l : lines) out << l << "\n";
}

// getline yields no empty field after a trailing comma, so "a,b," gives two fields.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> f;
    std::istringstream in(line);
    for (std::string x; std::getline(in, x, ',');) f.push_back(x);
    return f;
}

// Undoes Fields, closing comma included, so an edited line differs from the saved one only in the
// changed values.
std::string Join(const std::vector<std::string>& fields) {
    std::string s;
    for (const auto& f : fields) s += f + ",";
    return s;
}

// Thousands grouped with dots: what a stream would print in a process locale
// that is not the classic one.
struct DottedGrouping : std::numpunct<char> {
    char do_thousands_sep() const override { return '.'; }
    // One character of value 3 groups by three throughout, so 130944 would print as 130.944.
    std::string do_grouping() const override { return "\3"; }
};

// Runs each test against the legacy board (false) and the SoC board (true). Stores are locals of
// the test bodies and borrow the connection held by t, so they are gone before the fixture
// destroys it.
class CalibrationCache : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam() && !testsupport::LoopbackServer::CanBindPrivilegedPort()) {
            GTEST_SKIP() << "the SoC scope board needs to bind TCP port 7 on loopback (run as root)";
        }
        const char* tz = std::getenv("TZ");
        hadTz_ = tz != nullptr;
        // Copied, since the pointer from getenv may not survive the setenv below.
        if (hadTz_) oldTz_ = tz;
        setenv("TZ", "UTC", 1);
        // localtime_r need not look at TZ again by itself, so the change is applied explicitly.
        tzset();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Parameterized names contain a slash, as in "WritesKeepTheFileCurrent/Soc", which would
        // otherwise nest folders.
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        dir_ = fs::temp_directory_path() / ("orlisca-cache-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Only dir_ exists at this point; the store has to create cal/board7 when it saves.
        path_ = (dir_ / "cal" / "board7" / "cache.txt").string();

        t = std::make_unique<ScopeBoardUnderTest>(GetParam());
        ASSERT_TRUE(t->board->Listening()) << t->board->Error();
        ASSERT_TRUE(t->Connect());
    }
    void TearDown() override {
        // googletest calls TearDown after a skipped SetUp too, when dir_ is still empty.
        if (!dir_.empty()) fs::remove_all(dir_);
        if (hadTz_) {
            setenv("TZ", oldTz_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    testsupport::BoardSimBase& Board() { return *t->board; }
    // A store lent the board's connection, with the cache path set.
    std::unique_ptr<EEPromDSO> Store() {
        // Each call gives a store with nothing loaded, so what it returns must come from the file
        // or the board.
        auto s = std::make_unique<EEPromDSO>();
        s->LendConnection(&t->layer);
        s->SetCalibrationPath(path_);
        return s;
    }
    // One array packet of channel 1 with a valid calibration date.
    CalibrationImage Dated() {
        CalibrationImage image;
        image.SetDate(2024, 5, 6, 7, 8, 9);
        image.AddArray(1, 5, {1.0, 2.0, 3.0});
        return image;
    }

    testsupport::SocketWaitRecorder waits;
    std::unique_ptr<ScopeBoardUnderTest> t;
    fs::path dir_;
    std::string path_;
    bool hadTz_ = false;
    std::string oldTz_;
};

}  // namespace

TEST_P(CalibrationCache, OneDataPacketSavesSixLines) {
    Dated().WriteTo(Board());
    auto store = Store();
    store->InitializeEEprom();
    ASSERT_TRUE(store->IsLoaded());
    const auto lines = Lines(path_);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "!QXCalibration File");
    EXPECT_EQ(lines[1], "!NOT USER EDITABLE");
    EXPECT_EQ(lines[2], "!Version = 2");
    EXPECT_EQ(lines[3], "#Date = 2024-05-06 07:08:09 0");
    // 130944 is 0x1FF80, the header's address. Fields 7 to 10 hold the lowest packet address, low
    // byte first: 0,255,1,0 = 0x1FF00 = 130816. The year is 232 + 7 x 256 = 2024, followed by
    // month to second.
    EXPECT_EQ(lines[4].rfind("130944,2,0,0,80,1,0,0,255,1,0,232,7,5,6,7,8,9,0,0,", 0), 0u) << lines[4];
    // The packet sits 128 bytes below the header. Its first eight bytes include the id 5 and the
    // count 3; then comes 1.0 as a little-endian double, ending in 240,63.
    EXPECT_EQ(lines[5].rfind("130816,192,5,0,3,0,0,0,0,0,0,0,0,0,0,240,63,", 0), 0u) << lines[5];
    for (size_t i = 4; i < 6; ++i) {
        // The address and 128 byte values.
        EXPECT_EQ(Fields(lines[i]).size(), 129u);
        EXPECT_EQ(lines[i].back(), ',');
    }
}

TEST_P(CalibrationCache, BoardDateDecidesWhetherTheFileIsUsed) {
    struct Case {
        const char* name;
        int hour, second;
        bool accepted;
    } cases[] = {{"same date", 7, 9, true}, {"board date not valid", 255, 9, true}, {"one second later", 7, 10, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written again in each round because the round before left the board with another date.
        Dated().WriteTo(Board());
        Store()->InitializeEEprom();
        ASSERT_TRUE(fs::exists(path_));

        // Only the date changes from the image the file was saved from. The array therefore reads
        // the same either way, and the number of bytes read tells file from board.
        CalibrationImage board = Dated();
        board.SetDate(2024, 5, 6, c.hour, 8, c.second);
        board.WriteTo(Board());
        Board().ClearImageCounts();
        auto again = Store();
        again->SetChannel(1);
        EXPECT_EQ(again->GetArray<double>(5), (std::vector<double>{1.0, 2.0, 3.0}));
        if (c.accepted) {
            EXPECT_EQ(Board().ImageBytesRead(), 8u);
        } else {
            EXPECT_GT(Board().ImageBytesRead(), 8u + 18u);
        }
        // Makes the next round's first store save a new file instead of finding this one.
        fs::remove(path_);
    }
}

TEST_P(CalibrationCache, InconsistentFilesAreRejected) {
    Dated().WriteTo(Board());
    Store()->InitializeEEprom();
    const auto good = Lines(path_);
    ASSERT_EQ(good.size(), 6u);

    // Replaces the lowest packet address in fields 7 to 10, low byte first: 0x1FE80 becomes
    // 128,254,1,0.
    auto withTop = [&](int top) {
        auto lines = good;
        auto f = Fields(lines[4]);
        for (int i = 0; i < 4; ++i) f[7 + i] = std::to_string((top >> (8 * i)) & 0xFF);
        lines[4] = Join(f);
        return lines;
    };
    auto lastAddress = [&](const std::string& address) {
        auto lines = good;
        auto f = Fields(lines[5]);
        f[0] = address;
        lines[5] = Join(f);
        return lines;
    };
    // Each case spoils one aspect of the good file. 0x1FE80 promises two packets where one
    // follows, 0x14F80 lies 128 below the 0x15000 in header fields 3 to 6, and 130688 is one
    // packet below the expected 130816.
    struct Case {
        const char* name;
        std::vector<std::string> lines;
    } cases[] = {
        {"top disagrees", withTop(0x1FE80)},
        {"top outside the area", withTop(0x14F80)},
        {"no data lines", {good.begin(), good.begin() + 4}},
        {"wrong line address", lastAddress("130688")},
        {"129 byte values", {good[0], good[1], good[2], good[3], good[4], good[5] + "7,"}},
        {"date line without '='", {good[0], good[1], good[2], "#Date 2024-05-06 07:08:09 0", good[4], good[5]}},
        {"date line too short", {good[0], good[1], good[2], "#Date = 2024-05-06", good[4], good[5]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteLines(path_, c.lines);
        EEPromDSO probe;
        probe.LendConnection(&t->layer);
        EXPECT_FALSE(probe.LoadCalibrationFromFile(path_));
        // A rejected file must leave no packets behind, not even lines that were good on their
        // own.
        EXPECT_TRUE(probe.Packets().empty());
        // The store then reads the board and writes the file anew.
        Board().ClearImageCounts();
        auto store = Store();
        store->SetChannel(1);
        EXPECT_EQ(store->GetArray<double>(5).size(), 3u);
        EXPECT_GT(Board().ImageBytesRead(), 18u);
        // Equality with the first save shows that the damaged file was replaced, date line
        // included.
        EXPECT_EQ(Lines(path_), good);
    }
    // A missing file is not an error of the store.
    EEPromDSO probe;
    EXPECT_FALSE(probe.LoadCalibrationFromFile((dir_ / "none.txt").string()));
    EXPECT_FALSE(probe.LoadCalibrationFromFile(""));
}

TEST_P(CalibrationCache, WritesKeepTheFileCurrent) {
    CalibrationImage image;
    image.SetDate(2024, 5, 6, 7, 8, 9);
    image.WriteTo(Board());
    {
        // The inner scope ends this store before the next one is made, so the second has only the
        // file and the board to go by.
        auto store = Store();
        store->SetChannel(2);
        ASSERT_TRUE(store->SetArray<double>(8, {0.5, 0.25}));
        ASSERT_TRUE(store->SetSingleValueQamDeskewVals(EEPromDSO::QamDeskewStream2, 0.75));
    }
    // The new packets cleared the board's date: the file is taken without a comparison.
    Board().ClearImageCounts();
    auto next = Store();
    next->SetChannel(2);
    EXPECT_EQ(next->GetArray<double>(8), (std::vector<double>{0.5, 0.25}));
    EXPECT_EQ(next->GetSingleValue_QamDeskewVals(EEPromDSO::QamDeskewStream2), 0.75);
    EXPECT_EQ(Board().ImageBytesRead(), 8u);
    // Two packets of 128 bytes went below 0x1FF80: the first at 0x1FF00, the second at 0x1FE80.
    EXPECT_EQ(next->DynamicTopAddress(), 0x1FE80u);
    // The file's new packet lands where the next one goes.
    ASSERT_TRUE(next->SetSingleValue<double>(4, 0, 1.0));
    // The next place is 0x1FE80 - 0x80 = 0x1FE00; a wrong top taken from the file would put the
    // packet elsewhere. The second byte is the id 4.
    EXPECT_EQ(Board().Image(0x1FE00, 4), (Bytes{0x00, 0x04, 0x01, 0x00}));
}

INSTANTIATE_TEST_SUITE_P(BothBoards, CalibrationCache, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Soc" : "Legacy"; });

// Provides only an empty folder. Tests that need a board start the legacy one themselves, and the
// time zone is left as it is.
class CacheFileWithoutBoard : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("orlisca-cachefile-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(CacheFileWithoutBoard, EmptyAreaHeaderLineAndCurrentTimeForABadDate) {
    testsupport::SocketWaitRecorder waits;
    ScopeBoardUnderTest t(false);
    ASSERT_TRUE(t.Connect());
    CalibrationImage image;
    // Hour 255 makes the date invalid, which is what brings the current time into the date line.
    image.SetDate(2024, 5, 6, 255, 8, 9);
    image.WriteTo(*t.board);
    EEPromDSO store;
    store.LendConnection(&t.layer);
    const std::string path = (dir_ / "cache.txt").string();
    store.SetCalibrationPath(path);
    const std::time_t before = std::time(nullptr);
    store.InitializeEEprom();
    const auto lines = Lines(path);
    ASSERT_EQ(lines.size(), 5u);
    // With no packets the lowest address is the header's own, 128,255,1,0 = 0x1FF80. The invalid
    // hour stays in the bytes as the board holds it.
    EXPECT_EQ(lines[4].rfind("130944,2,0,0,80,1,0,128,255,1,0,232,7,5,6,255,8,9,0,0,", 0), 0u) << lines[4];
    // The date line carries the local time of the save instead.
    std::tm parsed{};
    ASSERT_NE(strptime(lines[3].c_str(), "#Date = %Y-%m-%d %H:%M:%S", &parsed), nullptr) << lines[3];
    // -1 lets mktime work out daylight saving for that date itself.
    parsed.tm_isdst = -1;
    const std::time_t written = std::mktime(&parsed);
    // A second of slack on either side allows for the whole-second text and for clocks that differ
    // slightly.
    EXPECT_GE(written, before - 1);
    EXPECT_LE(written, std::time(nullptr) + 1);
}

TEST_F(CacheFileWithoutBoard, FoldersPathsAndLocale) {
    EEPromDSO store;
    EXPECT_FALSE(store.SaveCalibrationToFile(""));
    const std::string nested = (dir_ / "cal" / "board7" / "cache.txt").string();
    // Saving needs neither a connection nor loaded data.
    ASSERT_TRUE(store.SaveCalibrationToFile(nested));
    EXPECT_TRUE(fs::is_directory(dir_ / "cal" / "board7"));

    // A bare name creates no folder, only the file in the working directory.
    const fs::path cwd = fs::current_path();
    // The working directory belongs to the whole process; EXPECT instead of ASSERT on the save
    // lets the test go on to restore it.
    fs::current_path(dir_);
    EXPECT_TRUE(store.SaveCalibrationToFile("cache.txt"));
    fs::current_path(cwd);
    EXPECT_TRUE(fs::is_regular_file(dir_ / "cache.txt"));

    // A path that cannot be written.
    EXPECT_FALSE(store.SaveCalibrationToFile((dir_ / "cal").string()));

    // Numbers stay plain whatever the process locale groups.
    testsupport::SocketWaitRecorder waits;
    ScopeBoardUnderTest t(false);
    ASSERT_TRUE(t.Connect());
    CalibrationImage().WriteTo(*t.board);
    EEPromDSO loaded;
    loaded.LendConnection(&t.layer);
    loaded.SetCalibrationPath(nested);
    // Streams take the global locale when they are built, so the file is written and read back
    // with dotted grouping in force. The locale owns the facet and deletes it.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new DottedGrouping));
    loaded.InitializeEEprom();
    EEPromDSO reread;
    reread.LendConnection(&t.layer);
    // Kept in a variable so that the old locale is back before anything is checked.
    const bool accepted = reread.LoadCalibrationFromFile(nested);
    std::locale::global(previous);
    EXPECT_EQ(Lines(nested).at(4).rfind("130944,2,", 0), 0u);
    EXPECT_TRUE(accepted);
}
