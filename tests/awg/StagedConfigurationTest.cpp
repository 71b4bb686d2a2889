// The driver's staging queue, apply, re-apply, clear and wait operations.

#include "awg/AWGRegisterMap.h"
#include "signal/WaitClock.h"
#include "support/GeneratorBoardFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using testsupport::Bytes;
using testsupport::DriverProbe;
using testsupport::Fault;
using testsupport::GeneratorBoardTest;
using testsupport::RtosPacket;

namespace {

// The payload dies when this function returns, so the tests that read it back later rely on
// SetBlock keeping its own copy.
void Stage(AWGHardware_API& d, uint32_t address, Bytes payload) {
    BlockInfo b{static_cast<int>(address), static_cast<int>(payload.size())};
    d.SetBlock(1, &b, payload.data());
}

// Blocks of all write packets joined back into (address, data) runs.
std::vector<std::pair<uint32_t, Bytes>> WrittenBlocks(const std::vector<RtosPacket>& writes) {
    std::vector<std::pair<uint32_t, Bytes>> out;
    for (const auto& p : writes) {
        for (const auto& b : p.blocks) {
            // Only the first block of a packet may continue the previous run, and only if it
            // starts where that run ends. A run of 1000 bytes at 0x20000 thus goes on with a block
            // at 0x203E8 in the next packet. Neighbours inside one packet stay apart.
            if (!out.empty() && out.back().first + out.back().second.size() == b.address &&
                &b == &p.blocks.front()) {
                out.back().second.insert(out.back().second.end(), b.data.begin(), b.data.end());
            } else {
                out.emplace_back(b.address, b.data);
            }
        }
    }
    return out;
}

}  // namespace

TEST(StagingQueue, ReplacesByStartAddressKeepsOverlapsAndOrder) {
    DriverProbe d;
    Stage(d, 0x100, {1, 2, 3, 4});
    Stage(d, 0x102, {9, 9});  // overlaps the first: kept
    Stage(d, 0x200, {5, 6});
    Stage(d, 0x100, {7});  // re-staged: replaces and moves to the end
    EXPECT_EQ(d.StagedAddresses(), (std::vector<uint32_t>{0x102, 0x200, 0x100}));
    EXPECT_EQ(d.StagedPayloads(), (std::vector<Bytes>{{9, 9}, {5, 6}, {7}}));

    // Two blocks with one start address inside one call: the second wins.
    BlockInfo twice[2] = {{0x300, 1}, {0x300, 2}};
    unsigned char data[3] = {1, 2, 3};
    // Payloads lie back to back in data: the first block takes byte 0 and the second takes bytes 1
    // and 2, hence {2, 3}.
    d.SetBlock(2, twice, data);
    EXPECT_EQ(d.StagedAddresses().back(), 0x300u);
    EXPECT_EQ(d.StagedPayloads().back(), (Bytes{2, 3}));
    EXPECT_EQ(d.StagedAddresses().size(), 4u);

    // A zero length stages an empty payload.
    BlockInfo empty{0x400, 0};
    d.SetBlock(1, &empty, data);
    EXPECT_EQ(d.StagedAddresses().back(), 0x400u);
    EXPECT_TRUE(d.StagedPayloads().back().empty());
    EXPECT_TRUE(d.FindAndRemoveAddress(0x400));

    // A count of zero or less stages nothing and must leave the existing queue alone.
    d.SetBlock(0, twice, data);
    d.SetBlock(-1, twice, data);
    EXPECT_EQ(d.StagedAddresses().size(), 4u);

    EXPECT_TRUE(d.FindAndRemoveAddress(0x200));
    EXPECT_FALSE(d.FindAndRemoveAddress(0x200));
    EXPECT_FALSE(d.FindAndRemoveAddress(0x101));  // covered by 0x100 but not its start
    EXPECT_EQ(d.StagedAddresses(), (std::vector<uint32_t>{0x102, 0x100, 0x300}));
}

TEST(StagingQueue, ClearRestoresThePendingRecord) {
    DriverProbe d;
    d.Applied().lineRate = 28e9;
    d.ClearConfiguration();
    ASSERT_EQ(d.EnableChannel(2, true, false), 0);
    ASSERT_EQ(d.SetAmplitudeScale(3, 50, false), 0);
    ASSERT_EQ(d.SendPRBSData(1, AWGHARDWARE_PATTERNTYPE_PRBS9, false), 0);
    EXPECT_TRUE(d.Pending().channelEnabled[1]);
    d.ClearConfiguration();
    EXPECT_TRUE(d.StagedAddresses().empty());
    // memcmp also covers padding bytes, so this asks for a byte-for-byte copy and not just for
    // equal fields.
    EXPECT_EQ(std::memcmp(&d.Pending(), &d.Applied(), sizeof(AWGConfigurationSettings)), 0);
    EXPECT_EQ(d.Pending().lineRate, 28e9);
}

// Each channel stages its blocks in a fixed order: waveform length or PRBS pattern, polarity,
// amplitude, enable. Channel n therefore starts at index 4 * (n - 1) and ends with its enable
// block at 4 * n - 1. The amplitude goes out minus 37, so 40 becomes 3. Values are 16 bits with
// the high byte first, so length 0x12345 is sent as 0x23, 0x45.
TEST(StagingQueue, ReapplyStagesFourBlocksPerChannelInWaveformMode) {
    DriverProbe d;
    for (int i = 0; i < 4; ++i) {
        d.Pending().dataMode[i] = 0;
        d.Pending().waveformLength[i] = 0x12345 + i;  // low 16 bits travel
        d.Pending().amplitudeScale[i] = static_cast<int16_t>(40 + i);
        d.Pending().txPolarity[i] = i % 2 == 1;
        d.Pending().channelEnabled[i] = i != 2;
    }
    d.Pending().dataMode[3] = 1;
    d.Pending().prbsPattern[3] = 2;
    EXPECT_EQ(d.ReapplyConfiguration(false), 0);
    ASSERT_EQ(d.StagedAddresses().size(), 16u);
    const auto& a = d.StagedAddresses();
    const auto& p = d.StagedPayloads();
    EXPECT_EQ(a[0], 0x2FEDEu);
    EXPECT_EQ(p[0], (Bytes{0x23, 0x45}));
    EXPECT_EQ(a[1], 0x2FFFAu);
    EXPECT_EQ(p[1], (Bytes{0, 0}));
    EXPECT_EQ(a[2], 0x2FFFCu);
    EXPECT_EQ(p[2], (Bytes{0, 3}));
    EXPECT_EQ(a[3], 0x2FFFEu);
    EXPECT_EQ(p[3], (Bytes{0, 1}));
    EXPECT_EQ(p[5], (Bytes{0, 1}));    // channel 2 inverted
    EXPECT_EQ(p[11], (Bytes{0, 0}));   // channel 3 disabled
    EXPECT_EQ(a[12], 0x5FEE0u);        // channel 4 in PRBS mode: its pattern
    EXPECT_EQ(p[12], (Bytes{0, 2}));

    DriverProbe e;
    // With a data mode of -1 neither a length nor a pattern is staged, so channel 1 adds three
    // blocks instead of four: 3 + 12 = 15.
    for (int i = 0; i < 4; ++i) e.Pending().dataMode[i] = i == 0 ? -1 : 0;
    e.ReapplyConfiguration(false);
    EXPECT_EQ(e.StagedAddresses().size(), 15u);
    EXPECT_EQ(e.StagedAddresses()[0], 0x2FFFAu);
    // Amplitude scale 0 goes out as -37.
    EXPECT_EQ(e.StagedPayloads()[1], (Bytes{0xFF, 0xDB}));
}

TEST(StagingQueue, FwOptionsAreTheBaseCapabilityWords) {
    DriverProbe d;
    AWGFwOptions o = d.GetFwOptions();
    EXPECT_EQ(o.clockSourceCaps, 3);
    EXPECT_EQ(o.clockModeCaps, 5);
    EXPECT_EQ(o.optionCaps, 1);
    EXPECT_STREQ(d.ModelName(), "QX");
    EXPECT_FALSE(d.IsConnected());
}

// Constructing from another driver object looks like a copy but moves: the source loses its
// handle, its calibration tables and its queue.
TEST(StagingQueue, TakeOverMovesEverythingOnce) {
    auto* old = new DriverProbe();
    old->EnableChannel(1, true, false);
    old->Pending().lineRate = 30e9;
    DriverProbe taken(*old);
    EXPECT_FALSE(old->HasHandle());
    EXPECT_FALSE(old->HasCalibrationTables());
    EXPECT_TRUE(old->StagedAddresses().empty());
    delete old;  // releases nothing that moved
    EXPECT_TRUE(taken.HasHandle());
    EXPECT_TRUE(taken.HasCalibrationTables());
    EXPECT_EQ(taken.StagedAddresses(), (std::vector<uint32_t>{0x2FFFE}));
    EXPECT_EQ(taken.Pending().lineRate, 30e9);
    EXPECT_EQ(taken.TableSize(), 0);  // correction tables are not taken over
}

TEST(StagingQueue, TransportCodesAreTranslated) {
    DriverProbe d;
    // Not connected (3) stays 3.
    unsigned char byte = 0;
    BlockInfo b{0x9A, 1};
    EXPECT_EQ(d.BlockRead(1, &b, &byte), 3);
    EXPECT_EQ(d.WaitForConfiguration(1000), 3);
    // An object that gave its handle away gets "no instance" (4), which reads as 1.
    DriverProbe taken(d);
    EXPECT_EQ(d.BlockWrite(1, &b, &byte), 1);
    EXPECT_EQ(d.Connect("127.0.0.16"), 1);
    // The null check comes before the handle check, so this gives 4 and not 1 although d has no
    // handle.
    EXPECT_EQ(d.Connect(nullptr), 4);
}

// Connecting throws away what was staged before it, so blocks have to be staged after the connect.
// Disconnecting keeps the queue, and an apply without a link leaves it as it is.
TEST_F(GeneratorBoardTest, ConnectEmptiesTheQueueAndDisconnectKeepsIt) {
    Stage(driver_, 0x100, {1});
    ConnectDriver();
    EXPECT_TRUE(driver_.IsConnected());
    EXPECT_TRUE(driver_.StagedAddresses().empty());
    Stage(driver_, 0x100, {1});
    EXPECT_EQ(driver_.Disconnect(), 0);
    EXPECT_FALSE(driver_.IsConnected());
    EXPECT_EQ(driver_.StagedAddresses().size(), 1u);
    EXPECT_EQ(driver_.ApplyConfiguration(), 3);  // staged, but no link
    EXPECT_EQ(driver_.StagedAddresses().size(), 1u);
}

TEST_F(GeneratorBoardTest, ConnectToANonListeningAddressFails) {
    EXPECT_EQ(driver_.Connect("127.0.0.17"), 1);
    EXPECT_FALSE(driver_.IsConnected());
}

// With nothing staged, apply returns 0 without even the read-back that follows a write.
TEST_F(GeneratorBoardTest, EmptyQueueSendsNothing) {
    ConnectDriver();
    EXPECT_EQ(driver_.ApplyConfiguration(), 0);
    EXPECT_TRUE(sim_->Packets().empty());
}

TEST_F(GeneratorBoardTest, ApplySendsTheQueueInOneWriteAndReadsBack) {
    ConnectDriver();
    Stage(driver_, 0x2FFFE, {0, 1});
    Stage(driver_, 0x3FFFC, {0, 3});
    Stage(driver_, 0x2FFFE, {0, 0});  // replaces, moves to the end
    driver_.Pending().lineRate = 12345;  // overwritten by the read-back
    EXPECT_EQ(driver_.ApplyConfiguration(), 0);
    // One write and two reads are expected; the wait makes sure that all three have been recorded
    // before the list is copied.
    ASSERT_TRUE(sim_->WaitForPackets(3));
    auto packets = sim_->Packets();
    ASSERT_EQ(packets.size(), 3u);
    ASSERT_EQ(packets[0].type, RtosPacket::Type::BlockWrite);
    ASSERT_EQ(packets[0].blocks.size(), 2u);
    EXPECT_EQ(packets[0].blocks[0].address, 0x3FFFCu);
    EXPECT_EQ(packets[0].blocks[1].address, 0x2FFFEu);
    EXPECT_EQ(packets[0].blocks[1].data, (Bytes{0, 0}));
    // The read-back: one request of 24 blocks, then the clock registers.
    ASSERT_EQ(packets[1].type, RtosPacket::Type::BlockRead);
    EXPECT_EQ(packets[1].blocks.size(), 24u);
    EXPECT_EQ(packets[2].blocks.size(), 1u);
    EXPECT_EQ(packets[2].blocks[0].address, 0x1400u);
    EXPECT_EQ(packets[2].blocks[0].length, 6u);
    // Sequence bytes follow the communication layer's running counter.
    EXPECT_EQ(packets[1].sequence, static_cast<uint8_t>(packets[0].sequence + 1));
    EXPECT_TRUE(driver_.StagedAddresses().empty());
    // The simulated board was given no line rate, so the read-back puts 0 over the 12345.
    EXPECT_EQ(driver_.Pending().lineRate, 0.0);
    EXPECT_EQ(std::memcmp(&driver_.Pending(), &driver_.Applied(), sizeof(AWGConfigurationSettings)), 0);
    EXPECT_EQ(sim_->Get16(0x3FFFC), 3);
}

TEST_F(GeneratorBoardTest, LargeApplyIsOneWriteCallOfSeveralPackets) {
    ConnectDriver();
    Bytes big(3000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
    Stage(driver_, 0x20000, big);
    Stage(driver_, 0x2FEDE, {0x0B, 0xB8});
    EXPECT_EQ(driver_.ApplyConfiguration(), 0);
    auto writes = sim_->Writes();
    // Two packets hold at most 2048 bytes, so 3002 bytes need three. WrittenBlocks then joins the
    // pieces of the large block again.
    ASSERT_EQ(writes.size(), 3u);  // 3000 + 2 bytes in 1024-byte packets
    // The cast back to uint8_t lets the expected counter wrap from 255 to 0, as the sum itself is
    // an int.
    for (size_t i = 1; i < writes.size(); ++i)
        EXPECT_EQ(writes[i].sequence, static_cast<uint8_t>(writes[i - 1].sequence + 1));
    auto blocks = WrittenBlocks(writes);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].first, 0x20000u);
    EXPECT_EQ(blocks[0].second, big);
    EXPECT_EQ(sim_->GetBytes(0x20000, big.size()), big);
}

// The fault spoils the ack of the write, so apply returns 1 and leaves the queue and both records
// as they were. The second call needs no new staging and sends the same blocks.
TEST_F(GeneratorBoardTest, FailedWriteKeepsTheQueueForAResend) {
    ConnectDriver();
    Stage(driver_, 0x2FFFE, {0, 1});
    Stage(driver_, 0x2FFFA, {0, 1});
    driver_.Pending().lineRate = 40e9;
    sim_->InjectFault(Fault::WrongAck());
    EXPECT_EQ(driver_.ApplyConfiguration(), 1);
    EXPECT_EQ(driver_.StagedAddresses().size(), 2u);
    EXPECT_EQ(driver_.Pending().lineRate, 40e9);
    EXPECT_EQ(driver_.Applied().lineRate, 0.0);
    EXPECT_EQ(driver_.ApplyConfiguration(), 0);
    auto writes = sim_->Writes();
    ASSERT_EQ(writes.size(), 2u);
    // Sizes and blocks are compared, not the raw bytes, because the sequence byte has moved on.
    EXPECT_EQ(writes[0].raw.size(), writes[1].raw.size());
    EXPECT_EQ(WrittenBlocks({writes[0]}), WrittenBlocks({writes[1]}));
}

// The board has taken the write, so the blocks leave the queue and the pending values become the
// applied ones, although the call returns 1. The queue tells this case from a failed write, which
// also returns 1 but keeps its blocks.
TEST_F(GeneratorBoardTest, FailedReadBackStillClearsTheQueue) {
    ConnectDriver();
    Stage(driver_, 0x2FFFE, {0, 1});
    driver_.Pending().lineRate = 40e9;
    sim_->InjectFault(Fault::WrongAck(), 1);  // the write's ack goes through, the read reply is spoilt
    EXPECT_EQ(driver_.ApplyConfiguration(), 1);
    EXPECT_TRUE(driver_.StagedAddresses().empty());
    EXPECT_EQ(driver_.Pending().lineRate, 40e9);  // the setters' values stay
    EXPECT_EQ(driver_.Applied().lineRate, 40e9);
}

// No reply at all comes back as 3, the same code as a missing link, and like a failed write it
// keeps the queue.
TEST_F(GeneratorBoardTest, TimeOutReadsAsNotConnected) {
    ConnectDriver();
    Stage(driver_, 0x2FFFE, {0, 1});
    sim_->InjectFault(Fault::Silent());
    EXPECT_EQ(driver_.ApplyConfiguration(), 3);
    EXPECT_EQ(driver_.StagedAddresses().size(), 1u);
}

TEST_F(GeneratorBoardTest, WaitForConfigurationPollsTheBusyByte) {
    struct Case {
        int busyReads;
        int timeoutMs;
        int expected;
        int reads;
    };
    const Case cases[] = {
        {0, 1000, 0, 1},    // already idle: one read
        {3, 1000, 0, 4},    // clears after three busy reads
        {100, 1000, 2, 11}, // never clears in time: reads at 0, 100, ..., 1000 ms
        {100, 0, 2, 1},     // a zero time-out still reads once
    };
    ConnectDriver();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "busy " << c.busyReads << " timeout " << c.timeoutMs);
        // Sleeps are counted on a virtual clock made anew for each case, so Slept covers this case
        // alone.
        ScopedVirtualTime vt;
        sim_->ClearPackets();
        sim_->ScriptBusyReads(c.busyReads);
        EXPECT_EQ(driver_.WaitForConfiguration(c.timeoutMs), c.expected);
        auto reads = sim_->Reads();
        ASSERT_EQ(static_cast<int>(reads.size()), c.reads);
        EXPECT_EQ(reads[0].blocks[0].address, 0x9Au);
        EXPECT_EQ(reads[0].blocks[0].length, 1u);
        // Each busy read is followed by a 100 ms sleep, even the last one before a time-out; an
        // idle read is not. Three busy reads make 4 reads and 300 ms, the 1000 ms time-out makes
        // 11 reads and 1100 ms, and the zero time-out makes 1 read and 100 ms.
        EXPECT_EQ(vt.Slept(), std::chrono::milliseconds(100) * (c.reads - (c.expected == 0 ? 1 : 0)));
    }
    // The last case leaves busy reads scripted, so they are cleared to make the fault the only
    // reason for the result.
    sim_->ScriptBusyReads(0);
    sim_->InjectFault(Fault::WrongAck());
    EXPECT_EQ(driver_.WaitForConfiguration(1000), 1);
}

// Follows a value all the way round: 45 is sent as 45 - 37 = 8, stored on the channel's page, then
// read back into the applied record as 45. The sixteen blocks of the four channels fit into one
// packet.
TEST_F(GeneratorBoardTest, ReapplyWithApplySendsTheChannelRegisters) {
    ConnectDriver();
    for (int i = 0; i < 4; ++i) {
        driver_.Pending().dataMode[i] = 0;
        driver_.Pending().amplitudeScale[i] = 45;
        driver_.Pending().channelEnabled[i] = true;
    }
    EXPECT_EQ(driver_.ReapplyConfiguration(true), 0);
    auto writes = sim_->Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].blocks.size(), 16u);
    for (int c = 1; c <= 4; ++c) {
        const uint32_t p = testsupport::Page(c);
        EXPECT_EQ(sim_->Get16(p + 0xFFFC), 8);
        EXPECT_EQ(sim_->Get16(p + 0xFFFE), 1);
    }
    EXPECT_TRUE(driver_.StagedAddresses().empty());
    EXPECT_EQ(driver_.Applied().amplitudeScale[3], 45);  // read back from the board
}
