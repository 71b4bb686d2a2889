#pragma once
// A board manager and one simulated scope board (legacy 127.0.0.10:6653 or
// SoC 127.0.0.11:7) whose identity registers are preset.

#include "scope/board/ConnectionManager.h"
#include "support/CalibrationImage.h"
#include "support/SocketWaitRecorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

struct ManagedScopeBoard {
    explicit ManagedScopeBoard(bool soc);
    // The connection record of the board.
    QXDSO::ConnectionParams Params() const;
    // Presets register 20 with the raw id and register 31, connects with
    // identity reading and clears the recorded traffic.
    bool Connect(uint16_t rawId, uint16_t register31 = 2);
    BoardSimBase& Board() { return *sim.board; }

    ScopeBoardUnderTest sim;
    ConnectionManager manager;
};

// The connection record of the legacy scope board (127.0.0.10, type 0).
QXDSO::ConnectionParams LegacyScopeRecord();

// Register words of the legacy board's register commands (0xF0) in the
// order received; bit 15 marks a write.
std::vector<uint16_t> LegacyRegisterWords(const Bytes& received);

// True when the test may bind the SoC board's port 7.
bool SocBoardAvailable();

// Tests run once against each board (parameter: SoC board); the SoC half
// skips when port 7 cannot be bound.
class ManagedScopeBoardTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override;
    ConnectionManager& M() { return t->manager; }
    SocketWaitRecorder waits;
    std::unique_ptr<ManagedScopeBoard> t;
};

// "Legacy" or "Soc", for INSTANTIATE_TEST_SUITE_P.
std::string BoardName(const ::testing::TestParamInfo<bool>& p);

}  // namespace testsupport
