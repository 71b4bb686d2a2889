#pragma once
// The one entry point of the scope side to a scope board: both board
// transports (legacy board on TCP 6653, SoC board on TCP 7), the per-board
// settings and the connection record whose connection type picks the
// transport of every operation (0 legacy, 1 SoC, anything else none).

#include "clock/BoardRegisterAccess.h"
#include "scope/board/EEpromPacketWalk.h"
#include "scope/board/HwLayerEth.h"
#include "scope/board/ZynqAPI.h"

#include <cstdint>

namespace QXDSO {

// Connection record, passed by value from the scope API to the board manager.
struct ConnectionParams {
    char address[256] = {};   // dotted-decimal IPv4 address, NUL-terminated
    int connectionType = -1;  // 0 legacy board, 1 SoC board, -1 before the first connect
    bool optical = false;     // the scope input is optical
    int wavelength = 0;       // optical wavelength in nanometres
    bool playback = false;    // samples come from playback files
};

class BoardSettings {
public:
    virtual ~BoardSettings() = default;

    // Stores the id and the SoC flag, marks the settings valid and fills the
    // channel count and frequency limits of that board model. Always true.
    bool GetBoardSettings(int id, bool socBoard);

    int boardId = -1;  // no board read yet
    int valid = 0;
    int channels = 0;
    double frequencyLimit1 = 0;
    double frequencyLimit2 = 0;  // the maximum frequency range reported to the host
    bool soc = false;
};

// Capture mode sent to the SoC board with command 0x09; the scope uses 0.
enum CaptureMode : uint8_t {
    CaptureModeNormal = 0,
};

class HardwareLayer : public BoardRegisterAccess {
public:
    static constexpr int kLegacyPort = HwLayerEth::kPort;
    static constexpr int kSocPort = ZynqAPI::kPort;
    // Board whose EEPROM needs a pause after every byte written.
    static constexpr int kSlowEepromBoardId = 7305;

    HardwareLayer();
    // The copy holds no socket: new transports, the record and settings copied.
    HardwareLayer(const HardwareLayer& other);
    HardwareLayer& operator=(const HardwareLayer& other);
    explicit HardwareLayer(const BoardSettings& settings);
    ~HardwareLayer() override;

    // Keeps a copy of the record and connects its transport (6653 or 7).
    bool Connect(const ConnectionParams& params);
    // Takes the address (at most 255 characters), type 1 with the SoC flag,
    // else 0, and connects that transport to the port.
    bool Connect(const char* address, int port, bool socBoard);
    bool Disconnect();
    // Whether the transport of the connection type holds an open connection.
    bool IsConnected() const;

    bool AccessBoardRegister(unsigned short write, unsigned short device, unsigned short reg,
                             unsigned short* value) override;
    // Writes the daughter-card register number into the select register
    // (device 0), then reads or writes the data register (device 0); the AND
    // of both accesses.
    bool AccessDaughterCardRegister(unsigned short write, unsigned short selectRegister, unsigned short dataRegister,
                                    unsigned short daughterCardRegister, unsigned short* value);

    // n EEPROM bytes at the address: one block command of count n (1..128) on
    // the legacy board, register 10/11 byte accesses on the SoC board (10 s
    // after every byte written on board 7305). n <= 0: false, nothing sent.
    bool StoreCalibValuesInBytes(uint8_t bank, unsigned long address, const uint8_t* bytes, int n);
    bool GetCalibValuesInBytes(uint8_t bank, unsigned long address, uint8_t* bytes, int n);
    // 16 doubles (one 128-byte block, memory order).
    bool StoreCalibValues(uint8_t bank, unsigned long address, const double* values16);
    bool GetCalibValues(uint8_t bank, unsigned long address, double* values16);
    // byteCount / 8 doubles (at most 16 on the legacy board, which moves whole blocks).
    bool GetCalibValues(uint8_t bank, unsigned long address, double* values, int byteCount);

    bool SetCaptureMode(CaptureMode mode);
    // SoC board: the firmware revision command's result (0 or 1); any other board -1.
    int GetFPGARev(unsigned short& revision);
    // SoC board: the firmware upload status code; any other board 0.
    int SendBinaryData(const uint8_t* image, int length, int timeoutSeconds);

    // Capture and read-out. Legacy board: `legacyBlocks` blocks of 512
    // samples of `legacyChannel` straight into the output. SoC board: one
    // capture (extended with its block count, the sample count and time-out,
    // or the plain capture with the capture byte and count), then fast reads
    // or read-data requests until n samples arrived; the first n are copied.
    // n <= 0: true without traffic. False when a capture or read failed or
    // too few samples came; the output is then left alone.
    bool GetScopeSamples(unsigned short firstReadParameter, unsigned short secondReadParameter, uint8_t captureByte,
                         unsigned short captureCount, uint8_t legacyChannel, unsigned short* samples, double& n,
                         unsigned short legacyBlocks, bool legacyAlternative, int unused, bool fastRead,
                         bool extendedCapture, long extendedTimeoutSeconds);

    // Reads the packet area described by the parameters into the list: whole
    // packets on the legacy board, the header and then the used bytes on the
    // SoC board. True when every read succeeded.
    bool LoadEEpromPacket(EEPromParam param, EEpromPacketList& packets);

    const BoardSettings& Settings() const { return m_settings; }
    BoardSettings& Settings() { return m_settings; }
    const ConnectionParams& Params() const { return m_params; }
    int TransportType() const { return m_params.connectionType; }

private:
    void CloseTransports();
    bool SocScopeSamples(unsigned short firstReadParameter, unsigned short secondReadParameter, uint8_t captureByte,
                         unsigned short captureCount, unsigned short* samples, double n, bool fastRead,
                         bool extendedCapture, long extendedTimeoutSeconds);
    bool Legacy() const { return m_params.connectionType == 0; }
    bool Soc() const { return m_params.connectionType == 1; }

    HwLayerEth m_eth;
    BoardSettings m_settings;
    ZynqAPI m_zynq;
    ConnectionParams m_params;
};

// The library's own, never connected layer, used by the Si5347 calculator's
// register writes (which therefore fail without traffic).
extern HardwareLayer hardwarewLayer;

}  // namespace QXDSO
