#pragma once
// A scope API object and one simulated scope board (legacy 127.0.0.10:6653
// or SoC 127.0.0.11:7), with the legacy commands the board received.

#include "scope/api/QXDSOAPI.h"
#include "support/BoardSimulators.h"
#include "support/CalibrationImage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

// Register 20 word of a board id: two decimal digits per byte.
uint16_t RawBoardId(int id);

struct ScopeApiBoard {
    explicit ScopeApiBoard(bool soc = false);
    // Presets the identity registers (plain sample reads), connects the scope
    // API with identity reading, and clears the traffic; the board is left
    // disconnected.
    bool Connect(int boardId);
    BoardSimBase& Board() { return *sim.board; }
    // Legacy commands received since the last clear, 256 bytes each.
    std::vector<Bytes> Commands() const;
    // Legacy sample block requests {F1, 02} among them.
    std::size_t BlockRequests() const;

    ScopeBoardUnderTest sim;
    QXDSOAPI api;
};

}  // namespace testsupport
