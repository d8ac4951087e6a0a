/*
 * Turns dotted addresses into numbers and back. The strict parsers of both widths share one
 * template, which collects four bytes and stores the address only when all have passed; scanIPv4
 * is a looser scan with the opposite byte order. Printing goes through ipToTextN, which the wide
 * form copies unit by unit.
 */
#include "common/ipv4Text.h"

#include "common/textCopy.h"
#include "common/textNumbers.h"

#include <cstdio>

namespace {

// The signed decimal parser for either width.
int parseSigned(const char* s, std::int32_t* value, const char** end) { return parseDecimal(s, value, end); }
int parseSigned(const char16_t* s, std::int32_t* value, const char16_t** end) { return parseIntWide(s, value, end); }

template <class C>
bool parseIPv4T(const C* s, std::uint32_t* address, const C** end) {
  if (s == nullptr) return false;
  std::uint32_t bytes[4];
  const C* p = s;
  for (int k = 0; k < 3; ++k) {
    std::int32_t v = 0;
    const C* e = nullptr;
    if (parseSigned(p, &v, &e) != 1) return false;
    // A negative number becomes a huge one in the cast, so this one comparison refuses both ends:
    // -1 turns into 4294967295.
    if (static_cast<std::uint32_t>(v) > 255) return false;
    if (*e != C('.')) return false;
    bytes[k] = static_cast<std::uint32_t>(v);
    p = e + 1;
  }
  std::int32_t v = 0;
  const C* e = nullptr;
  // Without an end pointer the number must reach the end of the text (result 2); with one, text
  // may follow it (result 1) and the caller learns where.
  int r = parseSigned(p, &v, end != nullptr ? &e : nullptr);
  if (end != nullptr ? (r != 1 && r != 2) : r != 2) return false;
  if (static_cast<std::uint32_t>(v) > 255) return false;
  bytes[3] = static_cast<std::uint32_t>(v);
  if (end != nullptr) *end = e;
  if (address != nullptr) *address = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
  return true;
}

}  // namespace

bool parseIPv4(const char* s, std::uint32_t* address, const char** end) { return parseIPv4T(s, address, end); }
bool parseIPv4Wide(const char16_t* s, std::uint32_t* address, const char16_t** end) {
  return parseIPv4T(s, address, end);
}
bool parseIPv4b(const char* s, std::uint32_t* address) { return parseIPv4T<char>(s, address, nullptr); }

std::uint32_t swapBytes32(std::uint32_t v) { return __builtin_bswap32(v); }

bool scanIPv4(const char* text, std::uint32_t* out) {
  if (!text || !out) return false;
  unsigned a, b, c, d;
  if (std::sscanf(text, "%u.%u.%u.%u", &a, &b, &c, &d) < 4) return false;
  *out = (a << 24) | (b << 16) | (c << 8) | d;
  return true;
}

namespace vxdetail {
char* ipToTextN(char* dst, std::uint32_t address) {
  // Ten digits and the NUL, enough for any 32-bit number.
  char t[11];
  dst[0] = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) appendChar(dst, 16, '.');
    appendNarrow(dst, 16, vxdetail::uintToTextN(t, (address >> (8 * i)) & 0xFFu));
  }
  return dst;
}
}  // namespace vxdetail

std::u16string ipToWideText(std::uint32_t address) {
  char text[16];
  std::u16string out;
  for (const char* c = vxdetail::ipToTextN(text, address); *c; ++c) out += char16_t(*c);
  return out;
}
