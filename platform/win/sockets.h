// IPv4 sockets with the behaviour the console's peers expect of Winsock.
//
// - A connect with a time-out checks SO_ERROR once the socket is writable; a refused connect is a failure.
// - Sends never raise SIGPIPE (MSG_NOSIGNAL); a closed peer is an error result.
// - A datagram larger than the caller's buffer is refused (EMSGSIZE) and consumed, not silently cut.
// - Time-outs are milliseconds, keep-alive is idle time and interval in milliseconds.
//
// Addresses are u32 in network byte order (the first byte of the dotted text lowest in memory); ports are
// in host order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vxsock {

int tcpSocket();  // -1 with errno on failure
int udpSocket();
bool closeSocket(int fd);

// Connects with a time-out; true once connected. errno is set on failure (ETIMEDOUT when the time ran out).
// The socket is left in blocking mode in every case.
bool connectTimeout(int fd, std::uint32_t ip, std::uint16_t port, int timeoutMs);
bool connectBlocking(int fd, std::uint32_t ip, std::uint16_t port);

long send(int fd, const void* data, std::size_t size);  // MSG_NOSIGNAL
long recv(int fd, void* data, std::size_t size);
long sendTo(int fd, std::uint32_t ip, std::uint16_t port, const void* data, std::size_t size);
// One datagram; a datagram longer than size gives -1 with EMSGSIZE (it is consumed). from may be null.
long recvFrom(int fd, void* data, std::size_t size, std::uint32_t* from, std::uint16_t* fromPort = nullptr);

bool bind(int fd, std::uint32_t ip, std::uint16_t port);
bool listen(int fd, int backlog);
int accept(int fd, std::uint32_t* from = nullptr);
bool localPort(int fd, std::uint16_t& port);

// 1 ready, 0 time-out, -1 error.
int waitReadable(int fd, int timeoutMs);
int waitWritable(int fd, int timeoutMs);

bool setNonBlocking(int fd, bool on);
bool setNoDelay(int fd);
bool setRecvTimeoutMs(int fd, std::uint32_t ms);
bool setSendTimeoutMs(int fd, std::uint32_t ms);
bool setBroadcast(int fd, bool on);
bool setReuseAddress(int fd, bool on);
bool setLingerReset(int fd);  // closing resets the connection
bool setKeepAlive(int fd, bool on, std::uint32_t idleMs, std::uint32_t intervalMs);
bool recvBufferSize(int fd, int& size);
bool setRecvBufferSize(int fd, int size);
bool bindToDevice(int fd, const char* interfaceName);

}  // namespace vxsock
