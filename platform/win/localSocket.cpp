/*
 * Binds and connects Unix sockets through one helper that builds the address and runs the given
 * system call on it. A path too long for sun_path is replaced by a short one through an open
 * descriptor of its folder, which must stay open until the call returns. Both entry points report
 * failure through errno, so it is saved around clean-up calls.
 */
#include "platform/win/localSocket.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace vxlocal {
namespace {

bool fill(sockaddr_un& addr, const std::string& path) {
  // The >= leaves room for the terminating zero: with 108 bytes, 107 characters fit.
  if (path.size() >= sizeof addr.sun_path) return false;
  addr = {};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

template <class Call>
bool atPath(const std::string& path, Call call) {
  // An embedded zero would cut the path short in the system call and reach a different file.
  if (path.empty() || path.find('\0') != std::string::npos) {
    errno = ENOENT;
    return false;
  }
  sockaddr_un addr{};
  if (fill(addr, path)) return call(addr) == 0;
  const std::size_t slash = path.rfind('/');
  // "/a/b/s" splits into "/a/b" and "s", "/s" into "/" and "s", and a bare "s" is looked up in
  // ".".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) {
    errno = ENOENT;
    return false;
  }
  const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  // With descriptor 7 the prefix "/proc/self/fd/7/" takes 16 characters, leaving 91 for the name.
  const bool fits = fill(addr, "/proc/self/fd/" + std::to_string(dir) + "/" + name);
  const int rc = fits ? call(addr) : -1;
  const int e = fits ? errno : ENAMETOOLONG;
  ::close(dir);
  errno = e;
  return rc == 0;
}

}  // namespace

bool bindPath(int fd, const std::string& path) {
  return atPath(path,
                [fd](const sockaddr_un& a) { return ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a); });
}

bool connectPath(int fd, const std::string& path, int timeoutMs) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  // Non-blocking mode makes a full queue return EAGAIN, so the deadline below is kept here and not
  // by the kernel.
  if (!(flags & O_NONBLOCK) && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool connected;
  for (;;) {
    // A Unix socket connects at once or not at all: never "in progress".
    connected = atPath(
        path, [fd](const sockaddr_un& a) { return ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a); });
    // The deadline is tested after the attempt, so a timeout of 0 still tries once. Errors other
    // than EAGAIN end the loop at once.
    if (connected || errno != EAGAIN || std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const int e = errno;
  if (!(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags);
  errno = e;
  return connected;
}

}  // namespace vxlocal
