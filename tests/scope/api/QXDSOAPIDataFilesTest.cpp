// Waveform files of one acquisition: eye and pattern files with their names,
// the QAM waveform files with their headers, short records, a missing
// directory, and the file-existence test.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <locale>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "signal/WaitClock.h"
#include "support/DecimalCommaLocale.h"
#include "support/ManagedScopeBoard.h"
#include "support/TempFolder.h"
#include "support/TimeStampForm.h"

using testsupport::ReadFileBytes;

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> Files(const std::string& dir) {
    std::vector<fs::path> files;
    std::error_code e;
    for (const auto& entry : fs::directory_iterator(dir, e)) files.push_back(entry.path());
    return files;
}

// The only file of a directory; empty when there is not exactly one.
fs::path OnlyFile(const std::string& dir) {
    const std::vector<fs::path> files = Files(dir);
    return files.size() == 1 ? files[0] : fs::path();
}


// Four points per period: pattern positions 0, 1/4, 1/2, 3/4 of a
// two-symbol pattern at 10 Gb/s; eye times and voltages of both halves.
void FourPointRecord(QXDSOAPI& api) {
    api.configuration.patternLength = 2;
    api.configuration.dataRate = 10.0;
    api.recordLength = 4;
    api.patternPhase = {0.0, 0.25, 0.5, 0.75};
    api.eyeTime = {0.0, 0.5, 1.0 / 3.0, 0.75, 1.0, 1.5, 4.0 / 3.0, 1.75};
    api.voltage = {0.1, 0.2, 0.3, 0.4, 0.1, 0.2, 0.3, 0.4};
    for (int c = 0; c < 4; ++c) api.qamRecords[c] = {c + 1.0, c + 2.0, c + 3.0, c + 1234567.0};
}

class DataFiles : public ::testing::Test {
protected:
    void SetUp() override {
        api.resultsBase = tmp.Path() + "/";
        ASSERT_TRUE(api.Init());
        FourPointRecord(api);
    }
    void Playback() { ASSERT_TRUE(api.ConnectToDSO("", false, 0, false, {"capture.bin"})); }
    std::string Dir(const char* sub) const { return tmp.Path() + "/" + sub; }
    // Header lines 1 to 10 of a QAM waveform file with the date replaced by <date>.
    static std::string QamHeader(int c, const char* serial, int points, const char* coding) {
        return "File Format, WaveformXYValues\rSwVersion,0\rSerialNumber," + std::string(serial) +
               "\rDate,<date>\rSourceName ,Channel" + std::to_string(c) + "\rPoints," + std::to_string(points) +
               "\rSignalType," + coding + "\rX Units, Second\rY Units, Volt\rData, \r";
    }
    static std::string Undated(const std::string& text) { return testsupport::ReplaceTimeStamps(text, "<date>"); }
    std::string Qam(int c) const {
        return Undated(ReadFileBytes(Dir("QAMDcaData") + "/WaveformXYValues-DCA-Format-Channel" + std::to_string(c) + ".csv"));
    }
    testsupport::TempFolder tmp;
    QXDSOAPI api;
};

TEST_F(DataFiles, NrzWritesAnEyeAndATwoColumnPatternFileAndNoQamFiles) {
    api.currentCoding = NRZ;
    EXPECT_TRUE(api.SaveDataFiles(3, 17));
    const fs::path eye = OnlyFile(Dir("EyeData"));
    const fs::path pattern = OnlyFile(Dir("PatternData"));
    ASSERT_FALSE(eye.empty());
    ASSERT_FALSE(pattern.empty());
    EXPECT_TRUE(testsupport::IsStampedText(eye.filename().string(), "ID-3-", "Aqui-17.csv")) << eye;
    EXPECT_TRUE(testsupport::IsStampedText(pattern.filename().string(), "ID-3-", "Aqui-17.csv")) << pattern;
    EXPECT_EQ(ReadFileBytes(eye),
              "0,0.1\n0.5,0.2\n0.333333,0.3\n0.75,0.4\n1,0.1\n1.5,0.2\n1.33333,0.3\n1.75,0.4\n");
    EXPECT_EQ(ReadFileBytes(pattern), "0,0.1\r\n0.5,0.2\r\n1,0.3\r\n1.5,0.4\r\n");
    EXPECT_TRUE(Files(Dir("QAMDcaData")).empty());
    EXPECT_EQ(api.currentFilePath, pattern.string());
}

TEST_F(DataFiles, QamInPlaybackWritesFiveColumnsAndFourWaveformFilesWithSerialNumberZero) {
    Playback();
    api.currentCoding = QAM4;
    api.qamExportPeriods = 2.5;
    EXPECT_TRUE(api.SaveDataFiles(1, 0));
    EXPECT_EQ(ReadFileBytes(OnlyFile(Dir("PatternData"))),
              "0,1,2,3,4\r\n0.5,2,3,4,5\r\n1,3,4,5,6\r\n1.5,1.23457e+06,1.23457e+06,1.23457e+06,1.23457e+06\r\n");
    // t = 2 x position x 1e-9 / 10 s, v = 0.001 x channel; ten lines for 2.5 periods of 4 points.
    EXPECT_EQ(Qam(0), QamHeader(0, "0", 4, "QAM4") +
                          "0,0.001\r5e-11,0.002\r1e-10,0.003\r1.5e-10,1234.57\r"
                          "0,0.001\r5e-11,0.002\r1e-10,0.003\r1.5e-10,1234.57\r"
                          "0,0.001\r5e-11,0.002\r");
    EXPECT_EQ(Qam(3), QamHeader(3, "0", 4, "QAM4") +
                          "0,0.004\r5e-11,0.005\r1e-10,0.006\r1.5e-10,1234.57\r"
                          "0,0.004\r5e-11,0.005\r1e-10,0.006\r1.5e-10,1234.57\r"
                          "0,0.004\r5e-11,0.005\r");
    EXPECT_EQ(api.currentFilePath, Dir("QAMDcaData") + "/WaveformXYValues-DCA-Format-Channel3.csv");

    // Every call rewrites the four files; no periods leave only the headers.
    api.currentCoding = QAM16;
    api.qamExportPeriods = 0.0;
    EXPECT_TRUE(api.SaveDataFiles(1, 1));
    for (int c = 0; c < 4; ++c) EXPECT_EQ(Qam(c), QamHeader(c, "0", 4, "QAM16")) << c;
    EXPECT_EQ(Files(Dir("QAMDcaData")).size(), 4u);
    EXPECT_EQ(Files(Dir("PatternData")).size(), 2u);
}

// The simulated legacy scope board with its identity registers and the
// serial number registers 21 to 25 of device 0.
struct SerialBoard {
    explicit SerialBoard(std::vector<std::pair<uint16_t, uint16_t>> serial) : sim(false) {
        sim.board->SetRegisters({{20, 7318}, {31, 2}});
        sim.board->SetRegisters(serial);
        EXPECT_TRUE(sim.board->Listening()) << sim.board->Error();
    }
    testsupport::ScopeBoardUnderTest sim;
};

TEST_F(DataFiles, QamSerialLineCarriesTheLowThirtyTwoBitsOfTheBoardSerialNumber) {
    struct Case {
        std::vector<std::pair<uint16_t, uint16_t>> registers;  // 21 to 25
        const char* serial;
    };
    const Case cases[] = {
        {{{21, 255}, {22, 0}, {23, 7}, {24, 4}, {25, 20}}, "ff"},          // high words never appear
        {{{21, 0x1234}, {22, 0xabcd}, {23, 1}, {24, 0}, {25, 0}}, "abcd1234"},
        {{{21, 1}, {22, 2}, {23, 3}, {24, 4}, {25, 21}}, "2bf76a63"},      // not consistent: the default number
    };
    ScopedVirtualTime virtualTime;
    for (const Case& c : cases) {
        SerialBoard board(c.registers);
        ASSERT_TRUE(api.ConnectToDSO(testsupport::kLegacyScopeBoardAddress, false, 0, false));
        api.currentCoding = QAM4;
        // The five registers on one connection, and only on the first data
        // files of the connection.
        const std::size_t before = board.sim.board->Server().ConnectionsAccepted();
        for (unsigned long long counter = 0; counter < 3; ++counter) {
            EXPECT_TRUE(api.SaveDataFiles(1, counter));
            for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(Qam(ch), QamHeader(ch, c.serial, 4, "QAM4")) << c.serial;
        }
        EXPECT_EQ(board.sim.board->Server().ConnectionsAccepted(), before + 1) << c.serial;
    }
}

TEST_F(DataFiles, QamSerialLineIsZeroWithoutABoard) {
    ScopedVirtualTime virtualTime;
    // An address where nothing listens (a simulator stopped here would free
    // its address for another test's board).
    EXPECT_FALSE(api.ConnectToDSO("127.0.0.254", false, 0, false));
    api.currentCoding = QAM16;
    EXPECT_TRUE(api.SaveDataFiles(1, 0));
    for (int c = 0; c < 4; ++c) EXPECT_EQ(Qam(c), QamHeader(c, "0", 4, "QAM16")) << c;
}

TEST_F(DataFiles, RecordsShorterThanThePeriodAreWrittenUpToTheirEnd) {
    Playback();
    api.currentCoding = QAM4;
    api.qamExportPeriods = 2.0;
    api.qamRecords[1].clear();  // emptied by a coding change, say
    api.qamRecords[2].resize(2);
    api.eyeTime.clear();
    EXPECT_TRUE(api.SaveDataFiles(2, 5));
    EXPECT_EQ(ReadFileBytes(OnlyFile(Dir("EyeData"))), "");
    EXPECT_EQ(ReadFileBytes(OnlyFile(Dir("PatternData"))), "");  // a channel has no points
    EXPECT_EQ(Qam(1), QamHeader(1, "0", 4, "QAM4"));
    EXPECT_EQ(Qam(2), QamHeader(2, "0", 4, "QAM4") + "0,0.003\r5e-11,0.004\r");
    EXPECT_EQ(Qam(0), QamHeader(0, "0", 4, "QAM4") +
                          "0,0.001\r5e-11,0.002\r1e-10,0.003\r1.5e-10,1234.57\r"
                          "0,0.001\r5e-11,0.002\r1e-10,0.003\r1.5e-10,1234.57\r");  // two whole periods
}

TEST_F(DataFiles, QamExportPeriodsThatNeverEndAreRefusedAndTheLinesEndWithTheRecord) {
    std::string calibration = tmp.Path() + "/calibration.bin";
    std::string base = tmp.Path() + "/";
    const auto configure = [&](double periods) {
        return api.ConfigureApplication(&calibration[0], &base[0], &base[0], false, true, false, false, periods);
    };
    ASSERT_TRUE(configure(2.5));
    for (double refused : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(), -1.0}) {
        EXPECT_FALSE(configure(refused)) << refused;
        EXPECT_EQ(api.qamExportPeriods, 2.5) << refused;
    }
    // Astronomically many periods end with the samples of the acquisition
    // record (512 x record factor); a value set behind the configuration's
    // back is bounded the same way.
    ASSERT_TRUE(configure(1e300));
    Playback();
    api.currentCoding = QAM4;
    const std::string period = "0,0.001\r5e-11,0.002\r1e-10,0.003\r1.5e-10,1234.57\r";
    const std::size_t recordSamples = static_cast<std::size_t>(std::round(512.0 * api.configuration.recordFactor));
    ASSERT_EQ(recordSamples % 4, 0u);
    std::string periods;
    for (std::size_t k = 0; k < recordSamples / 4; ++k) periods += period;
    for (double stored : {1e300, std::numeric_limits<double>::infinity()}) {
        api.qamExportPeriods = stored;
        EXPECT_TRUE(api.SaveDataFiles(1, 0));
        EXPECT_EQ(Qam(0), QamHeader(0, "0", 4, "QAM4") + periods) << stored;
    }
    for (double stored : {std::numeric_limits<double>::quiet_NaN(), -1.0}) {
        api.qamExportPeriods = stored;
        EXPECT_TRUE(api.SaveDataFiles(1, 0));
        EXPECT_EQ(Qam(0), QamHeader(0, "0", 4, "QAM4")) << stored;
    }
}

TEST_F(DataFiles, AResultsDirectoryWithoutSeparatorIsPrefixedAsItStands) {
    api.resultsBase = tmp.Path() + "/out";
    ASSERT_TRUE(api.Init());
    api.currentCoding = PAM4;
    EXPECT_TRUE(api.SaveDataFiles(4, 2));
    EXPECT_FALSE(OnlyFile(tmp.Path() + "/outEyeData").empty());
    EXPECT_FALSE(OnlyFile(tmp.Path() + "/outPatternData").empty());
}

TEST_F(DataFiles, AFileThatCannotBeOpenedFailsTheCallAndTheOthersAreStillWritten) {
    fs::remove_all(Dir("EyeData"));
    api.currentCoding = NRZ;
    EXPECT_FALSE(api.SaveDataFiles(1, 0));
    EXPECT_EQ(ReadFileBytes(OnlyFile(Dir("PatternData"))), "0,0.1\r\n0.5,0.2\r\n1,0.3\r\n1.5,0.4\r\n");
    // The data file is usable again afterwards.
    ASSERT_TRUE(api.Init());
    EXPECT_TRUE(api.SaveDataFiles(1, 1));
    EXPECT_EQ(Files(Dir("EyeData")).size(), 1u);
}

TEST(QXDSOAPIClassicLocale, FilesAndTheStatisticsBlockUnderADecimalCommaLocale) {
    // The object is made, and writes, while the host's C++ and C locales
    // have a decimal comma and '.' between thousands.
    testsupport::DecimalCommaLocale german;
    if (!german.Active()) {
        GTEST_SKIP() << "no locale with a decimal comma can be made here";
    }
    ASSERT_EQ(std::use_facet<std::numpunct<char>>(std::locale()).decimal_point(), ',');
    testsupport::TempFolder tmp;
    QXDSOAPI api;
    api.resultsBase = tmp.Path() + "/";
    ASSERT_TRUE(api.Init());
    FourPointRecord(api);
    ASSERT_TRUE(api.ConnectToDSO("", false, 0, false, {"capture.bin"}));
    api.currentCoding = QAM4;
    api.recordLength = 1234;  // the header's point count, the same four points
    api.qamExportPeriods = 1.0 / 1234.0 * 4.0;
    EXPECT_TRUE(api.SaveDataFiles(1, 0));
    EXPECT_EQ(ReadFileBytes(OnlyFile(tmp / "EyeData")),
              "0,0.1\n0.5,0.2\n0.333333,0.3\n0.75,0.4\n1,0.1\n1.5,0.2\n1.33333,0.3\n1.75,0.4\n");
    EXPECT_EQ(ReadFileBytes(OnlyFile(tmp / "PatternData")),
              "0,1,2,3,4\r\n0.5,2,3,4,5\r\n1,3,4,5,6\r\n1.5,1.23457e+06,1.23457e+06,1.23457e+06,1.23457e+06\r\n");
    const std::string qam = ReadFileBytes(tmp / "QAMDcaData/WaveformXYValues-DCA-Format-Channel0.csv");
    EXPECT_NE(qam.find("\rPoints,1234\r"), std::string::npos) << qam;
    EXPECT_NE(qam.find("Data, \r0,0.001\r5e-11,0.002\r1e-10,0.003\r1.5e-10,1234.57\r"), std::string::npos) << qam;

    // The statistics block, the file opened as the capture loop opens it.
    const std::string statistics = tmp / "statistics.csv";
    api.outputFiles[0].open(statistics, std::ios::out | std::ios::trunc | std::ios::binary);
    api.statisticsFileSwitch = true;
    api.currentCoding = NRZ;
    api.acquisitionCounter = 1234;
    bool* flags = reinterpret_cast<bool*>(&api.selected);
    std::fill(flags, flags + QXDSOAPI::kActivationFlagCount, false);
    api.selected.top = true;
    api.histories[QXDSOAPI::H_TopMeasurement] = {0.25};
    api.results.top = 1500.5;
    api.DisplayResults();
    api.outputFiles[0].close();
    EXPECT_EQ(ReadFileBytes(statistics),
              "Aquisition = 1234\r\n"
              "Measurements,Current,Average,Minimum,Maximum,Std. deviation\r\n"
              "Top,1500.5,750.375,0.25,1500.5,750.125\r\n"
              "\r\n\r\n");
}

TEST(QXDSOAPIFileExists, PresentMissingUnreadableAndNoPath) {
    testsupport::TempFolder tmp;
    tmp.WriteFile("present.txt", "x");
    tmp.WriteFile("empty.txt", "");
    QXDSOAPI api;
    EXPECT_TRUE(api.fileExists((tmp / "present.txt").c_str()));
    EXPECT_TRUE(api.fileExists((tmp / "empty.txt").c_str()));
    EXPECT_FALSE(api.fileExists((tmp / "missing.txt").c_str()));
    EXPECT_FALSE(api.fileExists(""));
    EXPECT_FALSE(api.fileExists(nullptr));
    // A folder named like a calibration file is no file.
    fs::create_directory(tmp / "calibration.bin");
    EXPECT_FALSE(api.fileExists((tmp / "calibration.bin").c_str()));
    if (geteuid() == 0) {
        GTEST_SKIP() << "running as root: every file is readable";
    }
    fs::permissions(tmp / "present.txt", fs::perms::none);
    EXPECT_FALSE(api.fileExists((tmp / "present.txt").c_str()));
}

}  // namespace
