// Capture operations of the scope API against the simulated legacy scope
// board (127.0.0.10:6653) with its pattern-locked generator, and the record
// hand-back operations.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "signal/WaitClock.h"
#include "support/BoardSimulators.h"
#include "support/CalibrationImage.h"
#include "support/PlaybackFiles.h"
#include "support/ScopeRecords.h"
#include "support/Waveforms.h"
#include "support/ScopeApiBoard.h"

using testsupport::Bytes;
using testsupport::PatternGenerator;
using testsupport::ScopeBoardUnderTest;

namespace {

// Sampling frequency of the records: its phase step is no multiple of 1 / 127,
// so the phases of a record cover the whole period.
constexpr double kSamplingMHz = 99.9;

// The configuration the captures read: PRBS7 at 10 Gb/s sampled at 99.9 MHz,
// record factor 1 (512 samples), NRZ, electrical, 0 dB.
void Configure(QXDSOAPI& api, int recordFactor = 1) {
    // The values go straight into the object's members, without ConfigureDSO, so nothing is
    // planned and no playback file or board is asked for them. A record factor of 8 gives the 4096
    // samples the lock tests need.
    api.configuration.recordFactor = recordFactor;
    api.configuration.patternLength = 127;
    api.configuration.dataRate = 10.0;
    api.configuration.signalCoding = NRZ;
    api.currentCoding = NRZ;
    api.samplingFrequency = kSamplingMHz;
    // CaptureData returns false without this flag, whatever frequency is stored.
    api.samplingFrequencyValid = true;
    api.recordLength = 512 * recordFactor;
}

// Samples the board manager drops at the start of a legacy NRZ record.
constexpr size_t kSkipped = 2;

// Tests compare captured sample i with Code(kSkipped + i), because the codes count the dropped
// ones, but with Phase(i), which counts from the first sample kept. Mixing the two indices shifts
// every expected value by two samples.
PatternGenerator Generator(bool locked = true) {
    PatternGenerator g;
    g.enabled = true;
    g.prbsOrder = 7;
    g.rateGbps = 10.0;
    g.samplingMHz = kSamplingMHz;
    g.dropped = kSkipped;
    // This concerns the pattern, not the sampling clock: the clock lock is a bit in a board
    // register that tests set separately.
    g.unlocked = !locked;
    return g;
}

using ApiOnBoard = testsupport::ScopeApiBoard;

// GetMeasurementData answers with a code instead of a bool: 1 for a record, 0 when the phase
// vector does not end up with n entries, 2 for bad arguments or a failed capture.
TEST(QXDSOAPICapture, MeasurementDataResults) {
    ScopedVirtualTime time;
    ApiOnBoard b;
    ASSERT_TRUE(b.Connect(7301));
    ASSERT_EQ(b.api.connectionManager.boardId, 7301);
    Configure(b.api);
    const PatternGenerator g = Generator();
    b.Board().SetPatternGenerator(g);
    ASSERT_TRUE(b.api.OpenConnection());

    // Shorter vectors are resized; the record and its time base are rebuilt.
    std::vector<double> phase, eye;
    // The output is a bare pointer, so the caller must provide 2 x n values: the record is written
    // twice, once for each unit interval of the eye.
    std::vector<double> out(1024, -7.0);
    // A preset result shows that a successful capture resets the old measurements.
    b.api.results.top = 1.0;
    EXPECT_EQ(b.api.GetMeasurementData(0, 512, phase, eye, out.data()), 1);
    EXPECT_EQ(b.api.results.top, QXDSOAPI::kNotMeasured);
    ASSERT_EQ(phase.size(), 512u);
    ASSERT_EQ(eye.size(), 1024u);
    EXPECT_EQ(b.api.recordLength, 512);
    for (size_t i = 0; i < 512; ++i) {
        const double expected = g.Code(kSkipped + i, 0, false) * ConnectionManager::kDefaultGainA -
                                ConnectionManager::kDefaultOffsetB;
        ASSERT_DOUBLE_EQ(out[i], expected) << i;
        // The second half is a copy of the first, so exact equality holds here, while the
        // calibrated value above is compared with a rounding allowance.
        ASSERT_EQ(out[512 + i], out[i]) << i;
    }

    // A phase vector longer than n does not hold n entries afterwards.
    std::vector<double> longPhase(600, 0.0), longEye(1200, 0.0);
    EXPECT_EQ(b.api.GetMeasurementData(0, 512, longPhase, longEye, out.data()), 0);

    // A failed capture.
    b.Board().InjectFault(testsupport::Fault::Close(), 1);
    EXPECT_EQ(b.api.GetMeasurementData(0, 512, phase, eye, out.data()), 2);
    // Disconnecting and then clearing the log removes all traffic of the captures above, so the
    // final check of an empty log speaks for the bad calls alone.
    b.api.connectionManager.Disconnect();

    // Bad arguments fail before anything reaches the board or is resized.
    b.Board().ClearReceived();
    // Channels 8 and -1 lie outside the API's range; channel 1 is within it but beyond this
    // one-channel board. Zero and negative counts fail in the same way.
    struct Bad {
        int channel;
        int n;
    } bad[] = {{8, 512}, {-1, 512}, {1, 512}, {0, 0}, {0, -3}};
    for (const Bad& c : bad) {
        std::vector<double> p, e;
        EXPECT_EQ(b.api.GetMeasurementData(c.channel, c.n, p, e, out.data()), 2) << c.channel << " " << c.n;
        EXPECT_TRUE(p.empty());
    }
    EXPECT_EQ(b.api.GetMeasurementData(0, 512, phase, eye, nullptr), 2);
    EXPECT_TRUE(b.Board().Received().empty());
}

TEST(QXDSOAPICapture, CaptureDataNeedsAValidSamplingFrequency) {
    ScopedVirtualTime time;
    ApiOnBoard b;
    ASSERT_TRUE(b.Connect(7330));
    Configure(b.api);
    b.api.samplingFrequencyValid = false;
    // The count of accepted connections is compared, not just the commands, so the test also fails
    // if CaptureData connects first and checks the frequency afterwards.
    const size_t accepted = b.Board().Server().ConnectionsAccepted();
    EXPECT_FALSE(b.api.CaptureData(false, 1, AVERAGING_BOARD));
    EXPECT_EQ(b.Board().Server().ConnectionsAccepted(), accepted);
    EXPECT_FALSE(b.api.dataCaptured);
}

// Each case fixes how many samples are requested from the board and how many remain after
// averaging. The request count tells who averages: 3 x 512 samples requested with 512 held means
// the API averaged three records, while 512 requested and 512 held means no averaging in the API.
TEST(QXDSOAPICapture, CaptureDataCountsAndAveraging) {
    struct Case {
        const char* name;
        int boardId;
        int mode;  // measurement mode, 0 = TDR
        bool boardAveraging;
        int count;
        AveragingType type;
        int recordLengthBefore;  // of the last capture
        int samplesPerChannel;   // asked of the board
        size_t held;             // samples of each channel record afterwards
    } cases[] = {
        // Step board: a count of 1 becomes 5 records, averaged here without
        // board averaging; any other count is raised by 5 and goes to the
        // board manager unless the type averages here.
        {"7330 count 1", 7330, 1, false, 1, AVERAGING_BOARD, 512, 5 * 512, 512},
        {"7330 count 1 board averaging", 7330, 1, true, 1, AVERAGING_BOARD, 512, 512, 512},
        {"7330 count 3 software", 7330, 1, true, 3, AVERAGING_SOFTWARE, 512, 8 * 512, 512},
        {"7330 count 3 board", 7330, 1, true, 3, AVERAGING_BOARD, 512, 512, 512},
        // The board manager averages the 8 records of its one capture itself.
        {"7330 count 3 no board averaging", 7330, 1, false, 3, AVERAGING_BOARD, 512, 512, 512 / 8},
        {"7305 TDR count 2 board", 7305, 0, true, 2, AVERAGING_BOARD, 512, 512, 512},
        {"7305 not TDR count 3 software", 7305, 1, false, 3, AVERAGING_SOFTWARE, 512, 3 * 512, 512},
        // Without board averaging a count above 1 is averaged here.
        {"7304 count 3 no board averaging", 7304, 1, false, 3, AVERAGING_BOARD, 512, 3 * 512, 512},
        {"7304 count 3 board averaging", 7304, 1, true, 3, AVERAGING_BOARD, 512, 512, 512},
        // The time base follows the records, not the last capture's length.
        {"7304 count 1 after 4096 samples", 7304, 1, false, 1, AVERAGING_SOFTWARE, 4096, 512, 512},
        {"7304 count 2 after 4096 samples", 7304, 1, false, 2, AVERAGING_BOARD, 4096, 2 * 512, 512},
    };
    for (const Case& c : cases) {
        ScopedVirtualTime time;
        ApiOnBoard b;
        ASSERT_TRUE(b.Connect(c.boardId)) << c.name;
        Configure(b.api);
        b.api.configuration.measurementMode = c.mode;
        b.api.recordLength = c.recordLengthBefore;
        const PatternGenerator g = Generator();
        b.Board().SetPatternGenerator(g);
        ASSERT_TRUE(b.api.CaptureData(c.boardAveraging, c.count, c.type)) << c.name;
        EXPECT_TRUE(b.api.dataCaptured);
        // CaptureData leaves the stored record length alone, unlike GetMeasurementData and
        // GetScopeSamplesAll, which set it to their n.
        EXPECT_EQ(b.api.recordLength, c.recordLengthBefore) << c.name;
        const int skip = b.api.connectionManager.SamplesToSkip(NRZ, false);
        // Rounds up to whole blocks of 512 with the skipped samples included. With 2 skipped, 512
        // samples take 1025 / 512 = 2 blocks and 5 x 512 samples take 3073 / 512 = 6; the four
        // channels make that 8 and 24 requests.
        const size_t blocks = (skip + c.samplesPerChannel + 511) / 512;
        EXPECT_EQ(b.BlockRequests(), 4 * blocks) << c.name;
        // The time base of the samples held: ascending phases, their eye
        // times one unit interval apart.
        const std::vector<double>& phase = b.api.patternPhase;
        const std::vector<double>& eye = b.api.eyeTime;
        ASSERT_EQ(phase.size(), c.held) << c.name;
        ASSERT_EQ(eye.size(), 2 * c.held) << c.name;
        EXPECT_TRUE(std::is_sorted(phase.begin(), phase.end())) << c.name;
        for (size_t i = 0; i < c.held; ++i) {
            // The pattern has 127 unit intervals, so the eye time is the fractional part of 127
            // times the phase: a phase of 0.25 gives 31.75, hence 0.75, and 1.75 in the second
            // half.
            ASSERT_DOUBLE_EQ(eye[i], std::fmod(127 * phase[i], 1.0)) << c.name << " " << i;
            ASSERT_EQ(eye[c.held + i], eye[i] + 1.0) << c.name << " " << i;
        }
        for (int ch = 0; ch < 4; ++ch) {
            const std::vector<double>& r = b.api.channelRecords[ch];
            ASSERT_EQ(r.size(), 2 * c.held) << c.name << " " << ch;
            EXPECT_TRUE(std::equal(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(c.held),
                                   r.begin() + static_cast<std::ptrdiff_t>(c.held)))
                << c.name << " " << ch;
        }
        // Sample-for-sample comparison works where one record of 512 was requested and all of it
        // held. Records averaged in the API, and the 64 samples left from 512 / 8, no longer match
        // single generator codes.
        if (c.samplesPerChannel == 512 && c.held == 512) {
            // One record, reordered by phase like the expected one.
            std::vector<double> expected(512), p(512);
            for (size_t i = 0; i < 512; ++i) {
                expected[i] = g.Code(kSkipped + i, 0, false) * ConnectionManager::kDefaultGainA -
                              ConnectionManager::kDefaultOffsetB;
                p[i] = g.Phase(i);
            }
            // Sorts the expected voltages along with their phases, as CaptureData does with its
            // records; without this step they would still be in capture order.
            MathFunctions::SortData(512, p, expected);
            for (size_t i = 0; i < 512; ++i) {
                ASSERT_DOUBLE_EQ(b.api.channelRecords[0][i], expected[i]) << c.name << " " << i;
            }
        }
    }
}

// The sampling frequency is chosen so that sample i of every record falls on the same phase, which
// is what makes averaging by index meaningful. At the 99.9 MHz of the other tests, equal indices
// of successive records meet different parts of the pattern.
TEST(QXDSOAPICapture, SoftwareAveragingOfLockedRecordsKeepsTheLevels) {
    // A locked plan puts whole pattern periods in every record: the 8 records
    // of a step board are averaged sample for sample, then sorted by phase.
    ScopedVirtualTime time;
    ApiOnBoard b;
    ASSERT_TRUE(b.Connect(7330));
    Configure(b.api);
    // 512 samples span whole periods with Ts / Tp = 129 / 512.
    const double tp = 127 / (1000.0 * 10.0);  // microseconds
    // The period is 127 / 10000 = 0.0127 microseconds, so this gives about 312.52 MHz. 512 samples
    // then span exactly 129 periods, and since 129 and 512 share no factor, they land on 512
    // different phases.
    b.api.samplingFrequency = 512.0 / (129.0 * tp);
    PatternGenerator g = Generator();
    // The generator must follow the new frequency, or its codes would advance at another phase
    // step than the time base assumes.
    g.samplingMHz = b.api.samplingFrequency;
    b.Board().SetPatternGenerator(g);
    ASSERT_TRUE(b.api.CaptureData(true, 3, AVERAGING_SOFTWARE));  // 8 records
    std::vector<double> expected(512);
    for (size_t i = 0; i < 512; ++i) {
        double sum = 0;
        // The skipped samples occur once, before the first record, not before each one: the eight
        // records are consecutive stretches of one capture.
        for (size_t k = 0; k < 8; ++k) sum += g.Code(kSkipped + 512 * k + i, 0, false);
        // The gain factor is left out here, so this expectation holds only while the default gain
        // A is 1.
        expected[i] = sum / 8 - ConnectionManager::kDefaultOffsetB;
    }
    // The record is reordered by phase, like the expected one.
    std::vector<double> phase(512);
    for (size_t i = 0; i < 512; ++i) phase[i] = g.Phase(i);
    MathFunctions::SortData(512, phase, expected);
    const std::vector<double>& r = b.api.channelRecords[0];
    ASSERT_EQ(r.size(), 1024u);
    // A tolerance is used because the sums may be formed in another order and round differently.
    for (size_t i = 0; i < 512; ++i) ASSERT_NEAR(r[i], expected[i], 1e-6) << i;
}

TEST(QXDSOAPICapture, AllChannelVoltagesWithoutLockTestOrTimeBase) {
    ScopedVirtualTime time;
    ApiOnBoard b;
    ASSERT_TRUE(b.Connect(7304));
    Configure(b.api);
    // An odd old length, to show that the call replaces it with its own n.
    b.api.recordLength = 99;
    PatternGenerator g = Generator();
    // Each channel's codes are offset from the previous one's, so swapped channels would be
    // noticed.
    g.laneStep = 1000;
    b.Board().SetPatternGenerator(g);
    ASSERT_TRUE(b.api.OpenConnection());
    b.api.results.base = 1.0;
    std::vector<double> y[8];
    // The lock bit was not set on this board, yet the capture succeeds: this form reads no lock
    // register and builds no time base, as the checks below confirm.
    ASSERT_TRUE(b.api.GetScopeSamplesAll(512, y, false, 1, false, false));
    EXPECT_EQ(b.api.results.base, QXDSOAPI::kNotMeasured);
    EXPECT_EQ(b.api.recordLength, 512);
    EXPECT_TRUE(b.api.patternPhase.empty());
    for (int ch = 0; ch < 4; ++ch) {
        ASSERT_EQ(y[ch].size(), 1024u) << ch;
        for (size_t i = 0; i < 512; ++i) {
            ASSERT_DOUBLE_EQ(y[ch][i], g.Code(kSkipped + i, ch, false) - ConnectionManager::kDefaultOffsetB);
        }
    }
    // No read of the lock register 264 on the wire.
    for (const Bytes& c : b.Commands()) {
        // Register 264 is 0x0108, sent low byte first as 08 01 in bytes 4 and 5 of a 0xF0 read
        // command.
        EXPECT_FALSE(c[0] == 0xF0 && c[4] == 0x08 && c[5] == 0x01);
    }
    b.api.connectionManager.Disconnect();
    EXPECT_FALSE(b.api.GetScopeSamplesAll(0, y, false, 1, false, false));
    // The cast selects the vector overload; a bare nullptr would fit the form taking an array of
    // double pointers as well.
    EXPECT_FALSE(b.api.GetScopeSamplesAll(512, static_cast<std::vector<double>*>(nullptr), false, 1, false, false));
}

constexpr uint16_t kLockRegister = 264;  // bit 0: sampling clock locked (device 0 or 1)

TEST(QXDSOAPICapture, SingleChannelCaptureOnTheWire) {
    ScopedVirtualTime time;
    ApiOnBoard b;
    ASSERT_TRUE(b.Connect(7301));
    Configure(b.api);
    const PatternGenerator g = Generator();
    b.Board().SetPatternGenerator(g);
    // Without this bit the clock lock test fails and nothing is captured.
    b.Board().SetRegister(kLockRegister, 1);
    ASSERT_TRUE(b.api.OpenConnection());
    // Cleared after connecting, so the command list holds just what the capture itself sends.
    b.Board().ClearReceived();

    std::vector<double> phase, eye, out(1024, -7.0);
    bool flag = false;
    // Even with a count of 3 the board gets a single set of block requests: one lock read, one
    // further command, and two blocks for the 2 + 512 samples.
    ASSERT_TRUE(b.api.GetScopeSamples(0, 512, phase, eye, out.data(), &flag, true, 3, true, true));
    const std::vector<Bytes> c = b.Commands();
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(Bytes(c[0].begin(), c[0].begin() + 1), Bytes{0xF0});
    EXPECT_EQ(Bytes(c[0].begin() + 4, c[0].begin() + 6), (Bytes{0x08, 0x01}));
    EXPECT_EQ(Bytes(c[1].begin() + 4, c[1].begin() + 8), (Bytes{0x00, 0x80, 0x01, 0x00}));
    for (size_t k : {2u, 3u}) EXPECT_EQ(Bytes(c[k].begin(), c[k].begin() + 3), (Bytes{0xF1, 0x02, 0x00}));
    for (size_t i = 0; i < 512; ++i) {
        const double expected = g.Code(kSkipped + i, 0, false) * ConnectionManager::kDefaultGainA -
                                ConnectionManager::kDefaultOffsetB;
        ASSERT_DOUBLE_EQ(out[i], expected) << i;
        ASSERT_EQ(out[512 + i], out[i]) << i;
    }
    EXPECT_TRUE(flag);
    EXPECT_TRUE(b.api.channelLocks[0]);
    EXPECT_TRUE(b.api.samplingLock);
    EXPECT_EQ(phase.size(), 512u);

    // Raw codes through the board manager, after the same lock test.
    std::vector<uint16_t> codes(512), more16(512);
    ASSERT_TRUE(b.api.GetRawSamples(0, 512, codes.data(), false, 1, false, false));
    ASSERT_TRUE(b.api.GetScopeSamples(0, 512, more16.data(), false, false, 1, false, false));
    for (size_t i = 0; i < 512; ++i) ASSERT_EQ(codes[i], g.Code(kSkipped + i, 0, false)) << i;
    EXPECT_EQ(more16, codes);
    // One row pointer is enough because this board has one channel; the call writes one row for
    // each channel of the board.
    uint16_t* rows[1] = {more16.data()};
    EXPECT_TRUE(b.api.GetSamplesRawAll(512, rows, false, false, 1, false, false));
    EXPECT_FALSE(b.api.GetRawSamples(0, 512, nullptr, false, 1, false, false));

    // The array form on the record members.
    std::vector<double> more(1024);
    // This form has no vectors for the time base, so it fills the object's own patternPhase and
    // eyeTime, which are checked below.
    ASSERT_TRUE(b.api.GetScopeSamples(0, 512, more.data(), false, 0, false, false));
    EXPECT_EQ(more, out);
    EXPECT_EQ(b.api.patternPhase.size(), 512u);
    EXPECT_EQ(b.api.eyeTime.size(), 1024u);
}

// 4096 samples: with 512 the few samples around each phase of a scattered
// record leave the pattern-lock test nothing to refuse.
TEST(QXDSOAPICapture, LockFlagOfTheChannelFollowsThePattern) {
    // Two locks are involved. The clock lock bit is set in both rounds, so the capture succeeds;
    // the pattern lock is judged from the samples and only sets the flag. An unlocked pattern
    // therefore still returns data.
    for (const bool locked : {true, false}) {
        ScopedVirtualTime time;
        ApiOnBoard b;
        ASSERT_TRUE(b.Connect(7301));
        Configure(b.api, 8);
        b.Board().SetPatternGenerator(Generator(locked));
        b.Board().SetRegister(kLockRegister, 1);
        // Flags start at the opposite of the expected value, so a call that leaves them untouched
        // fails the test.
        b.api.channelLocks[0] = !locked;
        ASSERT_TRUE(b.api.OpenConnection());
        std::vector<double> phase, eye, out(8192);
        bool flag = !locked;
        ASSERT_TRUE(b.api.GetScopeSamples(0, 4096, phase, eye, out.data(), &flag, false, 0, false, false)) << locked;
        EXPECT_EQ(flag, locked);
        EXPECT_EQ(b.api.channelLocks[0], locked);
        std::vector<double> again(8192);
        ASSERT_TRUE(b.api.GetScopeSamples(0, 4096, again.data(), false, 0, false, false));
        EXPECT_EQ(b.api.channelLocks[0], locked);
    }
}

// Results, voltages, flags and the caller's buffers get recognisable values first, because a
// refused capture must leave the previous record usable.
TEST(QXDSOAPICapture, UnlockedSamplingClockTouchesNothing) {
    ScopedVirtualTime time;
    ApiOnBoard b;
    ASSERT_TRUE(b.Connect(7304));
    Configure(b.api);
    b.Board().SetPatternGenerator(Generator());
    ASSERT_TRUE(b.api.OpenConnection());
    b.api.results.top = 0.5;
    b.api.voltage = {1.0, 2.0};
    b.api.channelLocks[0] = true;
    std::vector<double> phase, eye, out(1024, -7.0);
    bool flag = true;
    EXPECT_FALSE(b.api.GetScopeSamples(0, 512, phase, eye, out.data(), &flag, false, 0, false, false));
    // The lock test waits 1000 ms in total over its 10 rounds, an average of 100 ms per round;
    // with the virtual clock this takes no real second.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(time.Slept()).count(), 1000);
    size_t reads = 0;
    for (const Bytes& c : b.Commands()) reads += c[0] == 0xF0;
    // A lock on either device would end the polling early, so the full count shows that both were
    // read in every round.
    EXPECT_EQ(reads, 20u);  // 10 rounds of devices 0 and 1
    EXPECT_FALSE(b.api.samplingLock);
    EXPECT_EQ(b.api.results.top, 0.5);
    EXPECT_EQ(b.api.voltage, (std::vector<double>{1.0, 2.0}));
    EXPECT_TRUE(phase.empty());
    EXPECT_TRUE(b.api.channelLocks[0]);
    EXPECT_TRUE(flag);
    EXPECT_EQ(out[0], -7.0);

    std::vector<double> y[8];
    bool locks[8] = {};
    EXPECT_FALSE(b.api.GetSamplesAll(512, phase, eye, y, locks, false, 1, false, false));
    uint16_t codes[512];
    EXPECT_FALSE(b.api.GetRawSamples(0, 512, codes, false, 1, false, false));
    EXPECT_EQ(b.api.results.top, 0.5);
}

TEST(QXDSOAPICapture, AllChannelCaptureSetsOneLockFlagPerChannel) {
    for (const bool locked : {true, false}) {
        ScopedVirtualTime time;
        ApiOnBoard b;
        ASSERT_TRUE(b.Connect(7304));
        Configure(b.api, 8);
        const int n = 4096;
        PatternGenerator g = Generator(locked);
        g.laneStep = 1000;
        b.Board().SetPatternGenerator(g);
        // The device number sits above bit 10 of the address: 2048 + 264 = 2312. Device 0 stays
        // unlocked, which shows that one locked device is enough.
        b.Board().SetRegister(static_cast<uint16_t>((1 << 11) | kLockRegister), 1);  // device 1
        ASSERT_TRUE(b.api.OpenConnection());
        for (bool& l : b.api.channelLocks) l = !locked;

        std::vector<double> phase(n), eye(2 * n), y[8];
        bool locks[8] = {!locked, !locked, !locked, !locked, !locked, !locked, !locked, !locked};
        ASSERT_TRUE(b.api.GetSamplesAll(n, phase, eye, y, locks, false, 1, false, false));
        for (int ch = 0; ch < 4; ++ch) {
            EXPECT_EQ(locks[ch], locked) << ch;
            EXPECT_EQ(b.api.channelLocks[ch], locked) << ch;
            ASSERT_EQ(y[ch].size(), 2u * n);
            EXPECT_DOUBLE_EQ(y[ch][5], g.Code(kSkipped + 5, ch, false) - ConnectionManager::kDefaultOffsetB);
        }
        // Entries past the channel count keep the caller's value, so callers must not read them as
        // lock results.
        EXPECT_EQ(locks[4], !locked);  // beyond the board's four channels

        // Array form: four channels of 2n voltages, n phases, 2n eye times.
        std::vector<std::vector<double>> arrays(4, std::vector<double>(2 * n, 0.0));
        double* rows[4] = {arrays[0].data(), arrays[1].data(), arrays[2].data(), arrays[3].data()};
        std::vector<double> p(n), e(2 * n);
        bool flags[4] = {};
        ASSERT_TRUE(b.api.GetSamplesAll(n, p.data(), e.data(), rows, flags, false, 1, false, false));
        // Exact equality is possible because the generator serves the same codes again for a
        // repeated capture.
        EXPECT_EQ(p, phase);
        EXPECT_EQ(e, eye);
        for (int ch = 0; ch < 4; ++ch) {
            EXPECT_EQ(arrays[ch], y[ch]) << ch;
            EXPECT_EQ(flags[ch], locked) << ch;
        }
        std::vector<std::vector<double>> plain(4, std::vector<double>(2 * n, 0.0));
        double* plainRows[4] = {plain[0].data(), plain[1].data(), plain[2].data(), plain[3].data()};
        ASSERT_TRUE(b.api.GetScopeSamplesAll(n, plainRows, false, 1, false, false));
        EXPECT_EQ(plain[2], y[2]);
    }
}

TEST(QXDSOAPICapture, BadChannelOrCountFailsBeforeTheBoard) {
    ScopedVirtualTime time;
    ApiOnBoard b;
    ASSERT_TRUE(b.Connect(7301));  // one channel
    Configure(b.api);
    ASSERT_TRUE(b.api.OpenConnection());
    b.Board().ClearReceived();
    struct Bad {
        int channel;
        int n;
    } bad[] = {{8, 512}, {200, 512}, {1, 512}, {0, 0}, {0, -1},
               // beyond the legacy board's record of 512 blocks
               {0, 512 * 512 + 1}, {0, 1 << 28}, {0, std::numeric_limits<int>::max()}};
    for (const Bad& c : bad) {
        std::vector<double> phase, eye, out(1024);
        bool flag = false;
        EXPECT_FALSE(b.api.GetScopeSamples(static_cast<unsigned char>(c.channel), c.n, phase, eye, out.data(), &flag,
                                           false, 0, false, false));
        EXPECT_FALSE(b.api.GetScopeSamples(static_cast<unsigned char>(c.channel), c.n, out.data(), false, 0, false,
                                           false));
        EXPECT_TRUE(phase.empty());
    }
    std::vector<double> phase, eye, y[8];
    bool locks[8];
    EXPECT_FALSE(b.api.GetSamplesAll(0, phase, eye, y, locks, false, 1, false, false));
    // The array of lock flags is required in this form; null is refused like a bad count.
    EXPECT_FALSE(b.api.GetSamplesAll(512, phase, eye, y, nullptr, false, 1, false, false));
    for (const int n : {512 * 512 + 1, std::numeric_limits<int>::max()}) {
        EXPECT_FALSE(b.api.GetSamplesAll(n, phase, eye, y, locks, false, 1, false, false));
        EXPECT_FALSE(b.api.GetScopeSamplesAll(n, y, false, 1, false, false));
        // A single double stands in for all buffers: the calls must refuse before writing, since
        // any larger write would run past it.
        double one = 0;
        double* rows[1] = {&one};
        EXPECT_FALSE(b.api.GetSamplesAll(n, &one, &one, rows, locks, false, 1, false, false));
        uint16_t codes[4] = {};
        EXPECT_FALSE(b.api.GetRawSamples(0, n, codes, false, 1, false, false));
        EXPECT_FALSE(b.api.GetScopeSamples(0, n, codes, false, false, 1, false, false));
        // The same refusal shows up here as code 2, not as false.
        EXPECT_EQ(b.api.GetMeasurementData(0, n, phase, eye, &one), 2);
    }
    EXPECT_TRUE(phase.empty());
    EXPECT_TRUE(y[0].empty());
    EXPECT_TRUE(b.Board().Received().empty());
    EXPECT_TRUE(b.api.patternPhase.empty());
}

// ConfigureDSO with record factor 8, PRBS7 at 10.3125 Gb/s, NRZ, no sampling
// plan (the playback file gives the sampling frequency).
bool ConfigurePlayback(QXDSOAPI& api) {
    // These are passed by reference. The frequency goes in as 0, and the test checks that the
    // object ends up with the value from the file.
    double fs = 0, inA = 0, outA = 0, clock = 0, fs2 = 0;
    return api.ConfigureDSO(10.3125, 8.0, 127, false, false, static_cast<E_CLOCK_MODE>(1), 156.25, 0.2, 0.8, false,
                            3, 0.0, 0.0, 0.0, 1.0, 1.0, false, 20, fs, NRZ, 80, 32, false, inA, outA, clock, fs2, 0,
                            0.0, false, 0.0, false, 0.75, false, 0.0, true, false, 0.0, false, false, false, 0.0,
                            10.3125);
}

TEST(QXDSOAPICapture, PlaybackCaptureContactsNoBoard) {
    constexpr double kPlaybackMHz = 70.125;
    constexpr double kGainA = 1e-5;  // volts per code
    constexpr int n = 4096;
    // The file's samples: sample i at its phase on the equivalent-time base.
    QXDSOAPI layout;
    layout.configuration.dataRate = 10.3125;
    layout.configuration.patternLength = 127;
    layout.samplingFrequency = kPlaybackMHz;
    std::vector<double> phase, eye;
    layout.CalculateXValues(n, phase, eye);
    testsupport::WaveformOptions o;
    o.levels = {-0.25, 0.25};
    o.edgeFraction = 0.3;
    const std::vector<double> wave =
        testsupport::VoltsAtPhases(testsupport::MakeNrz(testsupport::PrbsPeriod(7), o), phase);

    testsupport::PlaybackFolder folder;
    testsupport::PlaybackContent content;
    content.gainA = kGainA;
    // The offset keeps the codes positive and within 16 bits: with code = (volts + 0.3) / 1e-5,
    // the levels -0.25 V and 0.25 V become 5000 and 55000.
    content.offsetB = 0.3;
    content.samplingMHz = kPlaybackMHz;
    content.samples = wave;
    const std::string file = folder.Write("prbs7.txt", content);

    QXDSOAPI api;
    ASSERT_TRUE(api.ConnectToDSO("", false, 0, false, {file}));
    ASSERT_TRUE(ConfigurePlayback(api));
    ASSERT_EQ(api.recordLength, n);
    ASSERT_EQ(api.samplingFrequency, kPlaybackMHz);
    std::vector<double> p, e, out(2 * n);
    bool locked = false;
    ASSERT_TRUE(api.GetScopeSamples(0, n, p, e, out.data(), &locked, false, 0, false, false));
    EXPECT_TRUE(locked);
    EXPECT_TRUE(api.channelLocks[0]);
    // There is no lock register to read during playback, and the sampling clock still counts as
    // locked.
    EXPECT_TRUE(api.samplingLock);
    for (int i = 0; i < n; ++i) {
        // Samples stay in file order here, and the tolerance of one code covers the rounding to
        // whole codes in the file.
        ASSERT_NEAR(out[i], wave[i], kGainA) << i;
        ASSERT_EQ(out[n + i], out[i]) << i;
    }

    // The playback reader gives at most the record factor's 4096 samples:
    // larger counts are refused before anything is sized for them.
    const std::vector<double> held = api.patternPhase;
    for (const int more : {n + 1, 1 << 28, std::numeric_limits<int>::max()}) {
        std::vector<double> p2, e2;
        EXPECT_FALSE(api.GetScopeSamples(0, more, p2, e2, out.data(), &locked, false, 0, false, false)) << more;
        EXPECT_FALSE(api.GetScopeSamples(0, more, out.data(), false, 0, false, false)) << more;
        EXPECT_TRUE(p2.empty());
        EXPECT_EQ(api.patternPhase, held);
    }
}

TEST(QXDSOAPICapture, SetDataSortsByPhaseAndIgnoresPhasesOfAnotherLength) {
    QXDSOAPI api;
    Configure(api);
    // SetData compares the number of phases with this length to decide whether to use them.
    api.recordLength = 4;
    api.SetData({0.75, 0.25, 0.5, 0.0}, {3.0, 1.0, 2.0, 0.0});
    EXPECT_EQ(api.patternPhase, (std::vector<double>{0.0, 0.25, 0.5, 0.75}));
    // Voltages move with their phases and are then stored twice, to match the two unit intervals
    // of eyeTime; rawVoltage keeps a single copy.
    EXPECT_EQ(api.voltage, (std::vector<double>{0.0, 1.0, 2.0, 3.0, 0.0, 1.0, 2.0, 3.0}));
    EXPECT_EQ(api.rawVoltage, (std::vector<double>{0.0, 1.0, 2.0, 3.0}));
    ASSERT_EQ(api.eyeTime.size(), 8u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(api.eyeTime[i], std::fmod(127 * api.patternPhase[i], 1.0));
        EXPECT_DOUBLE_EQ(api.eyeTime[4 + i], api.eyeTime[i] + 1.0);
    }

    // Three phases for a record of four: the configured phases take their place.
    std::vector<double> own;
    api.CalculateXPattern(own);
    // CalculateXPattern returns the phases in capture order, while SetData stores them sorted.
    std::sort(own.begin(), own.end());
    api.SetData({0.9, 0.8, 0.7}, {5.0, 6.0, 7.0, 8.0});
    EXPECT_EQ(api.patternPhase, own);
    EXPECT_EQ(api.voltage.size(), 8u);
}

TEST(QXDSOAPICapture, ReadBackCutsOrExtendsToThePhaseLength) {
    QXDSOAPI api;
    // These three phases set the length of every pattern read below: the two-entry QAM record is
    // padded with 0, the empty one becomes all zeros, and the four-entry one loses its last value.
    api.patternPhase = {0.1, 0.2, 0.3};
    api.voltage = {1, 2, 3, 1, 2, 3};
    api.eyeTime = {0.5, 0.6, 0.7, 1.5, 1.6, 1.7};
    api.qamRecords[0] = {1, 2};
    api.qamRecords[3] = {4, 5, 6, 7};
    std::vector<double> x, y, q[4];
    EXPECT_EQ(api.ReadPatternData(x, y), 3);
    EXPECT_EQ(x, api.patternPhase);
    EXPECT_EQ(y, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(api.ReadQAMData(x, q[0], q[1], q[2], q[3]), 3);
    EXPECT_EQ(q[0], (std::vector<double>{1, 2, 0}));
    EXPECT_EQ(q[1], (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(q[3], (std::vector<double>{4, 5, 6}));
    // Eye data keeps both halves, so it returns twice as many points as the pattern data.
    EXPECT_EQ(api.ReadEyeData(x, y, false), 6);
    EXPECT_EQ(x, api.eyeTime);
    EXPECT_EQ(y, api.voltage);

    // Centred: the crossing goes to 0.5 UI.
    api.currentCoding = NRZ;
    api.recordLength = 3;
    api.crossingTime = 0.25;
    EXPECT_EQ(api.ReadEyeData(x, y, true), 6);
    // Every time moves by 0.5 - 0.25 = 0.25, so the first goes from 0.5 to 0.75. Adding 4 before
    // taking the remainder by 2 keeps the result within the two unit intervals even for a negative
    // shift.
    EXPECT_DOUBLE_EQ(x[0], std::fmod(0.5 - 0.25 + 0.5 + 4.0, 2.0));
}

TEST(QXDSOAPICapture, PatternDataAfterTheTimeBaseResamplingHoldsOnePatternGrid) {
    QXDSOAPI api;
    Configure(api);
    api.configuration.samplesPerUi = 4;
    // The time base must exist first, because the step waveform below is defined over
    // patternPhase.
    api.CalculateXValues();
    std::vector<double> y(2 * 512);
    // A step at half the period, written to both halves so that the record has the doubled layout
    // SetYValues is given.
    for (size_t i = 0; i < 512; ++i) y[i] = y[512 + i] = api.patternPhase[i] < 0.5 ? 0.0 : 1.0;
    api.SetYValues(y);
    api.ApplyPTB();
    std::vector<double> x, v;
    // Resampling replaces the 512 scattered samples by 127 x 4 = 508 evenly assigned points, so
    // the length now follows the samples per unit interval and no longer the record.
    EXPECT_EQ(api.ReadPatternData(x, v), 127 * 4);
    EXPECT_EQ(v.size(), 127u * 4u);
}

}  // namespace
