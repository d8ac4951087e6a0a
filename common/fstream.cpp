/*
 * Wraps one file or socket descriptor and moves bytes through it in full, looping over short reads
 * and writes. Each opening method gets a new descriptor and hands it to takeDescriptor, which
 * closes the one held before. The flag given to the constructor is never changed later and selects
 * the socket or the file layer in read, writeAll and close, so a stream used for TCP or UDP must
 * be built with true. For files, a failed write is remembered in writeFailed_ until close, which
 * then tells the file layer not to put the new content in place.
 */
#include "common/fstream.h"

#include "common/ipv4Text.h"
#include "common/streamOut.h"
#include "common/textCopy.h"
#include "common/textFormat.h"
#include "common/vxalloc.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"
#include "platform/win/sockets.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// The time connect() waits.
constexpr int kConnectTimeoutMs = 300;
// The "recv() return 0" line is written once per process.
std::atomic<bool> gRecvZeroNotice{true};

void report(int line) { vxcLogError("fstream", line); }

}  // namespace

// The public descriptor is a reference to this object's own fd_, so it follows every change
// without being updated.
fstream::fstream(bool isSocket) : descriptor(fd_), socket_(isSocket) {}

fstream::~fstream() { close(); }

void fstream::rearmRecvNoticeForTests() { gRecvZeroNotice.store(true); }

void fstream::takeDescriptor(int fd, bool) {
  close();
  fd_ = fd;
  // close() returns early for sockets and for an empty stream without clearing this flag, so it is
  // cleared here; a stale true would make the next file's close discard good content.
  writeFailed_ = false;
}

void fstream::attach(int fd) { takeDescriptor(fd, false); }

int fstream::close() {
  if (fd_ == -1) return -1;
  int fd = fd_;
  // The descriptor is forgotten before the layer is asked to close it, so even a failed close
  // leaves the stream empty and it is not closed twice.
  fd_ = -1;
  if (socket_) return vxsock::closeSocket(fd) ? 0 : -1;
  // A file written in replace mode takes its target's place here, unless a write failed.
  bool failed = writeFailed_;
  writeFailed_ = false;
  bool ok = vxfs::close(fd, !failed);
  return ok && !failed ? 0 : -1;
}

bool fstream::closeFile() {
  if (fd_ == -1) return true;
  return close() == 0;
}

// ---------------------------------------------------------------- files

bool fstream::openRead(const char16_t* path) {
  int fd = path ? vxfs::open(std::u16string_view(path), vxfs::OpenMode::read) : -1;
  if (fd < 0) {
    report(339);
    return false;
  }
  // The new file is taken only after it has opened; a failed open leaves the stream holding what
  // it held before.
  takeDescriptor(fd, false);
  return true;
}

bool fstream::openReadRetry(const char16_t* path) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    int fd = path ? vxfs::open(std::u16string_view(path), vxfs::OpenMode::read) : -1;
    if (fd >= 0) {
      takeDescriptor(fd, false);
      return true;
    }
    // The pause also follows the last try, so a failure takes at least 20 * 150 ms = 3 seconds,
    // and a null path waits just as long.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  report(376);
  return false;
}

bool fstream::openWrite(const char16_t* path, bool append) {
  int fd = path ? vxfs::open(std::u16string_view(path), append ? vxfs::OpenMode::append : vxfs::OpenMode::replace) : -1;
  if (fd < 0) {
    report(397);
    return false;
  }
  takeDescriptor(fd, true);
  return true;
}

bool fstream::openWriteIn(const char16_t* folder, const char16_t* name, bool append) {
  char16_t path[1024];
  wcopyBounded(path, 1024, folder ? folder : u"");
  std::size_t n = 0;
  while (path[n]) ++n;
  // Room is needed for the backslash and the terminator: a folder of 1022 units still fits, using
  // places 1022 and 1023, while one of 1023 gets no separator.
  if (n + 2 <= 1024) {
    path[n++] = u'\\';
    path[n] = 0;
  }
  appendWide(path, 1024, name ? name : u"");
  return openWrite(path, append);
}

int fstream::read(void* buffer, int count) {
  if (fd_ == -1 || count < 0) return -1;
  long n = socket_ ? vxsock::recv(fd_, buffer, std::size_t(count)) : vxfs::read(fd_, buffer, std::size_t(count));
  return n < 0 ? -1 : int(n);
}

bool fstream::readAll(void* buffer, int count) {
  if (count <= 0) return count == 0;
  char* p = static_cast<char*>(buffer);
  while (count > 0) {
    int n = read(p, count);
    // End of data counts as failure here. The bytes read so far stay consumed, so the caller
    // cannot simply repeat the call.
    if (n <= 0) return false;
    p += n;
    count -= n;
  }
  return true;
}

std::uint32_t fstream::readU32(int callerLine, const char* callerFile) {
  std::uint32_t v = 0;
  if (fd_ == -1 || !readAll(&v, 4)) {
    vxcLogAt("ERROR", "fstream", 351, "Not enough data in stream in %s line %d.", callerFile ? callerFile : "",
             callerLine);
    // A failed read and a stored zero both give 0; only the log tells them apart.
    return 0;
  }
  return v;
}

void* fstream::readBlock(int callerLine, const char* callerFile) {
  std::uint32_t length = readU32(callerLine, callerFile);
  if (length == 0) return nullptr;
  void* block = vxMalloc(length);
  if (!block) {
    vxcLogAt("ERROR", "fstream", 213, "Failed in %s line %d.", callerFile ? callerFile : "", callerLine);
    return nullptr;
  }
  // A length of 0x80000000 or more becomes negative as an int, so readAll refuses it and the block
  // is freed. Null thus stands for an empty block as well as for a failure.
  if (!readAll(block, int(length))) {
    vxFree(block);
    return nullptr;
  }
  return block;
}

bool fstream::writeAll(const void* buffer, int count) {
  if (count <= 0) return true;
  if (fd_ == -1) return false;
  const char* p = static_cast<const char*>(buffer);
  while (count > 0) {
    long n = socket_ ? vxsock::send(fd_, p, std::size_t(count)) : vxfs::write(fd_, p, std::size_t(count));
    if (n <= 0) {
      // The flag stays set even if later writes succeed, because a file with a gap must not
      // replace the old one.
      writeFailed_ = true;
      return false;
    }
    p += n;
    count -= int(n);
  }
  return true;
}

int fstream::vprintf(const char* format, va_list args) {
  char buf[10240];
  int length = vformatBounded(buf, sizeof buf, format ? format : "", args);
  // Empty output is treated as a failure too: it is reported and 0 is returned.
  if (length <= 0) {
    report(192);
    return length;
  }
  if (!writeAll(buf, int(std::strlen(buf)))) {
    report(195);
    return -1;
  }
  return length;
}

int fstream::printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int r = vprintf(format, args);
  va_end(args);
  return r;
}

bool fstream::writeStream(streamOut& out) {
  const std::uint8_t* begin = out.start;
  std::uint32_t n = out.length();
  // Start and length are taken before the rewind so that it cannot affect them. The stream is
  // rewound whether or not the write succeeds.
  out.rewind();
  return writeAll(begin, int(n));
}

// ---------------------------------------------------------------- TCP

bool fstream::connect(std::uint32_t ip, std::uint16_t port) {
  int s = vxsock::tcpSocket();
  if (s < 0) {
    report(638);
    return false;
  }
  if (!vxsock::connectTimeout(s, ip, port, kConnectTimeoutMs)) {
    // Closing the socket and logging can change errno, so it is saved first and restored for the
    // caller.
    int err = errno;
    vxsock::closeSocket(s);
    char dotted[16];
    ipToText(dotted, ip);
    vxcLog("Connection with %s:%d failed, errno %d.", dotted, int(port), err);
    errno = err;
    return false;
  }
  // Only a connected socket is taken, so a failed connect leaves the former descriptor open. A
  // failure to set no-delay is reported but does not fail the connection.
  takeDescriptor(s, false);
  if (!::setNoDelay(fd_)) report(666);
  return true;
}

bool fstream::connectBlocking(std::uint32_t ip, std::uint16_t port, bool quiet) {
  int s = vxsock::tcpSocket();
  if (s < 0) {
    report(469);
    return false;
  }
  // Unlike connect, this takes the socket before connecting: the former descriptor is closed at
  // once, and after a failure the stream still holds the unconnected socket.
  takeDescriptor(s, false);
  if (vxsock::connectBlocking(fd_, ip, port)) {
    if (!::setNoDelay(fd_)) report(484);
    return true;
  }
  if (!quiet) {
    int err = errno;
    char dotted[16];
    ipToText(dotted, ip);
    vxcLogAt("ERROR", "fstream", 509, "Connection with %s:%d failed, errno %d.", dotted, int(port), err);
  }
  return false;
}

bool fstream::sendAll(const void* buffer, int count) {
  if (fd_ == -1) return false;
  if (count <= 0) return true;
  const char* p = static_cast<const char*>(buffer);
  while (count > 0) {
    long n = vxsock::send(fd_, p, std::size_t(count));
    if (n > 0) {
      p += n;
      count -= int(n);
      continue;
    }
    // A full send buffer on a non-blocking socket is not an error. Each stall may wait up to 1000
    // ms for room, and any progress allows a fresh wait, so the limit is per stall and not for the
    // whole buffer.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      int w = vxsock::waitWritable(fd_, 1000);
      if (w == 1) continue;
      if (w < 0) vxcLog("Close TCP connection while sending data. select() failed, errno %d.", errno);
      else vxcLog("Close stalled TCP connection.");
    } else {
      vxcLog("Close TCP connection while sending data, errno %d.", errno);
    }
    // Part of the data may already have gone out, so the connection is dropped rather than left in
    // the middle of a message.
    close();
    return false;
  }
  return true;
}

bool fstream::recv(void* buffer, int count) {
  if (fd_ == -1) return false;
  if (count <= 0) return true;
  char* p = static_cast<char*>(buffer);
  while (count > 0) {
    long n = vxsock::recv(fd_, p, std::size_t(count));
    if (n == 0) {
      if (gRecvZeroNotice.exchange(false)) vxcLog("recv() return 0. Call once more.");
      // A first 0 gets one more try, and a second 0 closes the connection. Errors get no such
      // retry: a receive time-out (EAGAIN) also closes it, where sendAll would wait.
      n = vxsock::recv(fd_, p, std::size_t(count));
    }
    if (n <= 0) {
      vxcLog("Close TCP connection while receiving data (recv() return %d, errno %d).", int(n), errno);
      close();
      return false;
    }
    p += n;
    count -= int(n);
  }
  return true;
}

int fstream::recvSome(void* buffer) {
  if (fd_ == -1) return -1;
  long n = vxsock::recv(fd_, buffer, 1024);
  if (n < 0) {
    vxcLog("Close TCP connection while receiving data, errno %d.", errno);
    close();
    return -1;
  }
  // A result of 0 is passed on with the descriptor still held; only an error closes it.
  return int(n);
}

bool fstream::sendStream(streamOut& out) {
  const std::uint8_t* begin = out.start;
  std::uint32_t n = out.length();
  out.rewind();
  return sendAll(begin, int(n));
}

bool fstream::listen(std::uint16_t port, int backlog) {
  int s = vxsock::tcpSocket();
  if (s < 0) {
    report(1278);
    return false;
  }
  takeDescriptor(s, false);
  vxsock::setReuseAddress(fd_, true);  // a restarted console must get its port back at once
  // Address 0 binds to all local interfaces. If this or listen fails, the socket stays in the
  // stream until it is closed or replaced.
  if (!vxsock::bind(fd_, 0, port)) {
    report(1298);
    return false;
  }
  if (!vxsock::listen(fd_, backlog)) {
    report(1299);
    return false;
  }
  return true;
}

int fstream::waitReadable(int seconds, int microseconds) {
  if (fd_ == -1) return -1;
  // The layer counts in milliseconds: 1 second and 500000 microseconds give 1500, while anything
  // below 1000 microseconds adds nothing.
  return vxsock::waitReadable(fd_, seconds * 1000 + microseconds / 1000);
}

// ---------------------------------------------------------------- UDP

bool fstream::udpSocket() {
  // The UDP methods call this first, so the socket appears on first use and later calls share it.
  // Any descriptor already held is accepted as it is.
  if (fd_ != -1) return true;
  int s = vxsock::udpSocket();
  if (s < 0) {
    report(1059);
    return false;
  }
  takeDescriptor(s, false);
  return true;
}

bool fstream::sendTo(std::uint32_t ip, std::uint16_t port, const void* data, int length, bool quiet) {
  if (!udpSocket()) {
    report(1066);
    return false;
  }
  // A negative length sends no bytes, and 0 then differs from length, so the call returns false.
  long n = vxsock::sendTo(fd_, ip, port, data, std::size_t(length < 0 ? 0 : length));
  if (n != length) {
    if (!quiet) {
      vxcLogAt("ERROR", "fstream", 1078, "errno %d", errno);
      vxcLogAt("ERROR", "fstream", 1079, "peer 0x%08x, port %d, len %d, fd %d.", ip, int(port), length, fd_);
    }
    return false;
  }
  return true;
}

bool fstream::sendBroadcast(std::uint32_t ip, std::uint32_t mask, std::uint16_t port, const void* data, int length) {
  if (!udpSocket()) {
    report(1088);
    return false;
  }
  // The system refuses a datagram to a broadcast address unless the socket has this option.
  if (!vxsock::setBroadcast(fd_, true)) {
    report(1093);
    return false;
  }
  std::uint32_t target = mask == 0 ? 0xFFFFFFFFu : (ip | ~mask);
  if (vxsock::sendTo(fd_, target, port, data, std::size_t(length < 0 ? 0 : length)) != length) {
    report(1100);
    return false;
  }
  return true;
}

bool fstream::bindUdp(std::uint32_t ip, std::uint16_t port) {
  if (!udpSocket()) {
    report(1106);
    return false;
  }
  if (!vxsock::bind(fd_, ip, port)) {
    report(1124);
    return false;
  }
  return true;
}

int fstream::recvFrom(void* buffer, std::uint32_t* from) {
  if (!udpSocket()) {
    report(1235);
    return -1;
  }
  std::uint32_t sender = 0;
  // A datagram longer than 2048 bytes is refused whole (-1, EMSGSIZE), never handed on cut.
  long n = vxsock::recvFrom(fd_, buffer, 2048, &sender);
  // The sender is stored only when data came; after an empty datagram or an error the caller's
  // variable is unchanged.
  if (n > 0 && from) *from = sender;
  return int(n);
}

// ---------------------------------------------------------------- options

bool setNoDelay(int socket) {
  if (socket < 0) return false;
  if (vxsock::setNoDelay(socket)) return true;
  report(1159);
  return false;
}

bool setRecvTimeout(int socket) {
  if (socket < 0) return false;
  if (vxsock::setRecvTimeoutMs(socket, 3000)) return true;
  report(1143);
  return false;
}

bool setSendTimeout(int socket) {
  if (socket < 0) return false;
  if (vxsock::setSendTimeoutMs(socket, 3000)) return true;
  report(1204);
  return false;
}

bool ensureRecvBuffer(int socket, int minimum) {
  if (socket < 0) return false;
  int size = 0;
  if (!vxsock::recvBufferSize(socket, size)) {
    vxcLog("getsockopt() failed.");
    // An unreadable size is logged but does not count as failure. Otherwise the buffer is only
    // ever raised: with a minimum of 65536, a size of 131072 is left alone.
    return true;
  }
  if (size >= minimum) return true;
  if (vxsock::setRecvBufferSize(socket, minimum)) return true;
  report(1178);
  return false;
}

bool setNonBlocking(int socket, bool on) { return socket >= 0 && vxsock::setNonBlocking(socket, on); }

bool fstream::setRecvTimeout() {
  if (fd_ == -1) return false;
  // The "::" is needed because the member of the same name hides the global function. When that
  // one fails, both it and this method write a report.
  if (::setRecvTimeout(fd_)) return true;
  report(1211);
  return false;
}

bool fstream::setSendTimeout() {
  if (fd_ == -1) return false;
  if (::setSendTimeout(fd_)) return true;
  report(1218);
  return false;
}

bool fstream::setUdpRecvTimeout(std::uint32_t first, std::uint32_t) {
  // Unlike the two methods above, this one creates the socket when none is held.
  if (!udpSocket()) {
    report(1224);
    return false;
  }
  if (vxsock::setRecvTimeoutMs(fd_, first)) return true;
  report(1229);
  return false;
}

bool fstream::setLinger() {
  if (fd_ == -1 || !vxsock::setLingerReset(fd_)) {
    report(851);
    return false;
  }
  return true;
}

bool fstream::setKeepAlive() {
  if (fd_ == -1) {
    report(1307);
    return false;
  }
  if (!vxsock::setKeepAlive(fd_, true, 5000, 500)) {
    report(1331);
    return false;
  }
  return true;
}

bool fstream::setBlocking() { return fd_ != -1 && vxsock::setNonBlocking(fd_, false); }

// ---------------------------------------------------------------- whole-file writers

bool writeTextFile(const char16_t* path, const char* text) {
  fstream f;
  if (!f.openWrite(path, false)) return false;
  std::size_t n = text ? std::strlen(text) : 0;
  // Null text gives a count of 0, which writeAll accepts, so the result is an empty file.
  bool ok = f.writeAll(text, int(n));
  // closeFile() stands first so that it runs even after a failed write; its result counts because
  // the new content takes its place only on closing.
  return f.closeFile() && ok;
}

bool writeTextFileWide(const char16_t* path, const char16_t* text) {
  fstream f;
  if (!f.openWrite(path, false)) return false;
  std::uint8_t buf[4096];
  std::size_t used = 0;
  // The bytes FF FE mark UTF-16 with the low byte first, and the loop writes each unit in that
  // order: U+0413 becomes 13 04. Null or empty text still gives a file with this mark.
  buf[used++] = 0xFF;
  buf[used++] = 0xFE;
  bool ok = true;
  for (const char16_t* p = text ? text : u""; *p && ok; ++p) {
    buf[used++] = std::uint8_t(*p & 0xFF);
    buf[used++] = std::uint8_t(*p >> 8);
    // Two bytes go in at a time and the buffer size is even, so this equality cannot be stepped
    // over: the mark and 2047 units fill exactly 4096 bytes.
    if (used == sizeof buf) {
      ok = f.writeAll(buf, int(used));
      used = 0;
    }
  }
  if (ok && used) ok = f.writeAll(buf, int(used));
  return f.closeFile() && ok;
}
