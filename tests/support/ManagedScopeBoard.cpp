/*
 * Pairs a board manager with a simulated legacy or SoC scope board and builds the matching
 * connection record. Connect presets the identity registers, connects and then wipes the recorded
 * traffic, so a test sees only what it causes afterwards. The fixture builds a new pair for each
 * test.
 */
#include "support/ManagedScopeBoard.h"

#include <cstring>

namespace testsupport {

ManagedScopeBoard::ManagedScopeBoard(bool soc) : sim(soc) {}

QXDSO::ConnectionParams ManagedScopeBoard::Params() const {
    QXDSO::ConnectionParams p;
    const char* address = sim.soc ? kSocScopeBoardAddress : kLegacyScopeBoardAddress;
    std::strncpy(p.address, address, sizeof p.address - 1);
    p.connectionType = sim.soc ? 1 : 0;
    return p;
}

bool ManagedScopeBoard::Connect(uint16_t rawId, uint16_t register31) {
    // Set before connecting, because the manager reads the identity while it connects.
    Board().SetRegisters({{20, rawId}, {31, register31}});
    const bool ok = Board().Listening() && manager.Connect(Params(), true);
    Board().ClearReceived();
    Board().ClearWrites();
    Board().ClearImageCounts();
    return ok;
}

QXDSO::ConnectionParams LegacyScopeRecord() {
    QXDSO::ConnectionParams p;
    std::strncpy(p.address, kLegacyScopeBoardAddress, sizeof p.address - 1);
    p.connectionType = 0;
    return p;
}

std::vector<uint16_t> LegacyRegisterWords(const Bytes& received) {
    std::vector<uint16_t> words;
    for (size_t at = 0; at + 256 <= received.size(); at += 256) {
        // Commands are 256-byte blocks with the word low byte first: 0x1F, 0x80 at offsets 4 and 5
        // give 0x801F, a write. An incomplete last block is ignored.
        if (received[at] == 0xF0) words.push_back(static_cast<uint16_t>(received[at + 4] | (received[at + 5] << 8)));
    }
    return words;
}

bool SocBoardAvailable() { return LoopbackServer::CanBindPrivilegedPort(); }

void ManagedScopeBoardTest::SetUp() {
    // Checked before the board is built; t stays null in a skipped test.
    if (GetParam() && !SocBoardAvailable()) {
        GTEST_SKIP() << "the SoC scope board needs to bind TCP port 7 on loopback (run as root)";
    }
    t = std::make_unique<ManagedScopeBoard>(GetParam());
    ASSERT_TRUE(t->Board().Listening()) << t->Board().Error();
}

std::string BoardName(const ::testing::TestParamInfo<bool>& p) { return p.param ? "Soc" : "Legacy"; }

}  // namespace testsupport
