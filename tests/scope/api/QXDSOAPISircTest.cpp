// SIRC kernels and their files, the noise calibration and the optimised
// bandwidth tables, in the per-device folders under the working directory.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "signal/NumberText.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

const char* const kDevice = "10.0.0.2";

void UseAddress(QXDSOAPI& api, const std::string& address) {
    QXDSO::ConnectionParams params;
    std::strncpy(params.address, address.c_str(), sizeof(params.address) - 1);
    params.connectionType = 1;
    api.UpdateConnectionParams(params);
}

// The configuration the kernels are named for: 10.3125 Gb/s, 127 symbols,
// 128 samples per UI, 75 % bandwidth.
void Configure(QXDSOAPI& api, double rate = 10.3125) {
    api.configuration.dataRate = rate;
    api.configuration.patternLength = 127;
    api.configuration.samplesPerUi = 128;
    api.configuration.sircBandwidth = 75;
    api.currentCoding = NRZ;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One pattern period on the reference grid (51200 points over 10 ns): a
// smooth pulse of the given width on a small baseline.
std::string PulseLines(double widthSeconds, const std::string& head = "") {
    std::ostringstream out;
    out.precision(17);
    if (!head.empty()) out << head << "\n";
    const int n = 100 * 512;
    const double dt = 10e-9 / n;
    for (int i = 0; i < n; ++i) {
        const double t = (i - 3000.0) * dt;
        out << 0.002 + std::exp(-0.5 * (t / widthSeconds) * (t / widthSeconds)) << "\n";
    }
    return out.str();
}

// Reference measurement: the analyser's 20 GHz receiver first, then a 5 ps pulse.
std::string ReferenceFile() { return PulseLines(5e-12, "20e9"); }
// Scope measurement of a gain setting: a wider pulse.
std::string MeasurementFile() { return PulseLines(8e-12); }

const std::string kHighFile = std::string(kDevice) + "/filter_High_10.3125_127_128_75";
const std::string kLowFile = std::string(kDevice) + "/filter_Low_10.3125_127_128_75";
const std::string kThirdFile = std::string(kDevice) + "/filter_ThirdLevel_10.3125_127_128_75";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

TEST(QXDSOAPISirc, ComputesMissingKernelsKeepsLoadedOnesAndReadsThemBack) {
    testsupport::WorkingFolder cwd;
    cwd.WriteFile(std::string(kDevice) + "/DCA/ref.txt", ReferenceFile());
    cwd.WriteFile(std::string(kDevice) + "/High_TIA_GAIN/m.txt", MeasurementFile());
    cwd.WriteFile(std::string(kDevice) + "/Low_TIA_Gain/m.txt", MeasurementFile());
    cwd.WriteFile(kLowFile, "0.5\n-2");  // a low-gain kernel saved before, no final line end

    QXDSOAPI api;
    UseAddress(api, kDevice);
    Configure(api);
    EXPECT_TRUE(api.LoadSIRCFilter());
    EXPECT_EQ(api.GetSIRCFilter(TIA_GAIN_LOW), (std::vector<double>{0.5, -2.0}));
    EXPECT_TRUE(api.GetSIRCFilter(TIA_GAIN_HIGH).empty());

    std::srand(7);  // the kernel computation draws from rand()
    EXPECT_TRUE(api.GenerateSIRCFilter(10.3125, 127, 128, 75));
    // The loaded mode is neither computed nor saved again; the third level
    // has no measurement folder.
    EXPECT_EQ(api.GetSIRCFilter(TIA_GAIN_LOW), (std::vector<double>{0.5, -2.0}));
    EXPECT_EQ(ReadAll(kLowFile), "0.5\n-2");
    EXPECT_TRUE(api.GetSIRCFilter(static_cast<E_TIA_GAIN_MODE>(2)).empty());
    EXPECT_FALSE(fs::exists(kThirdFile));

    const std::vector<double> kernel = api.GetSIRCFilter(TIA_GAIN_HIGH);
    ASSERT_EQ(kernel.size(), 127u * 128u);
    ASSERT_TRUE(fs::exists(kHighFile));
    const std::vector<std::string> lines = Lines(ReadAll(kHighFile));
    ASSERT_EQ(lines.size(), kernel.size());
    for (size_t i = 0; i < kernel.size(); ++i) ASSERT_EQ(lines[i], to_string(kernel[i])) << i;
    EXPECT_EQ(ReadAll(kHighFile).back(), '\n');

    // Another object of the same configuration loads both from their files,
    // equal up to the six-digit rounding of the file.
    QXDSOAPI later;
    UseAddress(later, kDevice);
    Configure(later);
    later.sircHighGain = {1.0};
    later.sircThirdLevel = {1.0};
    EXPECT_TRUE(later.LoadSIRCFilter());
    const std::vector<double> loaded = later.GetSIRCFilter(TIA_GAIN_HIGH);
    ASSERT_EQ(loaded.size(), kernel.size());
    for (size_t i = 0; i < kernel.size(); ++i) {
        ASSERT_NEAR(loaded[i], kernel[i], 5e-6 * std::fabs(kernel[i]) + 1e-300) << i;
    }
    EXPECT_EQ(later.GetSIRCFilter(TIA_GAIN_LOW), (std::vector<double>{0.5, -2.0}));
    EXPECT_TRUE(later.GetSIRCFilter(static_cast<E_TIA_GAIN_MODE>(2)).empty());

    // The same kernel straight from the two files, for the configured values.
    std::srand(7);
    EXPECT_EQ(api.GenerateSircFilter_BasedOnDCA(std::string(kDevice) + "/High_TIA_GAIN/m.txt",
                                                std::string(kDevice) + "/DCA/ref.txt", 75),
              kernel);
}

TEST(QXDSOAPISirc, FirstUnusableKernelEndsTheRun) {
    testsupport::WorkingFolder cwd;
    cwd.WriteFile(std::string(kDevice) + "/DCA/ref.txt", ReferenceFile());
    cwd.WriteFile(std::string(kDevice) + "/High_TIA_GAIN/m.txt", MeasurementFile());
    cwd.WriteFile(std::string(kDevice) + "/Low_TIA_Gain/m.txt", "1\n2\n");  // far too short
    cwd.WriteFile(std::string(kDevice) + "/ThirdLevel_TIA_GAIN/m.txt", MeasurementFile());

    QXDSOAPI api;
    UseAddress(api, kDevice);
    Configure(api);
    EXPECT_FALSE(api.GenerateSIRCFilter(10.3125, 127, 128, 75));
    EXPECT_EQ(api.GetSIRCFilter(TIA_GAIN_HIGH).size(), 127u * 128u);
    EXPECT_TRUE(fs::exists(kHighFile));
    EXPECT_TRUE(api.GetSIRCFilter(TIA_GAIN_LOW).empty());
    EXPECT_FALSE(fs::exists(kLowFile));
    // The third level is not attempted.
    EXPECT_TRUE(api.GetSIRCFilter(static_cast<E_TIA_GAIN_MODE>(2)).empty());
    EXPECT_FALSE(fs::exists(kThirdFile));
}

TEST(QXDSOAPISirc, FirstMeasurementFileOfTheListingIsUsed) {
    testsupport::WorkingFolder cwd;
    cwd.WriteFile(std::string(kDevice) + "/DCA/ref.txt", ReferenceFile());
    // One usable and one far too short measurement: which one counts is the
    // listing's first, unsorted.
    cwd.WriteFile(std::string(kDevice) + "/High_TIA_GAIN/a.txt", MeasurementFile());
    cwd.WriteFile(std::string(kDevice) + "/High_TIA_GAIN/b.txt", "1\n2\n");
    QXDSOAPI api;
    UseAddress(api, kDevice);
    Configure(api);
    const std::vector<std::string> listed = api.read_directory(std::string(kDevice) + "/High_TIA_GAIN", "txt");
    ASSERT_EQ(listed.size(), 2u);
    const bool usableFirst = listed.front() == "a.txt";
    std::srand(7);
    EXPECT_EQ(api.GenerateSIRCFilter(10.3125, 127, 128, 75), usableFirst);
    EXPECT_EQ(fs::exists(kHighFile), usableFirst);
    EXPECT_EQ(api.GetSIRCFilter(TIA_GAIN_HIGH).empty(), !usableFirst);
}

TEST(QXDSOAPISirc, WithoutAReferenceFileOrInPlayback) {
    testsupport::WorkingFolder cwd;
    cwd.WriteFile(std::string(kDevice) + "/DCA/REF.TXT", ReferenceFile());
    cwd.WriteFile(std::string(kDevice) + "/High_TIA_GAIN/m.txt", MeasurementFile());
    QXDSOAPI api;
    UseAddress(api, kDevice);
    Configure(api);
    EXPECT_FALSE(api.GenerateSIRCFilter(10.3125, 127, 128, 75));
    EXPECT_TRUE(api.GetSIRCFilter(TIA_GAIN_HIGH).empty());
    EXPECT_FALSE(fs::exists(kHighFile));

    // Playback: true at once, no file or kernel touched.
    cwd.WriteFile(std::string(kDevice) + "/DCA/ref.txt", ReferenceFile());
    api.playbackFiles.push_back("samples.txt");
    api.sircLowGain = {3.0};
    EXPECT_TRUE(api.GenerateSIRCFilter(10.3125, 127, 128, 75));
    EXPECT_TRUE(api.GetSIRCFilter(TIA_GAIN_HIGH).empty());
    EXPECT_EQ(api.GetSIRCFilter(TIA_GAIN_LOW), std::vector<double>{3.0});
    EXPECT_FALSE(fs::exists(kHighFile));
}

TEST(QXDSOAPISirc, LoadFindsOnlyTheExactNames) {
    testsupport::WorkingFolder cwd;
    // Six significant digits in the name: 25.78125 is written 25.7812.
    cwd.WriteFile(std::string(kDevice) + "/filter_High_25.7812_127_128_75", "1.5\nx\n\n2.5e-3");
    cwd.WriteFile(std::string(kDevice) + "/filter_ThirdLevel_25.7812_127_128_75", "4\n");
    cwd.WriteFile(std::string(kDevice) + "/filter_Low_25.78125_127_128_75", "9\n");

    QXDSOAPI api;
    UseAddress(api, kDevice);
    Configure(api, 25.78125);
    api.sircLowGain = {7.0};  // emptied first
    EXPECT_TRUE(api.LoadSIRCFilter());
    EXPECT_EQ(api.GetSIRCFilter(TIA_GAIN_HIGH), (std::vector<double>{1.5, 0.0, 0.0, 2.5e-3}));
    EXPECT_TRUE(api.GetSIRCFilter(TIA_GAIN_LOW).empty());
    EXPECT_EQ(api.GetSIRCFilter(static_cast<E_TIA_GAIN_MODE>(2)), std::vector<double>{4.0});
    EXPECT_TRUE(api.GetSIRCFilter(static_cast<E_TIA_GAIN_MODE>(3)).empty());
    api.configuration.tiaGainMode = static_cast<E_TIA_GAIN_MODE>(2);
    EXPECT_EQ(api.GetSIRCFilter(), std::vector<double>{4.0});

    // Another configuration finds nothing.
    Configure(api, 10.3125);
    EXPECT_FALSE(api.LoadSIRCFilter());
    for (int mode : {0, 1, 2}) EXPECT_TRUE(api.GetSIRCFilter(static_cast<E_TIA_GAIN_MODE>(mode)).empty());
}

TEST(QXDSOAPISirc, SaveFileWritesShortestTextsAndReportsFailure) {
    testsupport::WorkingFolder cwd;
    QXDSOAPI api;
    EXPECT_TRUE(api.SaveFile("k", {1.0, -0.5, 1.234567e-5, 123456789.0, 0.1 + 0.2}));
    EXPECT_EQ(ReadAll("k"), "1\n-0.5\n1.23457e-05\n1.23457e+08\n0.3\n");
    EXPECT_TRUE(api.SaveFile("k", {}));  // truncated
    EXPECT_EQ(ReadAll("k"), "");
    EXPECT_FALSE(api.SaveFile("missing/k", {1.0}));
    EXPECT_FALSE(fs::exists("missing"));
}

TEST(QXDSOAPISirc, ApplyNeedsBothSwitchesAndAKernel) {
    QXDSOAPI api;
    api.sircHighGain = {0.0, 1.0};  // one sample of delay
    api.sircLowGain = {2.0};
    const std::vector<double> samples = {1, 2, 3, 4};
    std::vector<double> out = {42};
    struct Case {
        bool processing, sirc;
        int mode;
        bool ok;
    };
    const Case cases[] = {{false, true, 0, false}, {true, false, 0, false}, {true, true, 2, false},
                          {true, true, 3, false},  {true, true, 0, true},   {true, true, 1, true}};
    for (const Case& c : cases) {
        api.configuration.patternProcessing = c.processing;
        api.configuration.sirc = c.sirc;
        api.configuration.tiaGainMode = static_cast<E_TIA_GAIN_MODE>(c.mode);
        out = {42};
        EXPECT_EQ(api.ApplySIRC(samples, out), c.ok) << c.mode;
        if (!c.ok) {
            EXPECT_EQ(out, std::vector<double>{42});
        }
    }
    api.configuration.tiaGainMode = TIA_GAIN_HIGH;
    ASSERT_TRUE(api.ApplySIRC(samples, out));
    EXPECT_EQ(out, (std::vector<double>{4, 1, 2, 3}));
    api.configuration.tiaGainMode = TIA_GAIN_LOW;
    ASSERT_TRUE(api.ApplySIRC(samples, out));
    EXPECT_EQ(out, (std::vector<double>{2, 4, 6, 8}));
    ASSERT_TRUE(api.ApplySIRC({}, out));
    EXPECT_TRUE(out.empty());
}

TEST(QXDSOAPISirc, AddressesThatAreNotOneFolderNameOpenNothing) {
    testsupport::WorkingFolder cwd;
    // A complete tree in the working directory itself and in a sub-folder:
    // the addresses "." and "a/b" would reach them.
    for (const std::string& root : {std::string("."), std::string("a/b")}) {
        cwd.WriteFile(root + "/DCA/ref.txt", ReferenceFile());
        cwd.WriteFile(root + "/High_TIA_GAIN/m.txt", MeasurementFile());
        cwd.WriteFile(root + "/filter_Low_10.3125_127_128_75", "1\n");
        cwd.WriteFile(root + "/High_TIA_GAIN/NOISE_CALIBRATION/Channel0/TotalNoiseCalibration", "1\n");
        cwd.WriteFile(root + "/Low_TIA_Gain/NOISE_CALIBRATION/Channel0/TotalNoiseCalibration", "1\n");
        cwd.WriteFile(root + "/BANDWIDTH_KW19/High_TIA_GAIN/t.csv", "10.3125,20,7\n");
    }
    for (const char* address : {"", ".", "..", "a/b", "/tmp", "../a", "a b", "x;y", "a\\b", "$HOME"}) {
        QXDSOAPI api;
        UseAddress(api, address);
        Configure(api);
        api.sircHighGain = {5.0};
        EXPECT_FALSE(api.LoadSIRCFilter()) << address;
        EXPECT_TRUE(api.GetSIRCFilter(TIA_GAIN_HIGH).empty()) << address;
        EXPECT_FALSE(api.GenerateSIRCFilter(10.3125, 127, 128, 75)) << address;
        EXPECT_FALSE(api.LoadNoiseCal(nullptr)) << address;
        EXPECT_TRUE(api.GetSIRCFilter(TIA_GAIN_HIGH).empty()) << address;
        EXPECT_FALSE(api.loadOptimizedBandwidth()) << address;
        EXPECT_TRUE(api.connectionManager.bwAddresses.empty()) << address;
        EXPECT_FALSE(fs::exists("filter_High_10.3125_127_128_75")) << address;
        EXPECT_FALSE(fs::exists("a/b/filter_High_10.3125_127_128_75")) << address;
    }
    // A name of letters, digits, '.', '-' and '_' is used.
    fs::rename("a/b", "Bench-3_x.y");
    QXDSOAPI api;
    UseAddress(api, "Bench-3_x.y");
    Configure(api);
    EXPECT_TRUE(api.LoadSIRCFilter());
    EXPECT_TRUE(api.LoadNoiseCal(nullptr));
    EXPECT_TRUE(api.loadOptimizedBandwidth());
}

// ---- Noise calibration --------------------------------------------------------

const std::string kHighNoise = std::string(kDevice) + "/High_TIA_GAIN/NOISE_CALIBRATION/Channel0/TotalNoiseCalibration";
const std::string kLowNoise = std::string(kDevice) + "/Low_TIA_Gain/NOISE_CALIBRATION/Channel0/TotalNoiseCalibration";

TEST(QXDSOAPINoiseCal, AppendsBothGainFilesToTheHighGainKernel) {
    testsupport::WorkingFolder cwd;
    cwd.WriteFile(kHighNoise, "1.5\n\nx\n");
    cwd.WriteFile(kLowNoise, "-2e-3");
    QXDSOAPI api;
    UseAddress(api, kDevice);
    api.sircHighGain = {9.0};
    EXPECT_TRUE(api.LoadNoiseCal(nullptr));
    EXPECT_EQ(api.GetSIRCFilter(TIA_GAIN_HIGH), (std::vector<double>{9.0, 1.5, 0.0, 0.0, -2e-3}));
    EXPECT_TRUE(api.GetSIRCFilter(TIA_GAIN_LOW).empty());
}

TEST(QXDSOAPINoiseCal, MissingEntriesGiveFalse) {
    testsupport::WorkingFolder cwd;
    QXDSOAPI api;
    UseAddress(api, kDevice);
    EXPECT_FALSE(api.LoadNoiseCal(nullptr));  // no folders at all

    // Only letter case differs: nothing appended.
    cwd.WriteFile(std::string(kDevice) + "/High_TIA_GAIN/NOISE_CALIBRATION/Channel0/totalnoisecalibration", "1\n");
    cwd.WriteFile(kLowNoise, "2\n");
    EXPECT_FALSE(api.LoadNoiseCal(nullptr));
    EXPECT_TRUE(api.GetSIRCFilter(TIA_GAIN_HIGH).empty());

    // The high-gain file alone: its values stay, the result is false.
    fs::remove(kLowNoise);
    cwd.WriteFile(kHighNoise, "1.5\n");
    EXPECT_FALSE(api.LoadNoiseCal(nullptr));
    EXPECT_EQ(api.GetSIRCFilter(TIA_GAIN_HIGH), std::vector<double>{1.5});

    // An entry of that name that is a folder is no file read.
    fs::create_directories(kLowNoise);
    api.sircHighGain.clear();
    EXPECT_FALSE(api.LoadNoiseCal(nullptr));
    EXPECT_EQ(api.GetSIRCFilter(TIA_GAIN_HIGH), std::vector<double>{1.5});
}

// ---- Optimised bandwidth tables -------------------------------------------------

TEST(QXDSOAPIBandwidth, FileFormat) {
    testsupport::WorkingFolder cwd;
    struct Case {
        const char* text;
        std::vector<double> keys;
        std::vector<int> words;
        std::vector<int> shared;
    };
    const Case cases[] = {
        {"10.3125,20,7\n21,9\n", {10.3125}, {7, 9}, {20, 21}},
        {"10.3125,,20,7\n", {10.3125}, {7}, {20}},      // empty fields dropped
        {",10.3125,20,7", {10.3125}, {7}, {20}},        // a leading one too; no final line end
        {"25.78125,1,2\n\n3,4\r\n", {25.78125}, {2, 4}, {1, 3}},  // empty line skipped
        {"5,6,\n", {5}, {0}, {6}},                      // a final ',' keeps one empty field
        {"7,\n8\n", {}, {0}, {7}},                      // two fields continue; one is skipped
        {"1,2,3,4\nabc,x,y\n", {0}, {2, 0}, {1, 0}},    // four fields continue; no number gives 0
        {"", {}, {}, {}},
    };
    for (const Case& c : cases) {
        cwd.WriteFile("t.csv", c.text);
        QXDSOAPI api;
        std::vector<double> keys = {99};
        std::vector<int> words = {99}, shared = {99};
        api.loadOptimizedBandwidthData("t.csv", keys, words, shared);
        EXPECT_EQ(keys, c.keys) << c.text;
        EXPECT_EQ(words, c.words) << c.text;
        EXPECT_EQ(shared, c.shared) << c.text;
    }
    QXDSOAPI api;
    std::vector<double> keys = {99};
    std::vector<int> words = {99}, shared = {99};
    api.loadOptimizedBandwidthData("missing.csv", keys, words, shared);
    EXPECT_TRUE(keys.empty() && words.empty() && shared.empty());
}

TEST(QXDSOAPIBandwidth, GainFoldersLoadIntoTheBoardManager) {
    testsupport::WorkingFolder cwd;
    const std::string base = std::string(kDevice) + "/BANDWIDTH_KW19/";
    QXDSOAPI api;
    UseAddress(api, kDevice);
    ConnectionManager& m = api.connectionManager;
    EXPECT_FALSE(api.loadOptimizedBandwidth());  // no folders

    cwd.WriteFile(base + "High_TIA_GAIN/t.csv", "10.3125,20,7\n21,9\n");
    cwd.WriteFile(base + "High_TIA_GAIN/notes.CSV", "1,1,1\n");
    cwd.WriteFile(base + "Low_TIA_GAIN/readme.txt", "1,1,1\n");
    m.bwKeysLowGain = {1.0};
    m.bwValuesLowGain = {2};
    m.bwKeysThirdGain = {3.0};
    m.bwValuesThirdGain = {4};
    EXPECT_TRUE(api.loadOptimizedBandwidth());
    EXPECT_EQ(m.bwKeysHighGain, std::vector<double>{10.3125});
    EXPECT_EQ(m.bwValuesHighGain, (std::vector<int>{7, 9}));
    EXPECT_EQ(m.bwAddresses, (std::vector<int>{20, 21}));
    EXPECT_EQ(m.bwKeysLowGain, std::vector<double>{1.0});
    EXPECT_EQ(m.bwValuesLowGain, std::vector<int>{2});
    EXPECT_EQ(m.bwKeysThirdGain, std::vector<double>{3.0});
    EXPECT_EQ(m.bwValuesThirdGain, std::vector<int>{4});

    // Every level with a file: the shared list is the last level's.
    cwd.WriteFile(base + "Low_TIA_GAIN/t.csv", "1.5,30,8\n");
    cwd.WriteFile(base + "Third_TIA_GAIN/t.csv", "2.5,40,6\n41,5\n");
    EXPECT_TRUE(api.loadOptimizedBandwidth());
    EXPECT_EQ(m.bwKeysLowGain, std::vector<double>{1.5});
    EXPECT_EQ(m.bwValuesLowGain, std::vector<int>{8});
    EXPECT_EQ(m.bwKeysThirdGain, std::vector<double>{2.5});
    EXPECT_EQ(m.bwValuesThirdGain, (std::vector<int>{6, 5}));
    EXPECT_EQ(m.bwAddresses, (std::vector<int>{40, 41}));

    // A last file without words leaves the shared list empty: false.
    cwd.WriteFile(base + "Third_TIA_GAIN/t.csv", "\n");
    EXPECT_FALSE(api.loadOptimizedBandwidth());
    EXPECT_TRUE(m.bwAddresses.empty());
}

}  // namespace
