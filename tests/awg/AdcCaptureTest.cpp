// ADC capture: capture control, the 6 s wait, the frame unscrambling into
// four rows and the time axis.

#include "signal/WaitClock.h"
#include "support/GeneratorBoardFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <vector>

using testsupport::Bytes;
using testsupport::Fault;
using testsupport::GeneratorBoardTest;

namespace {

constexpr int kFrame = 964;

// The board's arrangement of one frame, built forward from the 960 sample
// bytes (row r sample j at r x 240 + j): the rows split at byte 480 with the
// upper part shifted down one nibble behind a spare byte, the 961 bytes
// reversed, every 4-byte group reversed; three unused bytes at the end.
Bytes ScrambleFrame(const Bytes& rows) {
    Bytes c(961);
    for (int h = 0; h < 480; ++h) c[h] = rows[h];
    c[480] = 0x5A;  // dropped by the reader
    for (int h = 481; h <= 960; ++h) c[h] = rows[h - 1];
    Bytes b(961);
    for (int h = 0; h < 480; ++h) b[h] = c[h];
    for (int h = 480; h <= 960; ++h) {
        const uint8_t low = static_cast<uint8_t>(c[h] >> 4);
        const uint8_t high = h < 960 ? static_cast<uint8_t>(c[h + 1] & 0x0F) : 0x0C;
        b[h] = static_cast<uint8_t>((high << 4) | low);
    }
    Bytes a(961);
    for (int i = 0; i <= 960; ++i) a[i] = b[960 - i];
    Bytes f(kFrame, 0xEE);
    for (int g = 0; g < 960; g += 4)
        for (int k = 0; k < 4; ++k) f[g + 3 - k] = a[g + k];
    f[960] = a[960];
    return f;
}

// Frames carrying sample value v(row, index) for `count` samples per row.
Bytes Frames(int count, uint8_t (*v)(int row, int index)) {
    const int frames = (count + 239) / 240;
    Bytes out;
    for (int k = 0; k < frames; ++k) {
        Bytes rows(960, 0);
        for (int r = 0; r < 4; ++r)
            for (int j = 0; j < 240; ++j) rows[r * 240 + j] = v(r, k * 240 + j);
        Bytes f = ScrambleFrame(rows);
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

uint8_t Pattern(int row, int index) { return static_cast<uint8_t>(row * 61 + index * 7 + 3); }

class AdcCaptureTest : public GeneratorBoardTest {
protected:
    // The rate the capture reads back: line rate and OSR of the board.
    void BoardRate(double lineRate, uint16_t osr) {
        sim_->SetDouble(0xA0110, lineRate);
        sim_->Set16(0xA0008, osr);
    }
};

}  // namespace

TEST_F(AdcCaptureTest, CapturesWaitsAndUnscramblesFourRows) {
    struct Case {
        int count;
        uint16_t osr;
        int bytes;
        double nsPerSample;
    };
    for (const Case& c : {Case{240, 0, 964, 1.0}, Case{241, 1, 1928, 1 / 1.5}, Case{1000, 0, 5 * 964, 1.0}}) {
        SCOPED_TRACE(c.count);
        BoardRate(1e9, c.osr);
        sim_->SetAdcFrames(Frames(c.count, Pattern));
        ConnectDriver();
        ScopedVirtualTime vt;
        std::vector<double> times(c.count, -7), samples(4 * c.count, -7);
        ASSERT_EQ(driver_.ReadADCData(c.count, times.data(), samples.data()), 0);
        EXPECT_EQ(vt.Slept(), std::chrono::seconds(6));

        // Configuration read (with the clock registers), capture control, sample memory.
        auto writes = sim_->Writes();
        ASSERT_EQ(writes.size(), 1u);
        ASSERT_EQ(writes[0].blocks.size(), 1u);
        EXPECT_EQ(writes[0].blocks[0].address, 0x12AEu);
        const Bytes control = {0, 0, static_cast<uint8_t>(c.bytes >> 8), static_cast<uint8_t>(c.bytes & 0xFF)};
        EXPECT_EQ(writes[0].blocks[0].data, control);
        auto reads = sim_->Reads();
        ASSERT_EQ(reads.size(), 3u);
        EXPECT_EQ(reads[0].blocks.size(), 24u);
        ASSERT_EQ(reads[2].blocks.size(), 1u);
        EXPECT_EQ(reads[2].blocks[0].address, 0x200000u);
        EXPECT_EQ(reads[2].blocks[0].length, static_cast<uint32_t>(c.bytes));

        for (int i = 0; i < c.count; ++i) ASSERT_DOUBLE_EQ(times[i], i * c.nsPerSample) << i;
        for (int r = 0; r < 4; ++r)
            for (int i = 0; i < c.count; ++i)
                ASSERT_EQ(samples[r * c.count + i], static_cast<int8_t>(Pattern(r, i))) << r << " " << i;
    }
}

TEST_F(AdcCaptureTest, FrameBytesByHand) {
    // Positions worked out by hand from the arrangement: row 0 sample 0 is
    // frame byte 960, sample 1 byte 956; row 2 sample 0 (byte 480 after the
    // split) is the low nibble of byte 476 over the high nibble of byte 483.
    Bytes frame(kFrame, 0);
    frame[960] = 0xFF;
    frame[956] = 0x7F;
    frame[476] = 0x0A;
    frame[483] = 0xB0;
    frame[961] = frame[962] = frame[963] = 0x11;  // unused
    sim_->SetAdcFrames(frame);
    BoardRate(1e9, 0);
    ConnectDriver();
    ScopedVirtualTime vt;
    std::vector<double> times(240), samples(960);
    ASSERT_EQ(driver_.ReadADCData(240, times.data(), samples.data()), 0);
    EXPECT_EQ(samples[0], -1.0);
    EXPECT_EQ(samples[1], 127.0);
    EXPECT_EQ(samples[2 * 240], static_cast<int8_t>(0xAB));
    int nonZero = 0;
    for (double s : samples) nonZero += s != 0;
    EXPECT_EQ(nonZero, 3);
}

TEST_F(AdcCaptureTest, LargestCount) {
    const int count = 122640;  // 511 frames
    // The simulator gathers half a megabyte: give the reply the board's full 5 s.
    VXConnection::ScopedTimeoutSecond fullSecond{std::chrono::seconds(1)};
    BoardRate(2e9, 0);
    sim_->SetAdcFrames(Frames(count, Pattern));
    ConnectDriver();
    ScopedVirtualTime vt;
    std::vector<double> times(count), samples(4 * count);
    ASSERT_EQ(driver_.ReadADCData(count, times.data(), samples.data()), 0);
    EXPECT_EQ(sim_->Reads().back().blocks.size(), 8u);  // 492604 bytes in segments of at most 65535
    EXPECT_DOUBLE_EQ(times[count - 1], (count - 1) * 0.5);
    EXPECT_EQ(samples[3 * count + count - 1], static_cast<int8_t>(Pattern(3, count - 1)));
}

TEST_F(AdcCaptureTest, RefusalsAndFailuresLeaveTheOutputsAlone) {
    ConnectDriver();
    std::vector<double> times(300, -7), samples(1200, -7);
    const std::vector<double> untouched = samples;
    ScopedVirtualTime vt;
    struct Case {
        int count;
        bool nullTimes;
        bool nullSamples;
    };
    for (const Case& c : {Case{0, false, false}, Case{-1, false, false}, Case{122641, false, false},
                          Case{10, true, false}, Case{10, false, true}}) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(driver_.ReadADCData(c.count, c.nullTimes ? nullptr : times.data(),
                                      c.nullSamples ? nullptr : samples.data()),
                  4);
    }
    EXPECT_TRUE(sim_->Packets().empty());

    // A line rate read back that gives no finite time axis: refused before
    // the capture starts. 1e-300 Hz is a normal double whose samples per
    // nanosecond (1e-309) are subnormal: the second time is already infinite.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double rate : {0.0, -1e9, -0.0, 1e-310, std::numeric_limits<double>::denorm_min(), 1e-300, nan, inf, -inf}) {
        SCOPED_TRACE(rate);
        BoardRate(rate, 0);
        EXPECT_EQ(driver_.ReadADCData(10, times.data(), samples.data()), 1);
        EXPECT_TRUE(sim_->Writes().empty());
        EXPECT_EQ(samples, untouched);
        EXPECT_EQ(times[0], -7);
    }
    BoardRate(1e9, 2);  // an OSR without a sample rate
    EXPECT_EQ(driver_.ReadADCData(10, times.data(), samples.data()), 1);
    EXPECT_TRUE(sim_->Writes().empty());

    // Failures of the configuration read (reply 0; reply 1 is its clock
    // registers), the capture write (reply 2) and the memory read (reply 3).
    BoardRate(1e9, 0);
    for (size_t skip : {0u, 2u, 3u}) {
        SCOPED_TRACE(skip);
        sim_->ClearPackets();
        sim_->InjectFault(Fault::WrongAck(), skip);
        EXPECT_EQ(driver_.ReadADCData(300, times.data(), samples.data()), 1);
        EXPECT_EQ(sim_->Writes().size(), skip == 0 ? 0u : 1u);
        EXPECT_EQ(sim_->Reads().size(), skip == 0 ? 1u : skip);
        EXPECT_EQ(samples, untouched);
        EXPECT_EQ(times[0], -7);
    }
    EXPECT_EQ(vt.Slept(), std::chrono::seconds(6));  // only the capture whose memory read failed waited

    testsupport::DriverProbe three;
    three.SetChannelCount(3);
    EXPECT_EQ(three.ReadADCData(10, times.data(), samples.data()), 1);
}
