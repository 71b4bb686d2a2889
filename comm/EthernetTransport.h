#pragma once
// IPv4 TCP client transport.

#include "comm/ByteTransport.h"

namespace VXConnection {

class Ethernet : public ConnectionManager {
public:
    Ethernet() = default;
    ~Ethernet() override;

    // Address: dotted-quad IPv4 text; anything else returns 1 without connecting.
    // Connects within a fixed time-out of 5 seconds.
    int connect(const char* address, int port) override;
    int disconnect() override;
    int send(unsigned char* data, int length, int timeout) override;
    int receive(unsigned char* data, int length, int timeout) override;
    int receive(unsigned char* data, int size, int* received, int timeout) override;

    // Socket operations (time-outs in whole seconds, 0 no limit).
    int createSocket();
    int bindAndConnect(int socket, const char* remoteAddress, int remotePort, const char* localAddress,
                       int localPort, unsigned int timeout);
    int setBlockingMode(int socket, bool blocking);
    int getSocketError(int socket);
    int disconnectSocket(int socket);
    // Sends all length bytes; a send buffer that takes only some of them is
    // refilled as room appears, each wait bounded by the time-out (2 when it expires).
    int sendEthernetPacket(int socket, char* data, int length, unsigned int timeout);
    // Receives exactly length bytes.
    int receiveEthernetPacket(int socket, char* data, int length, unsigned int timeout);
    // One read of at most size bytes.
    int receiveEthernetPacket(int socket, char* data, int size, int* received, unsigned int timeout);

    // The held socket descriptor, -1 when none.
    int socketDescriptor() const { return socket_; }

private:
    int socket_ = -1;
};

// True when the text is a dotted-quad IPv4 address.
bool IsDottedQuadAddress(const char* text);

}  // namespace VXConnection
