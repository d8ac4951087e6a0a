/*
 * Wraps the Linux IPv4 socket calls in small functions that take an address and port as plain
 * numbers and report failure by their return value. Addresses pass through in network byte order,
 * while ports are in host order and swapped here. On top sits a replaceable layer for the datagram
 * calls: callers go through currentSocketLayer, which gives the installed layer or else a Linux
 * one that forwards to the free functions.
 */
#include "platform/win/sockets.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vxsock {

namespace {

sockaddr_in makeAddr(std::uint32_t ip, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = ip;
  a.sin_port = htons(port);
  return a;
}

// Gives 1 when poll reports something, 0 on time-out and -1 on failure. An error or hang-up on the
// socket also gives 1, so the caller learns of it from its next call on the socket.
int waitFor(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    int r = ::poll(&p, 1, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return r;
    return 1;
  }
}

}  // namespace

int tcpSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP); }
int udpSocket() { return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP); }
bool closeSocket(int fd) { return fd >= 0 && ::close(fd) == 0; }

// Connects in non-blocking mode so that poll can bound the wait. On failure errno tells why,
// ETIMEDOUT when the time ran out; the socket still belongs to the caller, who closes it.
bool connectTimeout(int fd, std::uint32_t ip, std::uint16_t port, int timeoutMs) {
  if (!setNonBlocking(fd, true)) return false;
  sockaddr_in a = makeAddr(ip, port);
  int r = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int err = 0;
  if (r != 0) {
    if (errno != EINPROGRESS) {
      err = errno;
    } else {
      int w = waitFor(fd, POLLOUT, timeoutMs);
      if (w == 0) {
        err = ETIMEDOUT;
      } else if (w < 0) {
        err = errno;
      } else {
        // Writable says only that the attempt ended; SO_ERROR says how.
        socklen_t len = sizeof err;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
      }
    }
  }
  // Blocking mode returns on success and failure alike, even if the socket came in non-blocking.
  // This call may change errno, which is why the reason is carried in err and put back afterwards.
  setNonBlocking(fd, false);
  if (err != 0) {
    errno = err;
    return false;
  }
  return true;
}

bool connectBlocking(int fd, std::uint32_t ip, std::uint16_t port) {
  sockaddr_in a = makeAddr(ip, port);
  for (;;) {
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// With MSG_NOSIGNAL, a peer that has gone gives EPIPE instead of a SIGPIPE that would end the
// process. Fewer bytes than asked may be taken, so the caller has to look at the count.
long send(int fd, const void* data, std::size_t size) {
  return static_cast<long>(::send(fd, data, size, MSG_NOSIGNAL));
}

long recv(int fd, void* data, std::size_t size) { return static_cast<long>(::recv(fd, data, size, 0)); }

long sendTo(int fd, std::uint32_t ip, std::uint16_t port, const void* data, std::size_t size) {
  sockaddr_in a = makeAddr(ip, port);
  return static_cast<long>(::sendto(fd, data, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a));
}

long recvFrom(int fd, void* data, std::size_t size, std::uint32_t* from, std::uint16_t* fromPort) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  // MSG_TRUNC makes the call return the datagram's full length even when the buffer is smaller. A
  // datagram of 600 bytes read into 512 returns 600 and is reported as EMSGSIZE instead of passing
  // as a whole one; it is used up all the same.
  ssize_t n = ::recvfrom(fd, data, size, MSG_TRUNC, reinterpret_cast<sockaddr*>(&a), &len);
  if (n < 0) return -1;
  if (static_cast<std::size_t>(n) > size) {
    errno = EMSGSIZE;
    return -1;
  }
  if (from) *from = a.sin_addr.s_addr;
  if (fromPort) *fromPort = ntohs(a.sin_port);
  return static_cast<long>(n);
}

bool bind(int fd, std::uint32_t ip, std::uint16_t port) {
  sockaddr_in a = makeAddr(ip, port);
  return ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

bool listen(int fd, int backlog) { return ::listen(fd, backlog) == 0; }

int accept(int fd, std::uint32_t* from) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  // The close-on-exec flag is set in the same call, so a child started by another thread at that
  // moment cannot inherit the connection.
  int c = ::accept4(fd, reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC);
  if (c >= 0 && from) *from = a.sin_addr.s_addr;
  return c;
}

// Tells which port the kernel chose after a bind to port 0.
bool localPort(int fd, std::uint16_t& port) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return false;
  port = ntohs(a.sin_port);
  return true;
}

// poll skips a negative descriptor and would sit out the whole time, so that case fails at once.
int waitReadable(int fd, int timeoutMs) { return fd < 0 ? -1 : waitFor(fd, POLLIN, timeoutMs); }
int waitWritable(int fd, int timeoutMs) { return fd < 0 ? -1 : waitFor(fd, POLLOUT, timeoutMs); }

bool setNonBlocking(int fd, bool on) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return ::fcntl(fd, F_SETFL, flags) == 0;
}

bool setNoDelay(int fd) {
  int one = 1;
  return ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0;
}

namespace {
// Splits the time into seconds and microseconds: 2500 ms becomes 2 s and 500000 µs. For both
// options 0 means no time limit.
bool setTimeout(int fd, int opt, std::uint32_t ms) {
  timeval tv{};
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  return ::setsockopt(fd, SOL_SOCKET, opt, &tv, sizeof tv) == 0;
}
}  // namespace

bool setRecvTimeoutMs(int fd, std::uint32_t ms) { return setTimeout(fd, SO_RCVTIMEO, ms); }
bool setSendTimeoutMs(int fd, std::uint32_t ms) { return setTimeout(fd, SO_SNDTIMEO, ms); }

bool setBroadcast(int fd, bool on) {
  int v = on ? 1 : 0;
  return ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &v, sizeof v) == 0;
}

bool setReuseAddress(int fd, bool on) {
  int v = on ? 1 : 0;
  return ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &v, sizeof v) == 0;
}

// Lingering for zero seconds makes close drop unsent data and reset the connection instead of
// ending it in the normal way.
bool setLingerReset(int fd) {
  linger l{};
  l.l_onoff = 1;
  l.l_linger = 0;
  return ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0;
}

bool setKeepAlive(int fd, bool on, std::uint32_t idleMs, std::uint32_t intervalMs) {
  int v = on ? 1 : 0;
  if (::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &v, sizeof v) != 0) return false;
  if (!on) return true;
  // The kernel counts whole seconds; round up so that a short time never means "off".
  int idle = int((idleMs + 999) / 1000), interval = int((intervalMs + 999) / 1000), count = 10;
  // 0 ms is still 0 after rounding, and the kernel refuses that, so one second is the least. With
  // 1500 ms idle the first probe goes out after 2 s of silence.
  if (idle < 1) idle = 1;
  if (interval < 1) interval = 1;
  return ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) == 0 &&
         ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) == 0 &&
         ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count) == 0;
}

bool recvBufferSize(int fd, int& size) {
  socklen_t len = sizeof size;
  return ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &len) == 0;
}

// Linux doubles the size for its own bookkeeping, so recvBufferSize reads back 131072 after a
// request for 65536 that the system limit allows.
bool setRecvBufferSize(int fd, int size) { return ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) == 0; }

bool bindToDevice(int fd, const char* interfaceName) {
  return ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, interfaceName,
                      static_cast<socklen_t>(std::strlen(interfaceName))) == 0;
}

// ---- the socket layer ----
namespace {
// Not owned: an installed layer must outlive its use, and null brings back the Linux one.
std::atomic<SocketLayer*> installedLayer{nullptr};
}  // namespace

SocketLayer& currentSocketLayer() {
  // Never destroyed: the global socket sets close what they hold at exit, after the function statics
  // would be gone.
  static SocketLayer* const linuxLayer = new LinuxSocketLayer;
  SocketLayer* installed = installedLayer.load();
  return installed ? *installed : *linuxLayer;
}

void installSocketLayer(SocketLayer* layer) { installedLayer.store(layer); }

int LinuxSocketLayer::udpSocket() { return vxsock::udpSocket(); }
bool LinuxSocketLayer::closeSocket(int fd) { return vxsock::closeSocket(fd); }
bool LinuxSocketLayer::setBroadcast(int fd, bool on) { return vxsock::setBroadcast(fd, on); }
bool LinuxSocketLayer::setReuseAddress(int fd, bool on) { return vxsock::setReuseAddress(fd, on); }
bool LinuxSocketLayer::bindToDevice(int fd, const char* interfaceName) {
  return vxsock::bindToDevice(fd, interfaceName);
}
bool LinuxSocketLayer::bind(int fd, std::uint32_t ip, std::uint16_t port) { return vxsock::bind(fd, ip, port); }

long LinuxSocketLayer::sendTo(int fd, std::uint32_t ip, std::uint16_t port, const void* data, std::size_t size) {
  return vxsock::sendTo(fd, ip, port, data, size);
}

long LinuxSocketLayer::recvFrom(int fd, void* data, std::size_t size, std::uint32_t* from, std::uint16_t* fromPort) {
  return vxsock::recvFrom(fd, data, size, from, fromPort);
}

// select leaves only the ready descriptors in readSet, so the caller fills it again before each
// call. largest is the highest descriptor in the set, not a count, and must be below FD_SETSIZE.
int LinuxSocketLayer::selectReadable(fd_set& readSet, int largest, int timeoutMs) {
  timeval timeout{};
  timeout.tv_sec = timeoutMs / 1000;
  timeout.tv_usec = (timeoutMs % 1000) * 1000;
  return ::select(largest + 1, &readSet, nullptr, nullptr, &timeout);
}

// An index with no interface gives an empty string.
std::string LinuxSocketLayer::interfaceName(std::uint32_t ifIndex) {
  char name[IF_NAMESIZE] = {};
  return ::if_indextoname(ifIndex, name) ? std::string(name) : std::string();
}

}  // namespace vxsock
