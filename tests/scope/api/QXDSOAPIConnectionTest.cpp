// Connection record, playback file list and first contact of the scope API
// against the simulated legacy scope board (127.0.0.10:6653).

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "signal/WaitClock.h"
#include "support/ManagedScopeBoard.h"

using testsupport::LegacyRegisterWords;
using testsupport::ScopeBoardUnderTest;

namespace {

// The top bit of a logged register word marks a write; a read is logged as the bare word.
constexpr uint16_t kWrite = 0x8000;
constexpr uint16_t kBoardId = 7318;  // a four-channel board that takes the scope-mode switch
// A loopback address where nothing listens.
constexpr const char* kNobody = "127.0.0.254";

// The register takes the low 11 bits and the device the bits above. Device 3, register 32 is 3 *
// 2048 + 32 = 6176, and with the write bit 0x9820. Registers must stay below 2048 and devices
// below 16, or they run into the neighbouring bits.
uint16_t Word(int device, int reg) { return static_cast<uint16_t>((device << 11) | reg); }

// A listening board with its identity registers preset. Each test that builds one must do so
// before it connects, as the identity is read during the connect.
struct LegacyBoard {
    LegacyBoard() : sim(false) {
        sim.board->SetRegisters({{20, kBoardId}, {31, 2}});
        // EXPECT, because ASSERT returns from the function and can't be used in a constructor.
        EXPECT_TRUE(sim.board->Listening()) << sim.board->Error();
    }
    testsupport::BoardSimBase& Board() { return *sim.board; }
    ScopeBoardUnderTest sim;
};

// Sets only the address and the legacy connection type; the other members keep the defaults of a
// new record, and callers change what they need.
QXDSO::ConnectionParams LegacyRecord() {
    QXDSO::ConnectionParams p;
    std::strcpy(p.address, testsupport::kLegacyScopeBoardAddress);
    p.connectionType = 0;
    return p;
}

// Giving a file list turns the call into playback whatever the playback argument or address says.
// Only the first name is taken, as "unused" shows, and it replaces the address. Each further
// playback call adds its file to the list, and a live connect empties it.
TEST(QXDSOAPIConnection, PlaybackFilesContactNothingAndTheListGrows) {
    LegacyBoard b;
    QXDSOAPI api;
    // The optical flag and the wavelength are stored in playback as well.
    EXPECT_TRUE(api.ConnectToDSO(testsupport::kLegacyScopeBoardAddress, true, 1310, false, {"p1", "unused"}));
    EXPECT_EQ(api.addressText, "p1");
    EXPECT_STREQ(api.connectionParams.address, "p1");
    EXPECT_TRUE(api.connectionParams.playback);
    EXPECT_TRUE(api.optical);
    EXPECT_EQ(api.wavelength, 1310);
    EXPECT_STREQ(api.connectionManager.Params().address, "p1");
    EXPECT_EQ(api.playbackFiles, (std::vector<std::string>{"p1"}));

    EXPECT_TRUE(api.ConnectToDSO("", false, 0, false, {"p2"}));
    EXPECT_EQ(api.playbackFiles, (std::vector<std::string>{"p1", "p2"}));
    EXPECT_EQ(api.addressText, "p2");

    // In playback the calibration is not read from any board.
    api.calibrationRead = true;
    EXPECT_TRUE(api.InitializeConnection());
    EXPECT_FALSE(api.calibrationRead);
    // Checked before the live connect below, which is the first thing in this test to reach the
    // board.
    EXPECT_EQ(b.Board().Server().ConnectionsAccepted(), 0u);

    // A live board clears the list, so no earlier file overrides its factors.
    ScopedVirtualTime time;
    EXPECT_TRUE(api.ConnectToDSO(testsupport::kLegacyScopeBoardAddress, false, 0, false));
    EXPECT_TRUE(api.playbackFiles.empty());
    EXPECT_FALSE(api.connectionParams.playback);
}

TEST(QXDSOAPIConnection, LiveConnectReadsIdentitySwitchesScopeModeAndDisconnects) {
    ScopedVirtualTime time;
    LegacyBoard b;
    QXDSOAPI api;
    // Non-empty tables and a set flag, so that the reset made by a new connection can be seen.
    api.sircHighGain = {1.0};
    api.sircLowGain = {1.0};
    api.sircThirdLevel = {1.0};
    api.calibrationRead = true;
    ASSERT_TRUE(api.ConnectToDSO(testsupport::kLegacyScopeBoardAddress, false, 0, false));

    // The whole conversation in order: four reads, the write to register 565, then register 32
    // written on devices 0 to 3. That makes nine words, and any extra access or changed order
    // fails the test.
    std::vector<uint16_t> expected = {30, 20, 12, 31, kWrite | 565};
    for (int d = 0; d < 4; ++d) expected.push_back(kWrite | Word(d, 32));
    EXPECT_EQ(LegacyRegisterWords(b.Board().Received()), expected);
    // Disconnected afterwards: nothing is left to close.
    EXPECT_FALSE(api.connectionManager.Hardware().Disconnect());
    // Identity reads and scope-mode writes share one connection; no second one is opened in
    // between.
    EXPECT_EQ(b.Board().Server().ConnectionsAccepted(), 1u);

    EXPECT_EQ(api.connectionManager.boardId, kBoardId);
    EXPECT_EQ(api.addressText, testsupport::kLegacyScopeBoardAddress);
    EXPECT_EQ(api.connectionParams.connectionType, 0);
    EXPECT_FALSE(api.socBoard);
    EXPECT_FALSE(api.calibrationRead);
    EXPECT_TRUE(api.sircHighGain.empty());
    EXPECT_TRUE(api.sircLowGain.empty());
    EXPECT_TRUE(api.sircThirdLevel.empty());
    // Succeeds although the connection is already closed, unlike Disconnect on the hardware
    // object, which returns false when nothing is open.
    EXPECT_TRUE(api.DisconnectFromDSO());
}

// The optical flag adds a single read, register 57, after the four identity reads and before the
// first write.
TEST(QXDSOAPIConnection, OpticalFrontEndIsReadBetweenIdentityAndScopeMode) {
    ScopedVirtualTime time;
    LegacyBoard b;
    QXDSOAPI api;
    ASSERT_TRUE(api.ConnectToDSO(testsupport::kLegacyScopeBoardAddress, true, 1310, false));
    std::vector<uint16_t> expected = {30, 20, 12, 31, 57, kWrite | 565};
    for (int d = 0; d < 4; ++d) expected.push_back(kWrite | Word(d, 32));
    EXPECT_EQ(LegacyRegisterWords(b.Board().Received()), expected);
    EXPECT_FALSE(api.connectionManager.Hardware().Disconnect());
}

// A failed connect does not restore the earlier record: the new address, type and optical settings
// stay, and the calibration flag is cleared. Later calls therefore try the same unreachable
// address and fail too.
TEST(QXDSOAPIConnection, NobodyListeningGivesFalseWithTheRecordReplaced) {
    for (bool soc : {false, true}) {
        SCOPED_TRACE(soc);
        QXDSOAPI api;
        api.calibrationRead = true;
        EXPECT_FALSE(api.ConnectToDSO(kNobody, true, 850, soc));
        EXPECT_EQ(api.addressText, kNobody);
        EXPECT_EQ(api.connectionParams.connectionType, soc ? 1 : 0);
        EXPECT_EQ(api.socBoard, soc);
        EXPECT_TRUE(api.optical);
        EXPECT_EQ(api.wavelength, 850);
        EXPECT_FALSE(api.calibrationRead);
        EXPECT_FALSE(api.OpenConnection());
        EXPECT_FALSE(api.InitializeConnection());
        EXPECT_FALSE(api.calibrationRead);
    }
}

TEST(QXDSOAPIConnection, TooLongAddressOrPathIsRefusedAndNothingReplaced) {
    // 255 characters and the terminating zero make 256 bytes; one character more is refused
    // instead of being cut off.
    const std::string longest(255, 'f');
    const std::string tooLong(256, 'f');
    struct Case {
        std::string address;
        std::vector<std::string> files;
        bool accepted;
    };
    const Case cases[] = {
        {tooLong, {}, false},
        {"", {tooLong}, false},
        {tooLong, {"p"}, true},  // the address argument is not used in playback
        {"", {longest}, true},
        {std::string("127.0.0.1\0x", 11), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.size());
        QXDSOAPI api;
        const std::string before = api.addressText;
        EXPECT_EQ(api.ConnectToDSO(c.address, false, 0, false, c.files), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(api.addressText, before);
            // -1 is the type of an object that never took over a record.
            EXPECT_EQ(api.connectionParams.connectionType, -1);
            EXPECT_TRUE(api.playbackFiles.empty());
        }
    }

    // A record whose address has no terminating zero.
    QXDSOAPI api;
    QXDSO::ConnectionParams unterminated;
    // Fills every byte, so no terminating zero is left. With the playback flag set no board is
    // involved, and the refusal can only come from the address.
    std::memset(unterminated.address, 'a', sizeof unterminated.address);
    unterminated.playback = true;
    EXPECT_FALSE(api.Connect(unterminated));
    // This call gives no result to check; a refused record shows only in the old values staying in
    // place.
    api.UpdateConnectionParams(unterminated);
    EXPECT_EQ(api.connectionParams.connectionType, -1);
    EXPECT_EQ(api.addressText, QXDSOAPI::kDefaultAddress);
    EXPECT_TRUE(api.playbackFiles.empty());
}

// UpdateConnectionParams only stores the record, and OpenConnection only opens the link. Neither
// reads the identity nor resets the calibration flag, so the board id stays at -1 until a full
// connect.
TEST(QXDSOAPIConnection, UpdatedRecordIsReachedWithoutIdentityReads) {
    LegacyBoard b;
    QXDSOAPI api;
    api.calibrationRead = true;
    QXDSO::ConnectionParams record = LegacyRecord();
    record.optical = true;
    record.wavelength = 1550;
    api.UpdateConnectionParams(record);
    EXPECT_EQ(api.addressText, testsupport::kLegacyScopeBoardAddress);
    EXPECT_TRUE(api.optical);
    EXPECT_EQ(api.wavelength, 1550);
    EXPECT_TRUE(api.connectionManager.OpticalFlag());
    EXPECT_TRUE(api.calibrationRead);  // no flag reset
    EXPECT_EQ(b.Board().Server().ConnectionsAccepted(), 0u);

    ASSERT_TRUE(api.OpenConnection());
    EXPECT_EQ(api.connectionManager.boardId, -1);
    // The open connection reaches the board; the only read is this one.
    unsigned short id = 0;
    EXPECT_TRUE(api.connectionManager.Hardware().AccessBoardRegister(0, 0, 20, &id));
    EXPECT_EQ(id, kBoardId);
    // Only the explicit read of register 20 was logged, so opening the connection exchanged no
    // register words.
    EXPECT_EQ(LegacyRegisterWords(b.Board().Received()), (std::vector<uint16_t>{20}));
    EXPECT_TRUE(api.DisconnectFromDSO());
    // False shows that the call before really closed the link.
    EXPECT_FALSE(api.connectionManager.Hardware().Disconnect());
}

// The file list decides where the calibration comes from, so a live record must empty it.
// Otherwise InitializeConnection would take the playback path and leave the calibration unread.
TEST(QXDSOAPIConnection, LiveRecordStoredAfterPlaybackReadsTheBoardNotTheFiles) {
    ScopedVirtualTime time;
    LegacyBoard b;
    QXDSOAPI api;
    ASSERT_TRUE(api.ConnectToDSO("", false, 0, false, {"p1"}));
    // Storing a live record ends playback: the list is emptied, so the board's
    // own calibration is read and the SIRC files are no longer skipped.
    api.UpdateConnectionParams(LegacyRecord());
    EXPECT_TRUE(api.playbackFiles.empty());
    EXPECT_TRUE(api.InitializeConnection());
    EXPECT_TRUE(api.calibrationRead);
    EXPECT_GT(b.Board().ImageBytesRead(), 0u);

    // A playback record stored the same way keeps the list.
    ASSERT_TRUE(api.ConnectToDSO("", false, 0, false, {"p2"}));
    // Still a playback record, so storing it again must neither clear the list nor add the file a
    // second time.
    QXDSO::ConnectionParams playback = api.connectionParams;
    api.UpdateConnectionParams(playback);
    EXPECT_EQ(api.playbackFiles, std::vector<std::string>{"p2"});
}

TEST(QXDSOAPIConnection, InitializeConnectionReadsTheBoardCalibration) {
    ScopedVirtualTime time;
    LegacyBoard b;
    QXDSOAPI api;
    ASSERT_TRUE(api.ConnectToDSO(testsupport::kLegacyScopeBoardAddress, false, 0, false));
    // Drops what the connect itself caused, so the bytes counted below were read by
    // InitializeConnection.
    b.Board().ClearImageCounts();
    b.Board().ClearReceived();
    EXPECT_TRUE(api.InitializeConnection());
    EXPECT_TRUE(api.calibrationRead);
    EXPECT_GT(b.Board().ImageBytesRead(), 0u);
    // Closed afterwards.
    EXPECT_FALSE(api.connectionManager.Hardware().Disconnect());

    // A board that is not there: false and the calibration stays unread.
    // (An address where nothing listens rather than stopping the simulator,
    // which would free its address for another test's board.)
    QXDSO::ConnectionParams gone = LegacyRecord();
    std::strcpy(gone.address, kNobody);
    api.UpdateConnectionParams(gone);
    // The flag was true from the successful read above; a failed attempt has to clear it, as the
    // data belongs to the former board.
    EXPECT_FALSE(api.InitializeConnection());
    EXPECT_FALSE(api.calibrationRead);
}

}  // namespace
