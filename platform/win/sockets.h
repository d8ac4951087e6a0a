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
#include <string>
#include <sys/select.h>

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

// ---- the socket layer ----
// The datagram calls of the per-interface socket sets and the DHCP probe (port 68 on each served address,
// broadcasts tied to an interface), behind one interface as the IP helper and the neighbour table are: a
// test installs a double (tests/support/SocketDouble.h) and runs those paths without root, privileged
// ports or a network of its own. Each call fails as the free function of the same name does, with errno.
class SocketLayer {
 public:
  virtual ~SocketLayer() = default;
  virtual int udpSocket() = 0;
  virtual bool closeSocket(int fd) = 0;
  virtual bool setBroadcast(int fd, bool on) = 0;
  virtual bool setReuseAddress(int fd, bool on) = 0;
  virtual bool bindToDevice(int fd, const char* interfaceName) = 0;
  virtual bool bind(int fd, std::uint32_t ip, std::uint16_t port) = 0;
  virtual long sendTo(int fd, std::uint32_t ip, std::uint16_t port, const void* data, std::size_t size) = 0;
  virtual long recvFrom(int fd, void* data, std::size_t size, std::uint32_t* from, std::uint16_t* fromPort) = 0;
  // select() on a read set of sockets up to largest: how many are ready (the set keeps only those), 0 when
  // timeoutMs passed first, -1 with errno.
  virtual int selectReadable(fd_set& readSet, int largest, int timeoutMs) = 0;
  // The name of the interface with this index, "" when there is none.
  virtual std::string interfaceName(std::uint32_t ifIndex) = 0;
};

// The layer every caller uses: the Linux one unless a double was installed.
SocketLayer& currentSocketLayer();
// Installs a layer (not owned) for the whole process; null restores the Linux one.
void installSocketLayer(SocketLayer* layer);

// The system's sockets, through the functions above.
class LinuxSocketLayer : public SocketLayer {
 public:
  int udpSocket() override;
  bool closeSocket(int fd) override;
  bool setBroadcast(int fd, bool on) override;
  bool setReuseAddress(int fd, bool on) override;
  bool bindToDevice(int fd, const char* interfaceName) override;
  bool bind(int fd, std::uint32_t ip, std::uint16_t port) override;
  long sendTo(int fd, std::uint32_t ip, std::uint16_t port, const void* data, std::size_t size) override;
  long recvFrom(int fd, void* data, std::size_t size, std::uint32_t* from, std::uint16_t* fromPort) override;
  int selectReadable(fd_set& readSet, int largest, int timeoutMs) override;
  std::string interfaceName(std::uint32_t ifIndex) override;
};

}  // namespace vxsock
