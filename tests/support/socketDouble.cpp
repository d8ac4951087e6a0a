/*
 * Simulates UDP sockets in memory: each one is an entry with its settings and an inbox, and no
 * real descriptor is opened. A test puts datagrams into matching inboxes with deliver, and the
 * code under test finds them with selectReadable and takes them out with recvFrom. In the other
 * direction sendTo records what was sent and hands it to onSend, which may answer through deliver.
 * One mutex guards the entries, the queued faults, the taken ports and the sent list. It is not
 * recursive, so the private helpers expect it to be held already, and onSend runs after it is
 * released.
 */
#include "tests/support/socketDouble.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace vxtest {

namespace {
// The double's descriptors are numbers only; they stay below FD_SETSIZE so read sets can hold them.
constexpr int firstFd = 600;
// In a bind it stands for every local address, so it overlaps with any other address on the same
// port.
constexpr std::uint32_t anyAddress = 0;
constexpr std::uint32_t limitedBroadcast = 0xFFFFFFFFu;
}  // namespace

SocketDouble::SocketDouble() { vxsock::installSocketLayer(this); }
SocketDouble::~SocketDouble() { vxsock::installSocketLayer(nullptr); }

// Faults queue up per kind of call: two failNext calls for bind make the next two binds on open
// sockets fail, in that order, while a sendTo in between is not affected.
void SocketDouble::failNext(Call which, int error) {
  std::lock_guard lk(mutex_);
  faults_[which].push_back(error);
}

void SocketDouble::portTaken(std::uint32_t ip, std::uint16_t port) {
  std::lock_guard lk(mutex_);
  taken_.emplace_back(ip, port);
}

// Uses up one queued fault and leaves its number in errno. Callers that take a descriptor run find
// first, so a call on a closed or unknown descriptor fails with EBADF and the fault stays queued
// for the next valid call.
bool SocketDouble::failing(Call which) {
  auto it = faults_.find(which);
  if (it == faults_.end() || it->second.empty()) return false;
  errno = it->second.front();
  it->second.pop_front();
  return true;
}

// The position is the descriptor minus firstFd, so 602 is the third socket made. The pointer goes
// into a vector that udpSocket may reallocate, so it must not be kept after the lock is released.
SocketDouble::Entry* SocketDouble::find(int fd) {
  const int at = fd - firstFd;
  if (at < 0 || at >= int(sockets_.size()) || !sockets_[std::size_t(at)].state.open) {
    errno = EBADF;
    return nullptr;
  }
  return &sockets_[std::size_t(at)];
}

int SocketDouble::deliver(std::uint32_t toIp, std::uint16_t toPort, const std::vector<std::uint8_t>& bytes,
                          std::uint32_t fromIp, std::uint16_t fromPort, const std::string& device) {
  std::lock_guard lk(mutex_);
  int count = 0;
  for (auto& e : sockets_) {
    const SocketState& s = e.state;
    if (!s.open || !s.bound || s.port != toPort) continue;
    if (s.ip != anyAddress && (toIp == limitedBroadcast || s.ip != toIp)) continue;
    // An empty device on either side matches everything; the datagram is dropped for this socket
    // only when both name a device and the names differ.
    if (!s.device.empty() && !device.empty() && s.device != device) continue;
    e.inbox.push_back(Datagram{-1, fromIp, fromPort, device, toIp, toPort, bytes});
    ++count;
  }
  return count;
}

std::vector<SocketDouble::Datagram> SocketDouble::sent() const {
  std::lock_guard lk(mutex_);
  return sent_;
}

std::vector<SocketDouble::SocketState> SocketDouble::sockets() const {
  std::lock_guard lk(mutex_);
  std::vector<SocketState> out;
  for (const auto& e : sockets_) out.push_back(e.state);
  return out;
}

// Unlike find, this also answers for closed sockets, so a test can check how a socket was set up
// after the code has closed it.
SocketDouble::SocketState SocketDouble::state(int fd) const {
  std::lock_guard lk(mutex_);
  const int at = fd - firstFd;
  if (at < 0 || at >= int(sockets_.size())) {
    SocketState none;
    none.fd = -1;
    none.open = false;
    return none;
  }
  return sockets_[std::size_t(at)].state;
}

int SocketDouble::openCount() const {
  std::lock_guard lk(mutex_);
  return int(std::count_if(sockets_.begin(), sockets_.end(), [](const Entry& e) { return e.state.open; }));
}

int SocketDouble::udpSocket() {
  std::lock_guard lk(mutex_);
  if (failing(Call::socket)) return -1;
  // Closed entries keep their place, so this limits the sockets made over the object's whole life,
  // not those open at once. With an FD_SETSIZE of 1024 that is 424 sockets, numbered 600 to 1023.
  if (firstFd + int(sockets_.size()) >= FD_SETSIZE) {
    errno = EMFILE;
    return -1;
  }
  Entry e;
  e.state.fd = firstFd + int(sockets_.size());
  sockets_.push_back(e);
  return e.state.fd;
}

bool SocketDouble::closeSocket(int fd) {
  std::lock_guard lk(mutex_);
  Entry* e = find(fd);
  if (!e) return false;
  // The entry is marked closed and not erased: erasing it would shift the later ones and break the
  // link between descriptor and position. A number is therefore never given out twice.
  e->state.open = false;
  e->inbox.clear();
  return true;
}

bool SocketDouble::setBroadcast(int fd, bool on) {
  std::lock_guard lk(mutex_);
  Entry* e = find(fd);
  if (!e || failing(Call::broadcast)) return false;
  e->state.broadcast = on;
  return true;
}

bool SocketDouble::setReuseAddress(int fd, bool on) {
  std::lock_guard lk(mutex_);
  Entry* e = find(fd);
  if (!e || failing(Call::reuseAddress)) return false;
  e->state.reuseAddress = on;
  return true;
}

bool SocketDouble::bindToDevice(int fd, const char* interfaceName) {
  std::lock_guard lk(mutex_);
  Entry* e = find(fd);
  if (!e || failing(Call::bindToDevice)) return false;
  bool known = false;
  // The names come from the test's interfaces map, so while that is empty every device is refused.
  for (const auto& [index, name] : interfaces) known = known || name == interfaceName;
  if (!known) {
    errno = ENODEV;
    return false;
  }
  e->state.device = interfaceName;
  return true;
}

bool SocketDouble::bind(int fd, std::uint32_t ip, std::uint16_t port) {
  std::lock_guard lk(mutex_);
  Entry* e = find(fd);
  if (!e || failing(Call::bind)) return false;
  if (e->state.bound) {
    errno = EINVAL;
    return false;
  }
  for (const auto& [takenIp, takenPort] : taken_) {
    if (takenPort == port && (takenIp == ip || takenIp == anyAddress || ip == anyAddress)) {
      errno = EADDRINUSE;
      return false;
    }
  }
  for (const auto& other : sockets_) {
    const SocketState& s = other.state;
    if (&other == e || !s.open || !s.bound || s.port != port) continue;
    // The kernel's rule: overlapping addresses on the same port conflict unless both sockets allow reuse
    // or both are tied to different devices.
    if (s.ip != ip && s.ip != anyAddress && ip != anyAddress) continue;
    // Both sockets must have the flag by now, so setReuseAddress has to come before bind to have
    // an effect here.
    if (s.reuseAddress && e->state.reuseAddress) continue;
    if (!s.device.empty() && !e->state.device.empty() && s.device != e->state.device) continue;
    errno = EADDRINUSE;
    return false;
  }
  e->state.bound = true;
  e->state.ip = ip;
  e->state.port = port;
  return true;
}

long SocketDouble::sendTo(int fd, std::uint32_t ip, std::uint16_t port, const void* data, std::size_t size) {
  Datagram d;
  // The callback is copied under the lock and called after the inner block has released it.
  // Calling it inside would deadlock as soon as it used deliver, which locks the same mutex.
  std::function<void(const Datagram&)> after;
  {
    std::lock_guard lk(mutex_);
    Entry* e = find(fd);
    if (!e || failing(Call::sendTo)) return -1;
    if (ip == limitedBroadcast && !e->state.broadcast) {
      errno = EACCES;  // as the kernel refuses a broadcast without SO_BROADCAST
      return -1;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The source is whatever bind and bindToDevice left in the state; an unbound socket sends from
    // address 0 and port 0.
    d = Datagram{fd, e->state.ip, e->state.port, e->state.device, ip, port, {bytes, bytes + size}};
    sent_.push_back(d);
    after = onSend;
  }
  if (after) after(d);
  return long(size);
}

long SocketDouble::recvFrom(int fd, void* data, std::size_t size, std::uint32_t* from, std::uint16_t* fromPort) {
  std::lock_guard lk(mutex_);
  Entry* e = find(fd);
  if (!e || failing(Call::recvFrom)) return -1;
  if (e->inbox.empty()) {
    errno = EAGAIN;
    return -1;
  }
  Datagram d = std::move(e->inbox.front());
  e->inbox.pop_front();
  // As the Linux layer: a datagram longer than the buffer is refused and consumed.
  if (d.bytes.size() > size) {
    errno = EMSGSIZE;
    return -1;
  }
  if (!d.bytes.empty()) std::memcpy(data, d.bytes.data(), d.bytes.size());
  if (from) *from = d.fromIp;
  if (fromPort) *fromPort = d.fromPort;
  return long(d.bytes.size());
}

int SocketDouble::selectReadable(fd_set& readSet, int largest, int timeoutMs) {
  {
    std::lock_guard lk(mutex_);
    if (failing(Call::select)) return -1;
    int ready = 0;
    for (int fd = 0; fd <= largest && fd < FD_SETSIZE; ++fd) {
      if (!FD_ISSET(fd, &readSet)) continue;
      const int at = fd - firstFd;
      // Descriptors that are not open sockets of this double count as not readable and are cleared
      // from the set, without an error.
      const bool readable = at >= 0 && at < int(sockets_.size()) && sockets_[std::size_t(at)].state.open &&
                            !sockets_[std::size_t(at)].inbox.empty();
      if (readable) {
        ++ready;
      } else {
        FD_CLR(fd, &readSet);
      }
    }
    if (ready > 0) return ready;
  }
  // Sleeps without the lock so that another thread can deliver meanwhile. Such a datagram is not
  // reported by this call, which returns 0 with an empty set, but by the next one. A time-out of
  // 3000 ms with idleWaitMs at 5 waits 5 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, idleWaitMs)));
  return 0;
}

std::string SocketDouble::interfaceName(std::uint32_t ifIndex) {
  std::lock_guard lk(mutex_);
  auto it = interfaces.find(ifIndex);
  return it == interfaces.end() ? std::string() : it->second;
}

}  // namespace vxtest
