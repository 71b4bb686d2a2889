// The directory tree under the configuration and results bases, made in a
// temporary folder.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <iostream>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Every path below root, relative to it, with its modification time.
std::map<std::string, fs::file_time_type> Listing(const std::string& root) {
    // The relative path is the key, so two listings are equal only when the same entries exist
    // with the same modification times. That lets a test detect a change on disk even when the
    // names stay the same.
    std::map<std::string, fs::file_time_type> out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Taking the path relative to root removes the temporary folder's own name, so
        // expectations can be written as "a/ClkConfig". The iterator does not yield root itself.
        out[fs::relative(entry.path(), root).string()] = fs::last_write_time(entry.path());
    }
    return out;
}

// Drops the times for comparison with a fixed set of names, since the times differ from run to
// run.
std::set<std::string> Names(const std::map<std::string, fs::file_time_type>& listing) {
    std::set<std::string> names;
    for (const auto& kv : listing) names.insert(kv.first);
    return names;
}

TEST(QXDSOAPIPaths, TreeUnderBasesWithATrailingSlash) {
    testsupport::TempFolder tmp;
    QXDSOAPI api;
    // The slash makes the fixed names children of the base: "a/" and "ClkConfig" give a/ClkConfig.
    api.configurationBase = tmp / "a/";
    api.resultsBase = tmp / "b/";
    EXPECT_TRUE(api.Init());
    const std::set<std::string> expected = {"a",           "a/ClkConfig",  "b",           "b/EyeData",
                                            "b/PatternData", "b/Statistics", "b/QAMDcaData", "b/S2P"};
    const auto first = Listing(tmp.Path());
    // Comparing whole sets also fails on an unexpected extra entry, not just on a missing one.
    EXPECT_EQ(Names(first), expected);
    for (const std::string& name : expected) EXPECT_TRUE(fs::is_directory(tmp / name)) << name;

    // A second pass changes nothing on disk.
    EXPECT_TRUE(api.Init());
    // Creating or removing an entry updates its parent directory's time, so equal times also rule
    // out a delete and remake.
    EXPECT_EQ(Listing(tmp.Path()), first);
}

TEST(QXDSOAPIPaths, NamesAreAppendedToABaseWithoutSlash) {
    testsupport::TempFolder tmp;
    QXDSOAPI api;
    // Base and name are joined as plain text, so "out" and "EyeData" give the sibling outEyeData,
    // not out/EyeData. Both bases are the same, so "out" appears once beside its six siblings.
    api.configurationBase = tmp / "out";
    api.resultsBase = tmp / "out";
    EXPECT_TRUE(api.Init());
    const std::set<std::string> expected = {"out",           "outClkConfig",  "outEyeData", "outPatternData",
                                            "outStatistics", "outQAMDcaData", "outS2P"};
    EXPECT_EQ(Names(Listing(tmp.Path())), expected);
}

TEST(QXDSOAPIPaths, ParentsAreMadeAndNothingOutsideTheTree) {
    testsupport::TempFolder tmp;
    QXDSOAPI api;
    // No level of either base exists yet, and both share the parent deep, which therefore counts
    // once in the total below.
    api.configurationBase = tmp / "deep/er/cfg/";
    api.resultsBase = tmp / "deep/res/";
    EXPECT_TRUE(api.Init());
    EXPECT_TRUE(fs::is_directory(tmp / "deep/er/cfg/ClkConfig"));
    EXPECT_TRUE(fs::is_directory(tmp / "deep/res/S2P"));
    // deep, deep/er, deep/er/cfg and its ClkConfig; deep/res and its five.
    EXPECT_EQ(Listing(tmp.Path()).size(), 4u + 6u);
}

TEST(QXDSOAPIPaths, ShellCharactersMakeLiteralDirectoriesOnly) {
    testsupport::TempFolder tmp;
    // Run from inside the folder so a shell would have created x here.
    const fs::path previous = fs::current_path();
    fs::current_path(tmp.Path());
    QXDSOAPI api;
    // The text holds no slash except the last, so it names a single directory level. Either touch
    // would leave a file behind if a shell expanded the text.
    const std::string odd = "with space $(touch x);`touch y` 'q'/";
    api.configurationBase = tmp / odd;
    api.resultsBase = tmp / odd;
    const bool ok = api.Init();
    // The working directory belongs to the whole process, so it is put back before any check and
    // before later tests run.
    fs::current_path(previous);

    EXPECT_TRUE(ok);
    EXPECT_TRUE(fs::is_directory(tmp / (odd + "ClkConfig")));
    EXPECT_TRUE(fs::is_directory(tmp / (odd + "S2P")));
    EXPECT_FALSE(fs::exists(tmp / "x"));
    EXPECT_FALSE(fs::exists(tmp / "y"));
    EXPECT_FALSE(fs::exists(previous / "x"));
    // The odd directory itself, ClkConfig and the five results directories make seven; a base
    // split at its spaces would change the count.
    EXPECT_EQ(Listing(tmp.Path()).size(), 7u);
}

TEST(QXDSOAPIPaths, MissingDirectoryIsReportedAndTheRestAreMade) {
    testsupport::TempFolder tmp;
    tmp.WriteFile("file", "not a folder");
    QXDSOAPI api;
    api.configurationBase = tmp / "file/";  // cannot hold directories
    api.resultsBase = tmp / "r/";
    // The failure under the first base is reported, yet the checks below need the results tree, so
    // Init must carry on after it.
    EXPECT_FALSE(api.Init());
    EXPECT_TRUE(fs::is_regular_file(tmp / "file"));
    EXPECT_TRUE(fs::is_directory(tmp / "r/EyeData"));
    EXPECT_TRUE(fs::is_directory(tmp / "r/S2P"));
}

TEST(QXDSOAPIPaths, InitSetsFifteenDigitsOnStandardOutput) {
    testsupport::TempFolder tmp;
    // Setting 6 first means the 15 found later comes from Init and not from an earlier test. The
    // call returns the previous precision, which is restored at the end because std::cout is
    // shared.
    const std::streamsize old = std::cout.precision(6);
    QXDSOAPI api;
    api.configurationBase = tmp / "c/";
    api.resultsBase = tmp / "r/";
    api.Init();
    EXPECT_EQ(std::cout.precision(), 15);
    std::cout.precision(old);
}

}  // namespace

namespace {

TEST(QXDSOAPIPaths, ConfigureApplicationStoresTheSettingsAndMakesTheTree) {
    testsupport::TempFolder tmp;
    QXDSOAPI api;
    // These strings are not const because &text[0] must give a writable, null-terminated character
    // pointer.
    std::string calibration = tmp / "cal";
    std::string configuration = tmp / "a/";
    std::string results = tmp / "b/";
    // The switches alternate, so swapping two neighbours would show in the checks below.
    EXPECT_TRUE(api.ConfigureApplication(&calibration[0], &configuration[0], &results[0], true, false, true, false,
                                         2.5));
    EXPECT_EQ(api.connectionManager.CalibrationStore().CalibrationPath(), calibration);
    EXPECT_EQ(api.configurationBase, configuration);
    EXPECT_EQ(api.resultsBase, results);
    EXPECT_TRUE(api.statisticsFileSwitch);
    EXPECT_FALSE(api.dataFileSwitch);
    EXPECT_TRUE(api.consoleResults);
    EXPECT_FALSE(api.consoleEye);
    EXPECT_EQ(api.qamExportPeriods, 2.5);
    // "cal" is absent from the set: the calibration path is stored, but no directory is made for
    // it.
    const std::set<std::string> expected = {"a",           "a/ClkConfig",  "b",           "b/EyeData",
                                            "b/PatternData", "b/Statistics", "b/QAMDcaData", "b/S2P"};
    const auto first = Listing(tmp.Path());
    EXPECT_EQ(Names(first), expected);

    // The same call again changes nothing on disk.
    EXPECT_TRUE(api.ConfigureApplication(&calibration[0], &configuration[0], &results[0], true, false, true, false,
                                         2.5));
    EXPECT_EQ(Listing(tmp.Path()), first);

    // A missing text stores nothing.
    std::string other = tmp / "c/";
    // Each path and switch differs from the stored one, so a partial store would show. In the
    // second call only the last text is null, so the arguments must be checked before the first is
    // stored.
    EXPECT_FALSE(api.ConfigureApplication(nullptr, &other[0], &other[0], false, true, false, true, 0.0));
    EXPECT_FALSE(api.ConfigureApplication(&other[0], &other[0], nullptr, false, true, false, true, 0.0));
    EXPECT_EQ(api.connectionManager.CalibrationStore().CalibrationPath(), calibration);
    EXPECT_EQ(api.configurationBase, configuration);
    EXPECT_TRUE(api.statisticsFileSwitch);
    EXPECT_EQ(Listing(tmp.Path()), first);
}

TEST(QXDSOAPIPaths, ConfigureApplicationReportsAMissingDirectory) {
    testsupport::TempFolder tmp;
    tmp.WriteFile("file", "not a folder");
    QXDSOAPI api;
    std::string calibration = tmp / "cal";
    std::string configuration = tmp / "file/";
    std::string results = tmp / "r/";
    EXPECT_FALSE(api.ConfigureApplication(&calibration[0], &configuration[0], &results[0], false, false, false,
                                          false, 0.0));
    EXPECT_TRUE(fs::is_directory(tmp / "r/S2P"));
    // Unlike a null text, a directory that cannot be made still leaves the new settings stored,
    // although the call returns false.
    EXPECT_EQ(api.resultsBase, results);
}

}  // namespace
