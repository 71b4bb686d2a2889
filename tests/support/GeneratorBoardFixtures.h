#pragma once
// Fixtures for the generator board driver against the simulated generator
// board on 127.0.0.16, port 7 (privileged: skipped when not root). The
// protocol second is shortened so scripted time-outs end quickly.

#include "awg/AWGHardware_API.h"
#include "comm/ByteTransport.h"
#include "support/GeneratorBoardSim.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace testsupport {

// Base of the register page of output channel c (1..4).
inline uint32_t Page(int channel) { return static_cast<uint32_t>(channel + 1) * 0x10000u; }

// A base driver with its protected state opened for the tests.
class DriverProbe : public AWGHardware_API {
public:
    DriverProbe() = default;
    // Take-over of another object, as the model classes do.
    explicit DriverProbe(AWGHardware_API& source) : AWGHardware_API(source) {}
    AWGConfigurationSettings& Pending() { return pendingConfig; }
    AWGConfigurationSettings& Applied() { return appliedConfig; }
    bool HasHandle() const { return commHandle != nullptr; }
    bool HasCalibrationTables() const {
        return calCoefficients != nullptr && calTapWords != nullptr && calLimits != nullptr && calDate != nullptr;
    }
    const double* Frequencies() const { return srcFrequencies; }
    const double* Magnitudes() const { return srcMagnitudes; }
    const double* Phases() const { return srcPhases; }
    int TableSize() const { return srcSize; }
};

class GeneratorBoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORLISCA_REQUIRE_PRIVILEGED_PORTS();
        sim_ = std::make_unique<GeneratorBoardSim>();
        ASSERT_TRUE(sim_->Listening()) << sim_->Error();
    }

    // Connects the probe driver and forgets the packets so far.
    void ConnectDriver() {
        ASSERT_EQ(driver_.Connect(GeneratorBoardSim::kAddress), 0);
        sim_->ClearPackets();
    }

    VXConnection::ScopedTimeoutSecond shortSecond_{std::chrono::milliseconds(40)};
    std::unique_ptr<GeneratorBoardSim> sim_;
    DriverProbe driver_;
};

}  // namespace testsupport
