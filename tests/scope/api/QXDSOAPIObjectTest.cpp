// The scope API object as a whole: values after construction, the revision,
// the static header lines, copies and what construction touches.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <memory>

#include "support/OpenDescriptors.h"
#include "support/TimeStampForm.h"

namespace {

// Read before any test constructs an object of the class.
const std::string kClockDelayAtLoad = QXDSOAPI::lineClockDelay;
const std::string kDfeTapAtLoad = QXDSOAPI::lineDfeTap;

TEST(QXDSOAPIObject, StaticHeaderLinesExistBeforeAnyObject) {
    EXPECT_EQ(kClockDelayAtLoad, "DFE Clock Delay =");
    EXPECT_EQ(kDfeTapAtLoad, "DFE Taps =");
}

TEST(QXDSOAPIObject, FreshObjectReportsRevisionAndHasNoValidSamplingFrequency) {
    QXDSOAPI api;
    EXPECT_EQ(api.GetDSOAPIRev(), 7781.0);
    double f = -123.5;
    EXPECT_FALSE(api.GetSamplingFrequency(&f));
    EXPECT_EQ(f, -123.5);
    EXPECT_FALSE(api.GetSamplingFrequency(nullptr));

    api.samplingFrequencyValid = true;
    EXPECT_TRUE(api.GetSamplingFrequency(&f));
    EXPECT_EQ(f, 69.097222);
}

TEST(QXDSOAPIObject, ValuesAfterConstruction) {
    QXDSOAPI api;
    EXPECT_EQ(api.recordLength, 16384);
    EXPECT_EQ(api.samplingFrequency, 69.097222);
    EXPECT_EQ(api.clockFrequency, 156.25);
    EXPECT_EQ(api.synthInputA, 50.0);
    EXPECT_EQ(api.synthOutputA, 250.0);
    EXPECT_EQ(api.clockDivider, 2);
    EXPECT_EQ(api.currentCoding, 1);
    EXPECT_EQ(api.totalJitterBer, 0.001);
    EXPECT_FALSE(api.activePatternProcessing);
    EXPECT_EQ(api.eyeAnalysisLength, 8192);
    EXPECT_FALSE(api.calibrationRead);
    EXPECT_EQ(api.bandwidthFolder, "BANDWIDTH_KW19");
    EXPECT_EQ(api.lowGainFolder, "Low_TIA_GAIN");
    EXPECT_EQ(api.highGainFolder, "High_TIA_GAIN");
    EXPECT_EQ(api.thirdGainFolder, "Third_TIA_GAIN");
    EXPECT_EQ(api.sparamMinimumFrequency, 50000000.0);
    EXPECT_EQ(api.normalisationPoint, 5);
    const int tdrWindows[3] = {1200, 200, 1600};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(api.tdrWindowBounds[k], tdrWindows[k]);
        EXPECT_EQ(api.tdrWindowTimes[k], tdrWindows[k]);
    }
    EXPECT_EQ(api.configurationBase, "./");
    EXPECT_EQ(api.resultsBase, "./");
    EXPECT_FALSE(api.statisticsFileSwitch || api.dataFileSwitch || api.consoleResults || api.consoleEye);
    EXPECT_EQ(api.qamExportPeriods, 0.0);
    EXPECT_EQ(api.statisticsFileName, "Statistics.csv");
    EXPECT_EQ(api.statisticsFolder, "Statistics/");
    EXPECT_EQ(api.eyeDataFolder, "EyeData/");
    EXPECT_EQ(api.patternDataFolder, "PatternData/");
    EXPECT_EQ(api.qamDataFolder, "QAMDcaData/");
    EXPECT_EQ(api.s2pFolder, "S2P/");
    EXPECT_EQ(api.runCounter, 0u);
    EXPECT_EQ(api.fileCounter, 0u);
    EXPECT_EQ(api.acquisitionCounter, 0);
    EXPECT_TRUE(api.cleanReference.empty() && api.cleanReferenceFolder.empty() && api.cleanReferenceName.empty());
    EXPECT_EQ(api.persistencePoints, 0);
    EXPECT_EQ(api.persistedAcquisitions, 0);
    EXPECT_TRUE(api.eyeTime.empty() && api.patternPhase.empty() && api.voltage.empty());
    EXPECT_TRUE(api.gaussianKernel.empty() && api.sircHighGain.empty() && api.sircLowGain.empty() &&
                api.sircThirdLevel.empty());
    EXPECT_TRUE(api.filterConfigurationLines.empty());
    EXPECT_EQ(api.phaseStep, 0.0);
    EXPECT_EQ(api.timeBaseCounter, 0u);
    for (const std::ofstream& f : api.outputFiles) EXPECT_FALSE(f.is_open());
    for (const std::ifstream& f : api.inputFiles) EXPECT_FALSE(f.is_open());
}

TEST(QXDSOAPIObject, TouchstoneHeaderIsDatedAtConstruction) {
    const QXDSOAPI api;
    const QXDSOAPI copy(api);  // a copy builds its own header
    for (const std::string& header : {api.s2pHeader, copy.s2pHeader}) {
        const std::string head = "!Quorvex DSO \n !Date:";
        const std::string tail = "\n!S2P File: Measurements: S11, S21, S12, S22:\n# Hz S dB R 50";
        ASSERT_GT(header.size(), head.size() + tail.size()) << header;
        EXPECT_EQ(header.substr(0, head.size()), head);
        EXPECT_EQ(header.substr(header.size() - tail.size()), tail);
        const std::string stamp = header.substr(head.size(), header.size() - head.size() - tail.size());
        EXPECT_TRUE(testsupport::HasTimeStampForm(stamp)) << header;
    }
    EXPECT_TRUE(api.patternMainPoints.waveform.empty());
    EXPECT_TRUE(api.patternMainPoints.symbols.empty());
}

TEST(QXDSOAPIObject, ConnectionStartsWithoutABoardAndWithAPrivateDefaultAddress) {
    QXDSOAPI api;
    EXPECT_STREQ(api.connectionParams.address, "");
    EXPECT_EQ(api.connectionParams.connectionType, -1);
    EXPECT_FALSE(api.connectionParams.optical);
    EXPECT_EQ(api.connectionParams.wavelength, 0);
    EXPECT_FALSE(api.connectionParams.playback);
    EXPECT_FALSE(api.socBoard);
    EXPECT_FALSE(api.optical);
    EXPECT_EQ(api.wavelength, 0);
    EXPECT_TRUE(api.playbackFiles.empty());

    // The default address text is an IPv4 address in a private range.
    EXPECT_EQ(api.addressText, QXDSOAPI::kDefaultAddress);
    in_addr parsed{};
    ASSERT_EQ(inet_pton(AF_INET, api.addressText.c_str(), &parsed), 1);
    const uint32_t a = ntohl(parsed.s_addr);
    const bool isPrivate = (a >> 24) == 10 || (a >> 20) == ((172u << 4) | 1u) || (a >> 16) == ((192u << 8) | 168u);
    EXPECT_TRUE(isPrivate) << api.addressText;
}

TEST(QXDSOAPIObject, CopyIsAFreshObjectWithTheSmoothingSettings) {
    QXDSOAPI source;
    source.sparamMinimumFrequency = 1.0e6;
    source.normalisationPoint = 9;
    source.samplingFrequency = 55.5;
    source.samplingFrequencyValid = true;
    source.recordLength = 100;
    source.addressText = "10.1.2.3";
    source.playbackFiles.push_back("p1");
    source.configuration.patternLength = 511;
    source.cleanReferenceFolder = "folder";
    source.cleanReferenceName = "name";
    source.voltage.assign(10, 1.0);
    source.histories[QXDSOAPI::H_TopMeasurement].push_back(0.5);
    source.failingPointsHistory.push_back(3);
    source.ClearAllMeasurements();
    source.selected.tdec = true;
    source.SetCalibrationPath("cal");
    source.connectionManager.boardId = 7318;
    source.connectionManager.Params().playback = true;
    source.sparamCalibration.frequencies = {1.0e9};

    QXDSOAPI copy(source);
    EXPECT_EQ(copy.sparamMinimumFrequency, 1.0e6);
    EXPECT_EQ(copy.normalisationPoint, 9);

    const QXDSOAPI fresh;
    EXPECT_EQ(copy.samplingFrequency, fresh.samplingFrequency);
    EXPECT_FALSE(copy.samplingFrequencyValid);
    EXPECT_EQ(copy.recordLength, 16384);
    EXPECT_EQ(copy.addressText, fresh.addressText);
    EXPECT_TRUE(copy.playbackFiles.empty());
    EXPECT_EQ(copy.configuration.patternLength, 127);
    EXPECT_TRUE(copy.cleanReferenceFolder.empty());
    EXPECT_TRUE(copy.cleanReferenceName.empty());
    EXPECT_TRUE(copy.voltage.empty());
    EXPECT_TRUE(copy.histories[QXDSOAPI::H_TopMeasurement].empty());
    EXPECT_TRUE(copy.failingPointsHistory.empty());
    EXPECT_EQ(copy.results.top, -1.0);
    EXPECT_FALSE(copy.selected.tdec);
    // The engines are fresh too: the board manager knows no board or path.
    EXPECT_TRUE(copy.connectionManager.CalibrationStore().CalibrationPath().empty());
    EXPECT_EQ(copy.connectionManager.boardId, -1);
    EXPECT_FALSE(copy.connectionManager.Params().playback);
    EXPECT_TRUE(copy.sparamCalibration.frequencies.empty());
}

TEST(QXDSOAPIObject, ConstructionAndDestructionOpenNothing) {
    const int before = testsupport::OpenDescriptors();
    {
        auto api = std::make_unique<QXDSOAPI>();
        EXPECT_EQ(testsupport::OpenDescriptors(), before);
        const QXDSOAPI copy(*api);
        EXPECT_EQ(testsupport::OpenDescriptors(), before);
    }
    EXPECT_EQ(testsupport::OpenDescriptors(), before);
}

}  // namespace
