/*
 * Reaches the session's channels over a local seqpacket socket, one connection for each open
 * channel. open connects, checks who the peer is, exchanges the opening message and only then
 * enters the descriptor in a table under a new handle. read, write and close find the descriptor
 * through that table. The lock covers table access alone, so a read that waits does not hold up
 * other channels.
 */
#include "platform/win/vchannel.h"

#include "platform/win/localSocket.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace vxvc {
namespace {

std::mutex tableLock;
std::map<Handle, int> channels;
// Handles count up and are not reused after close, so an old handle finds no entry instead of
// another channel.
Handle nextHandle = 0x7C00;

void setError(int* error, int code) {
  if (error) *error = code;
}

int fdOf(Handle h) {
  std::lock_guard<std::mutex> g(tableLock);
  auto it = channels.find(h);
  return it == channels.end() ? -1 : it->second;
}

}  // namespace

bool dynamicChannelsAvailable() { return std::getenv("VARNEX_VCHANNEL_STATIC") == nullptr; }

Handle open(const char* name, bool dynamic, int* error) {
  const char* path = std::getenv("VARNEX_VCHANNEL");
  if (!name || !*name || !path || !*path) {
    setError(error, errFileNotFound);
    return invalid;
  }
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    setError(error, errFileNotFound);
    return invalid;
  }
  // A terminal's side takes one session at a time: while it serves another, this one waits for it as long as
  // for its answer below, and no longer (the console's periodic exchange opens the channel on its UI thread).
  if (!vxlocal::connectPath(fd, path, 3000)) {
    ::close(fd);
    setError(error, errFileNotFound);
    return invalid;
  }
  ucred cred{};
  socklen_t n = sizeof cred;
  // The peer is checked before the first send, so a process of another user does not even receive
  // the channel name.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &n) != 0 || (cred.uid != 0 && cred.uid != ::geteuid())) {
    ::close(fd);
    setError(error, errAccessDenied);
    return invalid;
  }
  std::string opening(1, dynamic ? 'D' : 'S');
  opening += name;
  std::uint8_t answer = 0;
  pollfd pf{fd, POLLIN, 0};
  if (::send(fd, opening.data(), opening.size(), MSG_NOSIGNAL) != ssize_t(opening.size()) ||
      ::poll(&pf, 1, 3000) != 1 || ::recv(fd, &answer, 1, 0) != 1 || answer != 1) {
    ::close(fd);
    setError(error, errFileNotFound);
    return invalid;
  }
  std::lock_guard<std::mutex> g(tableLock);
  Handle h = nextHandle++;
  channels[h] = fd;
  return h;
}

long read(Handle h, void* data, std::size_t size, std::uint32_t timeoutMs, int* error) {
  int fd = fdOf(h);
  if (fd < 0) {
    setError(error, errInvalidHandle);
    return -1;
  }
  pollfd pf{fd, POLLIN, 0};
  int r;
  do {
    // A timeoutMs of 0xFFFFFFFF becomes -1 here, which poll takes as no limit.
    r = ::poll(&pf, 1, int(timeoutMs));
  } while (r < 0 && errno == EINTR);
  if (r == 0) {
    setError(error, errTimeout);
    return -1;
  }
  // MSG_TRUNC makes recv return the chunk's full length: a 2000-byte chunk read with size 1600
  // gives 2000, which the test below turns into errMoreData.
  ssize_t got = ::recv(fd, data, size, MSG_TRUNC);
  if (got <= 0) {
    setError(error, errBrokenPipe);
    return -1;
  }
  if (std::size_t(got) > size) {
    setError(error, errMoreData);
    return -1;
  }
  return long(got);
}

long write(Handle h, const void* data, std::size_t size, int* error) {
  int fd = fdOf(h);
  if (fd < 0) {
    setError(error, errInvalidHandle);
    return -1;
  }
  ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
  if (n < 0) {
    setError(error, errBrokenPipe);
    return -1;
  }
  return long(n);
}

bool close(Handle h) {
  int fd;
  {
    std::lock_guard<std::mutex> g(tableLock);
    auto it = channels.find(h);
    if (it == channels.end()) return false;
    fd = it->second;
    // The entry goes before the descriptor is closed, so a second close of the handle returns
    // false and cannot hit a reused descriptor number.
    channels.erase(it);
  }
  return ::close(fd) == 0;
}

}  // namespace vxvc
