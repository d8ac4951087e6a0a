#include "common/vxcLog.h"

#include "common/textCopy.h"
#include "common/textEncoding.h"
#include "common/vxcLogSetup.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr std::size_t folderCapacity = 4096;
constexpr const char* logName = "vxc.log";

// One lock for the whole open-write-close of a line, the folder text and the test seams.
std::mutex logLock;
thread_local bool lockHeldHere = false;  // this thread is between vxcLogOpen and vxcLogClose

char logsFolder[folderCapacity];  // UTF-8, "/" separated, ends in "/"; empty: not set yet
int openFd = -1;                  // the open-file slot; -1 outside a line
bool openIsStderr = false;
bool linkRefusalTold = false;  // the refusal of a link at the log's name is on stderr; cleared by an open

vxcReportHook reportHook = nullptr;
void* reportContext = nullptr;
vxcLineSink lineSink = nullptr;
void* lineContext = nullptr;

// Keeps errno as the caller had it: a report must not change what the caller goes on to test.
struct ErrnoKeeper {
  int saved = errno;
  ~ErrnoKeeper() { errno = saved; }
};

void writeAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;  // a failed or short write is ignored: the line is simply incomplete
    data += w;
    n -= static_cast<std::size_t>(w);
  }
}

// Opens "vxc.log" for append into the slot; the caller holds the lock. Until the logs folder is
// known, lines go to stderr and the result is false (no log file was opened).
bool openLocked() {
  if (lineSink != nullptr) {
    openFd = -1;
    openIsStderr = false;
    return true;
  }
  if (logsFolder[0] == 0) {
    openFd = STDERR_FILENO;
    openIsStderr = true;
    return false;
  }
  char path[folderCapacity + 16];
  copyBounded(path, sizeof path, logsFolder);
  appendNarrow(path, sizeof path, logName);
  // A link planted at the log's name is refused, never written through nor its target created: the console
  // runs as root. The log cannot tell of it, so the console's output does, once until the log opens again.
  int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0644);
  if (fd < 0) {
    if (errno == ELOOP && !linkRefusalTold) {
      linkRefusalTold = true;
      char notice[folderCapacity + 96];
      int n = std::snprintf(notice, sizeof notice, "%s is a symbolic link: the console's log is not written there\n",
                            path);
      if (n > 0) writeAll(STDERR_FILENO, notice, std::min(static_cast<std::size_t>(n), sizeof notice - 1));
    }
    return false;
  }
  linkRefusalTold = false;
  // Other writers of this project take the same advisory lock; one that holds the file keeps us
  // out, as the sharing rule of the log demands, and the line is dropped.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  openFd = fd;
  openIsStderr = false;
  return true;
}

void writeLocked(const char* text, std::size_t n) {
  if (lineSink != nullptr) {
    lineSink(lineContext, text, n);
    return;
  }
  if (openFd >= 0) writeAll(openFd, text, n);
}

void closeLocked() {
  if (openFd >= 0 && !openIsStderr) ::close(openFd);  // closing drops the flock too
  openFd = -1;
  openIsStderr = false;
}

// Emits one whole line under the lock. Returns whether the log file was opened.
bool emitLine(const char* line, std::size_t n) {
  std::lock_guard<std::mutex> guard(logLock);
  bool opened = openLocked();
  if (opened || openIsStderr) writeLocked(line, n);
  closeLocked();
  return opened;
}

// "[dd.mm.yyyy hh:mm:ss] " from the local time now.
int formatStamp(char* buf, std::size_t capacity) {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return std::snprintf(buf, capacity, "[%02d.%02d.%d %02d:%02d:%02d] ", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900,
                       t.tm_hour, t.tm_min, t.tm_sec);
}

// Appends the caller's text to the line at `pos`, writing CR and LF as the visible escapes \r
// and \n so that no caller text can end a line early or forge another one. Stops before an
// escape that would not fit whole. Returns the new position.
std::size_t appendEscaped(char* line, std::size_t pos, std::size_t limit, const char* text) {
  for (const char* p = text; *p != 0; ++p) {
    if (*p == '\r' || *p == '\n') {
      if (pos + 2 > limit) break;
      line[pos++] = '\\';
      line[pos++] = (*p == '\r') ? 'r' : 'n';
    } else {
      if (pos + 1 > limit) break;
      line[pos++] = *p;
    }
  }
  return pos;
}

bool buildAndEmit(const char* tag, bool withSource, const char* source, int lineNo, const char* format,
                  std::va_list args) {
  char text[vxcLogLineSize];
  if (format == nullptr) format = "";
  if (std::vsnprintf(text, sizeof text, format, args) < 0) text[0] = 0;

  char line[vxcLogLineSize];
  int prefix = formatStamp(line, sizeof line);
  if (prefix < 0) prefix = 0;
  std::size_t pos = static_cast<std::size_t>(prefix);
  if (withSource) {
    if (source == nullptr) source = "";
    int n = tag != nullptr ? std::snprintf(line + pos, sizeof line - pos, "%20s (%5d): -- %s -- ", source, lineNo, tag)
                           : std::snprintf(line + pos, sizeof line - pos, "%20s (%5d): ", source, lineNo);
    if (n > 0) pos += static_cast<std::size_t>(n);
    // The prefix's own texts (a source name) must not break the line either.
    for (std::size_t i = static_cast<std::size_t>(prefix); i < pos && i < sizeof line - 1; ++i)
      if (line[i] == '\r' || line[i] == '\n') line[i] = ' ';
  }
  // Room for the text: the line holds at most 10239 bytes, of which the last two are always
  // CR LF, so a cut line still ends where it should and the next line starts on its own.
  constexpr std::size_t textLimit = vxcLogLineSize - 1 - 2;
  if (pos > textLimit) pos = textLimit;
  pos = appendEscaped(line, pos, textLimit, text);
  line[pos++] = '\r';
  line[pos++] = '\n';
  line[pos] = 0;

  if (withSource && reportHook != nullptr) {
    std::lock_guard<std::mutex> guard(logLock);
    if (reportHook != nullptr) reportHook(reportContext, tag, source, lineNo, text);
  }
  return emitLine(line, pos);
}

}  // namespace

bool vxcLog(const char* format, ...) {
  ErrnoKeeper keep;
  std::va_list ap;
  va_start(ap, format);
  bool r = buildAndEmit(nullptr, false, nullptr, 0, format, ap);
  va_end(ap);
  return r;
}

bool vxcLogAt(const char* tag, const char* source, int line, const char* format, ...) {
  ErrnoKeeper keep;
  std::va_list ap;
  va_start(ap, format);
  bool r = buildAndEmit(tag, true, source, line, format, ap);
  va_end(ap);
  return r;
}

bool vxcLogError(const char* source, int line) {
  int e = errno;
  return vxcLogAt("ERROR", source, line, VXC_INTERNAL_ERROR, e);
}

void vxcLogHex(const void* data, int length) {
  ErrnoKeeper keep;
  if (data == nullptr || length <= 0) return;
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::lock_guard<std::mutex> guard(logLock);
  if (!openLocked() && !openIsStderr) return;
  for (int offset = 0; offset < length; offset += 16) {
    char row[128];
    int pos = std::snprintf(row, sizeof row, "%08x:", static_cast<unsigned>(offset));
    for (int i = offset; i < length && i < offset + 16; ++i)
      pos += std::snprintf(row + pos, sizeof row - static_cast<std::size_t>(pos), " %02x", bytes[i]);
    appendNarrow(row, sizeof row, "\r\n");
    writeLocked(row, lenBounded(row, sizeof row));
  }
  closeLocked();
}

bool vxcLogOpen() {
  ErrnoKeeper keep;
  if (lockHeldHere) return openFd >= 0 || lineSink != nullptr;
  logLock.lock();
  if (openLocked()) {
    lockHeldHere = true;
    return true;
  }
  // Without a log file the step-by-step form writes nothing, and holds no lock after a false.
  closeLocked();
  logLock.unlock();
  return false;
}

void vxcLogWrite(const char* text) {
  ErrnoKeeper keep;
  if (!lockHeldHere || text == nullptr) return;
  writeLocked(text, std::strlen(text));
}

void vxcLogClose() {
  ErrnoKeeper keep;
  if (!lockHeldHere) return;
  closeLocked();
  lockHeldHere = false;
  logLock.unlock();
}

bool vxcLogAppend(const char* text) {
  ErrnoKeeper keep;
  if (text == nullptr) text = "";
  return emitLine(text, std::strlen(text));
}

void vxcLogSetFolder(const char* folderUtf8) {
  std::lock_guard<std::mutex> guard(logLock);
  logsFolder[0] = 0;
  if (folderUtf8 == nullptr || folderUtf8[0] == 0) return;
  copyBounded(logsFolder, folderCapacity - 1, folderUtf8);
  // Folder texts are built with "\"; the file system wants "/".
  std::size_t n = 0;
  for (; logsFolder[n] != 0; ++n)
    if (logsFolder[n] == '\\') logsFolder[n] = '/';
  if (logsFolder[n - 1] != '/') {
    logsFolder[n] = '/';
    logsFolder[n + 1] = 0;
  }
}

void vxcLogSetFolder(const char16_t* folder) {
  std::string utf8 = wideToUtf8(folder);
  vxcLogSetFolder(utf8.c_str());
}

bool vxcLogPath(char* dst, std::size_t capacity) {
  if (dst == nullptr || capacity == 0) return false;
  std::lock_guard<std::mutex> guard(logLock);
  if (logsFolder[0] == 0) {
    dst[0] = 0;
    return false;
  }
  if (!copyBounded(dst, capacity, logsFolder)) return false;
  std::size_t before = lenBounded(dst, capacity);
  appendNarrow(dst, capacity, logName);
  return lenBounded(dst, capacity) == before + std::strlen(logName);
}

void vxcLogSetReportHook(vxcReportHook hook, void* context) {
  std::lock_guard<std::mutex> guard(logLock);
  reportHook = hook;
  reportContext = context;
}

void vxcLogSetLineSink(vxcLineSink sink, void* context) {
  std::lock_guard<std::mutex> guard(logLock);
  lineSink = sink;
  lineContext = context;
}
