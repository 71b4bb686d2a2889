// The board road of the S-parameter operations against the simulated legacy
// scope board (127.0.0.10:6653): the lock poll on register 264 with its ten
// 100 ms pauses in virtual time, the disconnect after it, and no traffic at
// all for a configuration that changed since the calibration began.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <cstring>
#include <vector>

#include "signal/WaitClock.h"
#include "support/ManagedScopeBoard.h"
#include "support/PlaybackFiles.h"

namespace {

using namespace QXDSO::SPARAM;
using testsupport::LegacyRegisterWords;
using testsupport::ScopeBoardUnderTest;

constexpr uint16_t kBoardId = 7318;  // four channels
constexpr uint16_t kLockRegister = 264;

uint16_t Word(int device, int reg) { return static_cast<uint16_t>((device << 11) | reg); }

struct SparamOnBoard {
    SparamOnBoard() : sim(false) {
        sim.board->SetRegisters({{20, kBoardId}, {31, 2}});
        EXPECT_TRUE(sim.board->Listening()) << sim.board->Error();
        EXPECT_TRUE(api.ConnectToDSO(testsupport::kLegacyScopeBoardAddress, false, 0, false));
        api.configuration.dataRate = 10.3125;
        api.configuration.patternLength = 127;
        api.configuration.recordFactor = 32;
        CalEquations e;
        e.Z0 = 50;
        e.C0 = 10;
        e.loadResistance = 50;
        PinMapping pins;
        pins.port1Incident = 0;
        pins.port1Reflected = 1;
        pins.port2Incident = -1;
        pins.port2Reflected = -1;
        EXPECT_TRUE(api.InitializeSparamCalibration(e, PORT1_ONLY, 1, pins, 0));
        sim.board->ClearReceived();
        connections = sim.board->Server().ConnectionsAccepted();
        slept = time.Slept();
    }
    testsupport::BoardSimBase& Board() { return *sim.board; }
    std::size_t NewConnections() const { return sim.board->Server().ConnectionsAccepted() - connections; }
    // Virtual time slept since the set-up (whose connection pauses too).
    WaitClock::Duration Slept() const { return time.Slept() - slept; }

    ScopedVirtualTime time;
    ScopeBoardUnderTest sim;
    QXDSOAPI api;
    std::size_t connections = 0;
    WaitClock::Duration slept{};
};

TEST(QXDSOAPISparamBoard, NoClockLockAfterTenPolls) {
    SparamOnBoard b;
    b.Board().SetRegister(Word(0, kLockRegister), 0);
    b.Board().SetRegister(Word(1, kLockRegister), 0);
    EXPECT_FALSE(b.api.StartSparamCalibration(PORT1, SHORT));
    std::vector<uint16_t> expected;
    for (int i = 0; i < 10; ++i) {
        expected.push_back(Word(0, kLockRegister));
        expected.push_back(Word(1, kLockRegister));
    }
    EXPECT_EQ(LegacyRegisterWords(b.Board().Received()), expected);
    EXPECT_EQ(b.Slept(), std::chrono::milliseconds(1000));
    EXPECT_EQ(b.NewConnections(), 1u);
    EXPECT_FALSE(b.api.connectionManager.Hardware().Disconnect());  // already disconnected
    EXPECT_TRUE(b.api.GetSparamCalibrationSettings().port1Short.incident.empty());

    // The measurement takes the same road.
    CalCoef coefficients;
    coefficients.frequencies = b.api.GetSparamCalibrationSettings().frequencies;
    SparamData out;
    out.S11 = {1.0};
    PinMapping pins;
    pins.port2Incident = pins.port2Reflected = -1;
    EXPECT_FALSE(b.api.MeasureSparam(PORT1, coefficients, pins, 0, out, {}));
    EXPECT_EQ(out.S11.size(), 1u);
    EXPECT_EQ(b.NewConnections(), 2u);
}

TEST(QXDSOAPISparamBoard, AChangedConfigurationSendsNothing) {
    SparamOnBoard b;
    b.api.configuration.patternLength = 63;
    EXPECT_FALSE(b.api.StartSparamCalibration(PORT1, OPEN));
    CalCoef coefficients;
    EXPECT_FALSE(b.api.ApplySparamCalibration(coefficients));
    coefficients.frequencies = b.api.GetSparamCalibrationSettings().frequencies;
    SparamData out;
    PinMapping pins;
    EXPECT_FALSE(b.api.MeasureSparam(PORT1, coefficients, pins, 1, out, {}));
    EXPECT_TRUE(b.Board().Received().empty());
    EXPECT_EQ(b.NewConnections(), 0u);
    EXPECT_EQ(b.Slept(), std::chrono::milliseconds(0));
}

TEST(QXDSOAPISparamBoard, NoConnectionNoPoll) {
    SparamOnBoard b;
    std::strcpy(b.api.connectionParams.address, "127.0.0.254");  // nobody listens here
    EXPECT_FALSE(b.api.StartSparamCalibration(PORT1, LOAD));
    EXPECT_EQ(b.Slept(), std::chrono::milliseconds(0));
    EXPECT_EQ(b.NewConnections(), 0u);
}

TEST(QXDSOAPISparamBoard, LockedCaptureFillsTheStandard) {
    SparamOnBoard b;
    testsupport::PatternGenerator g;
    g.enabled = true;
    b.Board().SetPatternGenerator(g);
    b.Board().SetRegister(Word(0, kLockRegister), 1);
    EXPECT_TRUE(b.api.StartSparamCalibration(PORT1, SHORT));
    const CalibrationSettings settings = b.api.GetSparamCalibrationSettings();
    EXPECT_EQ(settings.port1Short.incident.size(), settings.frequencies.size());
    EXPECT_EQ(settings.port1Short.reflected.size(), settings.frequencies.size());
    EXPECT_FALSE(b.api.connectionManager.Hardware().Disconnect());  // disconnected after the capture
}

TEST(QXDSOAPISparamBoard, PlaybackCapturesWithoutConnectionOrPoll) {
    SparamOnBoard b;
    testsupport::PlaybackFolder folder;
    testsupport::PlaybackContent content;
    std::vector<double> samples(16384);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.1 * std::sin(0.01 * i * i);
    content.samples = samples;
    const std::string file = folder.Write("capture.txt", content);
    ASSERT_TRUE(b.api.ConnectToDSO("", false, 0, false, {file}));
    const std::size_t before = b.sim.board->Server().ConnectionsAccepted();
    // The board manager's all-channel capture takes no playback files yet, so
    // the capture answers false; it neither connects nor polls the lock.
    EXPECT_FALSE(b.api.StartSparamCalibration(PORT1, SHORT));
    EXPECT_EQ(b.sim.board->Server().ConnectionsAccepted(), before);
    EXPECT_EQ(b.Slept(), std::chrono::milliseconds(0));
}

}  // namespace
