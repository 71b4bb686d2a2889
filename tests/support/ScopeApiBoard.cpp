/*
 * Connects the scope API to a simulated board under a chosen id and splits what the board received
 * into 256-byte commands for tests to inspect.
 */
#include "support/ScopeApiBoard.h"

#include <gtest/gtest.h>

namespace testsupport {

// Hundreds go into the high byte and the remainder into the low byte: 512 becomes 0x050C.
uint16_t RawBoardId(int id) { return static_cast<uint16_t>(((id / 100) << 8) | (id % 100)); }

ScopeApiBoard::ScopeApiBoard(bool soc) : sim(soc) { EXPECT_TRUE(sim.board->Listening()) << sim.board->Error(); }

bool ScopeApiBoard::Connect(int boardId) {
    sim.board->SetRegisters({{20, RawBoardId(boardId)}, {31, 0}});
    const bool ok = api.ConnectToDSO(sim.board->Address(), false, 0, sim.soc);
    // Drops the traffic of connecting, so Commands starts with what the test itself triggers.
    sim.board->ClearReceived();
    return ok;
}

std::vector<Bytes> ScopeApiBoard::Commands() const {
    const Bytes rx = sim.board->Received();
    std::vector<Bytes> out;
    // An incomplete command at the end is left out: 600 bytes give two commands.
    for (std::size_t k = 0; k + 256 <= rx.size(); k += 256) {
        out.emplace_back(rx.begin() + static_cast<std::ptrdiff_t>(k), rx.begin() + static_cast<std::ptrdiff_t>(k + 256));
    }
    return out;
}

std::size_t ScopeApiBoard::BlockRequests() const {
    std::size_t count = 0;
    for (const Bytes& c : Commands()) count += c[0] == 0xF1 && c[1] == 0x02;
    return count;
}

}  // namespace testsupport
