// The whole generator road through qxawgmgr_* against the simulated board:
// connect, line rate, a synthesised sine, a calibrated amplitude, upload,
// apply, wait, read back, and the record through a text file.

#include "awg/qxawgmgrapi.h"
#include "signal/WaitClock.h"
#include "support/GeneratorBoardFixtures.h"
#include "support/GeneratorCalibrationImage.h"
#include "support/GeneratorManagerFixtures.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using testsupport::GeneratorBoardSim;
using testsupport::ManagerHandle;
using testsupport::Page;

class GeneratorRoad : public testsupport::GeneratorBoardTest, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(GeneratorRoad, FromConnectToReadBackAndFile) {
    const uint16_t id = GetParam();
    sim_->SetIdentity(id);
    sim_->Set16(id == 6370 ? 0x1400 : 0xA000E, 1);  // internal clock source
    testsupport::CalTables tables;
    testsupport::SetEntry(tables, 1, 0, 3, {10, 20, 30});
    sim_->SetBytes(testsupport::kGeneratorCalibrationImage, testsupport::BuildImage(tables, 1));

    ManagerHandle h;
    ASSERT_EQ(qxawgmgr_connect(h, GeneratorBoardSim::kAddress), 0);
    AWGInfoRecord info{};
    ASSERT_EQ(qxawgmgr_getInfo(h, &info), 0);
    EXPECT_EQ(info.modelId, static_cast<int16_t>(id));

    ASSERT_EQ(qxawgmgr_setRate(h, 0, false, false, 28.0, 156.25), 0);

    const AWGWaveformSettings settings = testsupport::WaveformSettings(0.5, 127);
    auto record = std::make_unique<AWGWaveformRecord>();
    ASSERT_EQ(qxawgmgr_sine(h, record.get(), settings), 0);
    ASSERT_GT(record->count, 0);
    EXPECT_EQ(record->count % 120, 0);

    // Entry of channel 1, mode 0: level 2 a + 10 for a = (100 / 37) x amplitude in 1..50.
    double low = 0, high = 0;
    ASSERT_EQ(qxawgmgr_getAmplitudeLimits(h, 1, &low, &high), 0);
    EXPECT_NEAR(low, 0.37, 1e-12);
    EXPECT_NEAR(high, 18.5, 1e-12);
    ASSERT_EQ(qxawgmgr_setAmplitude(h, 1, false, 5.0), 0);
    ASSERT_EQ(qxawgmgr_setWaveform(h, 1, record.get(), false), 0);
    ASSERT_EQ(qxawgmgr_enableChannel(h, 1, true, false), 0);
    ASSERT_EQ(qxawgmgr_applyConfiguration(h), 0);
    {
        ScopedVirtualTime vt;
        sim_->ScriptBusyReads(2);
        ASSERT_EQ(qxawgmgr_waitForConfiguration(h, 1000), 0);
        EXPECT_EQ(vt.Slept(), std::chrono::milliseconds(200));
    }

    // What the board now holds.
    EXPECT_EQ(sim_->GetDouble(0xA0110), 28e9);
    EXPECT_GT(sim_->Get16(0x009C), 0);  // clock-chip list written
    EXPECT_EQ(sim_->Get16(Page(1) + 0xFEDE), record->count);
    AWGConfigRecord config{};
    ASSERT_EQ(qxawgmgr_getActiveConfig(h, &config), 0);
    EXPECT_EQ(config.lineRate, 28.0);
    EXPECT_EQ(config.waveformLength[0], record->count);
    EXPECT_EQ(config.dataMode[0], 0);
    EXPECT_TRUE(config.channelEnabled[0]);
    const int32_t taps[7] = {28, 56, 84, 0, 0, 0, 0};  // 10, 20, 30 scaled to a sum of 168
    for (int t = 0; t < 7; ++t) EXPECT_EQ(config.lowFilterTaps[0][t], taps[t]) << t;
    EXPECT_NEAR(config.filterAmplitude[0], 2 * 500.0 / 37 + 10, 0.01);

    testsupport::TempFolder folder;
    const std::string path = folder / "sine.txt";
    ASSERT_EQ(qxawgmgr_exportData(h, path.c_str(), record.get()), 0);
    auto back = std::make_unique<AWGWaveformRecord>();
    ASSERT_EQ(qxawgmgr_importData(h, path.c_str(), back.get()), 0);
    EXPECT_EQ(back->count, record->count);
    EXPECT_EQ(back->lineRate, record->lineRate);
    EXPECT_EQ(back->frequency, record->frequency);
    EXPECT_EQ(back->osr, record->osr);
    EXPECT_EQ(std::memcmp(back->samples, record->samples, sizeof(int16_t) * record->count), 0);
}

INSTANTIATE_TEST_SUITE_P(Models, GeneratorRoad, ::testing::Values<uint16_t>(6370, 7380));
