// The statistics display: the statistics-file block, the console table on
// standard output, which rows each coding and selection shows, and the
// console eye of a located eye.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "support/EyeFolder.h"
#include "support/LocatedEye.h"
#include "support/TempFolder.h"

using testsupport::ReadFileBytes;

namespace {

// Runs the display operation on hand-set results and checks the exact text it writes to standard
// output and to the statistics file. Each test switches on the wanted outputs, chooses coding and
// selection flags, calls the display through a capturing helper, and compares bytes, row names or
// drawn cells. Statistics tests depend on order: the histories hold earlier values, the display
// adds the current one for its calculation, and the file is closed before it is read. The display
// changes the precision of std::cout, which all tests share, so a saver object puts it back.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Display names in display order (row 65 without a correction factor).
const char* const kNames[66] = {
    "Top", "Base", "Rise Time", "Fall Time", "Max", "Min", "Peak To Peak", "Two Level", "Three Level",
    "One Level", "Zero Level", "Pam4 AVupp", "Pam4 AVmid", "Pam4 AVlow", "Eye Amplitude", "Pam4 Vupp",
    "Pam4 Vmid", "Pam4 Vlow", "Eye Height", "Pam4 Vupp by BER", "Pam4 Vmid by BER", "Pam4 Vlow by BER",
    "Eye Height by BER", "Pam4 Hupp", "Pam4 Hmid", "Pam4 Hlow", "Eye Width", "Pam4 Hupp by BER",
    "Pam4 Hmid by BER", "Pam4 Hlow by BER", "Eye Width by BER", "Vertical Eye Closure", "Jitter P-P",
    "Jitter rms", "Crossing Y", "Deterministic Jitter", "Random Jitter rms", "Random Jitter pp",
    "Total Jitter by BER", "Total Jitter J2", "Total Jitter J9", "edgeWidthP", "edgeWidthPrms", "edgeWidth",
    "edgeWidthrms", "Signal-To-Noise Ratio", "Deterministic Noise", "Random Noise rms", "Random Noise pp",
    "Total Noise by BER", "Rise Time Pattern", "Fall Time Pattern", "Pre-emphasis Height",
    "Pre-emphasis Width", "De-emphasis Height", "De-emphasis Width", "VMA", "debugber", "dB Loss at Nyquist",
    "S21 Mask Failing Points", "Three dB Point (Hz)", "Total Harmonic Distortion (dB)", "OMA", "AOP",
    "Extinction Ratio", "Crossing Percentage"};

// Treats the selection structure as an array of 54 consecutive bools, so that flags can also be
// picked by index. The count and the order of the fields in that structure must stay in step with
// this loop and with the flag indices of the row table test.
void SelectAll(QXDSOAPI& api, bool on) {
    bool* flags = reinterpret_cast<bool*>(&api.selected);
    for (int i = 0; i < 54; ++i) flags[i] = on;
}

// Restores the precision of standard output after a test.
struct CoutPrecision {
    // Must be constructed before the first display of a test, because the value found here is the
    // one put back. As the first member of the fixtures it is also destroyed last.
    CoutPrecision() : saved(std::cout.precision()) {}
    ~CoutPrecision() { std::cout.precision(saved); }
    std::streamsize saved;
};

// Captures cannot be nested in googletest, so each call starts and ends its own. The returned text
// holds both the table and the console eye, whichever flags are on.
std::string Console(QXDSOAPI& api) {
    ::testing::internal::CaptureStdout();
    api.DisplayResults();
    return ::testing::internal::GetCapturedStdout();
}

// Names of the table rows of a console text (the part before the first tab
// of every line after the header).
std::vector<std::string> RowNames(const std::string& console) {
    std::vector<std::string> names;
    std::istringstream in(console);
    std::string line;
    std::getline(in, line);  // acquisition
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        // Takes everything before the first tab, or the whole line if there is none, which keeps
        // names that contain spaces intact.
        std::string name = line.substr(0, line.find('\t'));
        // Names are padded to 20 characters in the table, so "Top" arrives with 17 trailing
        // blanks. An all-blank name becomes empty, since npos + 1 wraps to 0.
        name.erase(name.find_last_not_of(' ') + 1);
        names.push_back(name);
    }
    return names;
}

class DisplayFile : public ::testing::Test {
protected:
    void SetUp() override {
        path = tmp / "statistics.csv";
        // Binary mode keeps the line ends as the display wrote them; text mode could translate
        // them on some platforms and spoil the byte comparison.
        api.outputFiles[0].open(path, std::ios::out | std::ios::trunc | std::ios::binary);
        api.statisticsFileSwitch = true;
        api.currentCoding = NRZ;
        api.acquisitionCounter = 3;
        SelectAll(api, false);
        api.selected.top = true;
        api.selected.totalHarmonicDistortion = true;
        // Two earlier values and the current 0.4 give average 0.3, minimum 0.2 and maximum 0.4.
        // The deviation divides by the count: sqrt((0.01 + 0 + 0.01) / 3) = 0.0816497, where
        // dividing by count - 1 would give 0.1.
        api.histories[QXDSOAPI::H_TopMeasurement] = {0.2, 0.3};
        api.results.top = 0.4;
        api.results.totalHarmonicDistortion = 1.23456789012;  // first acquisition: an empty history
    }
    // Closing flushes the buffered text, so this belongs after the last display of a test; later
    // displays would find the stream closed.
    std::string Block() {
        api.outputFiles[0].close();
        return ReadFileBytes(path);
    }
    CoutPrecision precision;
    testsupport::TempFolder tmp;
    std::string path;
    QXDSOAPI api;
};

// The file keeps the default six significant digits, so 1.23456789012 appears as 1.23457. With an
// empty history the single current value is its own average, minimum and maximum, with deviation
// 0.
TEST_F(DisplayFile, BlockOfTheStatisticsFileByteForByte) {
    EXPECT_EQ(Console(api), "");  // no console flag
    EXPECT_EQ(Block(),
              "Aquisition = 3\r\n"
              "Measurements,Current,Average,Minimum,Maximum,Std. deviation\r\n"
              "Top,0.4,0.3,0.2,0.4,0.0816497\r\n"
              "Total Harmonic Distortion (dB),1.23457,1.23457,1.23457,1.23457,0\r\n"
              "\r\n\r\n");
    // The histories are the caller's: the display appended to copies.
    EXPECT_EQ(api.histories[QXDSOAPI::H_TopMeasurement], (std::vector<double>{0.2, 0.3}));
    EXPECT_TRUE(api.histories[QXDSOAPI::H_TotalHarmonicDistortion].empty());
}

// Precision belongs to each stream: the console shows the deviation as 0.08164965809 while the
// file still has 0.0816497. Note the line ends expected on the console: a bare \n after the
// acquisition line, \r\n after the header and rows.
TEST_F(DisplayFile, ConsoleTableWithTenDigitsAndTheFileUnchanged) {
    api.consoleResults = true;
    api.results.totalHarmonicDistortion = kNaN;
    api.histories[QXDSOAPI::H_TotalHarmonicDistortion] = {};
    EXPECT_EQ(Console(api),
              "Aquisition = 3\n"
              "Measurements        \tCurrent\t\t\tAverage\t\t\tMinimum\t\t\tMaximum\t\t\tStd. deviation\r\n"
              "Top                 \t0.4\t\t0.3\t\t0.2\t\t0.4\t\t0.08164965809\r\n"
              "Total Harmonic Distortion (dB)\tnan\t\tnan\t\tnan\t\tnan\t\tnan\r\n");
    EXPECT_EQ(std::cout.precision(), 10);
    EXPECT_EQ(Block(),
              "Aquisition = 3\r\n"
              "Measurements,Current,Average,Minimum,Maximum,Std. deviation\r\n"
              "Top,0.4,0.3,0.2,0.4,0.0816497\r\n"
              "Total Harmonic Distortion (dB),nan,nan,nan,nan,nan\r\n"
              "\r\n\r\n");
}

// Average and deviation become nan as soon as one value is nan, whereas minimum and maximum pass
// over it and come from 0.2 and 0.3.
TEST_F(DisplayFile, ANaNCurrentValueLeavesMinimumAndMaximumToTheEarlierValues) {
    api.consoleResults = true;
    api.selected.totalHarmonicDistortion = false;
    api.results.top = kNaN;
    const std::string console = Console(api);
    EXPECT_NE(console.find("Top                 \tnan\t\tnan\t\t0.2\t\t0.3\t\tnan\r\n"), std::string::npos) << console;
}

TEST_F(DisplayFile, ARunShowsWhatTheHistoryCopyGivesAfterAppendsClearsAndReplacements) {
    // The display of each acquisition against DisplayResultsHelper on a copy
    // of the history, while the run grows, is cleared and is replaced.
    api.consoleResults = true;
    api.histories[QXDSOAPI::H_TotalHarmonicDistortion] = {};
    const auto expected = [&] {
        // A fresh object for each comparison has no earlier run to carry over, so its rows depend
        // only on the history and current value handed in.
        QXDSOAPI reference;
        reference.consoleResults = true;
        // The expected text may be produced before the display has run for the first time, so it
        // cannot count on the display having set the precision.
        std::cout.precision(10);  // as the display sets it
        ::testing::internal::CaptureStdout();
        reference.DisplayResultsHelper(api.histories[QXDSOAPI::H_TopMeasurement], api.results.top, "Top");
        reference.DisplayResultsHelper(api.histories[QXDSOAPI::H_TotalHarmonicDistortion],
                                       api.results.totalHarmonicDistortion, "Total Harmonic Distortion (dB)");
        return ::testing::internal::GetCapturedStdout();
    };
    // The first \r\n ends the header, because the acquisition line ends in \n alone. Cutting there
    // leaves just the rows, which is what the helper prints.
    const auto rows = [](const std::string& console) { return console.substr(console.find("\r\n") + 2); };
    for (int a = 0; a < 60; ++a) {
        if (a == 25) {
            api.ClearStatistics();
        }
        // Negating in place keeps the length, so a display that noticed changes by length alone
        // would show stale statistics here. The later resize to 3 covers a history that shrinks
        // without being cleared.
        if (a == 40) {
            // Another history of the same length.
            for (double& v : api.histories[QXDSOAPI::H_TopMeasurement]) v = -v;
        }
        if (a == 50) {
            api.histories[QXDSOAPI::H_TopMeasurement].resize(3);
        }
        // Values near 1000 with a spread of about one make the deviation sensitive to rounding:
        // squares near a million would have to cancel to less than one, and ten digits are
        // compared.
        api.results.top = 1e3 + std::sin(0.7 * a);
        api.results.totalHarmonicDistortion = a % 9 == 4 ? kNaN : 0.01 * a;
        // The two calls may run in either order, which is harmless as neither changes the
        // histories. The current result is added only afterwards; adding it first would count it
        // twice.
        EXPECT_EQ(rows(Console(api)), expected()) << "acquisition " << a;
        api.AddResults();
    }
}

TEST_F(DisplayFile, StatisticsFileFlagOffLeavesTheFileEmpty) {
    api.statisticsFileSwitch = false;
    api.consoleResults = true;
    EXPECT_NE(Console(api).find("Top"), std::string::npos);
    EXPECT_EQ(Block(), "");
}

// Rows are numbered from 1 in display order, so row r is kNames[r - 1], and the lists must be
// ascending because names are compared in sequence. Rows 63 to 65 follow the optical flag without
// any selection, but only with the two-level codings.
TEST(QXDSOAPIDisplay, RowsShownByCodingSelectionAndOpticalFlag) {
    auto range = [](int from, int to) {
        std::vector<int> rows;
        for (int r = from; r <= to; ++r) rows.push_back(r);
        return rows;
    };
    auto join = [](std::vector<int> a, const std::vector<int>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<int> fourLevel;
    // The five rows left out are the whole-eye amplitude, height and width figures, with and
    // without BER; four-level codings show the upper, middle and lower eye rows instead.
    for (int r = 5; r <= 32; ++r) {
        if (r != 15 && r != 19 && r != 23 && r != 27 && r != 31) fourLevel.push_back(r);
    }
    const std::vector<int> autoDetect = {5, 6, 7, 10, 11, 15, 19, 23, 27, 31, 32};
    const std::vector<int> twoLevel =
        join(join(range(1, 7), {10, 11, 15, 19, 23, 27, 31, 32}), range(33, 62));
    struct Case {
        const char* name;
        int coding;
        bool optical;
        bool all;     // every flag selected, else only the one below (-1: none)
        int flag;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {"NRZ, all flags", NRZ, false, true, -1, join(twoLevel, {66})},
        {"QAM4, all flags, optical", QAM4, true, true, -1, join(twoLevel, {63, 64, 65, 66})},
        {"PAM4, all flags, optical", PAM4, true, true, -1, fourLevel},
        {"QAM16, all flags", QAM16, false, true, -1, fourLevel},
        {"auto-detect, all flags", AUTO_DETECT, true, true, -1, autoDetect},
        {"NRZ, optical, no flags", NRZ, true, false, -1, {63, 64, 65}},
        {"PAM4, optical, no flags", PAM4, true, false, -1, {}},
        {"NRZ, crossing only", NRZ, false, false, 17, {35, 66}},
        {"PAM4, levels only", PAM4, false, false, 0, {8, 9, 10, 11}},
        {"NRZ, random jitter only", NRZ, false, false, 27, range(37, 45)},
    };
    CoutPrecision precision;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QXDSOAPI api;
        api.consoleResults = true;
        api.currentCoding = c.coding;
        api.optical = c.optical;
        SelectAll(api, c.all);
        // Set after the flags are cleared, otherwise it would be lost. One flag can open several
        // rows: index 17 shows rows 35 and 66, "Crossing Y" and "Crossing Percentage".
        if (c.flag >= 0) reinterpret_cast<bool*>(&api.selected)[c.flag] = true;
        std::vector<std::string> expected;
        for (int r : c.rows) expected.push_back(kNames[r - 1]);
        EXPECT_EQ(RowNames(Console(api)), expected);
    }
}

// The suffix needs a factor above zero; nan fails that comparison and leaves the plain name. No
// selection flag is needed, since the optical flag alone brings up these three rows.
TEST(QXDSOAPIDisplay, ExtinctionRatioNameCarriesAPositiveCorrectionFactor) {
    struct Case {
        double factor;
        const char* name;
    };
    const Case cases[] = {{5.0, "Extinction Ratio -ERCF 5%"},
                          {2.5, "Extinction Ratio -ERCF 2.5%"},
                          {0.0, "Extinction Ratio"},
                          {-1.0, "Extinction Ratio"},
                          {kNaN, "Extinction Ratio"}};
    CoutPrecision precision;
    for (const Case& c : cases) {
        QXDSOAPI api;
        api.consoleResults = true;
        api.optical = true;
        SelectAll(api, false);
        api.configuration.erCorrectionFactor = c.factor;
        EXPECT_EQ(RowNames(Console(api)), (std::vector<std::string>{"OMA", "AOP", c.name})) << c.factor;
    }
}

class ConsoleEye : public ::testing::Test {
protected:
    void SetUp() override {
        api.consoleEye = true;
        api.currentCoding = NRZ;
        SelectAll(api, false);
        const _MatrixMainPoints m =
            testsupport::LocateEyeIn(api.eyeMeasurements, testsupport::NrzPrbs7Eye(), 10.0, NRZ);
        // The eye is drawn relative to this crossing, so it has to come from the same located eye
        // that filled the matrix.
        api.results.crossingX = m.crossingTime;
    }
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
        return lines;
    }
    CoutPrecision precision;
    QXDSOAPI api;
};

// Each of 180 matrix columns takes two characters, hence 360 per line, and 40 lines cover 80 rows.
TEST_F(ConsoleEye, FortyLinesOfThreeHundredSixtyCharactersWithTheOpeningCentred) {
    const std::vector<std::string> lines = Lines(Console(api));  // no console flag: the eye alone
    ASSERT_EQ(lines.size(), 40u);
    for (const std::string& line : lines) {
        ASSERT_EQ(line.size(), 360u);
        EXPECT_EQ(line.find_first_not_of(". "), std::string::npos);
    }
    // The middle line crosses the centred opening: blanks around the middle
    // of the line, sample cells at the crossings a quarter and three
    // quarters along.
    const std::string& middle = lines[20];
    // Characters 170 to 189 are columns 85 to 94, around the centre column 90.
    EXPECT_EQ(middle.substr(170, 20), std::string(20, ' ')) << middle;
    EXPECT_NE(middle.substr(86, 8).find('.'), std::string::npos) << middle;
    EXPECT_NE(middle.substr(266, 8).find('.'), std::string::npos) << middle;
    // Every second matrix row is drawn: line i shows row 2 i.
    const int c = api.eyeMeasurements.XToMatrix(api.results.crossingX, 180);
    for (int i = 0; i < 40; ++i) {
        for (int j = 0; j < 180; ++j) {
            // The shift by 45 puts the crossing three quarters along. With c = 20, column 135
            // gives (135 + 20 + 45) % 180 = 20, the crossing itself, drawn at characters 270 and
            // 271; the modulo wraps columns past the matrix edge.
            const int m = (j + c + 45) % 180;
            const char* cell = api.eyeMeasurements.objectMatrix[m][2 * i] > 1 ? "  " : "..";
            ASSERT_EQ(lines[static_cast<std::size_t>(i)].substr(static_cast<std::size_t>(2 * j), 2), cell)
                << "line " << i << " column " << j;
        }
    }
}

// With a crossing that is nan or infinite there is no column to centre on, so nothing is drawn.
// The statistics block must nevertheless get its closing blank lines.
TEST_F(ConsoleEye, NoEyeForACrossingThatIsNotFiniteAndTheBlockStillEnds) {
    testsupport::TempFolder tmp;
    api.statisticsFileSwitch = true;
    api.outputFiles[0].open(tmp / "s.csv", std::ios::out | std::ios::binary);
    for (double crossing : {kNaN, std::numeric_limits<double>::infinity()}) {
        api.results.crossingX = crossing;
        EXPECT_EQ(Console(api), "");
    }
    api.outputFiles[0].close();
    const std::string block = ReadFileBytes(tmp / "s.csv");
    EXPECT_EQ(block.substr(block.size() - 4), "\r\n\r\n");
}

TEST_F(ConsoleEye, FarCrossingsAndOddPartitionsStayInsideTheMatrix) {
    // 1e300 is far beyond the range of int, and negative positions would keep their sign under %,
    // so the column has to be brought into range before it indexes the matrix.
    for (double crossing : {-1e300, 1e300, -3.7, 2.0}) {
        api.results.crossingX = crossing;
        const std::vector<std::string> lines = Lines(Console(api));
        ASSERT_EQ(lines.size(), 40u) << crossing;
        EXPECT_EQ(lines[0].size(), 360u);
    }
    api.results.crossingX = 0.5;
    api.eyeMeasurements.SetNumberOfPartitions(1000, 1000);  // only the cells the matrix has are read
    std::vector<std::string> lines = Lines(Console(api));
    // 362 characters are 181 columns, and 41 lines at every second row reach row 80. The drawing
    // is thus limited by the matrix storage, not by the 1000 partitions requested.
    ASSERT_EQ(lines.size(), 41u);
    EXPECT_EQ(lines[0].size(), 362u);
    // Zero partitions leave no columns to wrap around, and a modulo by zero would be undefined, so
    // the expected output is empty.
    api.eyeMeasurements.SetNumberOfPartitions(0, 80);
    EXPECT_EQ(Console(api), "");
}

}  // namespace
