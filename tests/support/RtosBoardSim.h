#pragma once
// Simulated boards of the RTOS firmware generation on loopback TCP.
//
// RtosFpgaSim (default 127.0.0.2, port 7) speaks the FPGA dialect of the block
// protocol: variable-length write packets acknowledged with their sequence
// byte, read requests answered with the data, one spare byte and the
// sequence byte. It also takes the firmware image packet 0x99, the status
// request 0x0A and the binary register commands 0x02 / 0x03.
//
// RtosMicroSim (default 127.0.0.3, port 6653) speaks the microcontroller
// dialect: 1024-byte request frames answered with 1024-byte frames (read data
// from the first byte, zeros elsewhere).
//
// Both take the raw network and DHCP commands 0xF9 / 0xFD that the boards'
// USB link carries, so those byte sequences can be checked over TCP too.
//
// The register space is sparse (unset bytes read 0). Every request is parsed
// into an RtosPacket and recorded. Faults are scripted on the underlying
// LoopbackServer and hit the replies in order.

#include "support/LoopbackServer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

struct RtosBlock {
    uint32_t address = 0;  // 24-bit address of the header
    uint32_t length = 0;   // length field of the header
    Bytes data;            // data bytes that followed the header (writes; all of the data field)
};

struct RtosPacket {
    enum class Type {
        BlockWrite,
        BlockRead,
        Image,          // 0x99 firmware image
        StatusRequest,  // 0x0A
        SpiWrite,       // 0x02
        SpiRead,        // 0x03
        SetNetwork,     // 0xF9 0x00
        QueryNetwork,   // 0xF9 0x01
        SetDhcp,        // 0xFD 0x00
        QueryDhcp,      // 0xFD 0x01
        Unknown,
    };
    Type type = Type::Unknown;
    uint8_t kind = 0;          // block requests: the kind byte
    std::vector<RtosBlock> blocks;
    uint8_t sequence = 0;      // block requests: the sequence byte
    uint8_t sequenceFlag = 0;  // microcontroller reads: 1 when the caller supplied the sequence
    Bytes raw;                 // the request as received
};

class RtosBoardSim {
public:
    enum class Dialect { Fpga, Micro };

    RtosBoardSim(Dialect dialect, std::string address, uint16_t port);
    virtual ~RtosBoardSim();
    RtosBoardSim(const RtosBoardSim&) = delete;
    RtosBoardSim& operator=(const RtosBoardSim&) = delete;

    bool Listening() const { return server_->Listening(); }
    const std::string& Error() const { return server_->Error(); }
    const std::string& Address() const { return server_->Address(); }
    uint16_t Port() const { return server_->Port(); }
    LoopbackServer& Server() { return *server_; }

    // Sparse register space.
    void SetBytes(uint32_t address, const Bytes& bytes);
    Bytes GetBytes(uint32_t address, size_t length) const;

    // Every request received, in order.
    std::vector<RtosPacket> Packets() const;
    void ClearPackets();
    // Waits until at least n packets are recorded (requests without a reply are
    // recorded by the server thread after the client has moved on). The bound
    // only matters when a test fails.
    bool WaitForPackets(size_t n, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;

    // Faults for the coming replies (see LoopbackServer::InjectFault).
    void InjectFault(Fault fault, size_t skip = 0) { server_->InjectFault(fault, skip); }

    // FPGA board: the code of the status reply after an image upload (0 success).
    void SetUploadStatusCode(uint8_t code);
    Bytes UploadedImage() const;
    bool UploadChecksumMatched() const;
    // FPGA board: registers of the binary register commands.
    void SetSpiRegister(uint16_t address, uint16_t value);
    uint16_t SpiRegister(uint16_t address) const;

    // The board's image checksum (same rule as the host's), computed independently.
    static uint32_t ImageChecksum(const Bytes& image);

protected:
    void Serve(LoopbackServer::Connection& c);
    // FPGA board: called with every block read request before its data is
    // gathered, so that a derived board can change registers it reads.
    virtual void BeforeBlockRead(const RtosPacket&) {}

private:
    // Parses and answers one request at the front of buf; false ends the connection.
    bool HandleFpgaBlock(LoopbackServer::Connection& c, Bytes& buf);
    bool HandleMicroFrame(LoopbackServer::Connection& c, Bytes& buf);
    bool HandleRaw(LoopbackServer::Connection& c, Bytes& buf);
    void Record(RtosPacket p);
    uint32_t DhcpAddress() const { return dialect_ == Dialect::Fpga ? 0x80 : 0x1425; }

    Dialect dialect_;
    mutable std::mutex mutex_;
    mutable std::condition_variable recorded_;
    std::map<uint32_t, uint8_t> registers_;
    std::vector<RtosPacket> packets_;
    uint8_t uploadStatusCode_ = 0;
    Bytes uploadedImage_;
    bool uploadChecksumMatched_ = false;
    std::map<uint16_t, uint16_t> spiRegisters_;
    std::unique_ptr<LoopbackServer> server_;  // last: stopped before the state above goes
};

class RtosFpgaSim : public RtosBoardSim {
public:
    explicit RtosFpgaSim(std::string address = "127.0.0.2", uint16_t port = 7)
        : RtosBoardSim(Dialect::Fpga, std::move(address), port) {}
};

class RtosMicroSim : public RtosBoardSim {
public:
    explicit RtosMicroSim(std::string address = "127.0.0.3", uint16_t port = 6653)
        : RtosBoardSim(Dialect::Micro, std::move(address), port) {}
};

}  // namespace testsupport
