#pragma once
// The byte transports that reach the instrument boards. A transport opens a
// link to one board, sends buffers, receives bytes with a time-out and closes
// the link; it frames and checks nothing.
//
// Result codes of connect, disconnect, send and receive: 0 success,
// 1 failure, 2 time-out, 3 not connected.

#include "comm/BoardRecords.h"

#include <chrono>

namespace VXConnection {

enum TransportResult { kSuccess = 0, kFailure = 1, kTimeout = 2, kNotConnected = 3 };

// Time-out every send and receive of the board protocols uses, in seconds.
constexpr int kBoardTimeoutSeconds = 5;

// Real duration of one second of a transport time-out (one second unless a
// test shortens it so that an expired time-out costs no real seconds).
std::chrono::milliseconds TimeoutSecond();
void SetTimeoutSecond(std::chrono::milliseconds length);

// Shortens the transports' second for the lifetime of the object (tests).
class ScopedTimeoutSecond {
public:
    explicit ScopedTimeoutSecond(std::chrono::milliseconds length) : previous_(TimeoutSecond()) {
        SetTimeoutSecond(length);
    }
    ~ScopedTimeoutSecond() { SetTimeoutSecond(previous_); }
    ScopedTimeoutSecond(const ScopedTimeoutSecond&) = delete;
    ScopedTimeoutSecond& operator=(const ScopedTimeoutSecond&) = delete;

private:
    std::chrono::milliseconds previous_;
};

// The abstract byte transport. Owners hold it through this class and release it through it.
class ConnectionManager {
public:
    ConnectionManager() = default;
    ConnectionManager(const ConnectionManager&) = delete;
    ConnectionManager& operator=(const ConnectionManager&) = delete;

    // Opens the link: address text and TCP port (USB reads its own address text).
    virtual int connect(const char* address, int port) = 0;
    virtual int disconnect() = 0;
    // Sends length bytes within the time-out (seconds, 0 no limit).
    virtual int send(unsigned char* data, int length, int timeout) = 0;
    // Receives exactly length bytes.
    virtual int receive(unsigned char* data, int length, int timeout) = 0;
    // One read of at most size bytes; the byte count goes to *received.
    virtual int receive(unsigned char* data, int size, int* received, int timeout) = 0;
    // Lists the attached instrument boards, appending from *count up to capacity entries.
    virtual int get_all_devices(unsigned short* vendorIds, unsigned short* productIds,
                                unsigned short* portNumbers, QXDEVICES* kinds, int* count, int capacity);
    virtual int get_product_name(unsigned char* buffer, int length);
    virtual int get_serial_number(unsigned char* buffer, int length);
    virtual int get_manufacturer_name(unsigned char* buffer, int length);
    virtual ~ConnectionManager() = default;

    bool isConnected() const { return connected; }

protected:
    bool connected = false;
};

// Creates the transport for a connection type: Ethernet for 0, USB for any other value.
ConnectionManager* CreateTransport(int connectionType);

}  // namespace VXConnection
