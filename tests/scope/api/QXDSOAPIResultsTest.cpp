// The measurement flags, the result record with its sentinels, the
// histories and the directory listing of the calibration folders.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <limits>
#include <set>

#include "support/TempFolder.h"

namespace {

using Flags = QXDSOAPI::ActivationParams;
using Results = QXDSOAPI::MeasurementResults;

TEST(QXDSOAPIActivation, FiftyFourFlagsWithTheirStartValues) {
    // The loop below reads the structure as an array of bool, which works only while it holds
    // nothing but bools without padding. A member of another type or an added flag stops the build
    // here.
    static_assert(sizeof(Flags) == 54, "54 bools");
    const QXDSOAPI api;
    const bool* flags = reinterpret_cast<const bool*>(&api.selected);
    // Indices the object starts with selected; every other flag is clear.
    const std::set<int> on = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 15, 16, 17,
                              22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36};
    for (int i = 0; i < 54; ++i) {
        EXPECT_EQ(flags[i], on.count(i) == 1) << "flag " << i;
    }
    // A few names against their index.
    EXPECT_EQ(offsetof(Flags, tdec), 14u);
    EXPECT_EQ(offsetof(Flags, maskTest), 18u);
    EXPECT_EQ(offsetof(Flags, noiseDecomposition), 22u);
    EXPECT_EQ(offsetof(Flags, unused37), 37u);
    EXPECT_EQ(offsetof(Flags, prbsValidation), 45u);
    EXPECT_EQ(offsetof(Flags, pam4Rlm), 52u);
    EXPECT_EQ(offsetof(Flags, pam4EyeSkew), 53u);
}

TEST(QXDSOAPIResults, SentinelsAfterConstructionAndAfterClearing) {
    QXDSOAPI api;
    // The list holds pointers to members, so one loop can visit every listed field of any result
    // record.
    const auto& cleared = Results::ClearedDoubles();
    // Every result double except the pattern scratch value and the four kept
    // TDECQ results, each once.
    EXPECT_EQ(cleared.size(), 122u);
    // Collecting addresses exposes duplicates: a field listed twice would leave the set smaller
    // than the list, although the count of 122 could still be right.
    std::set<const double*> distinct;
    for (double Results::*f : cleared) distinct.insert(&(api.results.*f));
    EXPECT_EQ(distinct.size(), cleared.size());

    for (double Results::*f : cleared) EXPECT_EQ(api.results.*f, -1.0);
    // The eye skews form an array, which a pointer to a double member cannot name, so they need a
    // loop of their own.
    for (double v : api.results.pam4EyeSkew) EXPECT_EQ(v, -1.0);
    EXPECT_EQ(api.results.crossingPercentage, -1.0);
    EXPECT_EQ(api.results.failingPointsCount, -1);
    EXPECT_EQ(api.results.prbsValidation, PATTERN_INVALID);
    EXPECT_EQ(api.results.patternScratch, -1.0);
    EXPECT_EQ(api.results.tdecqCeq, -1.0);
    EXPECT_EQ(api.results.tdecqScopeNoise, -1.0);

    // Every value set here differs from both its start value and the cleared state, so the checks
    // after the call can tell kept fields from reset ones.
    api.results.patternScratch = 0.0;
    api.results.tdecqCeq = 1.5;
    api.results.tdecqSigmaLeft = 2.5;
    api.results.tdecqSigmaRight = 3.5;
    api.results.tdecqScopeNoise = 4.5;
    api.results.crossingListMid = "1,2";
    api.results.prbsValidation = PATTERN_VALID;
    api.results.failingPointsCount = 17;
    api.results.eyeHeight = 0.3;
    api.ClearAllMeasurements();

    // Clearing does not restore the start values: the doubles go from -1 to kNotMeasured, and the
    // failing-points count goes to 0, not -1. As kNotMeasured is a tiny positive number, a test
    // for a negative value does not recognise a cleared result.
    for (double Results::*f : cleared) EXPECT_EQ(api.results.*f, QXDSOAPI::kNotMeasured);
    for (double v : api.results.pam4EyeSkew) EXPECT_EQ(v, QXDSOAPI::kNotMeasured);
    EXPECT_EQ(api.results.eyeHeight, 2.2250738585072014e-308);
    EXPECT_EQ(QXDSOAPI::kNotMeasured, std::numeric_limits<double>::min());
    EXPECT_EQ(api.results.failingPointsCount, 0);
    EXPECT_EQ(api.results.prbsValidation, PATTERN_INVALID);
    EXPECT_EQ(api.results.patternScratch, 0.0);
    EXPECT_EQ(api.results.tdecqCeq, 1.5);
    EXPECT_EQ(api.results.tdecqSigmaLeft, 2.5);
    EXPECT_EQ(api.results.tdecqSigmaRight, 3.5);
    EXPECT_EQ(api.results.tdecqScopeNoise, 4.5);
    EXPECT_EQ(api.results.crossingListMid, "1,2");
}

TEST(QXDSOAPIStatistics, HundredTwentyOneHistoriesEmptiedKeepingStorageAndValues) {
    EXPECT_EQ(QXDSOAPI::kHistoryCount, 121);
    EXPECT_EQ(QXDSOAPI::HISTORY_DOUBLE_COUNT, 120);
    // Spot checks of the results order: row 22 (from 1) is the failing-points count.
    EXPECT_EQ(QXDSOAPI::H_CrossingX, 20);
    EXPECT_EQ(QXDSOAPI::kFailingPointsRow, 21);
    EXPECT_EQ(QXDSOAPI::H_MaskMargin, 21);
    EXPECT_EQ(QXDSOAPI::H_OneLevel, 27);
    EXPECT_EQ(QXDSOAPI::H_TDECQ, 112);
    EXPECT_EQ(QXDSOAPI::H_VRMS, 119);

    QXDSOAPI api;
    for (const auto& h : api.histories) EXPECT_TRUE(h.empty());
    EXPECT_TRUE(api.failingPointsHistory.empty());
    EXPECT_TRUE(api.ClearStatistics());  // on empty histories

    for (auto& h : api.histories) h.assign(50, 1.0);
    api.failingPointsHistory.assign(50, 2);
    api.results.eyeHeight = 0.25;
    EXPECT_TRUE(api.ClearStatistics());
    for (const auto& h : api.histories) {
        EXPECT_TRUE(h.empty());
        // Emptying must keep the allocated storage; swapping in a fresh vector would pass the
        // check above but fail this one.
        EXPECT_GE(h.capacity(), 50u);
    }
    EXPECT_TRUE(api.failingPointsHistory.empty());
    EXPECT_GE(api.failingPointsHistory.capacity(), 50u);
    // Clearing the histories leaves the current results alone; ClearAllMeasurements resets those.
    EXPECT_EQ(api.results.eyeHeight, 0.25);
}

TEST(QXDSOAPIDirectory, ExtensionIsTheTextAfterTheLastDot) {
    struct Case {
        const char* name;
        const char* ext;
    };
    // Path separators get no special treatment, so a dot in a folder name counts: "dir.d/file"
    // gives "d/file". A leading dot counts too, and a trailing dot gives the same empty text as no
    // dot.
    const Case cases[] = {{"scope.txt", "txt"}, {"a.b.txt", "txt"}, {".txt", "txt"}, {"name.", ""},
                          {"name", ""},         {"", ""},           {"A.TXT", "TXT"}, {"dir.d/file", "d/file"}};
    for (const Case& c : cases) EXPECT_EQ(QXDSOAPI::getFileExt(c.name), c.ext) << c.name;
}

TEST(QXDSOAPIDirectory, ListingFilteredByExactExtension) {
    testsupport::TempFolder tmp;
    for (const char* name : {"one.txt", "two.TXT", "three.txt.bak", "four.txt", "five"}) tmp.WriteFile(name, "");
    // A folder whose name ends in the extension is listed like a file, because only the name is
    // examined.
    std::filesystem::create_directory(tmp / "sub.txt");

    const auto txt = QXDSOAPI::read_directory(tmp.Path(), "txt");
    EXPECT_EQ(std::set<std::string>(txt.begin(), txt.end()),
              (std::set<std::string>{"one.txt", "four.txt", "sub.txt"}));
    // The set comparison would hide a name returned twice; the size does not.
    EXPECT_EQ(txt.size(), 3u);

    // Without an extension every entry, "." and ".." included, bare names.
    const auto all = QXDSOAPI::read_directory(tmp.Path(), "");
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()),
              (std::set<std::string>{".", "..", "one.txt", "two.TXT", "three.txt.bak", "four.txt", "five", "sub.txt"}));

    // The order is the listing's own.
    std::vector<std::string> listed;
    for (const auto& e : std::filesystem::directory_iterator(tmp.Path())) {
        // The library's extension() includes the dot, whereas read_directory expects the text
        // without it.
        if (e.path().extension() == ".txt") listed.push_back(e.path().filename().string());
    }
    EXPECT_EQ(txt, listed);

    // A missing folder and a path that names a file both give an empty list and no exception.
    EXPECT_TRUE(QXDSOAPI::read_directory(tmp / "missing", "txt").empty());
    EXPECT_TRUE(QXDSOAPI::read_directory(tmp / "one.txt", "").empty());
}

}  // namespace
