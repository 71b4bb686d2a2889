#pragma once
// Fixtures for the generator board driver against the simulated generator
// board on 127.0.0.16, port 7 (privileged: skipped when not root). The
// protocol second is shortened so scripted time-outs end quickly.

#include "awg/AWGHardware_API.h"
#include "awg/AWGModels.h"
#include "signal/WaitClock.h"
#include "comm/ByteTransport.h"
#include "support/GeneratorBoardSim.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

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
        return calCoefficients != nullptr && calTapWords != nullptr && calTapCounts != nullptr && calDate != nullptr;
    }
    const double* Frequencies() const { return srcFrequencies; }
    const double* Magnitudes() const { return srcMagnitudes; }
    const double* Phases() const { return srcPhases; }
    int TableSize() const { return srcSize; }
    void SetCaps(uint16_t sources, uint16_t modes, uint16_t options) {
        clockSourceCaps = sources;
        clockModeCaps = modes;
        optionCaps = options;
    }
    void SetChannelCount(int n) { channelCount = n; }
};

// A QX6350 model object (taken over from a base object) with its pending
// record opened for the tests.
class Qx6350Probe : public QX6350 {
public:
    explicit Qx6350Probe(AWGHardware_API& probed) : QX6350(probed) {}
    AWGConfigurationSettings& Pending() { return pendingConfig; }
};

// One entry of a driver's staged queue.
struct Staged {
    uint32_t address;
    Bytes payload;
    bool operator==(const Staged& o) const { return address == o.address && payload == o.payload; }
};

inline std::ostream& operator<<(std::ostream& os, const Staged& s) {
    os << std::hex << "0x" << s.address << " {";
    for (uint8_t b : s.payload) os << " " << int(b);
    return os << " }" << std::dec;
}

// The staged queue of a driver, in queue order.
inline std::vector<Staged> Queue(const AWGHardware_API& d) {
    std::vector<Staged> out;
    for (size_t i = 0; i < d.StagedAddresses().size(); ++i) out.push_back({d.StagedAddresses()[i], d.StagedPayloads()[i]});
    return out;
}

// The payload staged at `address` (empty when none is staged there).
inline Bytes PayloadAt(const AWGHardware_API& d, uint32_t address) {
    const auto& a = d.StagedAddresses();
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] == address) return d.StagedPayloads()[i];
    return {};
}

// A double register's raw bytes (host order), as the driver stages it.
inline Bytes DoubleBytes(double v) {
    Bytes b(8);
    std::memcpy(b.data(), &v, 8);
    return b;
}

// One run of a busy-register poll: busy reads scripted, the time-out, the
// expected result and the number of reads it takes.
struct BusyPollCase {
    int busyReads;
    int timeoutMs;
    int expected;
    int reads;
};

// Runs `wait` (time-out in ms) for every case under virtual time after
// scripting the busy reads with `script`; checks the polled block, the number
// of reads and the 100 ms pauses between them.
inline void CheckBusyPolls(GeneratorBoardSim& sim, const std::vector<BusyPollCase>& cases,
                           const std::function<void(int)>& script, const std::function<int(int)>& wait,
                           uint32_t address, uint32_t length) {
    for (const BusyPollCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "busy " << c.busyReads << " timeout " << c.timeoutMs);
        ScopedVirtualTime vt;
        sim.ClearPackets();
        script(c.busyReads);
        EXPECT_EQ(wait(c.timeoutMs), c.expected);
        auto reads = sim.Reads();
        ASSERT_EQ(static_cast<int>(reads.size()), c.reads);
        EXPECT_EQ(reads[0].blocks[0].address, address);
        EXPECT_EQ(reads[0].blocks[0].length, length);
        EXPECT_EQ(vt.Slept(), std::chrono::milliseconds(100) * (c.reads - (c.expected == 0 ? 1 : 0)));
    }
}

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
