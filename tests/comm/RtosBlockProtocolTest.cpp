// Block protocol of the RTOS boards against the simulated FPGA board
// (127.0.0.2, port 7) and microcontroller board (127.0.0.3, port 6653).
#include "comm/FPGA_RTOS.h"
#include "comm/Micro_RTOS.h"

#include "support/RtosBoardFixtures.h"

#include <gtest/gtest.h>

#include <numeric>

using testsupport::Bytes;
using testsupport::Fault;
using testsupport::RtosFpgaSim;
using testsupport::RtosMicroSim;
using testsupport::RtosPacket;

namespace {

// Byte i is seed + 13 * i + i / 256, cut to eight bits. The product alone would repeat after 256
// bytes; the last term shifts every page by one, so with seed 0 index 0 gives 0 while index 256
// gives 3328 + 1, stored as 1. Data taken from an offset that is one page off therefore fails the
// comparison.
Bytes Pattern(size_t n, uint8_t seed = 0) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 8));
    return b;
}

// The fixture supplies board_, already connected when a test body starts, and sim_, which records
// the requests it receives. Here sim_ is used as a pointer, in MicroBlocks as an object.
class FpgaBlocks : public testsupport::RtosFpgaBoardTest {};
class MicroBlocks : public testsupport::RtosMicroBoardTest {};

}  // namespace

// A one-block write packet spends 3 bytes on the head, 5 on the block header and 3 on the trailer,
// which leaves 1024 - 11 = 1013 bytes for data. The 2000 bytes therefore go out as 1013 + 987.
TEST_F(FpgaBlocks, LongWriteIsSplitIntoAcknowledgedPacketsOfAtMost1024Bytes) {
    Bytes data = Pattern(2000);
    Block_Info block{0x10000, 2000};
    // The incoming value is ignored on this board: 77 is replaced by the number of the last packet
    // sent, here 2.
    int sequence = 77;
    ASSERT_EQ(board_.BlockWrite(1, &block, data.data(), sequence, 0x1D), 0);
    EXPECT_EQ(sequence, 2);

    auto packets = sim_->Packets();
    ASSERT_EQ(packets.size(), 2u);
    // After F1, the kind and a zero come the length (0x03F5 = 1013) and the 24-bit address, both
    // high byte first. Mode 0x1D does not change the kind here, unlike on the microcontroller
    // board.
    Bytes first = {0xF1, 0x0B, 0x00, 0x03, 0xF5, 0x01, 0x00, 0x00};
    first.insert(first.end(), data.begin(), data.begin() + 1013);
    first.insert(first.end(), {0x00, 0x00, 0x01});
    EXPECT_EQ(packets[0].raw, first);
    // The second header continues where the first packet stopped: address 0x10000 + 0x3F5 =
    // 0x103F5, length 0x03DB = 987.
    Bytes second = {0xF1, 0x0B, 0x00, 0x03, 0xDB, 0x01, 0x03, 0xF5};
    second.insert(second.end(), data.begin() + 1013, data.end());
    second.insert(second.end(), {0x00, 0x00, 0x02});
    EXPECT_EQ(packets[1].raw, second);
    EXPECT_EQ(second.size(), 998u);
    EXPECT_EQ(sim_->GetBytes(0x10000, 2000), data);
}

TEST_F(FpgaBlocks, BlocksShareAPacketAndContinueAcrossPackets) {
    // Two small blocks: one packet, kind 0x0C.
    Bytes small = {1, 2, 3, 4, 5, 6, 7, 8};
    Block_Info two[2] = {{0x100, 4}, {0x200, 4}};
    int sequence = 0;
    ASSERT_EQ(board_.BlockWrite(2, two, small.data(), sequence, 0), 0);
    auto packets = sim_->Packets();
    ASSERT_EQ(packets.size(), 1u);
    // The head and trailer appear once per packet, while the 5-byte length and address header is
    // repeated in front of the data of each block. The data of both blocks is taken from one
    // contiguous caller buffer.
    EXPECT_EQ(packets[0].raw, (Bytes{0xF1, 0x0C, 0x00, 0x00, 0x04, 0x00, 0x01, 0x00, 1, 2, 3, 4, 0x00, 0x04,
                                     0x00, 0x02, 0x00, 5, 6, 7, 8, 0x00, 0x00, 0x01}));

    // A block that ends with one byte of room left: the next one starts with a single byte.
    sim_->ClearPackets();
    Bytes data = Pattern(1007 + 300, 9);
    // The length 1007 is chosen to hit the limit: 3 + (5 + 1007) + (5 + 1) + 3 = 1024, so just one
    // byte of the second block fits. The other 299 follow at 0x9001 in a packet that holds a
    // single block and so has kind 0x0B.
    Block_Info blocks[2] = {{0x2000, 1007}, {0x9000, 300}};
    ASSERT_EQ(board_.BlockWrite(2, blocks, data.data(), sequence, 0), 0);
    packets = sim_->Packets();
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].kind, 0x0C);
    ASSERT_EQ(packets[0].blocks.size(), 2u);
    EXPECT_EQ(packets[0].blocks[1].address, 0x9000u);
    EXPECT_EQ(packets[0].blocks[1].length, 1u);
    EXPECT_EQ(packets[0].raw.size(), 1024u);
    EXPECT_EQ(packets[1].kind, 0x0B);
    EXPECT_EQ(packets[1].blocks[0].address, 0x9001u);
    EXPECT_EQ(packets[1].blocks[0].length, 299u);
    EXPECT_EQ(sim_->GetBytes(0x2000, 1007), Bytes(data.begin(), data.begin() + 1007));
    EXPECT_EQ(sim_->GetBytes(0x9000, 300), Bytes(data.begin() + 1007, data.end()));
    // One number went to the small write and two to the split one, since numbers are counted per
    // packet and not per call.
    EXPECT_EQ(sequence, 3);
}

// A null data pointer is accepted as long as the lengths add up to nothing. The one-byte write
// afterwards still gets number 1, which shows that the empty calls used up no number.
TEST_F(FpgaBlocks, EmptyWriteSendsNothingAndKeepsTheCounter) {
    Block_Info empty[2] = {{0x10, 0}, {0x20, 0}};
    int sequence = 0;
    EXPECT_EQ(board_.BlockWrite(2, empty, nullptr, sequence, 0), 0);
    EXPECT_EQ(board_.BlockWrite(0, nullptr, nullptr, sequence, 0), 0);
    EXPECT_TRUE(sim_->Packets().empty());
    unsigned char b = 0;
    Block_Info one{0x10, 1};
    ASSERT_EQ(board_.BlockWrite(1, &one, &b, sequence, 0), 0);
    EXPECT_EQ(sequence, 1);
}

TEST_F(FpgaBlocks, ReadsAreOneRequestSplitIntoSegmentsOf65535Bytes) {
    sim_->SetBytes(0x14, {0x5C});
    Block_Info one{0x14, 1};
    unsigned char byte = 0;
    int sequence = 0;
    ASSERT_EQ(board_.BlockRead(1, &one, &byte, sequence, 0x1D), 0);
    EXPECT_EQ(byte, 0x5C);
    ASSERT_EQ(sim_->Packets().size(), 1u);
    // A read request has 1 in its third byte and carries headers without data. Its trailer is one
    // byte longer than that of a write: two zeros, the sequence number and a closing zero.
    EXPECT_EQ(sim_->Packets()[0].raw, (Bytes{0xF1, 0x0B, 0x01, 0x00, 0x01, 0x00, 0x00, 0x14, 0x00, 0x00, 0x01, 0x00}));

    sim_->ClearPackets();
    Bytes stored = Pattern(70000, 3);
    sim_->SetBytes(0x20000, stored);
    // The length field has 16 bits, so 70000 bytes need two headers: 65535 bytes at 0x20000 and
    // 4465 bytes at 0x2FFFF. Two headers make the kind 0x0C although the caller passed one block.
    Block_Info big{0x20000, 70000};
    Bytes got(70000);
    ASSERT_EQ(board_.BlockRead(1, &big, got.data(), sequence, 0), 0);
    EXPECT_EQ(got, stored);
    auto p = sim_->Packets();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].kind, 0x0C);
    ASSERT_EQ(p[0].blocks.size(), 2u);
    EXPECT_EQ(p[0].blocks[0].address, 0x20000u);
    EXPECT_EQ(p[0].blocks[0].length, 65535u);
    EXPECT_EQ(p[0].blocks[1].address, 0x20000u + 65535u);
    EXPECT_EQ(p[0].blocks[1].length, 4465u);

    sim_->ClearPackets();
    // Unlike an empty write, a read without blocks still sends a request and takes a number, here
    // 3. Kind 0x0B stands for exactly one block, so zero blocks also give 0x0C.
    ASSERT_EQ(board_.BlockRead(0, nullptr, nullptr, sequence, 0), 0);
    EXPECT_EQ(sim_->Packets()[0].raw, (Bytes{0xF1, 0x0C, 0x01, 0x00, 0x00, 0x03, 0x00}));
}

TEST_F(FpgaBlocks, SequenceRunsFrom1To255AndSkipsZero) {
    Block_Info one{0x14, 1};
    unsigned char byte;
    int sequence = 0;
    // The 255th read gets 255 and the 256th gets 1. The microcontroller board differs: its counter
    // includes 0.
    for (int i = 1; i <= 256; ++i) {
        ASSERT_EQ(board_.BlockRead(1, &one, &byte, sequence, 0), 0) << i;
        ASSERT_EQ(sequence, i == 256 ? 1 : i);
    }
    // Reads and writes draw from one counter, across connections.
    ASSERT_EQ(board_.Disconnect(), 0);
    // Connecting again does not restart the counter, so the write continues with 2 after the last
    // read used 1.
    ASSERT_EQ(board_.Connect("127.0.0.2"), 0);
    ASSERT_EQ(board_.BlockWrite(1, &one, &byte, sequence, 0), 0);
    EXPECT_EQ(sequence, 2);
}

// The 2000 bytes need two packets, and the second is sent only after the first has been
// acknowledged correctly. A write that fails midway can therefore leave its first part stored on
// the board.
TEST_F(FpgaBlocks, WrongAcknowledgementStopsTheWrite) {
    sim_->InjectFault(Fault::WrongAck());
    Bytes data = Pattern(2000);
    Block_Info block{0x10000, 2000};
    int sequence = 0;
    EXPECT_EQ(board_.BlockWrite(1, &block, data.data(), sequence, 0), 1);
    EXPECT_EQ(sim_->Packets().size(), 1u);  // no second packet
}

TEST_F(FpgaBlocks, ReplyFaultsGiveFailureOrTimeOut) {
    sim_->SetBytes(0x40, {1, 2, 3, 4});
    Block_Info block{0x40, 4};
    unsigned char got[4] = {};
    int sequence = 0;

    sim_->InjectFault(Fault::WrongAck());  // last reply byte is the sequence byte
    EXPECT_EQ(board_.BlockRead(1, &block, got, sequence, 0), 1);
    EXPECT_EQ(Bytes(got, got + 4), (Bytes{1, 2, 3, 4}));  // the data is delivered anyway

    // The results are distinct: 1 is a failed exchange, 2 means the reply did not arrive in full
    // in time. A closed connection counts as 1, not as a time out.
    sim_->InjectFault(Fault::Silent());
    EXPECT_EQ(board_.BlockRead(1, &block, got, sequence, 0), 2);

    // Connecting again gives the next fault a new connection, apart from the exchange that timed
    // out.
    ASSERT_EQ(board_.Connect("127.0.0.2"), 0);
    sim_->InjectFault(Fault::ShortReply());
    EXPECT_EQ(board_.BlockWrite(1, &block, got, sequence, 0), 2);  // the acknowledgement never comes

    ASSERT_EQ(board_.Connect("127.0.0.2"), 0);
    sim_->InjectFault(Fault::Close());
    EXPECT_EQ(board_.BlockWrite(1, &block, got, sequence, 0), 1);
}

// Arguments are checked before anything is sent, and a refusal leaves the caller's sequence at 0.
// The buffer has 64 bytes while some cases claim megabytes, so the check must also come before the
// data is touched.
TEST_F(FpgaBlocks, RefusedRequestsSendNothing) {
    Bytes data(64, 0xAB);
    int sequence = 0;
    struct Case {
        const char* what;
        int count;
        std::vector<Block_Info> blocks;
    };
    // The lengths 4 and -4 add up to 0, so a check of the total alone would miss them. A block of
    // 4 at 0xFFFFFE would end at 0x1000001, past 0xFFFFFF. Two blocks of 0x900000 fit one by one
    // but total 0x1200000.
    const Case cases[] = {
        {"negative count", -1, {{0x10, 4}}},
        {"negative length", 2, {{0x10, 4}, {0x20, -4}}},
        {"block past the 24-bit space", 1, {{0xFFFFFE, 4}}},
        {"total beyond the 24-bit space", 2, {{0x0, 0x900000}, {0x0, 0x900000}}},
        {"blocks missing", 1, {}},
    };
    for (const Case& c : cases) {
        // An empty list becomes a null pointer with a count of 1. The cast is needed because c is
        // const while the list is passed as a non-const pointer.
        Block_Info* list = c.blocks.empty() ? nullptr : const_cast<Block_Info*>(c.blocks.data());
        EXPECT_EQ(board_.BlockWrite(c.count, list, data.data(), sequence, 0), 1) << c.what;
        EXPECT_EQ(board_.BlockRead(c.count, list, data.data(), sequence, 0), 1) << c.what;
    }
    // With a length above zero a null data pointer is refused, in contrast to the empty write.
    Block_Info block{0x10, 4};
    EXPECT_EQ(board_.BlockWrite(1, &block, nullptr, sequence, 0), 1);
    EXPECT_EQ(board_.BlockRead(1, &block, nullptr, sequence, 0), 1);
    EXPECT_TRUE(sim_->Packets().empty());
    EXPECT_EQ(sequence, 0);

    // The same valid request now gives 3, the code for a missing connection.
    ASSERT_EQ(board_.Disconnect(), 0);
    EXPECT_EQ(board_.BlockWrite(1, &block, data.data(), sequence, 0), 3);
    EXPECT_EQ(board_.BlockRead(1, &block, data.data(), sequence, 0), 3);
    EXPECT_TRUE(sim_->Packets().empty());
}

TEST_F(MicroBlocks, FramesAre1024BytesAndTheSequenceComesFromTheCounterWhenNegative) {
    unsigned char data[4] = {9, 8, 7, 6};
    Block_Info block{0x300, 4};
    // A negative sequence asks for the next counter value, which is written back. It has to be set
    // to -1 again for every call, otherwise the returned number would count as supplied by the
    // caller.
    for (int expected = 0; expected < 3; ++expected) {
        int sequence = -1;
        ASSERT_EQ(board_.BlockWrite(1, &block, data, sequence, 0), 0);
        EXPECT_EQ(sequence, expected);
    }
    int given = 7;
    ASSERT_EQ(board_.BlockWrite(1, &block, data, given, 0), 0);
    EXPECT_EQ(given, 7);
    int next = -1;
    ASSERT_EQ(board_.BlockWrite(1, &block, data, next, 0), 0);
    EXPECT_EQ(next, 3);  // the supplied number left the counter alone

    auto p = sim_.Packets();
    ASSERT_EQ(p.size(), 5u);
    for (const auto& packet : p) EXPECT_EQ(packet.raw.size(), 1024u);
    // Only the first 15 bytes carry content, and the rest of the frame is zero. Index 3 is the
    // packet with the supplied number 7, after the three numbered 0 to 2.
    Bytes expected(1024, 0);
    Bytes head = {0xF1, 0x0B, 0x00, 0x00, 0x04, 0x00, 0x03, 0x00, 9, 8, 7, 6, 0x00, 0x00, 0x07};
    std::copy(head.begin(), head.end(), expected.begin());
    EXPECT_EQ(p[3].raw, expected);
    EXPECT_EQ(sim_.GetBytes(0x300, 4), Bytes(data, data + 4));
}

// The read with i = 255 gets 255 and the next one gets 0, so zero is a valid number here.
TEST_F(MicroBlocks, CounterWrapsFrom255To0) {
    std::vector<unsigned char> reply(1024);
    Block_Info block{0x10, 1};
    for (int i = 0; i < 257; ++i) {
        int sequence = -1;
        ASSERT_EQ(board_.BlockRead(1, &block, reply.data(), sequence, 0), 0);
        ASSERT_EQ(sequence, i % 256);
    }
}

TEST_F(MicroBlocks, ModeByteSetsKindAndDataFieldSize) {
    unsigned char data[16];
    std::iota(data, data + 16, 0x40);
    Block_Info block{0x1000, 4};
    int sequence = 5;
    ASSERT_EQ(board_.BlockWrite(1, &block, data, sequence, 0x1D), 0);
    ASSERT_EQ(board_.BlockWrite(1, &block, data, sequence, 0x10), 0);
    // Mode 0x1D adds two bytes to each block, so lengths 2 and 1 give fields of 4 and 3. The
    // second field starts at data + 4: the source advances by the enlarged size, and the caller's
    // buffer must hold 7 bytes, not 3.
    Block_Info two[2] = {{0x1000, 2}, {0x2000, 1}};
    ASSERT_EQ(board_.BlockWrite(2, two, data, sequence, 0x1D), 0);

    auto p = sim_.Packets();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].kind, 0x1D);
    EXPECT_EQ(p[0].blocks[0].data, Bytes(data, data + 6));  // length + 2
    EXPECT_EQ(p[1].kind, 0x1B);
    EXPECT_EQ(p[1].blocks[0].data, Bytes(data, data + 7));  // length + 3
    EXPECT_EQ(p[2].kind, 0x1D);
    ASSERT_EQ(p[2].blocks.size(), 2u);
    EXPECT_EQ(p[2].blocks[0].data, Bytes(data, data + 4));
    EXPECT_EQ(p[2].blocks[1].data, Bytes(data + 4, data + 7));

    // Reads: mode OR 0x0B / 0x0C, then the flag that tells who chose the sequence number.
    sim_.ClearPackets();
    sim_.SetBytes(0x1425, {1});
    std::vector<unsigned char> reply(1024);
    Block_Info state{0x1425, 1};
    int counter = -1;
    ASSERT_EQ(board_.BlockRead(1, &state, reply.data(), counter, 0x1D), 0);
    EXPECT_EQ(reply[0], 1);
    // 0x1D OR 0x0C is 0x1D again, while the single-block read before it gives 0x1D OR 0x0B = 0x1F.
    // The writes above use mode 0x1D itself as the kind, even for one block.
    ASSERT_EQ(board_.BlockRead(2, two, reply.data(), sequence, 0x1D), 0);
    p = sim_.Packets();
    EXPECT_EQ(p[0].kind, 0x1F);
    EXPECT_EQ(p[0].sequenceFlag, 0);
    EXPECT_EQ(Bytes(p[0].raw.begin(), p[0].raw.begin() + 12),
              (Bytes{0xF1, 0x1F, 0x01, 0x00, 0x01, 0x00, 0x14, 0x25, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(p[1].kind, 0x1D);
    EXPECT_EQ(p[1].sequence, 5);
    EXPECT_EQ(p[1].sequenceFlag, 1);
}

// A wrong acknowledgement still gives 0, where the FPGA board reports 1. Only an incomplete reply
// is noticed, as a time out.
TEST_F(MicroBlocks, RepliesAreNotExaminedButMustArriveWhole) {
    unsigned char data[1] = {1};
    Block_Info block{0x10, 1};
    int sequence = -1;
    sim_.InjectFault(Fault::WrongAck());
    EXPECT_EQ(board_.BlockWrite(1, &block, data, sequence, 0), 0);
    sim_.InjectFault(Fault::ShortReply());
    sequence = -1;
    EXPECT_EQ(board_.BlockWrite(1, &block, data, sequence, 0), 2);
}

TEST_F(MicroBlocks, RequestsThatDoNotFitOneFrameAreRefused) {
    std::vector<unsigned char> data(2048, 0x11);
    std::vector<unsigned char> reply(1024);
    int sequence = -1;
    // Write: 3 + (5 + 1013) + 3 = 1024 fits; 1014 data bytes do not.
    Block_Info fits{0x10, 1013}, tooBig{0x10, 1014};
    EXPECT_EQ(board_.BlockWrite(1, &fits, data.data(), sequence, 0), 0);
    sequence = -1;
    EXPECT_EQ(board_.BlockWrite(1, &tooBig, data.data(), sequence, 0), 1);
    // 1012 + 2 = 1014 bytes, one more than the frame can take.
    Block_Info withExtra{0x10, 1012};  // mode 0x1D adds two bytes per block
    EXPECT_EQ(board_.BlockWrite(1, &withExtra, data.data(), sequence, 0x1D), 1);
    // Read: at most 203 block headers, and no more data than one reply frame.
    std::vector<Block_Info> many(204, Block_Info{0x10, 1});
    EXPECT_EQ(board_.BlockRead(204, many.data(), reply.data(), sequence, 0), 1);
    // 203 headers need 3 + 203 * 5 + 4 = 1022 bytes; one more would make 1027.
    EXPECT_EQ(board_.BlockRead(203, many.data(), reply.data(), sequence, 0), 0);
    Block_Info longRead{0x10, 1025};
    EXPECT_EQ(board_.BlockRead(1, &longRead, reply.data(), sequence, 0), 1);
    Block_Info negative{0x10, -1};
    EXPECT_EQ(board_.BlockWrite(1, &negative, data.data(), sequence, 0), 1);
    EXPECT_EQ(board_.BlockWrite(-1, &fits, data.data(), sequence, 0), 1);
    EXPECT_EQ(sim_.Packets().size(), 2u);  // only the two that fit went out
}

// The reply is a whole frame, yet just the 2 + 2 requested bytes reach the caller, packed without
// the gap between 0x42 and 0x43. The 0xEE filler shows that nothing is written behind them, so a
// buffer of the requested size is enough.
TEST_F(MicroBlocks, ReadDeliversNoMoreThanTheBlocksAskedFor) {
    sim_.SetBytes(0x40, {1, 2, 3, 4, 5, 6, 7, 8});
    Bytes buffer(8, 0xEE);
    Block_Info blocks[2] = {{0x40, 2}, {0x44, 2}};
    int sequence = -1;
    ASSERT_EQ(board_.BlockRead(2, blocks, buffer.data(), sequence, 0), 0);
    EXPECT_EQ(buffer, (Bytes{1, 2, 5, 6, 0xEE, 0xEE, 0xEE, 0xEE}));
}
