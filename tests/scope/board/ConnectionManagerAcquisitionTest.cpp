// Sample acquisition of the board manager: raw captures from the simulated
// scope boards' pattern-locked generator, averaging, records of volts, QAM
// streams and sample playback files.
#include "scope/board/ConnectionManager.h"
#include "support/ManagedScopeBoard.h"
#include "support/PlaybackFiles.h"
#include "support/SocketWaitRecorder.h"
#include "support/Waveforms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

using testsupport::Bytes;
using testsupport::ManagedScopeBoard;
using testsupport::PatternGenerator;
using Vec = std::vector<double>;

namespace {

// The arguments of one GetData call, with the defaults of a plain capture.
struct Capture {
    int channel = 0;
    Vec key;
    Vec eye, phase, volts, q0, q1, q2, q3;
    double f = 1;
    bool optical = false;
    double attenuation = 0;
    std::vector<std::string> files;
    int patternLength = 127;
    double rate = 10;
    double samplingMHz = 100;
    bool removePj = false;
    bool aopFlag = false;
    E_SIGNAL_CODING coding = NRZ;
    int limit = 1 << 30;
    int averaging = 1;
    bool tiaControl = false;
    E_TIA_GAIN_MODE mode = TIA_GAIN_HIGH;
    bool Run(ConnectionManager& m) {
        return m.GetData(channel, key, eye, phase, volts, q0, q1, q2, q3, f, optical, attenuation, files,
                         patternLength, rate, samplingMHz, removePj, aopFlag, coding, limit, false, 0, false,
                         averaging, false, false, tiaControl, -3, mode, 1310, TIA_GAIN_CAL_TWO_LEVELS, -12, 19.3);
    }
};

// Code of record sample i of the generator's PRBS7 at 10 Gb/s sampled at
// 100 MHz, written out here from the equivalent-time relation.
uint16_t ExpectedCode(size_t i, uint16_t low = 16000, uint16_t high = 48000) {
    static const std::vector<int> bits = testsupport::PrbsPeriod(7);
    const double ratio = (1.0 / 100.0) / (127 / (1000.0 * 10.0));
    const double c = ratio - std::floor(ratio);
    const double x = static_cast<double>(i) * c;
    const double phase = x - std::floor(x);
    return bits[static_cast<size_t>(phase * 127)] ? high : low;
}

PatternGenerator Generator(size_t dropped) {
    PatternGenerator g;
    g.enabled = true;
    g.dropped = dropped;
    return g;
}

class AcquisitionOnBoard : public testsupport::ManagedScopeBoardTest {};

}  // namespace

TEST(ConnectionManagerAcquisition, SamplesToSkip) {
    ConnectionManager m;
    struct Case {
        int type;
        E_SIGNAL_CODING coding;
        bool playback;
        int skip;
    } cases[] = {{0, NRZ, false, 2}, {1, NRZ, false, 0}, {0, QAM4, false, 0}, {1, QAM16, false, 0},
                 {0, QAM4, true, 2}, {1, QAM4, true, 0}, {0, PAM4, true, 2}, {-1, NRZ, false, 2}};
    for (const auto& c : cases) {
        m.Params().connectionType = c.type;
        EXPECT_EQ(m.SamplesToSkip(c.coding, c.playback), c.skip) << c.type << " " << c.coding << " " << c.playback;
    }
}

TEST(ConnectionManagerAcquisition, SoftwareAveraging) {
    ConnectionManager m;
    struct Case {
        std::vector<uint16_t> in;
        int k;
        std::vector<uint16_t> out;
    } cases[] = {
        {{10, 20, 30, 40, 11, 21, 31, 41}, 2, {10, 20, 30, 40}},
        {{65535, 65535, 65535, 65535}, 2, {65534, 65534}},  // each term divided first
        {{3, 4, 5, 6, 7, 8, 9}, 3, {4, 5}},                 // 7 / 3 = 2 codes per record
        {{1, 2}, 4, {}},
    };
    for (const auto& c : cases) {
        std::vector<uint16_t> v = c.in;
        m.PerformSoftwareAveraging(v, c.k);
        EXPECT_EQ(v, c.out);
        std::vector<uint16_t> copy = c.in;
        uint16_t* codes = copy.data();
        m.PerformSoftwareAveraging(codes, static_cast<int>(copy.size()), c.k);
        EXPECT_NE(codes, copy.data());
        EXPECT_EQ(std::vector<uint16_t>(codes, codes + c.out.size()), c.out);
        delete[] codes;
    }
}

TEST(ConnectionManagerAcquisition, SortQamData) {
    ConnectionManager m;
    Vec values = {1, 2, 3, 4};
    m.SortQAMData(3, {0.3, 0.1, 0.2}, values);
    EXPECT_EQ(values, (Vec{2, 3, 1, 4}));
    // Never beyond the shorter of the two vectors.
    m.SortQAMData(10, {0.2, 0.1}, values);
    EXPECT_EQ(values, (Vec{3, 2, 1, 4}));
}

TEST(ConnectionManagerAcquisition, LegacyCaptureOnTheWire) {
    testsupport::SocketWaitRecorder waits;
    ManagedScopeBoard t(false);
    ASSERT_TRUE(t.Board().Listening());
    // Raw id 0x4912 is board 7318 with the plain sample read (register 31 not 2).
    ASSERT_TRUE(t.Connect(0x4912, 0));
    ASSERT_EQ(t.manager.boardId, 7318);
    ASSERT_FALSE(t.manager.ExtendedRead());
    t.Board().SetPatternGenerator(Generator(2));
    t.manager.CalibrationVector(1, 0) = {0.001};
    t.manager.CalibrationVector(2, 0) = {0.5};

    Capture c;
    ASSERT_TRUE(c.Run(t.manager));
    const Bytes rx = t.Board().Received();
    ASSERT_EQ(rx.size(), 3 * 256u);
    EXPECT_EQ(Bytes(rx.begin() + 4, rx.begin() + 8), (Bytes{0x00, 0x80, 0x01, 0x00}));
    for (size_t k = 1; k < 3; ++k) EXPECT_EQ(Bytes(rx.begin() + 256 * k, rx.begin() + 256 * k + 3), (Bytes{0xF1, 0x02, 0x00}));

    ASSERT_EQ(c.volts.size(), 1024u);
    for (size_t i = 0; i < 512; ++i) {
        ASSERT_DOUBLE_EQ(c.volts[i], ExpectedCode(i) * 0.001 - 0.5) << i;
        ASSERT_EQ(c.volts[512 + i], c.volts[i]);
    }
    // The record length limit shortens the record.
    c.limit = 100;
    ASSERT_TRUE(c.Run(t.manager));
    EXPECT_EQ(c.volts.size(), 200u);

    // A zero code ends the conversion on the legacy board.
    PatternGenerator g = Generator(2);
    g.zeroAt = 10;
    t.Board().SetPatternGenerator(g);
    Capture z;
    EXPECT_FALSE(z.Run(t.manager));
    ASSERT_EQ(z.volts.size(), 512u);
    for (size_t i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(z.volts[i], ExpectedCode(i) * 0.001 - 0.5) << i;

    // A failed capture fails the call.
    t.Board().SetPatternGenerator(Generator(2));
    t.Board().InjectFault(testsupport::Fault::Close(), 1);
    Capture failed;
    EXPECT_FALSE(failed.Run(t.manager));
}

TEST_P(AcquisitionOnBoard, AllChannelsDeinterleaved) {
    ASSERT_TRUE(t->Connect(7304));  // four channels
    PatternGenerator g = Generator(GetParam() ? 0 : 2);
    g.channels = 4;
    g.laneStep = 1000;
    t->Board().SetPatternGenerator(g);
    const int n = 600;
    std::vector<std::vector<uint16_t>> codes(4, std::vector<uint16_t>(n));
    uint16_t* pointers[4] = {codes[0].data(), codes[1].data(), codes[2].data(), codes[3].data()};
    ASSERT_TRUE(M().GetSamplesAll(n, pointers, false, false, 1, false, false));
    for (int ch = 0; ch < 4; ++ch) {
        for (int j = 0; j < n; ++j) {
            ASSERT_EQ(codes[ch][j], ExpectedCode(j) + 1000 * ch) << ch << " " << j;
        }
    }
    std::vector<uint16_t> one(n);
    ASSERT_TRUE(M().GetScopeSamples(2, n, one.data(), false, false, 1, false, false));
    EXPECT_EQ(one, codes[2]);
    // Channel 255 only on the SoC board; channels from the board count on refused.
    std::vector<uint16_t> all(4 * n);
    EXPECT_EQ(M().GetScopeSamples(255, n, all.data(), false, false, 1, false, false), GetParam());
    EXPECT_FALSE(M().GetScopeSamples(4, n, one.data(), false, false, 1, false, false));
    if (GetParam()) {
        for (int j = 0; j < 4 * n; ++j) ASSERT_EQ(all[j], ExpectedCode(j / 4) + 1000 * (j % 4)) << j;
    }

    std::vector<double> volts[8];
    bool flag = false;
    E_TIA_GAIN_MODE mode = TIA_GAIN_HIGH;
    M().CalibrationVector(1, 3) = {0.002};
    M().CalibrationVector(2, 3) = {-0.5};
    ASSERT_TRUE(M().GetDataAll(volts, n, false, 0, 127, 10, 100, false, flag, NRZ, 1 << 30, false, 0, false, 1,
                               false, false, false, -3, mode, 1310, TIA_GAIN_CAL_TWO_LEVELS, -12, 19.3));
    for (int ch = 0; ch < 4; ++ch) {
        ASSERT_EQ(volts[ch].size(), 2u * n);
        const double a = ch == 3 ? 0.002 : 1, b = ch == 3 ? -0.5 : 0.1;
        for (int j = 0; j < n; ++j) {
            ASSERT_DOUBLE_EQ(volts[ch][j], (ExpectedCode(j) + 1000 * ch) * a - b) << ch << " " << j;
            ASSERT_EQ(volts[ch][n + j], volts[ch][j]);
        }
    }
    EXPECT_FALSE(M().GetDataAll(volts, n, false, 0, 127, 10, 100, false, flag, QAM4, 1 << 30, false, 0, false, 1,
                                false, false, false, -3, mode, 1310, TIA_GAIN_CAL_TWO_LEVELS, -12, 19.3));
}

TEST_P(AcquisitionOnBoard, AveragedCapture) {
    ASSERT_TRUE(t->Connect(7301));
    PatternGenerator g = Generator(GetParam() ? 0 : 2);
    t->Board().SetPatternGenerator(g);
    Capture c;
    c.averaging = 2;
    ASSERT_TRUE(c.Run(M()));
    // 512 codes averaged in two records of 256: record i and i + 256.
    ASSERT_EQ(c.volts.size(), 512u);
    for (size_t i = 0; i < 256; ++i) {
        const double code = ExpectedCode(i) / 2 + ExpectedCode(i + 256) / 2;
        ASSERT_DOUBLE_EQ(c.volts[i], code * 1 - 0.1) << i;
    }
    // Unlocked, the codes keep their two levels but leave the pattern's phases.
    g.unlocked = true;
    t->Board().SetPatternGenerator(g);
    Capture unlocked;
    ASSERT_TRUE(unlocked.Run(M()));
    size_t differing = 0;
    for (size_t i = 0; i < 512; ++i) {
        const double code = unlocked.volts[i] + 0.1;
        ASSERT_TRUE(std::fabs(code - 16000) < 1e-6 || std::fabs(code - 48000) < 1e-6) << i;
        differing += std::fabs(code - ExpectedCode(i)) > 1e-6;
    }
    EXPECT_GT(differing, 100u);

    // Channels beyond the board's count and outside 0..7 are refused.
    t->Board().ClearReceived();
    Capture bad;
    bad.channel = 1;
    EXPECT_FALSE(bad.Run(M()));
    bad.channel = -1;
    EXPECT_FALSE(bad.Run(M()));
    EXPECT_TRUE(t->Board().Received().empty());
}

TEST_P(AcquisitionOnBoard, QamStreams) {
    ASSERT_TRUE(t->Connect(7304));
    M().signalCoding = QAM4;
    PatternGenerator g = Generator(0);
    g.qamGroups = true;
    g.laneStep = 1000;
    t->Board().SetPatternGenerator(g);
    for (int k = 0; k < 4; ++k) {
        M().CalibrationVector(1, k) = {0.001 * (k + 1)};
        M().CalibrationVector(2, k) = {0.25 * k};
    }
    Capture c;
    c.coding = QAM4;
    c.channel = 2;
    const size_t groups = 128;
    for (size_t i = 0; i < groups; ++i) c.key.push_back(static_cast<double>(i));
    for (size_t i = 0; i < groups; ++i) c.phase.push_back(std::fmod(i * 0.61803398875, 1.0));
    ASSERT_TRUE(c.Run(M()));
    Vec* streams[4] = {&c.q0, &c.q1, &c.q2, &c.q3};
    for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(streams[k]->size(), groups);
        for (size_t i = 0; i < groups; ++i) {
            ASSERT_DOUBLE_EQ((*streams[k])[i], (ExpectedCode(i) + 1000 * k) * 0.001 * (k + 1) - 0.25 * k) << k << " " << i;
        }
    }
    ASSERT_EQ(c.volts.size(), 2 * groups);
    EXPECT_EQ(Vec(c.volts.begin(), c.volts.begin() + groups), c.q2);
    EXPECT_EQ(Vec(c.volts.begin() + groups, c.volts.end()), c.q2);
    ASSERT_EQ(c.eye.size(), 2 * groups);
    for (size_t i = 0; i < groups; ++i) {
        const double x = c.phase[i] * 127;
        EXPECT_DOUBLE_EQ(c.eye[i], x - std::trunc(x));
        EXPECT_DOUBLE_EQ(c.eye[groups + i], c.eye[i] + 1);
        if (i > 0) {
            EXPECT_LE(c.phase[i - 1], c.phase[i]);
        }
    }

    // A zero code anywhere in a group fails the record; a phase vector
    // shorter than the streams is never read beyond its end.
    g.zeroAt = 41;
    t->Board().SetPatternGenerator(g);
    Capture z = c;
    EXPECT_FALSE(z.Run(M()));
    g.zeroAt = -1;
    t->Board().SetPatternGenerator(g);
    Capture shortPhase;
    shortPhase.coding = QAM4;
    shortPhase.phase = {0.5, 0.25};
    ASSERT_TRUE(shortPhase.Run(M()));
    EXPECT_EQ(shortPhase.q0.size(), groups);
    EXPECT_DOUBLE_EQ(shortPhase.eye[0], std::fmod(0.25 * 127, 1.0));

    // Two averaged records follow one another through the whole capture: on
    // the SoC board all four channels (4 x 512 codes), on the legacy board the
    // channel's 512 codes. The record is cut to half the groups after that.
    Capture averaged;
    averaged.coding = QAM4;
    averaged.averaging = 2;
    ASSERT_TRUE(averaged.Run(M()));
    const size_t captured = GetParam() ? 4 * 512 : 512;
    const size_t secondRecord = captured / 2 / 4;  // in groups
    Vec* averagedStreams[4] = {&averaged.q0, &averaged.q1, &averaged.q2, &averaged.q3};
    for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(averagedStreams[k]->size(), groups / 2);
        for (size_t i = 0; i < groups / 2; ++i) {
            const int code = (ExpectedCode(i) + 1000 * k) / 2 + (ExpectedCode(i + secondRecord) + 1000 * k) / 2;
            ASSERT_DOUBLE_EQ((*averagedStreams[k])[i], code * 0.001 * (k + 1) - 0.25 * k) << k << " " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, AcquisitionOnBoard, ::testing::Values(false, true),
                         testsupport::BoardName);

TEST(ConnectionManagerAcquisition, Playback) {
    testsupport::PlaybackFolder folder;
    ConnectionManager m;
    QXDSO::ConnectionParams p;
    p.playback = true;
    p.connectionType = 1;
    m.Params() = p;
    m.CalibrationVector(1, 0) = {0.001};
    m.CalibrationVector(2, 0) = {0.5};

    testsupport::PlaybackContent five;
    five.samplingMHz = 123.5;
    five.lineEnd = "\r\n";
    five.extraLines = {"[SAMPLES] not quite"};
    five.samples = Vec{};
    for (int code : {1000, 1001, 1002, 1003, 1004}) five.samples->push_back(code * 0.001 - 0.5);
    testsupport::PlaybackContent extremes;
    extremes.samples = Vec{1e9, -5, std::nan(""), 0.0};
    const std::vector<std::string> files = {folder.Write("five.txt", five), folder.Path() + "/missing.txt",
                                            folder.Write("extremes.txt", extremes)};

    Capture c;
    c.files = files;
    c.f = 8.0 / 512;  // 8 samples
    ASSERT_TRUE(c.Run(m));
    EXPECT_EQ(m.PlaybackFileIndex(), 1);
    ASSERT_EQ(c.volts.size(), 16u);
    for (size_t i = 0; i < 8; ++i) {
        const double code = i < 5 ? 1000.0 + i : 0.0;
        EXPECT_NEAR(c.volts[i], code * 0.001 - 0.5, 1e-12) << i;
        EXPECT_EQ(c.volts[8 + i], c.volts[i]);
    }
    // A missing file leaves zero codes and still advances.
    Capture missing;
    missing.files = files;
    missing.f = 8.0 / 512;
    ASSERT_TRUE(missing.Run(m));
    EXPECT_EQ(m.PlaybackFileIndex(), 2);
    EXPECT_DOUBLE_EQ(missing.volts[0], -0.5);
    // Codes saturate to 0..65535.
    Capture sat;
    sat.files = files;
    sat.f = 4.0 / 512;
    ASSERT_TRUE(sat.Run(m));
    EXPECT_EQ(m.PlaybackFileIndex(), 0);
    EXPECT_NEAR(sat.volts[0], 65535 * 0.001 - 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(sat.volts[1], -0.5);
    EXPECT_DOUBLE_EQ(sat.volts[2], -0.5);
    EXPECT_DOUBLE_EQ(sat.volts[3], 500 * 0.001 - 0.5);

    // On a legacy record the zero codes of a short file fail the conversion.
    m.Params().connectionType = 0;
    Capture legacy;
    legacy.files = files;
    legacy.f = 8.0 / 512;
    EXPECT_FALSE(legacy.Run(m));
    // No files: zero codes, the index stays.
    Capture none;
    none.f = 8.0 / 512;
    m.Params().connectionType = 1;
    EXPECT_TRUE(none.Run(m));
    EXPECT_EQ(m.PlaybackFileIndex(), 1);
    // A record factor that is not positive is refused.
    Capture zero;
    zero.f = 0;
    EXPECT_FALSE(zero.Run(m));
    EXPECT_FALSE(m.GetDataAll(nullptr, 8, false, 0, 127, 10, 100, false, zero.aopFlag, NRZ, 8, false, 0, false, 1,
                              false, false, false, -3, zero.mode, 1310, TIA_GAIN_CAL_TWO_LEVELS, -12, 19.3));
}

TEST(ConnectionManagerAcquisition, PlaybackLinesAndFields) {
    // Each samples line and the code it gives (gain 1, offset 0: the code is
    // the value's integer part, saturated to 0..65535).
    const std::pair<std::string, double> lines[] = {
        {"1,250.25\r", 250},                        // a carriage return before the line end
        {",,2,0x1p10", 1024},                       // empty fields passed over; strtod syntax
        {"3, 125.25", 125},                         // leading blanks
        {"4,+625.25junk", 625},                     // what follows the number is ignored
        {"5,\r500.25", 500},                        // a carriage return ends a field
        {"6,1e400", 65535},                         // out of range
        {"7,nan", 0},
        {"8,abc", 0},                               // no number
        {std::string("9,4\0" "5", 5), 4},           // a line ends at a NUL character
        {std::string(97, '9') + ",300.25,", 3},     // only 99 characters of a line are read
        {"11," + std::string(120, '1'), 65535},
        {"12,700.25\r\r", 700},                     // only the last carriage return is removed
        {"13,.5e3", 500},
        {std::string(98, '1') + "\r,200.25", 0},    // cut to 98 ones: no second field ends the samples
        {"15,7", 0},
    };
    std::string text = "header\n[SAMPLES]\n";
    for (const auto& line : lines) text += line.first + "\n";
    testsupport::PlaybackFolder folder;
    ConnectionManager m;
    m.Params().playback = true;
    m.Params().connectionType = 1;
    m.CalibrationVector(1, 0) = {1.0};
    m.CalibrationVector(2, 0) = {0.0};
    Capture c;
    c.files = {folder.WriteText("lines.txt", text)};
    c.f = 16.0 / 512;
    ASSERT_TRUE(c.Run(m));
    ASSERT_EQ(c.volts.size(), 32u);
    for (size_t i = 0; i < std::size(lines); ++i) EXPECT_EQ(c.volts[i], lines[i].second) << i;
}

TEST(ConnectionManagerAcquisition, RecordLengthFromTheRecordFactor) {
    // With jitter de-embedding the record grows to the largest multiple of
    // the factor within 512 blocks (legacy record; its zero codes are then
    // converted). Without it the SoC record keeps zero codes too.
    ConnectionManager m;
    QXDSO::ConnectionParams p;
    p.playback = true;
    m.Params() = p;
    struct Case {
        bool deembedding;
        double f;
        size_t n;
    } cases[] = {{false, 32, 16384}, {true, 32, 262144}, {true, 3, 510 * 512}, {false, 0.5, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.f);
        m.jitterDeembeddingParams.deembeddingEnabled = c.deembedding;
        m.Params().connectionType = c.deembedding ? 0 : 1;
        Capture capture;
        capture.f = c.f;
        capture.files = {"/nonexistent/playback.txt"};
        EXPECT_TRUE(capture.Run(m));
        EXPECT_EQ(capture.volts.size(), 2 * c.n);
    }
}

TEST(ConnectionManagerAcquisition, SocCaptureBeyondSixteenBitBlockCounts) {
    if (!testsupport::SocBoardAvailable()) {
        GTEST_SKIP() << "the SoC scope board needs to bind TCP port 7 on loopback (run as root)";
    }
    testsupport::SocketWaitRecorder waits;
    ManagedScopeBoard t(true);
    ASSERT_TRUE(t.Board().Listening()) << t.Board().Error();
    ASSERT_TRUE(t.Connect(7304));  // four channels
    // The longest SoC record: 32764 blocks per channel, 4 x 16,775,168 codes
    // in one capture, far more than 65535 blocks of 512. The board closes at
    // the capture command; what matters is that the capture was asked for.
    const int n = 32764 * 512;
    std::vector<uint16_t> codes(static_cast<size_t>(n));
    t.Board().InjectFault(testsupport::Fault::Close());
    EXPECT_FALSE(t.manager.GetScopeSamples(0, n, codes.data(), false, false, 1, false, true));
    const Bytes rx = t.Board().Received();
    const uint32_t total = 4u * static_cast<uint32_t>(n);
    const Bytes count = {static_cast<uint8_t>(total), static_cast<uint8_t>(total >> 8),
                         static_cast<uint8_t>(total >> 16), static_cast<uint8_t>(total >> 24)};
    EXPECT_NE(std::search(rx.begin(), rx.end(), count.begin(), count.end()), rx.end());
    // One more sample per channel than the board records is refused without traffic.
    t.Board().ClearReceived();
    std::vector<uint16_t> longer(static_cast<size_t>(n) + 1);
    EXPECT_FALSE(t.manager.GetScopeSamples(0, n + 1, longer.data(), false, false, 1, false, true));
    EXPECT_TRUE(t.Board().Received().empty());
}

TEST(ConnectionManagerAcquisition, OpticalCaptureReadsThePowerAndSetsTheGain) {
    testsupport::SocketWaitRecorder waits;
    ManagedScopeBoard t(false);
    ASSERT_TRUE(t.Board().Listening()) << t.Board().Error();
    // Band 1, gain mode 0 factors of channel 0 in the calibration arrays.
    testsupport::CalibrationImage image;
    image.SetDate(2024, 3, 4, 5, 6, 7);
    image.AddArray(0, 15, {0.001});
    image.AddArray(0, 16, {-0.5});
    image.WriteTo(t.Board());
    ASSERT_TRUE(t.Connect(7301));  // one channel, with a power reading
    // Front-end type 2 with the power in register 58: 50 x slope 2 = 100 microwatts, -10 dBm.
    t.Board().SetRegisters({{57, (2 << 4) | 0x8}, {58, 50}});
    t.manager.RetreiveOpticalTranceiverType(true);
    t.manager.CalibrationVector(3, 0) = {7};  // range 1: not in use
    t.manager.CalibrationVector(4, 0) = {7};
    t.manager.CalibrationVector(5, 0) = {2};  // range 2 (range flag clear)
    t.manager.CalibrationVector(6, 0) = {0};
    t.Board().SetPatternGenerator(Generator(2));
    t.Board().ClearWrites();

    Capture c;
    c.optical = true;
    c.attenuation = 3;
    c.tiaControl = true;
    c.mode = TIA_GAIN_LOW;
    ASSERT_TRUE(c.Run(t.manager));
    EXPECT_DOUBLE_EQ(t.manager.lastAop, 100);
    // Below threshold 1 (-3 dBm): the high gain, word 0x7C1 on the daughter card.
    EXPECT_EQ(c.mode, TIA_GAIN_HIGH);
    EXPECT_EQ(t.Board().DaughterRegister(0, 17), 0xC1);
    EXPECT_EQ(t.Board().DaughterRegister(0, 18), 7);
    // Register 59 selects range 2 before the power is read.
    const auto writes = t.Board().Writes();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes[0].word, 59);
    EXPECT_EQ(writes[0].value, 1);
    // The factors of the new mode, the power and the optical attenuation.
    ASSERT_EQ(c.volts.size(), 1024u);
    for (size_t i = 0; i < 512; ++i) {
        ASSERT_NEAR(c.volts[i], (ExpectedCode(i) * 0.001 - 0.5 + 100) * std::pow(10, 0.3), 1e-9) << i;
    }

    // All channels: the reading of each channel is kept.
    std::vector<double> volts[8];
    bool flag = false;
    E_TIA_GAIN_MODE mode = TIA_GAIN_HIGH;
    // The capture above reloaded the factors of channel 0 (no power arrays on
    // the board); the slope of range 2 counts only with a range-1 slope there.
    t.manager.CalibrationVector(5, 0) = {3};
    EXPECT_TRUE(t.manager.CalibrationVector(3, 0).empty());
    t.manager.CalibrationVector(3, 0) = {7};
    ASSERT_TRUE(t.manager.GetDataAll(volts, 512, true, 0, 127, 10, 100, false, flag, NRZ, 1 << 30, false, 0, false,
                                     1, false, false, true, -3, mode, 1310, TIA_GAIN_CAL_TWO_LEVELS, -12, 19.3));
    EXPECT_DOUBLE_EQ(t.manager.aopPerChannel[0], 150);
    ASSERT_EQ(volts[0].size(), 1024u);
    EXPECT_NEAR(volts[0][0], ExpectedCode(0) * 0.001 - 0.5 + 150, 1e-9);
}
