/*
 * Serves and opens named pipes over local stream sockets, for several threads at once. create()
 * counts an instance in the table of servers, opening the listening socket for the first one;
 * connect() then waits on that socket and gives the instance its client, while open() makes the
 * client's end directly. From there read() and write() carry length-prefixed messages over either
 * end. Two levels of lock guard this: tableLock for the tables and the hook, and each endpoint's
 * io for its descriptors during a transfer or a wait. close() works against both, ending a wait
 * before it frees the descriptors.
 */
#include "platform/win/pipe.h"

#include "platform/win/localSocket.h"
#include "platform/win/mailslot.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vxpipe {
namespace {

constexpr std::string_view kPrefix = "\\\\.\\pipe\\";

void setError(int* error, int code) {
  if (error) *error = code;
}

// The listening side of one pipe name, shared by its instances. It is copied as a plain value and
// closes nothing itself; dropServerIfUnused does that when instances falls to 0.
struct server {
  std::string path;
  int listenFd = -1;
  int lockFd = -1;
  std::uint32_t instances = 0;
};

// One handle's state, owned jointly by the table and the calls under way, so it outlives its
// removal from the table. There is no destructor: close() must close the descriptors.
struct endpoint {
  int fd = -1;       // the connection; -1 while an instance waits
  int wakeFd = -1;   // server instance: wakes a connect() when the instance is closed
  std::string name;  // server instance: the pipe's socket path
  bool isServer = false;
  std::mutex io;  // one reader and one writer at a time per handle
};

// Lock order: connect() holds an endpoint's io when allowedPeer takes tableLock, so io must not be
// taken while tableLock is held, or the two can deadlock.
std::mutex tableLock;
std::condition_variable instanceFreed;
std::map<std::string, server> servers;                  // by socket path
std::map<Handle, std::shared_ptr<endpoint>> endpoints;  // by handle
// Only counts up, so a handle kept after close() is not found again under another endpoint.
Handle nextHandle = 0x5100;
RefusalHook hookFn = nullptr;
void* hookContext = nullptr;

std::shared_ptr<endpoint> find(Handle h) {
  std::lock_guard<std::mutex> g(tableLock);
  auto it = endpoints.find(h);
  return it == endpoints.end() ? nullptr : it->second;
}

// Needs tableLock held by the caller, as it touches both nextHandle and the table.
Handle enter(std::shared_ptr<endpoint> e) {
  Handle h = nextHandle++;
  endpoints.emplace(h, std::move(e));
  return h;
}

// Called with tableLock held.
void dropServerIfUnused(const std::string& path) {
  auto it = servers.find(path);
  if (it == servers.end() || it->second.instances != 0) return;
  ::close(it->second.listenFd);
  mailslot::releaseName(path, it->second.lockFd);  // the socket and lock files go, then the flock
  servers.erase(it);
}

bool openServer(const std::string& path, server& s, int* error) {
  std::string folder;
  if (!mailslot::privateRuntimeFolder("pipe", folder)) {
    setError(error, errAccessDenied);
    return false;
  }
  bool busy = false;  // another process serves this pipe
  // The name lock comes before the unlink below: without it, that unlink could remove the socket
  // file of a process still serving the name.
  const int lockFd = mailslot::takeNameLock(path, &busy);
  if (lockFd < 0) {
    setError(error, errAccessDenied);
    return false;
  }
  ::unlink(path.c_str());  // a socket file left by a server that died
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || !vxlocal::bindPath(fd, path) || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
    // Kept before the clean-up calls, which may overwrite errno.
    int e = errno;
    if (fd >= 0) ::close(fd);
    mailslot::releaseName(path, lockFd);
    setError(error, e == ENOMEM ? errNotEnoughMemory : e == ENAMETOOLONG ? errInvalidName : errAccessDenied);
    return false;
  }
  s.path = path;
  s.listenFd = fd;
  s.lockFd = lockFd;
  return true;
}

// Lets through root and the console's own effective user; a failed credential query also refuses,
// but without calling the hook.
bool allowedPeer(int fd) {
  ucred cred{};
  socklen_t n = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &n) != 0) return false;
  if (cred.uid == 0 || cred.uid == ::geteuid()) return true;
  RefusalHook fn;
  void* ctx;
  {
    // Hook and context are copied as a pair and called after unlocking, so the hook may itself
    // call functions that take tableLock. The waiting instance's io is still held, so the hook
    // must not close that handle.
    std::lock_guard<std::mutex> g(tableLock);
    fn = hookFn;
    ctx = hookContext;
  }
  if (fn) fn(ctx, cred.pid, cred.uid, cred.gid);
  return false;
}

bool readFully(int fd, void* data, std::size_t size) {
  auto* p = static_cast<std::uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::recv(fd, p, size, 0);
    if (n < 0 && errno == EINTR) continue;
    // 0 means the peer closed; a message cut off halfway counts as a failure too.
    if (n <= 0) return false;
    p += n;
    size -= std::size_t(n);
  }
  return true;
}

bool writeFully(int fd, const void* data, std::size_t size) {
  auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL turns a write to a vanished peer into an error instead of a SIGPIPE that could
    // end the process.
    ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= std::size_t(n);
  }
  return true;
}

}  // namespace

std::string socketPath(std::string_view name) {
  // The prefix has 9 characters, so a name needs at least 10. The prefix matches in either case,
  // but the rest keeps its case: "\\.\PIPE\Log" gives "pipe/Log" under the runtime folder.
  if (name.size() <= kPrefix.size()) return {};
  for (std::size_t i = 0; i < kPrefix.size(); ++i) {
    char a = name[i];
    if (a >= 'A' && a <= 'Z') a = char(a + 32);
    if (a != kPrefix[i]) return {};
  }
  std::string rest(name.substr(kPrefix.size()));
  // The rest becomes a single file name: separators would lead to another folder, and a zero byte
  // would cut the path short.
  for (char c : rest)
    if (c == '/' || c == '\\' || c == '\0') return {};
  if (rest == "." || rest == "..") return {};
  return mailslot::runtimeFolder() + "pipe/" + rest;
}

Handle create(std::string_view name, std::uint32_t maxInstances, int* error) {
  std::string path = socketPath(name);
  if (path.empty() || maxInstances == 0) {
    setError(error, errInvalidName);
    return invalid;
  }
  auto e = std::make_shared<endpoint>();
  e->isServer = true;
  e->name = path;
  e->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (e->wakeFd < 0) {
    setError(error, errNotEnoughMemory);
    return invalid;
  }
  // Held from the lookup to enter(), so two threads creating the same name cannot both open a
  // server, and the count matches the table.
  std::lock_guard<std::mutex> g(tableLock);
  auto it = servers.find(path);
  if (it == servers.end()) {
    server s;
    if (!openServer(path, s, error)) {
      ::close(e->wakeFd);
      return invalid;
    }
    it = servers.emplace(path, s).first;
  }
  // The limit is the caller's own and is not stored. With maxInstances 2, the counts 0 and 1 pass
  // and the third create() meets 2 >= 2. A server just opened has 0 and the limit is at least 1,
  // so this exit leaves no server without instances.
  if (it->second.instances >= maxInstances) {
    ::close(e->wakeFd);
    setError(error, errPipeBusy);
    return invalid;
  }
  ++it->second.instances;
  return enter(std::move(e));
}

void (*connectFoundForTests)(Handle h) = nullptr;

bool connect(Handle h, int* error) {
  auto e = find(h);
  if (!e || !e->isServer) {
    setError(error, errInvalidHandle);
    return false;
  }
  // An instance takes one client in its life; for the next one, close it and create another.
  if (e->fd >= 0) {
    setError(error, errPipeConnected);
    return false;
  }
  int listenFd;
  {
    std::lock_guard<std::mutex> g(tableLock);
    auto it = servers.find(e->name);
    if (it == servers.end()) {
      setError(error, errInvalidHandle);
      return false;
    }
    listenFd = it->second.listenFd;
  }
  if (connectFoundForTests) connectFoundForTests(h);
  // Held while waiting: close() signals the wake descriptor before it takes this lock to close the
  // descriptors, so a close that comes at any point of the wait ends it, never one the wait does not watch.
  std::lock_guard<std::mutex> io(e->io);
  // close() may have finished between find() and this lock; it leaves wakeFd at -1.
  if (e->wakeFd < 0) {
    setError(error, errInvalidHandle);
    return false;
  }
  for (;;) {
    pollfd fds[2] = {{listenFd, POLLIN, 0}, {e->wakeFd, POLLIN, 0}};
    int r = ::poll(fds, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    // Tested before accepting, so a close wins over a client that arrives at the same moment.
    if (r < 0 || fds[1].revents) {
      setError(error, errInvalidHandle);
      return false;
    }
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // Passing conditions, such as a client that left before it was accepted: wait for the next
      // one.
      if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED) continue;
      setError(error, errBrokenPipe);
      return false;
    }
    if (!allowedPeer(fd)) {
      ::close(fd);
      continue;
    }
    e->fd = fd;
    return true;
  }
}

bool waitFreeInstance(std::string_view name, std::uint32_t maxInstances, std::uint32_t timeoutMs) {
  std::string path = socketPath(name);
  std::unique_lock<std::mutex> g(tableLock);
  // The condition is tested before waiting, so a timeout of 0 just asks. A name with no server
  // here, including an invalid one, counts as free.
  return instanceFreed.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] {
    auto it = servers.find(path);
    return it == servers.end() || it->second.instances < maxInstances;
  });
}

std::uint32_t instanceCount(std::string_view name) {
  std::string path = socketPath(name);
  std::lock_guard<std::mutex> g(tableLock);
  auto it = servers.find(path);
  return it == servers.end() ? 0 : it->second.instances;
}

Handle open(std::string_view name, int* error) {
  std::string path = socketPath(name);
  if (path.empty()) {
    setError(error, errInvalidName);
    return invalid;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    setError(error, errNotEnoughMemory);
    return invalid;
  }
  // Success does not mean that the server has accepted: its connect() checks the peer later and
  // may still drop it, which then shows up in read() or write().
  if (!vxlocal::connectPath(fd, path, 0)) {
    int e = errno;
    ::close(fd);
    setError(error, e == EACCES || e == EPERM ? errAccessDenied
                    : e == EAGAIN             ? errPipeBusy
                    : e == ENAMETOOLONG       ? errInvalidName
                                              : errFileNotFound);
    return invalid;
  }
  auto ep = std::make_shared<endpoint>();
  ep->fd = fd;
  std::lock_guard<std::mutex> g(tableLock);
  return enter(std::move(ep));
}

bool read(Handle h, void* data, std::uint32_t size, std::uint32_t* got, int* error) {
  // Failures leave 0 here, except errMoreData, which reports the bytes that were copied.
  if (got) *got = 0;
  auto e = find(h);
  if (!e || e->fd < 0) {
    setError(error, errInvalidHandle);
    return false;
  }
  std::lock_guard<std::mutex> g(e->io);
  std::uint8_t header[4];
  if (!readFully(e->fd, header, 4)) {
    setError(error, errBrokenPipe);
    return false;
  }
  std::uint32_t length = std::uint32_t(header[0]) | std::uint32_t(header[1]) << 8 | std::uint32_t(header[2]) << 16 |
                         std::uint32_t(header[3]) << 24;
  // Header bytes 05 01 00 00 give 5 + 256 = 261; with size 200, 200 bytes are copied and 61
  // dropped below. Length 0 skips the copy and succeeds with got = 0.
  std::uint32_t take = length < size ? length : size;
  if (take && !readFully(e->fd, data, take)) {
    setError(error, errBrokenPipe);
    return false;
  }
  if (got) *got = take;
  if (length > size) {
    // The rest of an oversized message is dropped so the next read starts at a message boundary.
    std::uint8_t sink[4096];
    std::uint32_t left = length - size;
    while (left) {
      std::uint32_t n = left < sizeof sink ? left : std::uint32_t(sizeof sink);
      // A peer lost while dropping still yields errMoreData for this message; the next read()
      // reports the break.
      if (!readFully(e->fd, sink, n)) break;
      left -= n;
    }
    setError(error, errMoreData);
    return false;
  }
  return true;
}

bool write(Handle h, const void* data, std::uint32_t size, int* error) {
  auto e = find(h);
  if (!e || e->fd < 0) {
    setError(error, errInvalidHandle);
    return false;
  }
  // Held over header and body, so messages from two threads on one handle do not mix.
  std::lock_guard<std::mutex> g(e->io);
  std::uint8_t header[4] = {std::uint8_t(size), std::uint8_t(size >> 8), std::uint8_t(size >> 16),
                            std::uint8_t(size >> 24)};
  if (!writeFully(e->fd, header, 4) || (size && !writeFully(e->fd, data, size))) {
    setError(error, errNoData);
    return false;
  }
  return true;
}

bool writeRaw(Handle h, const void* data, std::uint32_t size, int* error) {
  auto e = find(h);
  if (!e || e->fd < 0) {
    setError(error, errInvalidHandle);
    return false;
  }
  std::lock_guard<std::mutex> g(e->io);
  if (size && !writeFully(e->fd, data, size)) {
    setError(error, errNoData);
    return false;
  }
  return true;
}

bool close(Handle h) {
  std::shared_ptr<endpoint> e;
  {
    std::lock_guard<std::mutex> g(tableLock);
    auto it = endpoints.find(h);
    if (it == endpoints.end()) return false;
    e = it->second;
    // Later calls no longer find the handle; calls already under way keep the endpoint through
    // their own pointer.
    endpoints.erase(it);
    if (e->isServer) {
      std::uint64_t one = 1;
      // Ends a connect() waiting in poll(), which would otherwise keep io locked and block the
      // lock below.
      [[maybe_unused]] ssize_t w = ::write(e->wakeFd, &one, sizeof one);
      auto s = servers.find(e->name);
      if (s != servers.end() && s->second.instances > 0) --s->second.instances;
      dropServerIfUnused(e->name);
    }
  }
  instanceFreed.notify_all();
  // Makes a blocked recv or send return, so that its thread gives up io; without this, close()
  // could wait as long as the peer stays silent.
  if (e->fd >= 0) ::shutdown(e->fd, SHUT_RDWR);
  // The descriptors close when the last user (a reader still in read()) lets go of the endpoint.
  struct closer {
    static void run(endpoint* p) {
      if (p->fd >= 0) ::close(p->fd);
      if (p->wakeFd >= 0) ::close(p->wakeFd);
    }
  };
  std::lock_guard<std::mutex> io(e->io);
  closer::run(e.get());
  // The -1 values tell a call that found the endpoint earlier that its descriptors are gone,
  // before their numbers are reused.
  e->fd = -1;
  e->wakeFd = -1;
  return true;
}

bool peerUser(Handle h, uid_t* uid) {
  auto e = find(h);
  if (!e || e->fd < 0) return false;
  ucred cred{};
  socklen_t n = sizeof cred;
  if (::getsockopt(e->fd, SOL_SOCKET, SO_PEERCRED, &cred, &n) != 0) return false;
  if (uid) *uid = cred.uid;
  return true;
}

void setRefusalHook(RefusalHook hook, void* context) {
  // One lock for both values, so a refusal does not pair a new hook with an old context. A call
  // already copied may still run after this returns, so the old context must outlive it.
  std::lock_guard<std::mutex> g(tableLock);
  hookFn = hook;
  hookContext = context;
}

}  // namespace vxpipe
