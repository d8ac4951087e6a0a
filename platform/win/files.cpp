/*
 * Turns the console's UTF-16 paths into native ones and does the file work on them with POSIX
 * calls, reporting failure by the return value and errno. An open takes a flock and enters the
 * descriptor in gOpen; write finds the path there and marks a failed entry, and close takes the
 * entry out and, for the replace modes, renames or discards the temporary file. A descriptor from
 * open or openNative must therefore end in this layer's close, not in ::close. Faults planted by
 * failNext are used up by the matching call through takeFault. The first failed write of a thread
 * stays recorded until forgetWriteFailure.
 */
#include "platform/win/files.h"

#include "platform/win/utf.h"
#include "platform/win/writeFailure.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <random>
#include <stdio.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace vxfs {

// ---------------------------------------------------------------- text and paths

std::string toUtf8(std::u16string_view s) { return vxutf::toUtf8(s); }

std::u16string fromUtf8(std::string_view s) { return vxutf::fromUtf8(s); }

// The swap can run on UTF-8 bytes because the bytes of a multi-byte character are all 0x80 or
// higher, so none of them can be mistaken for a backslash.
std::string nativePath(std::u16string_view path) {
  std::string p = toUtf8(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

std::u16string consolePath(std::string_view native) {
  std::u16string p = fromUtf8(native);
  std::replace(p.begin(), p.end(), u'/', u'\\');
  return p;
}

// ---------------------------------------------------------------- fault injection

namespace {

// Not recursive: takeFault locks it itself, so a caller must have let go of it first. That is why
// write and close look up gOpen in a short inner block.
std::mutex gMutex;  // guards the two tables below
// A multimap, so the same operation on the same path can be made to fail several times; each hit
// uses up one entry.
std::multimap<std::pair<Op, std::string>, int> gFaults;

// What close() and write() need to know about a descriptor later. An empty temp marks a plain
// open, which close() has nothing to rename for.
struct openFile {
  std::string path;     // what the caller opened
  std::string temp;     // replace mode: the temporary file that close() renames over path
  bool failed = false;  // a write failed: never commit
};
// Keyed by descriptor number. The kernel hands a number out again as soon as it is closed, so an
// entry must go before ::close, or it could erase that of a file another thread has just opened.
std::map<int, openFile> gOpen;

// Looks for a planted fault and uses it up. On a hit errno holds the planted error, so the caller
// can return failure just as if the system call had failed.
bool takeFault(Op what, const std::string& path) {
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = gFaults.find({what, path});
  if (it == gFaults.end()) return false;
  errno = it->second;
  gFaults.erase(it);
  return true;
}

// Planted and looked-up paths both go through this, so "a/b/" and "a/b" meet on the same key. The
// size check keeps the root "/" from becoming empty.
std::string stripTrailingSlash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// Fault kinds of writeFailure.h, kept in the one table beside failNext's.
constexpr Op kMakeFolder = static_cast<Op>(100);
// Both values lie outside the enumerators of Op, so they cannot collide with a fault planted for
// one of those. An enum class has int beneath it, which makes the cast well defined.
constexpr Op kOpenForWriting = static_cast<Op>(101);

// One record per thread: a failure on a worker thread is not seen by lastWriteFailure on another.
thread_local WriteFailure tFailure;

// Keeps the first failure only: what fails after it (a log line on a full disk) is its consequence.
void noteWriteFailure(const std::string& path, int err) {
  // An error of 0 means "nothing recorded", so a failure that comes without an errno is stored as
  // EIO.
  if (tFailure.error == 0) tFailure = WriteFailure{path, err ? err : EIO};
  errno = err;
}

}  // namespace

// Call it before the work whose failure is wanted; otherwise lastWriteFailure still reports the
// first failure of earlier work on this thread.
void forgetWriteFailure() { tFailure = WriteFailure{}; }

void failNextFolder(std::u16string_view path, int err) { failNext(kMakeFolder, path, err); }

void failNextWriteOpen(std::u16string_view path, int err) { failNext(kOpenForWriting, path, err); }

// Leaves out untouched when nothing failed. The record is not cleared by reading it, so a second
// call gives the same answer.
bool lastWriteFailure(WriteFailure& out) {
  if (tFailure.error == 0) return false;
  out = tFailure;
  return true;
}

void failNext(Op what, std::u16string_view path, int err) {
  std::lock_guard<std::mutex> lock(gMutex);
  gFaults.emplace(std::make_pair(what, stripTrailingSlash(nativePath(path))), err);
}

void clearFaults() {
  std::lock_guard<std::mutex> lock(gMutex);
  gFaults.clear();
}

// ---------------------------------------------------------------- open, write, close

namespace {

// LOCK_NB makes a held lock fail at once instead of waiting. The lock belongs to the open file, so
// closing the descriptor releases it and no unlock call is needed.
bool lockShare(int fd, bool exclusive) {
  if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return true;
  if (errno == EWOULDBLOCK) errno = EBUSY;
  return false;
}

// A temporary file beside the target, created exclusively so that a planted file or link is never reused.
int makeTempBeside(const std::string& target, std::string& tempPath, int flags, unsigned mode) {
  // One generator per thread, so drawing a name needs no lock.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string base = target;
  auto slash = base.rfind('/');
  // The temporary file must share the target's folder, since rename cannot cross file systems. For
  // "a/b.txt" the folder is "a/" and the name "b.txt", which gives "a/.b.txt.<16 hex digits>.tmp".
  std::string folder = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? base : base.substr(slash + 1);
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[32];
    // isReplacementTemporaryName recognises exactly this form, so the two must change together.
    // The suffix takes 1 + 16 + 4 = 21 characters and a terminator, which fits the buffer.
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(rng()));
    tempPath = folder + "." + name + suffix;
    int fd = ::open(tempPath.c_str(), flags, mode);
    if (fd >= 0) return fd;
    // Only a name already taken is worth another draw; any other error would come back each time.
    // After 16 taken names errno is still EEXIST.
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// What a mode opens: the flags of its open(2) (for the replace modes, of the temporary file) and the mode of a
// file it makes. The share lock is read from the flags, so a new mode cannot take a lock that does not fit
// what it does: one that opens for reading only shares, one that may write excludes.
struct modeDescription {
  int flags;
  mode_t created;
};

modeDescription describe(OpenMode mode) {
  switch (mode) {
    case OpenMode::read: return {O_RDONLY | O_CLOEXEC, 0};
    case OpenMode::readNoLink: return {O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0};
    case OpenMode::append: return {O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666};
    // Not O_TRUNC: the file may only be emptied once its lock is ours.
    case OpenMode::truncate: return {O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666};
    case OpenMode::existing: return {O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0};
    case OpenMode::createNew: return {O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666};
    case OpenMode::createPrivate: return {O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600};
    case OpenMode::replace: return {O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666};
    case OpenMode::replacePrivate: return {O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600};
  }
  return {O_WRONLY, 0};  // not a mode of the enumeration: the strict lock
}

// O_RDONLY is 0 on Linux and cannot be tested as a bit, so the access mode is masked out and
// compared.
bool opensForWriting(OpenMode mode) { return (describe(mode).flags & O_ACCMODE) != O_RDONLY; }

// The open itself; openNative notes a failure of one that writes.
int openUnrecorded(const std::string& path, OpenMode mode) {
  // The general open fault is tried first and hits any mode. A fault from failNextWriteOpen is
  // looked for only when the mode writes, so a read of the same path in between does not use it
  // up.
  if (takeFault(Op::open, stripTrailingSlash(path))) return -1;
  if (opensForWriting(mode) && takeFault(kOpenForWriting, stripTrailingSlash(path))) return -1;
  const modeDescription how = describe(mode);
  int fd = -1;
  openFile entry;
  entry.path = path;
  switch (mode) {
    case OpenMode::replace:
    case OpenMode::replacePrivate: {
      struct stat st {};
      // Refused now, because the rename over a folder would fail only in close(), after all the
      // data had been written.
      if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return -1;
      }
      // The new file is never more open than the one it becomes: a private file is 0600 from its creation
      // on, and the replacement of an existing file starts as its owner's alone and only then takes the old
      // file's mode (a key file made private once stays private through every later write). Only a new file
      // of the ordinary kind is made with the usual mode. A mode narrowed after creation would leave a window
      // in which another user opens the file and reads all that is written to it later.
      const bool existed = mode == OpenMode::replace && ::stat(path.c_str(), &st) == 0;
      // An existing 0640 file gives want 0640 with the temporary file made as 0600 and widened
      // below. For a new ordinary file the kernel applies the umask to 0666, and no fchmod
      // follows.
      const mode_t want = mode == OpenMode::replacePrivate ? 0600 : existed ? (st.st_mode & 07777) : how.created;
      fd = makeTempBeside(path, entry.temp, how.flags, existed ? 0600 : how.created);
      struct stat made {};
      // fchmod is not subject to the umask, so the old file's mode is carried over exactly. The
      // comparison skips the call when the bits already agree.
      if (fd >= 0 && (mode == OpenMode::replacePrivate || existed) && ::fstat(fd, &made) == 0 &&
          (made.st_mode & 07777) != want)
        ::fchmod(fd, want);
      break;
    }
    default: fd = ::open(path.c_str(), how.flags, how.created); break;
  }
  if (fd < 0) return -1;
  // In the replace modes this locks the temporary file, not the target, so readers of the old file
  // neither block the write nor are blocked by it.
  if (!lockShare(fd, (how.flags & O_ACCMODE) != O_RDONLY)) {
    // Kept aside because the close and unlink that follow may overwrite errno, and the caller has
    // to see EBUSY.
    int err = errno;
    ::close(fd);
    if (!entry.temp.empty()) ::unlink(entry.temp.c_str());
    errno = err;
    return -1;
  }
  if (mode == OpenMode::truncate && ::ftruncate(fd, 0) != 0) {
    int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  std::lock_guard<std::mutex> lock(gMutex);
  // Assigns rather than inserts, so an entry left under a reused descriptor number is replaced and
  // its path cannot be taken for this file's.
  gOpen[fd] = std::move(entry);
  return fd;
}

}  // namespace

bool isReplacementTemporaryName(std::u16string_view name, std::u16string* target) {
  constexpr std::u16string_view tail = u".tmp";
  constexpr std::size_t digits = 16;
  // "." + at least one character + "." + digits + ".tmp"
  if (name.size() < 1 + 1 + 1 + digits + tail.size() || name.front() != u'.' || !name.ends_with(tail)) return false;
  // The position of the dot before the digits, counted from the end since the target's name may
  // hold dots itself. ".a.0123456789abcdef.tmp" has 23 units, so dot is 23 - 4 - 16 - 1 = 2 and
  // the target is "a".
  const std::size_t dot = name.size() - tail.size() - digits - 1;
  if (name[dot] != u'.') return false;
  for (std::size_t i = dot + 1; i < dot + 1 + digits; ++i) {
    const char16_t c = name[i];
    // Lower-case digits only, as %016llx prints them.
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
  }
  if (target) *target = std::u16string(name.substr(1, dot - 1));
  return true;
}

int openNative(const std::string& path, OpenMode mode) {
  const int fd = openUnrecorded(path, mode);
  // Only opens that write are recorded; a missing file met by a reader is no write failure.
  if (fd < 0 && opensForWriting(mode)) noteWriteFailure(path, errno);
  return fd;
}

int open(std::u16string_view path, OpenMode mode) { return openNative(nativePath(path), mode); }

// Looks up the path the descriptor was opened with, to match faults and name the file in a failure
// record. A descriptor not in gOpen is simply written to. A short count is no failure: the caller
// writes the rest, as writeFileAtomic does.
long write(int fd, const void* data, std::size_t size) {
  std::string path;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gOpen.find(fd);
    if (it != gOpen.end()) path = it->second.path;
  }
  if (!path.empty() && takeFault(Op::write, stripTrailingSlash(path))) {
    int err = errno;
    {
      std::lock_guard<std::mutex> lock(gMutex);
      auto it = gOpen.find(fd);
      // Found anew because the lock was released in between. The flag makes close() drop the
      // temporary file even when it is asked to commit.
      if (it != gOpen.end()) it->second.failed = true;
    }
    noteWriteFailure(path, err);
    return -1;
  }
  ssize_t n = ::write(fd, data, size);
  if (n < 0) {
    int err = errno;
    {
      std::lock_guard<std::mutex> lock(gMutex);
      auto it = gOpen.find(fd);
      if (it != gOpen.end()) it->second.failed = true;
    }
    if (!path.empty()) noteWriteFailure(path, err);
    errno = err;
  }
  return static_cast<long>(n);
}

long read(int fd, void* data, std::size_t size) { return static_cast<long>(::read(fd, data, size)); }

long readAt(int fd, void* data, std::size_t size, std::uint64_t offset) {
  return static_cast<long>(::pread(fd, data, size, off_t(offset)));
}

// Uses the same Op::write faults as write, matched by the path the descriptor was opened with; a
// descriptor not in gOpen goes straight to pwrite.
long writeAt(int fd, const void* data, std::size_t size, std::uint64_t offset) {
  std::string path;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gOpen.find(fd);
    if (it != gOpen.end()) path = it->second.path;
  }
  if (!path.empty() && takeFault(Op::write, stripTrailingSlash(path))) return -1;
  return static_cast<long>(::pwrite(fd, data, size, off_t(offset)));
}

bool setSize(int fd, std::uint64_t size) { return ::ftruncate(fd, off_t(size)) == 0; }

bool flush(int fd) { return ::fsync(fd) == 0; }

bool flushPath(std::u16string_view path) {
  // Opened directly, not through openNative, so it takes no share lock and cannot be refused
  // because a writer holds the file. Linux allows fsync on a descriptor opened for reading, which
  // is the only way to open a folder.
  const int fd = ::open(nativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  const int why = errno;
  ::close(fd);
  errno = why;
  return ok;
}

// The entry leaves gOpen before the descriptor is closed. For a plain open commit has no effect;
// for a replace mode it decides between renaming the temporary file and removing it.
bool close(int fd, bool commit) {
  openFile entry;
  bool known = false;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gOpen.find(fd);
    if (it != gOpen.end()) {
      entry = std::move(it->second);
      gOpen.erase(it);
      known = true;
    }
  }
  if (!known || entry.temp.empty()) return ::close(fd) == 0;
  // Replace mode: the data must be on disk before the rename makes it the file others read.
  bool good = commit && !entry.failed && ::fsync(fd) == 0;
  int err = errno;
  ::close(fd);
  if (good) {
    // The fault is matched against the target's path, the one the caller knows, not the random
    // temporary name.
    if (takeFault(Op::rename, stripTrailingSlash(entry.path))) {
      err = errno;
      good = false;
    } else if (::rename(entry.temp.c_str(), entry.path.c_str()) != 0) {
      err = errno;
      good = false;
    }
  } else if (entry.failed || commit) {
    // A failed commit must not report errno 0, which would read as success.
    if (err == 0) err = EIO;
  }
  if (!good) ::unlink(entry.temp.c_str());
  // Giving up with commit false is what the caller asked for, so it returns true and is not
  // recorded as a failure.
  if (!good && commit) {
    noteWriteFailure(entry.path, err);
    return false;
  }
  return true;
}

bool writeFileAtomic(std::u16string_view path, const void* data, std::size_t size, bool ownerOnly) {
  int fd = open(path, ownerOnly ? OpenMode::replacePrivate : OpenMode::replace);
  if (fd < 0) return false;
  const char* p = static_cast<const char*>(data);
  // Goes on after short writes until nothing is left. With size 0 the loop is skipped and an empty
  // file replaces the target.
  while (size > 0) {
    long n = write(fd, p, size);
    // A count of 0 is treated as EIO, since trying again without progress could loop for ever.
    if (n <= 0) {
      int err = n < 0 ? errno : EIO;
      // Removes the temporary file and leaves the target as it was. errno is put back afterwards
      // because this cleanup may change it.
      close(fd, false);
      errno = err;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return close(fd, true);
}

// Use out only when the result is true: after a read error it still holds the bytes read before
// it.
bool readFile(std::u16string_view path, std::string& out) {
  out.clear();
  int fd = open(path, OpenMode::read);
  if (fd < 0) return false;
  char buf[65536];
  for (;;) {
    long n = read(fd, buf, sizeof buf);
    if (n < 0) {
      int err = errno;
      close(fd);
      errno = err;
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return true;
}

// ---------------------------------------------------------------- mapping

bool map(std::u16string_view path, Mapping& out) {
  out = Mapping{};
  std::string native = nativePath(path);
  if (takeFault(Op::map, stripTrailingSlash(native))) return false;
  int fd = openNative(native, OpenMode::read);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    close(fd);
    errno = err;
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    close(fd);
    errno = EISDIR;
    return false;
  }
  // The descriptor stays open as long as the mapping, because closing it would release the shared
  // lock. unmap closes it.
  out.fd = fd;
  out.size = static_cast<std::size_t>(st.st_size);
  // mmap refuses a length of 0, so an empty file succeeds with data null and only the descriptor
  // held.
  if (out.size == 0) return true;
  void* p = ::mmap(nullptr, out.size, PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    int err = errno;
    close(fd);
    out = Mapping{};
    errno = err;
    return false;
  }
  out.data = static_cast<const std::uint8_t*>(p);
  return true;
}

// Handles an empty file's mapping (no data, open descriptor) as well as a default one. Resetting m
// makes a second call harmless.
void unmap(Mapping& m) {
  if (m.data) ::munmap(const_cast<std::uint8_t*>(m.data), m.size);
  if (m.fd >= 0) close(m.fd);
  m = Mapping{};
}

// ---------------------------------------------------------------- enumeration

namespace {
// Folds ASCII letters only, and to upper case. The direction affects sorting: "_" (0x5F) comes
// after "A" to "Z" but before "a" to "z", so here it sorts after every letter.
char16_t foldUnit(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }
}  // namespace

int compareNames(std::u16string_view a, std::u16string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    char16_t x = foldUnit(a[i]), y = foldUnit(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // With equal beginnings the shorter name comes first: "ab" before "ABC".
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

bool maskMatches(std::u16string_view mask, std::u16string_view name) {
  // "*.*" would otherwise demand a dot and miss names without an extension.
  if (mask == u"*" || mask == u"*.*") return true;
  const std::size_t M = mask.size(), N = name.size();
  // A run of "?" just before a "." or at the end of the mask may stop short where the name has a "." or
  // ends, as the Windows listing does: "?.?.??" lists the version folder "6.2.7" as well as "6.2.79".
  std::vector<bool> mayStop(M + 1, false);
  for (std::size_t m = M; m-- > 0;)
    if (mask[m] == u'?') mayStop[m] = m + 1 == M || mask[m + 1] == u'.' || mayStop[m + 1];
  // fits[m * (N + 1) + n]: mask[m..] matches name[n..]; filled from the ends backwards.
  std::vector<char> fits((M + 1) * (N + 1), 0);
  auto at = [&](std::size_t m, std::size_t n) -> char& { return fits[m * (N + 1) + n]; };
  // An empty rest of the mask matches an empty rest of the name; every other match is built on
  // this cell.
  at(M, N) = 1;
  for (std::size_t m = M; m-- > 0;) {
    // n also runs downwards, since "*" needs the cell for n + 1 in the same row. Each cell is
    // filled once, so a mask with many "*" costs no more than the table's size.
    for (std::size_t n = N + 1; n-- > 0;) {
      const bool more = n < N;
      bool ok;
      // "*" either ends here, leaving the rest of the mask for name[n..], or takes one more unit
      // and stays.
      if (mask[m] == u'*') ok = at(m + 1, n) || (more && at(m, n + 1));
      else if (mask[m] == u'?')
        ok = (more && at(m + 1, n + 1)) || (mayStop[m] && (!more || name[n] == u'.') && at(m + 1, n));
      else ok = more && foldUnit(mask[m]) == foldUnit(name[n]) && at(m + 1, n + 1);
      at(m, n) = ok;
    }
  }
  return at(0, 0);
}

bool list(std::u16string_view folder, std::u16string_view mask, std::vector<DirEntry>& out) {
  out.clear();
  const std::string native = folder.empty() ? std::string(1, '.') : nativePath(folder);
  int dfd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return false;
  // On success the stream owns dfd and closedir closes it; only when this fails must dfd be closed
  // by hand.
  DIR* d = ::fdopendir(dfd);
  if (!d) {
    int err = errno;
    ::close(dfd);
    errno = err;
    return false;
  }
  while (struct dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    DirEntry entry;
    entry.name = fromUtf8(e->d_name);
    if (!maskMatches(mask, entry.name)) continue;
    struct stat st {};
    // Asks by the raw bytes of the name, not by entry.name, whose invalid bytes have become U+FFFD
    // and would no longer find the file. Links are not followed, so a link reports its own size
    // and time.
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // vanished meanwhile
    entry.isLink = S_ISLNK(st.st_mode);
    entry.isDir = S_ISDIR(st.st_mode);
    entry.size = static_cast<std::uint64_t>(st.st_size);
    entry.mtimeNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    out.push_back(std::move(entry));
  }
  ::closedir(d);
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) {
    int c = compareNames(a.name, b.name);
    // Names that differ only in case compare as 0, so the exact units decide. Without this their
    // order could change from one listing to the next.
    return c != 0 ? c < 0 : a.name < b.name;
  });
  return true;
}

// ---------------------------------------------------------------- attributes and times

Kind stat(std::u16string_view path) {
  struct stat st {};
  // Any failure counts as missing, a folder on the way that may not be searched included.
  if (::lstat(nativePath(path).c_str(), &st) != 0) return Kind::missing;
  if (S_ISDIR(st.st_mode)) return Kind::folder;
  if (S_ISREG(st.st_mode)) return Kind::file;
  return Kind::other;
}

// Follows links, so a link whose target is gone does not exist here, while stat() reports it as
// Kind::other.
bool exists(std::u16string_view path) { return ::access(nativePath(path).c_str(), F_OK) == 0; }

bool lastWriteTime(std::u16string_view path, std::int64_t& ns) {
  struct stat st {};
  if (::stat(nativePath(path).c_str(), &st) != 0) return false;
  // Widened to 64 bits before the multiplication: 2 s and 5 ns become 2000000005.
  ns = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

bool changeTime(std::u16string_view path, std::int64_t& ns) {
  struct stat st {};
  if (::stat(nativePath(path).c_str(), &st) != 0) return false;
  ns = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return true;
}

bool setLastWriteTime(std::u16string_view path, std::int64_t ns) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  // Leaves the access time as it is.
  times[0].tv_nsec = UTIME_OMIT;
  if (ns < 0) {
    times[1].tv_sec = 0;
    times[1].tv_nsec = UTIME_NOW;
  } else {
    // 1500000000 splits into 1 s and 500000000 ns. ns is not negative here, so the remainder stays
    // within the 0 to 999999999 that utimensat accepts.
    times[1].tv_sec = ns / 1000000000;
    times[1].tv_nsec = ns % 1000000000;
  }
  return ::utimensat(AT_FDCWD, nativePath(path).c_str(), times, 0) == 0;
}

std::int64_t nowNs() {
  // The wall clock, so the value can be compared with file times. It may jump when the system's
  // clock is set, so it does not suit measuring durations.
  struct timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

Kind statTarget(std::u16string_view path, std::uint64_t* size) {
  struct stat st {};
  if (::stat(nativePath(path).c_str(), &st) != 0) return Kind::missing;
  // Set for whatever exists, folders included; untouched when the result is Kind::missing.
  if (size) *size = static_cast<std::uint64_t>(st.st_size);
  if (S_ISDIR(st.st_mode)) return Kind::folder;
  if (S_ISREG(st.st_mode)) return Kind::file;
  return Kind::other;
}

bool permissions(std::u16string_view path, unsigned& mode) {
  struct stat st {};
  if (::stat(nativePath(path).c_str(), &st) != 0) return false;
  // Drops the file type bits: 0100644 becomes 0644.
  mode = st.st_mode & 07777;
  return true;
}

bool setPermissions(std::u16string_view path, unsigned mode) { return ::chmod(nativePath(path).c_str(), mode) == 0; }

bool executable(std::u16string_view path) { return ::access(nativePath(path).c_str(), X_OK) == 0; }

// ---------------------------------------------------------------- symbolic links

bool resolve(std::u16string_view path, std::u16string& out) {
  // With a null buffer realpath allocates the result, which must be freed once consolePath has
  // copied it.
  char* real = ::realpath(nativePath(path).c_str(), nullptr);
  if (!real) return false;
  out = consolePath(real);
  std::free(real);
  return true;
}

bool linkText(std::u16string_view path, std::u16string& out) {
  char text[4096];
  const ssize_t n = ::readlink(nativePath(path).c_str(), text, sizeof text - 1);
  if (n < 0) return false;
  // readlink adds no terminator, so its count gives the text's length.
  out = consolePath(std::string_view(text, std::size_t(n)));
  return true;
}

bool makeLink(std::u16string_view text, std::u16string_view path) {
  // The text is stored without a check of what it names, so the link may dangle. Only path loses
  // its trailing slash, as symlink cannot make a new name that ends in one.
  return ::symlink(nativePath(text).c_str(), stripTrailingSlash(nativePath(path)).c_str()) == 0;
}

// ---------------------------------------------------------------- changing the tree

bool makeFolder(std::u16string_view path, unsigned mode) {
  const std::string p = stripTrailingSlash(nativePath(path));
  // A planted fault skips mkdir and leaves its error in errno, so both kinds of failure take the
  // same way below.
  if (!takeFault(kMakeFolder, p) && ::mkdir(p.c_str(), mode) == 0) return true;
  // A folder already there is the caller's question, not a failed write.
  if (errno != EEXIST) noteWriteFailure(p, errno);
  return false;
}

bool makeFolders(std::u16string_view path, unsigned mode) {
  std::string p = stripTrailingSlash(nativePath(path));
  if (p.empty()) {
    errno = ENOENT;
    return false;
  }
  // Starts at 1 so that the leading "/" is not itself made. "/a/b" gives "/a" at i = 2 and "/a/b"
  // at i = 4.
  for (std::size_t i = 1; i <= p.size(); ++i) {
    if (i != p.size() && p[i] != '/') continue;
    std::string part = p.substr(0, i);
    // EEXIST is accepted at each level, which also covers another process making the same folder
    // at the same moment.
    if (takeFault(kMakeFolder, part) || (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST)) {
      noteWriteFailure(part, errno);
      return false;
    }
  }
  struct stat st {};
  // EEXIST may have come from a file at that path, so the end result is checked. stat follows
  // links, and a link to a folder will do.
  if (::stat(p.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

bool renameNoReplace(std::u16string_view from, std::u16string_view to) {
  std::string src = stripTrailingSlash(nativePath(from)), dst = stripTrailingSlash(nativePath(to));
  if (takeFault(Op::rename, src) || takeFault(Op::rename, dst)) return false;
  // The kernel checks for the target and renames in one step, so a file that appears meanwhile is
  // not overwritten, as it could be after a separate exists().
  return ::syscall(SYS_renameat2, AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), 1u /* RENAME_NOREPLACE */) == 0;
}

bool replace(std::u16string_view from, std::u16string_view to) {
  std::string src = stripTrailingSlash(nativePath(from)), dst = stripTrailingSlash(nativePath(to));
  if (takeFault(Op::rename, src) || takeFault(Op::rename, dst)) return false;
  return ::rename(src.c_str(), dst.c_str()) == 0;
}

bool removeFile(std::u16string_view path) {
  std::string p = stripTrailingSlash(nativePath(path));
  if (takeFault(Op::remove, p)) return false;
  return ::unlink(p.c_str()) == 0;
}

bool removeFolder(std::u16string_view path) {
  std::string p = stripTrailingSlash(nativePath(path));
  if (takeFault(Op::remove, p)) return false;
  return ::rmdir(p.c_str()) == 0;
}

// Counts UTF-16 units: 258 pass and 259 do not. A whole path of that length is refused too, since
// it cannot be told from a cut one.
bool isCutPath(std::u16string_view path) { return path.size() >= 259; }

bool makeUniqueFile(std::u16string_view path, std::u16string& made) {
  std::string name = nativePath(path) + ".XXXXXX";
  // Fills in the X's inside name itself, so made is taken from name afterwards. The empty file
  // stays behind, unlocked, for the caller to use or remove.
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  made = consolePath(name);
  return true;
}

namespace {

// Empties the folder open at dfd; every entry is handled relative to its folder's descriptor, so a folder
// swapped for a link while we work is never entered.
bool emptyFolderAt(int dfd, const std::string& shownPath) {
  // Takes over dfd: it is closed on every way out, so the caller must not close it.
  DIR* d = ::fdopendir(dfd);
  if (!d) {
    ::close(dfd);
    return false;
  }
  bool good = true;
  // Names are gathered first, because removing entries while readdir is still running may make it
  // skip some.
  std::vector<std::string> names;
  while (struct dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  for (const std::string& name : names) {
    std::string child = shownPath + "/" + name;
    if (takeFault(Op::remove, child)) {
      // One entry that cannot be removed does not stop the rest; the result only turns false.
      good = false;
      continue;
    }
    struct stat st {};
    // An entry that cannot be examined is passed over without counting as a failure; if it is
    // still there, removing the folder itself fails.
    if (::fstatat(dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // O_NOFOLLOW covers the moment since fstatat: a folder swapped for a link in between fails
      // to open instead of being entered.
      int sub = ::openat(dirfd(d), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      // The order matters: the subfolder is emptied, and sub closed by that call, before its own
      // entry can be removed.
      if (sub < 0 || !emptyFolderAt(sub, child) || ::unlinkat(dirfd(d), name.c_str(), AT_REMOVEDIR) != 0) good = false;
    } else if (::unlinkat(dirfd(d), name.c_str(), 0) != 0) {
      good = false;
    }
  }
  int err = errno;
  ::closedir(d);
  errno = err;
  return good;
}

}  // namespace

bool removeTree(std::u16string_view path) {
  std::string p = stripTrailingSlash(nativePath(path));
  bool dotDot = false;
  for (std::size_t i = 0; i < p.size();) {
    std::size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    // Compares whole parts, so "a/../b" is refused while a name such as "a..b" is allowed.
    if (p.compare(i, j - i, "..") == 0) dotDot = true;
    i = j + 1;
  }
  // Nothing has been touched yet at this point. The length is taken from the path as passed, since
  // a cut shows in UTF-16 units, not in the converted and trimmed bytes.
  if (p.empty() || p == "/" || dotDot || isCutPath(path)) {
    errno = EINVAL;
    return false;
  }
  if (takeFault(Op::remove, p)) return false;
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return ::unlink(p.c_str()) == 0;  // a link or a file: only the entry goes
  int dfd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dfd < 0) return false;
  // On failure the folder stays with whatever could not be removed; what was already deleted is
  // not brought back.
  if (!emptyFolderAt(dfd, p)) return false;
  return ::rmdir(p.c_str()) == 0;
}

}  // namespace vxfs
