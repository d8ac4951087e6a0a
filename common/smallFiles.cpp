/*
 * Reads and writes small files that hold one value: a number, an IPv4 address or a line of text.
 * The number readers come together in readNumberFile, where -1 stands for failure, so a file that
 * holds -1 looks the same to the caller. The narrow line readers share narrowFirstLine, and
 * readIPFile parses what it delivers. The wide reader takes UTF-16 with or without a byte order
 * mark.
 */
#include "common/smallFiles.h"

#include "common/fileio.h"
#include "common/fstream.h"
#include "common/ipv4Text.h"
#include "common/textCopy.h"
#include "common/textFormat.h"
#include "common/textNumbers.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <string>
#include <thread>

namespace {

// These lines go to the log under the source name "misc3".
void report(int line) { vxcLogError("misc3", line); }

// The whole text as one hexadecimal number with an optional sign right before its digits and blanks around
// it. A number past 32 bits is refused, not wrapped.
bool parseHexWhole(const char* s, int* out) {
  const char* sign = s + std::strspn(s, " \t");
  // "+1F" goes on to the parser, "+ 1F" is refused here.
  if ((*sign == '+' || *sign == '-') && (sign[1] == ' ' || sign[1] == '\t')) return false;
  std::uint32_t v = 0;
  if (parseHexNarrow(s, &v) != parseWhole) return false;
  const char* digits = s + std::strspn(s, " \t+-");
  // Leading zeros do not count towards the eight digits: "000000001F" passes with two, "1FFFFFFFF"
  // fails with nine. FFFFFFFF passes and comes out as -1.
  digits += std::strspn(digits, "0");
  if (std::strspn(digits, "0123456789abcdefABCDEF") > 8) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

// Without wait, a file that is missing, unreadable or empty gives -1 and no log line. With wait,
// opening goes through openReadRetry, an empty file is read again, and failures are reported.
int readNumberFile(bool decimal, bool wait, const char16_t* path) {
  char text[64] = {};
  long got = 0;
  std::u16string p = path ? path : u"";
  if (!wait) {
    int fd = vxfs::open(p, vxfs::OpenMode::read);
    if (fd < 0) return -1;
    // One byte of the buffer stays free for the NUL, so text past 63 bytes is not seen.
    got = vxfs::read(fd, text, 63);
    vxfs::close(fd);
    if (got <= 0) return -1;
  } else {
    fstream f;
    if (!f.openReadRetry(p.c_str())) {
      report(260);
      return -1;
    }
    // Nothing read yet, or EAGAIN, is tried again: eleven reads with ten pauses of 10 ms between
    // them, about 100 ms in all. This gives a program that has just created the file time to fill
    // it.
    for (int attempt = 0;; ++attempt) {
      got = f.read(text, 63);
      if (got > 0) break;
      if (got < 0 && errno != EAGAIN) {
        report(268);
        return -1;
      }
      if (attempt == 10) {
        report(272);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  text[got] = 0;
  // The text ends at its first NUL, so a file that begins with one counts as empty even though
  // bytes were read.
  std::size_t n = std::strlen(text);
  if (n == 0) {
    report(280);
    return -1;
  }
  // Takes off one line feed and no carriage return: "12\r\n" reaches the parser as "12\r".
  if (text[n - 1] == '\n') text[--n] = 0;
  int value = 0;
  bool ok;
  if (decimal) {
    std::int32_t v = 0;
    ok = parseIntegerWhole(text, &v) == 2;
    value = v;
  } else {
    ok = parseHexWhole(text, &value);
  }
  if (!ok) {
    report(295);
    return -1;
  }
  return value;
}

int readDecimalFile(const char16_t* path) { return readNumberFile(true, false, path); }

namespace {
int readFormatted(bool decimal, bool wait, const char16_t* format, va_list args) {
  char16_t path[260];
  vwformatPath260(path, format ? format : u"", args);
  return readNumberFile(decimal, wait, path);
}
}  // namespace

// A variadic function cannot pass its "..." on, so each reader needs a body of its own that starts
// the va_list and hands it to readFormatted.
#define VX_READ_NUMBER_F(NAME, DECIMAL, WAIT)           \
  int NAME(const char16_t* format, ...) {               \
    va_list args;                                       \
    va_start(args, format);                             \
    int r = readFormatted(DECIMAL, WAIT, format, args); \
    va_end(args);                                       \
    return r;                                           \
  }
VX_READ_NUMBER_F(readDecimalFileF, true, false)
VX_READ_NUMBER_F(readHexFileF, false, false)
VX_READ_NUMBER_F(readDecimalFileWaitF, true, true)
VX_READ_NUMBER_F(readHexFileWaitF, false, true)
#undef VX_READ_NUMBER_F

bool readIPFile(const char16_t* path, std::uint32_t* ip) {
  char line[64];
  if (!ip || !readSmallFileLine(path, line)) return false;
  // An empty first line fails without a log line; text that is no address is reported.
  if (!line[0]) return false;
  if (!parseIPv4b(line, ip)) {
    report(340);
    return false;
  }
  return true;
}

bool writeLineFile(const char16_t* path, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  vformatBounded(text, sizeof text, format ? format : "", args);
  va_end(args);
  appendChar(text, sizeof text, '\n');
  // Other programs read these files: the new content replaces the old one whole.
  fstream f;
  if (!f.openWrite(path, false)) {
    report(372);
    return false;
  }
  // The result is kept so that the file is closed after a failed write too. Success needs both, as
  // an error may show up as late as the close.
  bool ok = f.writeAll(text, int(std::strlen(text)));
  return f.closeFile() && ok;
}

// ---------------------------------------------------------------- first-line readers

namespace {

// Joins short reads until count bytes are there. If the end or an error comes after some bytes,
// their number is returned; 0 or a negative result means that nothing was read.
long readUpTo(fstream& f, char* buf, long count) {
  long total = 0;
  while (total < count) {
    int n = f.read(buf + total, int(count - total));
    if (n <= 0) return total > 0 ? total : n;
    total += n;
  }
  return total;
}

// line must hold more + 3 bytes: the first two, the rest and the NUL. That gives 61 for 64 bytes
// and 13 for 16.
bool narrowFirstLine(const char16_t* path, char* line, long more) {
  line[0] = 0;
  if (!fileExists(path)) return false;
  fstream f;
  if (!f.openRead(path)) return false;
  // The first two bytes are read alone to spot the mark FF FE of UTF-16 text, which this narrow
  // reader refuses with an empty line.
  long count = readUpTo(f, line, 2);
  if (count == 2) {
    if (static_cast<unsigned char>(line[0]) == 0xFF && static_cast<unsigned char>(line[1]) == 0xFE) {
      line[0] = 0;
      return false;
    }
    long extra = readUpTo(f, line + 2, more);
    if (extra > 0) count += extra;
  }
  if (count <= 0) {
    line[0] = 0;
    return false;
  }
  line[count] = 0;
  // LF, CR or the byte 7 ends the line. A file that starts with a line break gives an empty line
  // and still returns true.
  for (long i = 0; i < count; ++i) {
    if (line[i] == '\n' || line[i] == '\r' || line[i] == 7) {
      line[i] = 0;
      break;
    }
  }
  return true;
}

}  // namespace

bool readSmallFileLine(const char16_t* path, char (&line)[64]) { return narrowFirstLine(path, line, 61); }
bool readFirstLine16(const char16_t* path, char (&line)[16]) { return narrowFirstLine(path, line, 13); }

bool readFirstLineWide(const char16_t* path, char16_t (&line)[64]) {
  line[0] = 0;
  if (!fileExists(path)) return false;
  fstream f;
  if (!f.openRead(path)) return false;
  unsigned char bytes[128];
  long count = readUpTo(f, reinterpret_cast<char*>(bytes), 2);
  if (count < 2) return false;
  long kept = 2;
  // A byte order mark is overwritten by the next read; without one the two bytes are the first
  // character and stay. At most 2 + 124 bytes make 63 units, which leaves room for the NUL in
  // line.
  if (bytes[0] == 0xFF && bytes[1] == 0xFE) kept = 0;
  long extra = readUpTo(f, reinterpret_cast<char*>(bytes + kept), 124);
  if (extra < 0) extra = 0;
  // An odd last byte is dropped: 5 bytes give 2 units. A file with nothing but the mark gives 0
  // and fails.
  long units = (kept + extra) / 2;
  if (units <= 0) return false;
  for (long i = 0; i < units; ++i) line[i] = char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  line[units] = 0;
  for (long i = 0; i < units; ++i) {
    if (line[i] == u'\n' || line[i] == u'\r' || line[i] == 7) {
      line[i] = 0;
      break;
    }
  }
  return true;
}
