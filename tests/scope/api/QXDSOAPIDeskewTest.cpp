// QAM channel deskew into the calibration EEPROM of the simulated legacy
// scope board, and the settle position of a TDR step record. Without a
// reference step the edge alignment leaves the record as it is, so the step
// records here are given in their aligned form (plateau 1000).

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "signal/WaitClock.h"
#include "support/CalibrationImage.h"
#include "support/ScopeApiBoard.h"

using testsupport::Bytes;

namespace {

constexpr int kStreamLength = 1024;

// A QAM4 configuration of N = 127 at 10 GBd with four streams: stream k is
// stream 0 delayed by delay[k] samples.
void LoadStreams(QXDSOAPI& api, const int (&delay)[4]) {
    api.configuration.signalCoding = QAM4;
    api.configuration.patternLength = 127;
    api.configuration.dataRate = 10.0;
    api.patternPhase.assign(kStreamLength, 0.0);
    for (int k = 0; k < 4; ++k) {
        api.qamRecords[k].resize(kStreamLength);
        for (int i = 0; i < kStreamLength; ++i) {
            const int j = ((i - delay[k]) % kStreamLength + kStreamLength) % kStreamLength;
            api.qamRecords[k][i] = std::sin(0.37 * j) + (j % 7 == 0 ? 1.0 : 0.0);
        }
    }
}

// The group-2 packet of the three values.
Bytes DeskewPacket(const double (&d)[3]) {
    Bytes p{0x00, 0x02, 0x03};
    for (int k = 0; k < 3; ++k) {
        p.push_back(static_cast<uint8_t>(k));
        const Bytes b = testsupport::LittleEndianDouble(d[k]);
        p.insert(p.end(), b.begin(), b.end());
    }
    return p;
}

struct QamBoard {
    QamBoard() {
        EXPECT_TRUE(b.Connect(7304));
        testsupport::CalibrationImage().WriteTo(b.Board());
        b.Board().ClearImageCounts();
        b.Board().ClearReceived();
    }
    ScopedVirtualTime time;
    testsupport::ScopeApiBoard b;
};

TEST(QXDSOAPIDeskew, QamStreamsAgainstTheirDesignedDelay) {
    // One sample is 127 x 1000 / (1024 x 10) ps, a fraction 1 / 1024 of the
    // pattern period; a stream delayed by d samples is corrected by -d
    // samples.
    const double sample = 1.0 / kStreamLength;
    struct Case {
        const char* name;
        int delay[4];
        int a;
        double expected[3];
    } cases[] = {
        {"identical, a = 0", {0, 0, 0, 0}, 0, {0.0, 0.0, 0.0}},
        {"identical, a = 1", {0, 0, 0, 0}, 1, {1.0 / 127, 2.0 / 127, 3.0 / 127}},
        {"one sample, a = 1", {0, 1, 1, 1}, 1, {1.0 / 127 - sample, 2.0 / 127 - sample, 3.0 / 127 - sample}},
        {"measured skews, a = 0", {0, 11, 1, 1001}, 0, {1.0 - 11 * sample, 1.0 - sample, 23 * sample}},
    };
    for (const Case& c : cases) {
        QamBoard q;
        LoadStreams(q.b.api, c.delay);
        ASSERT_TRUE(q.b.api.DeSkewQAMChannels(c.a)) << c.name;
        const Bytes packet = q.b.Board().Image(0x1FF00, 30);
        for (int k = 0; k < 3; ++k) {
            double v = 0;
            std::memcpy(&v, packet.data() + 4 + 9 * k, 8);
            EXPECT_NEAR(v, c.expected[k], 1e-12) << c.name << " " << k;
            EXPECT_GE(v, 0.0);
            EXPECT_LT(v, 1.0);
        }
        EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 3), (Bytes{0x00, 0x02, 0x03})) << c.name;
        EXPECT_EQ(q.b.api.connectionManager.CalibrationStore().GetSingleValue_QamDeskewVals(EEPromDSO::QamDeskewStream3),
                  [&] { double v; std::memcpy(&v, packet.data() + 22, 8); return v; }());
    }
}

TEST(QXDSOAPIDeskew, QamPacketWrittenValueByValue) {
    QamBoard q;
    const int delay[4] = {0, 0, 0, 0};
    LoadStreams(q.b.api, delay);
    ASSERT_TRUE(q.b.api.DeSkewQAMChannels(1));
    // The exact values the correction forms: k x (1 / 127) + 1 - 0, modulo 1.
    const double d[3] = {std::fmod(1 * (1.0 / 127) + 1.0, 1.0), std::fmod(2 * (1.0 / 127) + 1.0, 1.0),
                         std::fmod(3 * (1.0 / 127) + 1.0, 1.0)};
    EXPECT_EQ(q.b.Board().Image(0x1FF00, 30), DeskewPacket(d));
    // The packet grows by one value per write: 12, 21 and 30 bytes, after
    // the header's 18 on the first.
    EXPECT_EQ(q.b.Board().ImageBytesWritten(), 18u + 12u + 21u + 30u);
}

TEST(QXDSOAPIDeskew, NoQamCodingOrNoRoomWritesNothing) {
    {
        QamBoard q;
        const int delay[4] = {0, 0, 0, 0};
        LoadStreams(q.b.api, delay);
        q.b.api.configuration.signalCoding = NRZ;
        const size_t accepted = q.b.Board().Server().ConnectionsAccepted();
        EXPECT_FALSE(q.b.api.DeSkewQAMChannels(1));
        EXPECT_EQ(q.b.Board().Server().ConnectionsAccepted(), accepted);
        q.b.api.configuration.signalCoding = QAM16;
        q.b.api.qamRecords[2].pop_back();  // a stream that cannot be aligned
        EXPECT_FALSE(q.b.api.DeSkewQAMChannels(1));
        EXPECT_EQ(q.b.Board().ImageBytesWritten(), 0u);
    }
    {
        // A full packet area: the store's exception becomes false.
        QamBoard q;
        testsupport::CalibrationImage image;
        image.SetTop(0x15000);
        image.WriteTo(q.b.Board());
        q.b.Board().SetImage(0x15000, Bytes(0x1FF80 - 0x15000, 0));
        q.b.Board().ClearImageCounts();
        const int delay[4] = {0, 1, 1, 1};
        LoadStreams(q.b.api, delay);
        EXPECT_FALSE(q.b.api.DeSkewQAMChannels(1));
        EXPECT_EQ(q.b.Board().ImageBytesWritten(), 0u);
    }
    {
        // No board at the address.
        QXDSOAPI api;
        const int delay[4] = {0, 1, 1, 1};
        LoadStreams(api, delay);
        QXDSO::ConnectionParams p;
        std::strcpy(p.address, "127.0.0.254");
        p.connectionType = 0;
        api.UpdateConnectionParams(p);
        ScopedVirtualTime time;
        EXPECT_FALSE(api.DeSkewQAMChannels(1));
    }
}

// Low until `edge`, then `high` to the end.
std::vector<double> Step(std::size_t n, std::size_t edge, double high) {
    std::vector<double> v(n, 0.0);
    for (std::size_t i = edge; i < n; ++i) v[i] = high;
    return v;
}

TEST(QXDSOAPIDeskew, OutsideTdrModeNothingIsAligned) {
    QXDSOAPI api;
    api.configuration.measurementMode = 1;
    api.tdrReference = std::vector<double>(400, 1.0);
    api.rawVoltage = Step(2000, 500, 0.7);
    EXPECT_EQ(api.Deskew(), -1);
    EXPECT_EQ(api.rawVoltage, Step(2000, 500, 0.7));
}

TEST(QXDSOAPIDeskew, SettlePositionAgainstTheWindowBound) {
    struct Case {
        const char* name;
        std::vector<double> raw;
        double spacingPs;
        int recordLength;
        int bound;
        int expected;
    } cases[] = {
        // Scanning down from sample 999, sample 999 qualifies: b = 998, plus 10 samples of 1 ps.
        {"settled, above the bound", Step(2000, 100, 1000.0), 1.0, 16384, 600, 1008},
        {"settled, below the bound", Step(2000, 100, 1000.0), 1.0, 16384, 1600, 1600},
        {"no spacing, no margin", Step(2000, 100, 1050.0), 0.0, 16384, 600, 998},
        // b beyond 0.4 of the record length gives the bound itself.
        {"beyond 0.4 of the record", Step(2000, 100, 1000.0), 1.0, 2000, 1600, 1600},
        {"never within 100 of 1000", Step(2000, 100, 850.0), 1.0, 16384, 1600, 1600},
        {"never settled, bound smaller", Step(2000, 100, 1200.0), 2.0, 16384, 3, 5},
        // A tiny spacing must not overflow the sample count.
        {"tiny spacing", Step(2000, 100, 1000.0), 1e-300, 16384, 1600, 1600},
        {"empty record", {}, 1.0, 16384, 1600, 1600},
    };
    for (const Case& c : cases) {
        QXDSOAPI api;
        api.configuration.measurementMode = 0;
        api.rawVoltage = c.raw;
        api.tdrTimeStep = c.spacingPs;
        api.recordLength = c.recordLength;
        api.tdrWindowBounds[2] = c.bound;
        EXPECT_EQ(api.Deskew(), c.expected) << c.name;
    }
}

}  // namespace
