/*
 * Reads small text files in two ways: readSmallTextFile decodes a whole file into a caller's
 * buffer of 16-bit units, and textFileReader keeps a heap copy of the bytes and hands them out as
 * lines. Both unmap the file before they return, so no mapping outlives a call. With the reader,
 * open comes first; readLine then moves position forward and leaves its line in current, where
 * parseIPv4 finds it.
 */
#include "common/textFileReader.h"

#include "common/MAC.h"
#include "common/basic_log.h"
#include "common/dirEnum.h"
#include "common/fileio.h"
#include "common/ipv4Text.h"
#include "common/textEncoding.h"
#include "common/vxalloc.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"

#include <cerrno>
#include <cstring>

namespace {
constexpr std::uint32_t kMaxUnits = smallTextUnits - 1;
constexpr std::uint32_t kLineBytes = 4096;
}  // namespace

bool readSmallTextFile(const char16_t* path, char16_t* buffer) {
  if (!buffer) return false;
  buffer[0] = 0;
  std::u16string p = path ? path : u"";
  if (!fileExists(p.c_str())) return false;
  vxfs::Mapping m;
  if (!vxfs::map(p, m)) {
    vxcLogError("misc3", 598);
    return false;
  }
  const std::uint8_t* b = m.data;
  std::size_t n = m.size;
  if (n == 0) {
    vxfs::unmap(m);
    return true;
  }
  bool utf16 = false;
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    b += 3;
    n -= 3;
  } else if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    b += 2;
    n -= 2;
    utf16 = true;
  } else if (n >= 2 && b[1] == 0) {
    // Without a byte order mark, a zero second byte is taken as little-endian UTF-16, as in 41 00
    // for 'A'.
    utf16 = true;
  }
  std::uint32_t count = 0;
  if (utf16) {
    if (n % 2) {
      vxcLogError("misc3", 663);
      --n;
    }
    std::size_t units = n / 2;
    if (units > kMaxUnits) {
      vxcLog("File %s is too large.", wideToUtf8(p).c_str());
      units = kMaxUnits;
    }
    for (std::size_t i = 0; i < units; ++i) buffer[count++] = char16_t(b[2 * i] | (b[2 * i + 1] << 8));
  } else {
    if (n > kMaxUnits) {
      vxcLog("File %s is too large.", wideToUtf8(p).c_str());
      n = kMaxUnits;
    }
    std::size_t i = 0;
    while (i < n) {
      char16_t u = 0;
      int used = utf8DecodeChar(b + i, n - i, &u);
      // A count of zero would leave i in place and loop forever, so one byte is consumed as '?'.
      if (used == 0) {
        u = u'?';
        used = 1;
      }
      buffer[count++] = u;
      i += std::size_t(used);
    }
  }
  buffer[count] = 0;
  vxfs::unmap(m);
  return true;
}

textFileReader::~textFileReader() { vxFree(text); }

bool textFileReader::open(const char16_t* path) {
  // The reader may be opened again. The pointer is cleared right after the free, so a failed open
  // leaves nothing to read or to free twice.
  vxFree(text);
  text = nullptr;
  length = position = 0;
  current.clear();
  std::u16string p = path ? path : u"";
  if (!fileExists(p.c_str())) return false;
  vxfs::Mapping m;
  if (!vxfs::map(p, m)) {
    vxcLogError("textConfigFile", 162);
    return false;
  }
  const std::uint8_t* b = m.data;
  std::size_t n = m.size;
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    b += 3;
    n -= 3;
  }
  if (n > 0xFFFFFFFFu) n = 0xFFFFFFFFu;
  if (n) {
    text = static_cast<char*>(vxMalloc(n));
    if (!text) {
      vxfs::unmap(m);
      vxcLogError("textConfigFile", 183);
      return false;
    }
    std::memcpy(text, b, n);
  }
  length = std::uint32_t(n);
  vxfs::unmap(m);
  return true;
}

bool textFileReader::readLine() {
  if (!text || position >= length) return false;
  char buf[kLineBytes];
  std::uint32_t got = 0;
  bool comment = false;
  // Ends a line: trailing blanks go, then the text up to the first zero byte becomes current. A
  // line that still fills all 4096 bytes is stored, but the result is false, as for one that
  // overflows in the loop.
  auto finish = [&]() {
    while (got > 0 && (buf[got - 1] == ' ' || buf[got - 1] == '\t')) --got;
    if (got >= kLineBytes) {
      current.assign(buf, got);
      return false;
    }
    std::uint32_t n = 0;
    while (n < got && buf[n]) ++n;  // a NUL ends the line there
    current.clear();
    if (n) current.assign(buf, n);
    return true;
  };
  while (position < length) {
    char c = text[position++];
    if (c == '\r' || c == '\n') {
      comment = false;
      // Blank and comment-only lines leave got at 0 and are skipped, and so is the '\n' of a
      // "\r\n" pair.
      if (got > 0) return finish();
      continue;
    }
    if (comment) continue;
    if (c == '#') {
      comment = true;
      continue;
    }
    if ((c == ' ' || c == '\t') && got == 0) continue;
    if (got == kLineBytes) {
      current.assign(buf, got);
      return false;
    }
    buf[got++] = c;
  }
  if (got == 0) return false;
  return finish();
}

bool textFileReader::parseIPv4(std::uint32_t* out) const { return out && parseIPv4b(current.c_str(), out); }

bool isTerminalFolderWithIp(const dirEnum& entry) {
  if (!entry.isDirectory()) return false;
  MAC mac;
  if (!mac.parseDottedWide(entry.name())) return false;
  std::u16string path = fileio::folder(fileio::terminals) + entry.name() + u"\\ip";
  textFileReader reader;
  if (!reader.open(path.c_str()) || !reader.readLine()) return false;
  std::uint32_t ip = 0;
  return reader.parseIPv4(&ip);
}
