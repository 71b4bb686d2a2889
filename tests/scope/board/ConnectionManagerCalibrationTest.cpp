// Calibration factors of the board manager: rate ranges, wavelength bands,
// the code-to-volt conversion, the calibration arrays of the EEPROM store,
// the override file and the old fixed layout.
#include "scope/board/ConnectionManager.h"
#include "support/ManagedScopeBoard.h"
#include "support/PlaybackFiles.h"
#include "support/SocketWaitRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using testsupport::Bytes;
using testsupport::CalibrationImage;
using testsupport::ManagedScopeBoard;

namespace {

using Vec = std::vector<double>;

// The bytes are taken from the simulated board's image, not from the manager, so a result shows
// what was really stored. The address counts bytes and n counts doubles of 8 bytes each. memcpy
// keeps the host's byte order and needs no alignment of the source.
std::vector<double> ImageDoubles(testsupport::BoardSimBase& board, uint32_t address, size_t n) {
    const Bytes b = board.Image(address, 8 * n);
    std::vector<double> out(n);
    std::memcpy(out.data(), b.data(), 8 * n);
    return out;
}

// The bool parameter picks the board: false for the legacy one, true for the SoC one. Each TEST_P
// below therefore has to hold on both.
class CalibrationOnBoard : public testsupport::ManagedScopeBoardTest {};

}  // namespace

TEST(ConnectionManagerCalibration, WavelengthBandsAndRateRanges) {
    const std::pair<int, int> bands[] = {{850, 0}, {999, 0}, {1000, 1}, {1310, 1}, {1399, 1}, {1400, 2}, {1550, 2}};
    for (const auto& b : bands) EXPECT_EQ(GetOpticalWaveLengthIndex(b.first), b.second) << b.first;

    ConnectionManager m;
    // Without boundaries the index is 0 at whatever rate, so a lookup before any loading still
    // picks the first factor.
    EXPECT_EQ(m.getRateRangeIndx(0, 25), 0);
    m.CalibrationVector(0, 0) = {10, 20};
    // The index is the number of boundaries strictly below the rate. With {10, 20}, a rate of 10
    // stays in range 0, 15 gives 1 and 25 gives 2, so n boundaries make n + 1 ranges.
    const std::pair<double, int> ranges[] = {{5, 0}, {10, 0}, {15, 1}, {20, 1}, {25, 2}};
    for (const auto& r : ranges) EXPECT_EQ(m.getRateRangeIndx(0, r.first), r.second) << r.first;
    // Group 7 and channel 8 are one past the last valid index. Had the assignment become channel
    // 8's boundaries, a rate of 25 would give 2 instead of the 0 expected below.
    m.CalibrationVector(0, 8) = {1, 2};
    m.CalibrationVector(7, 0) = {1, 2};
    // Channels outside 0..7 have no ranges.
    EXPECT_EQ(m.getRateRangeIndx(8, 25), 0);
    EXPECT_EQ(m.getRateRangeIndx(-1, 25), 0);
}

TEST(ConnectionManagerCalibration, ConversionAndItsInverse) {
    ConnectionManager m;
    m.attenuation = 6;
    // (1000 x 0.001 - 0.5) x 10^(6/20) and x 10^(6/10).
    const double electrical = m.ReturnYWithFactor(1000, 0.001, 0.5, 0);
    // 1000 x 0.001 - 0.5 is 0.5, and 10^0.3 is about 1.99526, which gives 0.99763. The inverse has
    // to lead back to the code 1000.
    EXPECT_NEAR(electrical, 0.99763, 1e-5);
    EXPECT_DOUBLE_EQ(m.ReturnYWithoutFactor(electrical, 0.001, 0.5, 0), 1000);
    // The flag changes the divisor of the exponent from 20 to 10, for the conversion and its
    // inverse alike. The same 0.5 now becomes 0.5 x 3.98107 = 1.99054, so a value must be
    // converted back under the flag it was made with.
    m.SetOpticalFlag(true);
    const double optical = m.ReturnYWithFactor(1000, 0.001, 0.5, 0);
    EXPECT_NEAR(optical, 1.99054, 1e-5);
    EXPECT_DOUBLE_EQ(m.ReturnYWithoutFactor(optical, 0.001, 0.5, 0), 1000);
    // The power reading is added before the attenuation.
    EXPECT_NEAR(m.ReturnYWithFactor(1000, 0.001, 0.5, 0.25), 0.75 * std::pow(10, 0.6), 1e-12);
    EXPECT_NEAR(m.RemoveAttenuation(m.AddAttenuation(3.5)), 3.5, 1e-12);
    // The inverse rounds half away from zero in single precision.
    m.attenuation = 0;
    // With gain 1, offset 0 and no attenuation only the rounding is left. Rounding half to even
    // would give 2 and -2 here.
    EXPECT_EQ(m.ReturnYWithoutFactor(2.5, 1, 0, 0), 3);
    EXPECT_EQ(m.ReturnYWithoutFactor(-2.5, 1, 0, 0), -3);
}

TEST_P(CalibrationOnBoard, ArraysPerBandAndGainMode) {
    CalibrationImage image;
    image.SetDate(2024, 5, 6, 7, 8, 9);
    // Optical band 1 of channel 2: one array per id, its value the id.
    for (int id : {14, 15, 16, 17, 18, 19, 20, 21, 22, 37, 38}) image.AddArray(2, static_cast<uint16_t>(id), {id + 0.5});
    image.AddArray(2, 1, {1.5});
    image.AddArray(2, 2, {-2.5});
    image.WriteTo(t->Board());
    ASSERT_TRUE(t->Connect(7318));

    // Each optical gain mode has its own pair of arrays: 37 and 38 for the third, 17 and 18 for
    // low, 15 and 16 for high. The electrical case passes the third mode too, yet reads arrays 1
    // and 2.
    struct Case {
        bool optical;
        E_TIA_GAIN_MODE mode;
        double a, b;
    } cases[] = {{true, TIA_GAIN_THIRD, 37.5, 38.5}, {true, TIA_GAIN_LOW, 17.5, 18.5},
                 {true, TIA_GAIN_HIGH, 15.5, 16.5}, {false, TIA_GAIN_THIRD, 1.5, -2.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        M().GetCalibrationFactors(2, c.optical, 1310, c.mode);
        EXPECT_EQ(M().CalibrationVector(1, 2), Vec{c.a});
        // This path keeps the sign of the stored B, hence -2.5 in the electrical case.
        // LoadAllCalibrations further down turns the same array into 2.5.
        EXPECT_EQ(M().CalibrationVector(2, 2), Vec{c.b});
    }
    M().GetCalibrationFactors(2, true, 1310, TIA_GAIN_LOW);
    // Array ids and vector groups are ordered differently. Ids 19 to 22 hold both slopes and then
    // both offsets, while groups 3 to 6 hold slope and offset of range 1 and then of range 2.
    EXPECT_EQ(M().CalibrationVector(3, 2), Vec{19.5});  // slope, range 1
    EXPECT_EQ(M().CalibrationVector(5, 2), Vec{20.5});  // slope, range 2
    EXPECT_EQ(M().CalibrationVector(4, 2), Vec{21.5});  // offset, range 1
    EXPECT_EQ(M().CalibrationVector(6, 2), Vec{22.5});  // offset, range 2
    M().GetCalRateBoundaries(2, true, 1310);
    EXPECT_EQ(M().CalibrationVector(0, 2), Vec{14.5});

    // Out-of-range channels and gain modes touch nothing.
    M().GetCalibrationFactors(8, true, 1310, TIA_GAIN_LOW);
    // The value 3 lies outside the named gain modes. Channel 2 must keep the 17.5 of the last
    // valid low-gain load.
    M().GetCalibrationFactors(2, true, 1310, static_cast<E_TIA_GAIN_MODE>(3));
    EXPECT_EQ(M().CalibrationVector(1, 2), Vec{17.5});
    EXPECT_TRUE(M().GetCalValues(8, EEPromDSO::ElectricalGainA).empty());

    // Loading connects with the stored record: B is taken as its magnitude,
    // a channel without arrays gets the defaults.
    M().Disconnect();
    EXPECT_TRUE(M().LoadAllCalibrations(2, false, 0, TIA_GAIN_HIGH));
    EXPECT_EQ(M().CalibrationVector(2, 2), Vec{2.5});
    EXPECT_TRUE(M().LoadAllCalibrations(3, true, 850, TIA_GAIN_HIGH));
    // The loop starts at group 1 because rate boundaries are not checked here; expected[0] only
    // fills the place. The defaults are gain 1 and offset 0.1, then slope 1 and offset 0 for both
    // power ranges.
    for (int g = 1; g < 7; ++g) {
        const double expected[] = {0, 1, 0.1, 1, 0, 1, 0};
        EXPECT_EQ(M().CalibrationVector(g, 3), Vec{expected[g]}) << g;
    }
}

TEST_P(CalibrationOnBoard, FailedConnectKeepsTheVectors) {
    ASSERT_TRUE(t->Connect(7318));
    M().Disconnect();
    // A value that differs from the default gain 1 tells kept factors apart from defaults that
    // were filled in.
    M().CalibrationVector(1, 0) = {3.0};
    QXDSO::ConnectionParams nowhere = t->Params();
    std::strcpy(nowhere.address, "127.0.0.254");
    M().Params() = nowhere;
    EXPECT_FALSE(M().LoadAllCalibrations(0, false, 0, TIA_GAIN_HIGH));
    // Unlike LoadAllCalibrations, this call reports success when no board can be reached. Its
    // result alone does not tell whether new factors were loaded.
    EXPECT_TRUE(M().ReadCalibValues(false, 0, TIA_GAIN_HIGH));
    EXPECT_EQ(M().CalibrationVector(1, 0), Vec{3.0});
}

TEST_P(CalibrationOnBoard, WriteAtTheRateRangeAndReadBack) {
    CalibrationImage image;
    image.SetDate(2024, 5, 6, 7, 8, 9);
    image.AddArray(1, 0, {10, 20, 30});
    image.AddArray(1, 1, {1, 2, 3});
    image.AddArray(1, 2, {0.1, 0.2, 0.3});
    image.WriteTo(t->Board());
    ASSERT_TRUE(t->Connect(7318));
    M().ConfigureCmaDeembedding(0, 15.0, 0);  // the data rate selects range 1

    EXPECT_TRUE(M().WriteScopeCalibration(1, false, 0, TIA_GAIN_HIGH, 2.25, 0.125));
    // A second manager starts with empty vectors, so the values it returns must come from the
    // board's store and not from the memory of the manager that wrote them.
    ConnectionManager fresh;
    ASSERT_TRUE(fresh.Connect(t->Params(), true));
    fresh.ConfigureCmaDeembedding(0, 15.0, 0);
    double a = 0, b = 0;
    EXPECT_TRUE(fresh.ReadScopeCalibration(1, false, 0, TIA_GAIN_HIGH, a, b));
    EXPECT_EQ(a, 2.25);
    EXPECT_EQ(b, 0.125);
    // Rate 15 lies between the boundaries 10 and 20, so only element 1 is replaced. The factors of
    // the other ranges must survive the write.
    EXPECT_EQ(fresh.GetCalValues(1, EEPromDSO::ElectricalGainA), (Vec{1, 2.25, 3}));
    // Beyond the array the defaults come back.
    fresh.ConfigureCmaDeembedding(0, 99.0, 0);
    double s1 = 0, o1 = 0, s2 = 0, o2 = 0;
    // Rate 99 is above all three boundaries and gives index 3, while the arrays end at index 2.
    // The call still succeeds and returns gain 1 and offset 0.1.
    EXPECT_TRUE(fresh.ReadScopeCalibration(1, false, 0, TIA_GAIN_HIGH, a, b, s1, o1, s2, o2));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0.1);
    EXPECT_EQ(s1, 0);
}

TEST_P(CalibrationOnBoard, OldLayoutReadModifyWrite) {
    // An image with neither date nor arrays sends the calibration calls to the old fixed layout,
    // as the addresses checked below show.
    CalibrationImage().WriteTo(t->Board());
    // Channel 1, optical block at 256 + 1664 and 256 + 1792.
    std::vector<double> block(32);
    // Each of the 32 doubles gets a different value, so an element overwritten or moved by mistake
    // shows up in the comparison.
    for (int k = 0; k < 32; ++k) block[static_cast<size_t>(k)] = k + 0.5;
    Bytes bytes(256);
    std::memcpy(bytes.data(), block.data(), 256);
    t->Board().SetImage(1920, Bytes(bytes.begin(), bytes.begin() + 128));
    t->Board().SetImage(2048, Bytes(bytes.begin() + 128, bytes.end()));
    ASSERT_TRUE(t->Connect(7318));

    EXPECT_TRUE(M().WriteScopeCalibration(1, true, 1550, TIA_GAIN_HIGH, -1, -2, -3, -4, -5, -6));
    // Gain and offset go to elements 4 and 5, but the four power factors are scattered over 11,
    // 23, 24 and 25. All other elements must come back unchanged, which is why the block is read
    // before it is written.
    std::vector<double> expected = block;
    expected[4] = -1;
    expected[5] = -2;
    expected[11] = -3;
    expected[23] = -4;
    expected[24] = -5;
    expected[25] = -6;
    std::vector<double> now = ImageDoubles(t->Board(), 1920, 16);
    const std::vector<double> second = ImageDoubles(t->Board(), 2048, 16);
    now.insert(now.end(), second.begin(), second.end());
    EXPECT_EQ(now, expected);

    double a = 0, b = 0, s1 = 0, o1 = 0, s2 = 0, o2 = 0;
    EXPECT_TRUE(M().ReadScopeCalibration(1, true, 1550, TIA_GAIN_HIGH, a, b, s1, o1, s2, o2));
    EXPECT_EQ(std::vector<double>({a, b, s1, o1, s2, o2}), std::vector<double>({-1, -2, -3, -4, -5, -6}));
    // The electrical block of the same channel is elsewhere (256 + 640).
    EXPECT_TRUE(M().ReadScopeOldCalibration(1, false, 0, a, b));
    EXPECT_EQ(a, 1);  // 0xFF bytes are a NaN: the default
    EXPECT_EQ(b, 0.1);
}

TEST_P(CalibrationOnBoard, OldLayoutWriteStopsWhenTheReadFails) {
    ASSERT_TRUE(t->Connect(7318));
    // The counter is cleared after connecting, so the zero below covers just this call. Writing
    // after the failed read would replace the neighbouring elements with data that never came from
    // the board.
    t->Board().ClearImageCounts();
    t->Board().InjectFault(testsupport::Fault::Close());
    EXPECT_FALSE(M().WriteScopeOldCalibration(0, false, 0, 1, 2, 3, 4, 5, 6));
    EXPECT_EQ(t->Board().ImageBytesWritten(), 0u);
    // Without a board id the old layout is not reached at all.
    ConnectionManager m;
    double v[32] = {};
    EXPECT_FALSE(m.GetScopeCalibration(0, v));
    EXPECT_FALSE(m.SetOpticalScopeCalibration(0, v));
}

TEST(ConnectionManagerCalibration, FullPacketAreaFailsTheWrite) {
    testsupport::SocketWaitRecorder waits;
    ManagedScopeBoard t(false);
    CalibrationImage image;
    image.SetDate(2024, 5, 6, 7, 8, 9);
    image.AddArray(0, 5, {0.5});
    image.AddArray(0, 6, {0.25});
    image.SetTop(0x15000);
    image.WriteTo(t.Board());
    ASSERT_TRUE(t.Connect(7318));
    // The power calibration arrays would need new packets.
    EXPECT_FALSE(t.manager.WriteScopeCalibration(0, true, 850, TIA_GAIN_HIGH, 0.75, 0.125, 1, 2, 3, 4));
    // The failed call is not undone: the gain array already existed and holds the new 0.75, while
    // the power slope array was never created. After a false result the store may be partly
    // updated.
    EXPECT_EQ(t.manager.GetCalValues(0, EEPromDSO::OpticalGainAHighGain), Vec{0.75});
    EXPECT_TRUE(t.manager.GetCalValues(0, EEPromDSO::OpticalAopSlopeRange1).empty());
}

// The identity reads take no notice of a failed read, so a reply that comes
// late must not survive them: the connection it failed on reaches no
// calibration, and the next connection reads identity and calibration right.
TEST(ConnectionManagerCalibration, LateIdentityReplyNeverReachesTheCalibrationStore) {
    testsupport::SocketWaitRecorder waits;
    ManagedScopeBoard t(false);
    ASSERT_TRUE(t.Board().Listening()) << t.Board().Error();
    CalibrationImage image;
    image.SetDate(2024, 5, 6, 7, 8, 9);
    image.AddArray(1, 0, {10, 20, 30});
    image.AddArray(1, 1, {1, 2, 3});
    image.AddArray(1, 2, {0.1, 0.2, 0.3});
    image.WriteTo(t.Board());
    const Bytes header = t.Board().Image(0x1FF80, 18);
    t.Board().SetRegisters({{20, 7318}, {31, 2}});
    t.Board().ClearImageCounts();
    // The fault is set before connecting so that it strikes the first identity read. Connect still
    // returns true, and the failure only shows at the calibration write.
    t.Board().InjectFault(testsupport::Fault::Late());  // the reply to the first identity read
    ASSERT_TRUE(t.manager.Connect(t.Params(), true));
    t.manager.ConfigureCmaDeembedding(0, 15.0, 0);  // rate range 1
    EXPECT_FALSE(t.manager.WriteScopeCalibration(1, false, 0, TIA_GAIN_HIGH, 2.25, 0.125));
    EXPECT_EQ(t.Board().ImageBytesWritten(), 0u);
    EXPECT_EQ(t.Board().Image(0x1FF80, 18), header);
    t.manager.Disconnect();

    ConnectionManager fresh;
    ASSERT_TRUE(fresh.Connect(t.Params(), true));
    EXPECT_EQ(fresh.boardId, 7318);
    fresh.ConfigureCmaDeembedding(0, 15.0, 0);
    double a = 0, b = 0;
    EXPECT_TRUE(fresh.ReadScopeCalibration(1, false, 0, TIA_GAIN_HIGH, a, b));
    // Rate 15 selects element 1, whose stored values are 2 and 0.2. Reading 2.25 here would mean
    // that the refused write had reached the board.
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 0.2);
    EXPECT_EQ(t.Board().ImageBytesWritten(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Boards, CalibrationOnBoard, ::testing::Values(false, true),
                         testsupport::BoardName);

TEST(ConnectionManagerCalibration, OverrideFile) {
    testsupport::PlaybackFolder folder;
    ConnectionManager m;
    // The marker 7.0 goes into all eight channels, which later shows where the override stops:
    // channels 0 to 3 take the file's gain and channel 4 keeps 7.0.
    for (int ch = 0; ch < 8; ++ch) m.CalibrationVector(1, ch) = {7.0};
    m.CalibrationVector(0, 0) = {10.0};

    testsupport::PlaybackContent c;
    // The negative offset comes out as 0.25, since the override takes B as its magnitude too.
    // Writing it ahead of the gain checks that the order of the two sections does not matter.
    c.offsetB = -0.25;
    c.gainA = 0.002;
    c.offsetFirst = true;
    c.lineEnd = "\r\n";
    c.extraLines = {"header text"};
    c.samples = std::vector<double>{0.1};
    EXPECT_TRUE(m.ReadCalibValues(true, 1310, TIA_GAIN_LOW, {folder.Write("override.txt", c)}));
    for (int ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(m.CalibrationVector(1, ch), Vec{0.002});
        EXPECT_EQ(m.CalibrationVector(2, ch), Vec{0.25});
        for (int g = 3; g < 7; ++g) EXPECT_EQ(m.CalibrationVector(g, ch), Vec{0.0});
    }
    EXPECT_EQ(m.CalibrationVector(1, 4), Vec{7.0});
    // The override replaces groups 1 to 6 only, so the rate boundaries in group 0 stay.
    EXPECT_EQ(m.CalibrationVector(0, 0), Vec{10.0});

    // Files that give no usable gain keep the factors.
    testsupport::PlaybackContent onlyB;
    onlyB.offsetB = 0.5;
    testsupport::PlaybackContent zeroA;
    zeroA.gainA = 0.0;
    zeroA.offsetB = 0.5;
    const std::string refused[] = {folder.Path() + "/missing.txt", folder.Write("onlyB.txt", onlyB),
                                   folder.Write("zeroA.txt", zeroA), folder.WriteText("nan.txt", "[ACALIBRATIONFACTOR]\nnan\n")};
    for (const auto& file : refused) {
        SCOPED_TRACE(file);
        EXPECT_FALSE(m.ReadCalibValues(false, 0, TIA_GAIN_HIGH, {file}));
        EXPECT_EQ(m.CalibrationVector(1, 0), Vec{0.002});
    }
    // A header beyond the first 45 lines is not read.
    testsupport::PlaybackContent late;
    late.extraLines.assign(44, "x");
    late.gainA = 0.5;
    EXPECT_FALSE(m.ReadCalibValues(false, 0, TIA_GAIN_HIGH, {folder.Write("late.txt", late)}));
    late.extraLines.assign(43, "x");
    EXPECT_TRUE(m.ReadCalibValues(false, 0, TIA_GAIN_HIGH, {folder.Write("late.txt", late)}));
    EXPECT_EQ(m.CalibrationVector(1, 0), Vec{0.5});
    // The accepted file has a gain but no offset. The offset becomes 0 and does not keep the 0.25
    // of the earlier override.
    EXPECT_EQ(m.CalibrationVector(2, 0), Vec{0.0});
}

TEST(ConnectionManagerCalibration, GroupArraysInAndOut) {
    ConnectionManager m;
    m.Hardware().Settings().GetBoardSettings(7304, false);  // four channels
    std::vector<double> groups[7][8];
    for (int g = 0; g < 7; ++g) {
        // The value encodes its place, so a swapped group or channel is noticed: group 3, channel
        // 2 holds 32.
        for (int ch = 0; ch < 8; ++ch) groups[g][ch] = {g * 10.0 + ch};
    }
    std::vector<double>* in[7];
    for (int g = 0; g < 7; ++g) in[g] = groups[g];
    EXPECT_TRUE(m.SetAllCalibrations(in));
    EXPECT_EQ(m.CalibrationVector(3, 2), Vec{32});
    EXPECT_TRUE(m.CalibrationVector(3, 4).empty());
    EXPECT_FALSE(m.SetAllCalibrations(nullptr));

    // Without a board the loads fail; the vectors are handed out as they are.
    std::vector<double>* out[7] = {};
    EXPECT_TRUE(m.GetAllCalibrations(out, false, 0, TIA_GAIN_HIGH));
    EXPECT_EQ(out[5][1], Vec{51});
    // The caller gets pointers to the manager's own vectors, not copies. They are valid only while
    // the manager lives, and later loads or writes through them act on the same data.
    EXPECT_EQ(&out[5][1], &m.CalibrationVector(5, 1));
}
