/*
 * Keeps recent log text in memory as separately allocated, time-stamped UTF-16 records. Incoming
 * bytes are cut at line ends, decoded as ASCII, UTF-8 or Windows-1251, and appended to a pointer
 * table created on first use. When the table fills, the oldest block of records is freed and the
 * rest move down, so an index into the table doesn't name the same line for ever. There is no
 * locking in this code.
 */
#include "common/basic_log.h"

#include "common/vxalloc.h"
#include "common/vxcLog.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/time.h>

namespace {

// Windows-1251, 0x80 to 0xBF; 0xC0 to 0xFF are U+0410 to U+044F. 0x98 is undefined there.
const char16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFF, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// The length field holds 16 bits: a longer piece is stored as several lines of at most this many units.
constexpr std::uint32_t kMaxRecordUnits = 65535;

void report(int line) { vxcLogError("basic_log", line); }

// Allocates header, text and NUL as one block, so a single vxFree releases the line. n must not
// exceed 65535, or the 16-bit length would be cut.
logLine* makeRecord(const char16_t* stamp, const char16_t* units, std::uint32_t n) {
  std::size_t bytes = offsetof(logLine, text) + (std::size_t(n) + 1) * sizeof(char16_t);
  auto* rec = static_cast<logLine*>(vxMalloc(bytes));
  if (!rec) return nullptr;
  rec->length = std::uint16_t(n);
  std::memcpy(rec->stamp, stamp, sizeof rec->stamp);
  if (n) std::memcpy(rec->text, units, n * sizeof(char16_t));
  rec->text[n] = 0;
  return rec;
}

}  // namespace

// The last 64 codes map by offset: 0xE0 gives 0x0410 + 0x20 = U+0430.
char16_t cp1251ToUnicode(unsigned char b) {
  if (b < 0x80) return b;
  if (b >= 0xC0) return char16_t(0x0410 + (b - 0xC0));
  return kCp1251High[b - 0x80];
}

// Returns the number of bytes used, or 0 when the r remaining bytes don't start with a sequence of
// one to three bytes. D0 90 gives 16 * 64 + 16 = U+0410 and returns 2. Four-byte sequences yield
// 0, since one UTF-16 unit can't hold them.
int utf8DecodeChar(const unsigned char* p, std::size_t r, char16_t* out) {
  if (r == 0 || !p) return 0;
  if (p[0] < 0x80) {
    *out = p[0];
    return 1;
  }
  if (r == 1 || (p[1] & 0xC0) != 0x80) return 0;
  if ((p[0] & 0xE0) == 0xC0) {
    *out = char16_t((p[0] & 0x1F) * 64 + (p[1] & 0x3F));
    return 2;
  }
  if (r == 2 || (p[0] & 0xF0) != 0xE0 || (p[2] & 0xC0) != 0x80) return 0;
  *out = char16_t((p[0] & 0x0F) * 4096 + (p[1] & 0x3F) * 64 + (p[2] & 0x3F));
  return 3;
}

basic_log::basic_log() : count(count_) {}

basic_log::~basic_log() { clear(); }

void basic_log::formatStamp(char16_t (&out)[15]) {
  struct timeval tv {};
  ::gettimeofday(&tv, nullptr);
  std::tm tm{};
  std::time_t secs = tv.tv_sec;
  localtime_r(&secs, &tm);
  char buf[32] = {};
  // The remainders keep the field widths fixed, so the text has exactly 14 characters, as in
  // "[12-05-09-042]", and its NUL fills the fifteenth unit.
  std::snprintf(buf, sizeof buf, "[%02u-%02u-%02u-%03u]", unsigned(tm.tm_hour) % 100, unsigned(tm.tm_min) % 100,
                unsigned(tm.tm_sec) % 100, unsigned(tv.tv_usec / 1000) % 1000);
  for (int i = 0; i < 15; ++i) out[i] = char16_t(static_cast<unsigned char>(buf[i]));
}

void basic_log::add(const char* text) {
  if (!text) {
    report(165);
    return;
  }
  if (!lines_) {
    lines_ = static_cast<logLine**>(vxMalloc(sizeof(logLine*) * maxLines));
    if (!lines_) {
      report(171);
      return;
    }
    std::memset(lines_, 0, sizeof(logLine*) * maxLines);
  }
  // Taken once per call, so all lines of one text carry the same time.
  char16_t stamp[15];
  formatStamp(stamp);
  stamp[14] = u' ';  // the formatter's closing NUL becomes the blank after "]"
  const char* piece = text;
  bool ascii = true;
  for (const char* p = text;; ++p) {
    char c = *p;
    if (c == '\n' || c == '\r' || c == 0) {
      // Empty pieces are skipped: "a\r\n\nb" stores two lines, "a" and "b".
      if (p > piece) storeLine(stamp, piece, std::uint32_t(p - piece), ascii);
      if (c == 0) break;
      piece = p + 1;
      ascii = true;
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
    }
  }
}

void basic_log::storeLine(const char16_t* stamp, const char* bytes, std::uint32_t n, bool ascii) {
  if (!lines_ || !bytes) return;
  const auto* u = reinterpret_cast<const unsigned char*>(bytes);
  // Decoding never yields more units than there are bytes, so n + 1 units are enough for each of
  // the three encodings.
  char16_t* units = static_cast<char16_t*>(vxMalloc((std::size_t(n) + 1) * sizeof(char16_t)));
  // This local count hides the class member of the same name; the number of stored lines is
  // count_.
  std::uint32_t count = 0;
  int failLine = ascii ? 22 : 76;
  if (units) {
    bool wide = false;
    if (!ascii) {
      std::uint32_t i = 0;
      bool valid = true;
      // A UTF-8 line is cut once maxDecodedUnits units are decoded.
      while (i < n && count < maxDecodedUnits) {
        int used = utf8DecodeChar(u + i, n - i, &units[count]);
        if (used == 0) {
          valid = false;
          break;
        }
        i += std::uint32_t(used);
        ++count;
      }
      wide = valid;
      if (!valid) failLine = 103;
    }
    // One bad sequence rejects UTF-8 for the whole line: conversion starts again at the first
    // byte, overwriting what was decoded.
    if (!wide) {
      count = n;
      for (std::uint32_t i = 0; i < n; ++i) units[i] = ascii ? char16_t(u[i]) : cp1251ToUnicode(u[i]);
    }
  }
  if (!units) {
    report(failLine);
    return;
  }
  // A text of 70000 units becomes records of 65535 and 4465. The second condition lets an empty
  // text through once, as a single empty record.
  for (std::uint32_t done = 0; done < count || (count == 0 && done == 0);) {
    std::uint32_t part = count - done > kMaxRecordUnits ? kMaxRecordUnits : count - done;
    logLine* rec = makeRecord(stamp, units + done, part);
    if (!rec) {
      report(failLine);
      break;
    }
    lines_[count_++] = rec;
    // Making room right after the store keeps count_ below maxLines, so the next store has a free
    // slot. The hook runs last, when table and count agree again.
    if (count_ >= maxLines) {
      for (std::uint32_t i = 0; i < dropLines; ++i) vxFree(lines_[i]);
      std::memmove(lines_, lines_ + dropLines, sizeof(logLine*) * (maxLines - dropLines));
      std::memset(lines_ + (maxLines - dropLines), 0, sizeof(logLine*) * dropLines);
      count_ = maxLines - dropLines;
      onLinesDropped();
    }
    done += part;
    if (count == 0) break;
  }
  vxFree(units);
}

// Frees the records and the table itself; the next add() allocates a new one, so the log stays
// usable.
void basic_log::clear() {
  if (lines_) {
    for (std::uint32_t i = 0; i < count_; ++i) {
      if (!lines_[i]) {
        report(114);
        continue;
      }
      vxFree(lines_[i]);
      lines_[i] = nullptr;
    }
    vxFree(lines_);
  }
  lines_ = nullptr;
  count_ = 0;
}
