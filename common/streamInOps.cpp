/*
 * Implements the checked reads of streamIn: the remaining count is compared with the need first,
 * and only then is the buffer touched and the position moved by advance, which tests nothing
 * itself. The integer readers return 0 on a short buffer, so a caller that must tell a real 0 from
 * a failure has to check remaining() beforehand.
 */
#include "common/streamInOps.h"

#include "common/vxcLog.h"

#include <cstring>

namespace {
constexpr const char* kSource = "streamInOps";
constexpr const char* kShort = "Not enough data in stream in %s line %d.";
}  // namespace

std::uint8_t streamIn::readU8(const char* callerSource, int callerLine) {
  if (remaining_ < 1) {
    vxcLogAt("ERROR", kSource, 60, kShort, callerSource ? callerSource : "?", callerLine);
    return 0;
  }
  std::uint8_t v = *cursor_;
  advance(1);
  return v;
}

std::uint32_t streamIn::readU32(const char* callerSource, int callerLine) {
  if (remaining_ < 4) {
    vxcLogAt("ERROR", kSource, 62, kShort, callerSource ? callerSource : "?", callerLine);
    return 0;
  }
  // Put together byte by byte, so the cursor needs no alignment: 01 02 00 00 gives 513.
  std::uint32_t v = std::uint32_t(cursor_[0]) | std::uint32_t(cursor_[1]) << 8 | std::uint32_t(cursor_[2]) << 16 |
                    std::uint32_t(cursor_[3]) << 24;
  advance(4);
  return v;
}

bool streamIn::readBytes(void* destination, std::uint32_t n) {
  if (remaining_ < n || !destination) {
    vxcLogError(kSource, 302);
    return false;
  }
  // An empty stream may have a null cursor, which memcpy must not get even for 0 bytes.
  if (n) std::memcpy(destination, cursor_, n);
  advance(n);
  return true;
}

bool streamIn::readString(char (&destination)[32]) {
  destination[0] = 0;
  if (remaining_ < 4) return false;
  std::uint32_t n = readU32(kSource, 0);
  // n counts the NUL, so the text itself has at most 31 characters.
  if (n > sizeof destination || n > remaining_) return false;
  if (n == 0) return true;
  std::memcpy(destination, cursor_, n);
  advance(n);
  // The bytes are already taken and copied here; emptying the destination keeps an unterminated
  // text from the caller.
  if (destination[n - 1] != 0) {
    destination[0] = 0;
    return false;
  }
  return true;
}

const std::uint8_t* streamIn::take(std::uint32_t n) {
  if (remaining_ < n) {
    vxcLogError(kSource, 310);
    return nullptr;
  }
  // Points into the caller's buffer, so it is valid only as long as that buffer.
  const std::uint8_t* p = cursor_;
  advance(n);
  return p;
}

bool streamIn::skip(std::uint32_t n) {
  if (remaining_ < n) {
    vxcLogError(kSource, 318);
    return false;
  }
  advance(n);
  return true;
}
