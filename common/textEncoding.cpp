/*
 * Converts text between UTF-16 units, UTF-8, big-endian UTF-16 bytes and narrow characters, one
 * unit at a time and with no state kept between calls. The UTF-8 string builders, the cursor form
 * and the bounded writer all rest on utf8EncodeUnit. Functions that write through a raw pointer
 * make no size check, apart from the bounded UTF-8 writer, so the caller must size the destination
 * first.
 */
#include "common/textEncoding.h"

#include "common/textUnits.h"

#include <cstring>

using textunits::signExtend;

// ---- UTF-8, UTF-16 and plain conversions ---------------------------------------------------------

int utf8EncodeUnit(char* dst, char16_t u) {
  if (u < 0x80) {
    dst[0] = static_cast<char>(u);
    return 1;
  }
  if (u < 0x800) {
    dst[0] = static_cast<char>(0xC0 | (u >> 6));
    dst[1] = static_cast<char>(0x80 | (u & 0x3F));
    return 2;
  }
  // The three bytes carry 4, 6 and 6 bits: 0x20AC gives E2 82 AC. A surrogate pair therefore takes
  // six bytes here.
  dst[0] = static_cast<char>(0xE0 | (u >> 12));
  dst[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
  dst[2] = static_cast<char>(0x80 | (u & 0x3F));
  return 3;
}

void utf8PutUnit(char16_t unit, char*& cursor) { cursor += utf8EncodeUnit(cursor, unit); }

std::string wideToUtf8(const std::u16string& s) {
  std::string out;
  out.reserve(s.size());
  char t[3];
  for (char16_t u : s) {
    // A zero unit is dropped and the text after it kept, whereas the pointer overload below stops
    // there.
    if (u == 0) continue;
    out.append(t, static_cast<std::size_t>(utf8EncodeUnit(t, u)));
  }
  return out;
}

std::string wideToUtf8(const char16_t* s) {
  if (s == nullptr) return std::string();
  std::string out;
  char t[3];
  for (; *s != 0; ++s) out.append(t, static_cast<std::size_t>(utf8EncodeUnit(t, *s)));
  return out;
}

void utf16UnitToBE(std::uint8_t* cursor, char16_t unit) {
  cursor[0] = static_cast<std::uint8_t>(unit >> 8);
  cursor[1] = static_cast<std::uint8_t>(unit & 0xFF);
}

void wideToUtf16BE(std::uint8_t* dst, const char16_t* s) {
  if (s != nullptr)
    for (; *s != 0; ++s, dst += 2) utf16UnitToBE(dst, *s);
  dst[0] = 0;
  dst[1] = 0;
}

bool wideToAscii(const char16_t* s, char* dst) {
  bool clean = true;
  if (s != nullptr) {
    for (; *s != 0; ++s) {
      if (*s < 127) {
        *dst++ = static_cast<char>(*s);
      } else {
        *dst++ = '?';
        clean = false;
      }
    }
  }
  *dst = 0;
  return clean;
}

void narrowToWide(const char* s, char16_t* dst) {
  if (s != nullptr)
    for (; *s != 0; ++s) *dst++ = signExtend(*s);
  *dst = 0;
}

std::u16string charsToWstring(const char* s) {
  std::u16string out;
  if (s == nullptr) return out;
  for (; *s != 0; ++s) out.push_back(signExtend(*s));
  return out;
}

std::u16string bytesToWide(const char* s) { return s ? bytesToWide(std::string_view(s)) : std::u16string(); }

std::u16string bytesToWide(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  // Going through unsigned char keeps byte 0xE9 at 0x00E9; a signed char would turn it into
  // 0xFFE9.
  for (char c : s) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return out;
}

std::u16string stringToWstring(const std::string& s) {
  std::u16string out;
  out.reserve(s.size());
  for (char c : s) out.push_back(signExtend(c));
  return out;
}

std::string wstringToString(const std::u16string& s) {
  std::string out;
  out.reserve(s.size());
  for (char16_t u : s) out.push_back(u < 127 ? static_cast<char>(u) : '?');
  return out;
}

namespace vxdetail {
char* wideToUtf8TextN(char* dst, const char16_t* s) {
  dst[0] = 0;
  if (s == nullptr) return dst;
  std::size_t pos = 0;
  for (; *s != 0; ++s) {
    pos += static_cast<std::size_t>(utf8EncodeUnit(dst + pos, *s));
    // pos was at most 1014 before this unit, so it is at most 1017 now, and the dots with their
    // NUL end within 1021 bytes.
    if (pos > 1014) {
      std::memcpy(dst + pos, "...", 4);
      return dst;
    }
  }
  dst[pos] = 0;
  return dst;
}
}  // namespace vxdetail
