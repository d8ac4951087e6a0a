/*
 * Carries messages over Unix datagram sockets, with a process-wide table mapping handles to
 * descriptors. Creating a slot goes in a fixed order: check the name, secure the folder, take the
 * name lock, remove any stale socket, bind, then register the handle. Opening only connects and
 * registers. Reads and writes copy the table entry under the mutex and do their socket work
 * outside it, so a waiting reader does not block other handles. Closing takes the entry out of the
 * table first, then gives up the descriptor and, for an owner, the name.
 */
#include "platform/win/mailslot.h"

#include "platform/win/files.h"
#include "platform/win/localSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace mailslot {

namespace {

// A plain record that is copied freely: copies share the descriptors and none closes them. A
// lockFd of 0 or more marks the reading owner; -1 marks a writing end.
struct slot {
  int fd = -1;
  int lockFd = -1;   // owner only
  std::string path;  // owner only: the socket file to remove on close
  std::uint32_t maxMessage = 0;
  std::uint32_t timeoutMs = waitForever;
};

// Guards both gSlots and gNext.
std::mutex gMutex;
std::map<Handle, slot> gSlots;
// Handles count upwards and are not reused after a close, so a stale handle is not found instead
// of reaching a newer slot.
Handle gNext = 0x100;

void setError(int* error, int e) {
  if (error) *error = e;
}

Handle addSlot(slot s) {
  std::lock_guard<std::mutex> lock(gMutex);
  Handle h = gNext++;
  gSlots[h] = std::move(s);
  return h;
}

// Hands out a copy, so a timeout changed during a read takes effect only at the next read.
bool findSlot(Handle h, slot& out) {
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = gSlots.find(h);
  if (it == gSlots.end()) return false;
  out = it->second;
  return true;
}

bool checkPrivate(const std::string& path) {
  struct stat st {};
  // lstat looks at the link itself, so a symbolic link fails the directory test even when it
  // points to a good folder.
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 0002) != 0) return false;
  // 0770 is allowed for a service group; anything writable by others is not.
  return true;
}

// Tries mkdir first and inspects the folder only when it already exists, which leaves no gap
// between a test and the creation. Missing parent folders are not made.
bool ensurePrivate(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  if (errno != EEXIST) return false;
  return checkPrivate(path);
}

constexpr std::string_view kPrefix = "\\\\.\\mailslot\\";

}  // namespace

std::string runtimeFolder() {
  const char* run = std::getenv("VARNEX_RUN");
  std::string r = run && *run ? run : "/run/varnex";
  if (r.back() != '/') r += '/';
  return r;
}

bool privateRuntimeFolder(std::string_view sub, std::string& path) {
  std::string root = runtimeFolder();
  std::string rootNoSlash = root.substr(0, root.size() - 1);
  path.clear();
  // The root is settled before the subfolder, because the subfolder is created inside it.
  if (!ensurePrivate(rootNoSlash)) return false;
  std::string folder = root + std::string(sub);
  if (!sub.empty() && !ensurePrivate(folder)) return false;
  path = sub.empty() ? root : folder + "/";
  return true;
}

std::string socketPath(std::string_view name) {
  if (name.size() <= kPrefix.size()) return {};
  for (std::size_t i = 0; i < kPrefix.size(); ++i) {
    char a = name[i], b = kPrefix[i];
    // Only the prefix is matched without regard to case. The rest keeps its case, so
    // "\\.\MAILSLOT\Boot" ends in "mailslot/Boot".
    if (a >= 'A' && a <= 'Z') a = char(a + 32);
    if (a != b) return {};
  }
  std::string rest(name.substr(kPrefix.size()));
  for (char& c : rest) {
    // A slot name may hold further "\" parts; they become part of one file name.
    if (c == '\\') c = '_';
    if (c == '/' || c == '\0') return {};
  }
  // These two would name the folder itself or its parent instead of a file in it.
  if (rest == "." || rest == "..") return {};
  return runtimeFolder() + "mailslot/" + rest;
}

Handle create(std::string_view name, std::uint32_t maxMessage, std::uint32_t readTimeoutMs, int* error) {
  std::string path = socketPath(name);
  if (path.empty()) {
    setError(error, errInvalidName);
    return invalid;
  }
  std::string folder;
  if (!privateRuntimeFolder("mailslot", folder)) {
    setError(error, errAccessDenied);
    return invalid;
  }
  bool busy = false;
  // The lock must come before the unlink below: holding it shows that no live owner uses the
  // socket file about to be removed.
  int lockFd = takeNameLock(path, &busy);
  if (lockFd < 0) {
    setError(error, busy ? errAlreadyExists : errAccessDenied);
    return invalid;
  }
  ::unlink(path.c_str());  // a stale socket of an owner that died
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || !vxlocal::bindPath(fd, path)) {
    // Saved first, because close and releaseName may overwrite errno before it is translated.
    const int e = errno;
    if (fd >= 0) ::close(fd);
    releaseName(path, lockFd);
    setError(error, e == ENAMETOOLONG ? errInvalidName : errGenFailure);
    return invalid;
  }
  ::chmod(path.c_str(), 0600);
  // A limit of 1000 asks for 1000 * 8 + 4096 = 12096 bytes. Capping the limit at 1 MiB keeps the
  // product at 8392704 at most, well inside an int. The buffer is only ever raised.
  if (maxMessage > 0) {
    // Room for a few messages of the largest size, so that a burst is not lost while the reader works.
    int want = int(std::min<std::uint32_t>(maxMessage, 1u << 20)) * 8 + 4096;
    int have = 0;
    socklen_t len = sizeof have;
    if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &have, &len) == 0 && have < want)
      ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &want, sizeof want);
  }
  setError(error, 0);
  return addSlot(slot{fd, lockFd, path, maxMessage, readTimeoutMs});
}

Handle create(std::u16string_view name, std::uint32_t maxMessage, std::uint32_t readTimeoutMs, int* error) {
  // The temporary UTF-8 string lives until the whole return expression ends, so the view into it
  // stays valid during the call.
  return create(std::string_view(vxfs::toUtf8(name)), maxMessage, readTimeoutMs, error);
}

Handle open(std::string_view name, int* error) {
  std::string path = socketPath(name);
  if (path.empty()) {
    setError(error, errInvalidName);
    return invalid;
  }
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    setError(error, errGenFailure);
    return invalid;
  }
  if (!vxlocal::connectPath(fd, path, 0)) {
    int e = errno;
    ::close(fd);
    // A socket file left by a dead owner refuses the connection, which falls to errFileNotFound
    // just like a missing file.
    setError(error, e == EACCES || e == EPERM ? errAccessDenied : e == ENAMETOOLONG ? errInvalidName : errFileNotFound);
    return invalid;
  }
  setError(error, 0);
  // With no lock and no path, close() on this handle removes no files, and read() rejects it.
  return addSlot(slot{fd, -1, {}, 0, 0});
}

Handle open(std::u16string_view name, int* error) { return open(std::string_view(vxfs::toUtf8(name)), error); }

bool write(Handle h, const void* data, std::uint32_t size, int* error) {
  slot s;
  if (!findSlot(h, s)) {
    setError(error, errInvalidHandle);
    return false;
  }
  // MSG_NOSIGNAL turns a vanished reader into an error instead of SIGPIPE. MSG_DONTWAIT makes a
  // full queue fail with errGenFailure instead of blocking the writer.
  ssize_t n = ::send(s.fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n != ssize_t(size)) {
    int e = errno;
    setError(error, e == ECONNREFUSED || e == ENOENT || e == ENOTCONN ? errFileNotFound : errGenFailure);
    return false;
  }
  setError(error, 0);
  return true;
}

bool read(Handle h, void* data, std::uint32_t size, std::uint32_t* got, int* error) {
  if (got) *got = 0;
  slot s;
  if (!findSlot(h, s) || s.lockFd < 0) {
    setError(error, errInvalidHandle);
    return false;
  }
  for (;;) {
    pollfd p{s.fd, POLLIN, 0};
    // waitForever becomes poll's -1. Other values are capped at 0x7FFFFFFF, since a larger one
    // would turn negative as an int and also mean no limit. The timeout applies to each wait, and
    // the loop may wait again after a dropped message.
    int timeout = s.timeoutMs == waitForever ? -1 : int(std::min<std::uint32_t>(s.timeoutMs, 0x7FFFFFFF));
    int r = ::poll(&p, 1, timeout);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) {
      setError(error, errSemTimeout);
      return false;
    }
    if (r < 0) {
      setError(error, errGenFailure);
      return false;
    }
    char probe;
    // MSG_PEEK leaves the message queued and MSG_TRUNC returns its real length: a 300-byte message
    // gives 300 although only one byte is copied.
    ssize_t len = ::recv(s.fd, &probe, 1, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (len < 0) {
      // Another reader of the same slot may have taken the message since poll, so the loop goes
      // back to waiting.
      if (errno == EAGAIN || errno == EINTR) continue;
      setError(error, errGenFailure);
      return false;
    }
    if (s.maxMessage > 0 && std::uint32_t(len) > s.maxMessage) {
      ::recv(s.fd, &probe, 1, MSG_DONTWAIT);  // over the slot's limit: never delivered
      continue;
    }
    if (std::uint32_t(len) > size) {
      setError(error, errInsufficientBuffer);
      return false;
    }
    ssize_t n = ::recv(s.fd, data, size, MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      setError(error, errGenFailure);
      return false;
    }
    // An empty message is a success with size 0, so callers must tell it from a failure by the
    // return value.
    if (got) *got = std::uint32_t(n);
    setError(error, 0);
    return true;
  }
}

bool setReadTimeout(Handle h, std::uint32_t ms) {
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = gSlots.find(h);
  if (it == gSlots.end()) return false;
  it->second.timeoutMs = ms;
  return true;
}

// The slot's limit is not applied here, so the size may belong to a message that read() will drop.
bool nextMessageSize(Handle h, std::uint32_t* size) {
  slot s;
  if (!findSlot(h, s) || s.lockFd < 0) return false;
  char probe;
  ssize_t len = ::recv(s.fd, &probe, 1, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
  if (len < 0) return false;
  if (size) *size = std::uint32_t(len);
  return true;
}

bool close(Handle h) {
  slot s;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gSlots.find(h);
    if (it == gSlots.end()) return false;
    s = it->second;
    // Erasing under the mutex lets only one of two concurrent closes go on; the other finds no
    // entry and returns false.
    gSlots.erase(it);
  }
  ::close(s.fd);
  if (s.lockFd >= 0) releaseName(s.path, s.lockFd);
  return true;
}

int takeNameLock(const std::string& socketPath, bool* busy) {
  if (busy) *busy = false;
  const std::string lockPath = socketPath + ".lock";
  // The owner that closes removes the lock file while it holds the lock: a file opened just before that is
  // no one's lock any more, and the name's lock is the file now at the path.
  for (int tries = 0; tries < 64; ++tries) {
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    // An flock belongs to the opened file, not the process, so a second create of the same name
    // within one process is refused too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int e = errno;
      ::close(fd);
      if (busy) *busy = e == EWOULDBLOCK;
      return -1;
    }
    struct stat held {
    }, named{};
    // Matching device and inode prove that the locked file is still the one at the path. If the
    // old owner removed inode 10 after it was opened here, the path is now empty or holds another
    // inode, and the loop opens it afresh.
    if (::fstat(fd, &held) == 0 && ::lstat(lockPath.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
      return fd;
    ::close(fd);
  }
  // Reached only when every try locked a file that had been replaced; busy stays false, so
  // create() reports errAccessDenied.
  return -1;
}

void releaseName(const std::string& socketPath, int lockFd) {
  // Both files go while the lock is held, so that no later owner's files are removed.
  if (!socketPath.empty()) {
    ::unlink(socketPath.c_str());
    ::unlink((socketPath + ".lock").c_str());
  }
  // Closing comes last because it drops the lock, after which another process may create both
  // files anew.
  if (lockFd >= 0) ::close(lockFd);  // the name is free once the lock goes
}

}  // namespace mailslot
