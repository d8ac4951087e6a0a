/*
 * Parses decimal and hexadecimal numbers from narrow or wide text, and writes numbers as text. The
 * number parsers wrap parseNumber, which returns 0 for failure, 1 when other text follows the
 * number and 2 when nothing but blanks does; they store a value only if the result is not 0. The
 * integer writers share unsignedDigits, to which signedDigits passes the magnitude. wideToInt and
 * wideToDouble instead copy to a short ASCII buffer and call the C library, so they report no
 * failure.
 */
#include "common/textNumbers.h"

#include "common/cLocale.h"
#include "common/textUnits.h"

#include <charconv>
#include <climits>
#include <cstdlib>

namespace {

using textunits::decimalDigit;
using textunits::hexDigit;
using textunits::isBlank;

enum class Digits { Signed32, Unsigned32, Hex32, Hex8 };

// One parser for every number form; see the result protocol in the header.
template <class C>
int parseNumber(const C* s, Digits kind, bool minusAllowed, std::uint32_t* out, const C** end) {
  if (s == nullptr) return 0;
  const C* p = s;
  while (isBlank(*p)) ++p;
  // One sign is accepted, and blanks may stand between it and the digits: "- 5" gives -5.
  bool negative = false;
  if (*p == C('+')) {
    ++p;
  } else if (*p == C('-')) {
    if (!minusAllowed) return 0;
    negative = true;
    ++p;
  }
  while (isBlank(*p)) ++p;

  std::uint32_t v = 0;
  bool any = false;
  for (;; ++p) {
    if (kind == Digits::Signed32 || kind == Digits::Unsigned32) {
      int d = decimalDigit(*p);
      if (d < 0) break;
      std::uint32_t limit = kind == Digits::Signed32 ? 2147483647u : 4294967295u;
      // Checked before v changes, so v never wraps. For the signed limit, 214748364 may be
      // followed by 7 but not by 8.
      if (v > limit / 10 || 10ull * v > static_cast<std::uint64_t>(limit) - static_cast<std::uint32_t>(d)) return 0;
      v = v * 10 + static_cast<std::uint32_t>(d);
    } else {
      int d = hexDigit(*p);
      if (d < 0) break;
      // Hex digits have no overflow check: older ones are shifted out, so the last eight count, or
      // the last two for Hex8, where "1FF" gives 0xFF.
      v = v * 16 + static_cast<std::uint32_t>(d);
      if (kind == Digits::Hex8) v &= 0xFFu;
    }
    any = true;
  }
  if (!any) return 0;
  // Negation wraps modulo 2^32: 5 becomes 0xFFFFFFFB, which parseSignedT casts to -5.
  if (negative) v = 0u - v;
  if (kind == Digits::Hex8) v &= 0xFFu;

  const C* numberEnd = p;
  while (isBlank(*p)) ++p;
  if (*p != 0) {
    // Without end the caller could not learn where the number stopped, so "12ab" fails. With it,
    // the result is 1 and end points at 'a'.
    if (end == nullptr) return 0;
    *out = v;
    *end = numberEnd;
    return 1;
  }
  *out = v;
  if (end != nullptr) *end = p;
  return 2;
}

template <class C>
int parseSignedT(const C* s, std::int32_t* value, const C** end) {
  std::uint32_t v = 0;
  int r = parseNumber(s, Digits::Signed32, true, &v, end);
  if (r != 0 && value != nullptr) *value = static_cast<std::int32_t>(v);
  return r;
}

// ---- decimal text ----------------------------------------------------------------------------

template <class C>
C* unsignedDigits(C* dst, std::uint64_t v) {
  std::size_t n = 0;
  // The loop runs at least once, so 0 gives "0". Digits come lowest first, 120 as "021", and are
  // then reversed in place.
  do {
    dst[n++] = static_cast<C>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (std::size_t i = 0, j = n - 1; i < j; ++i, --j) {
    C t = dst[i];
    dst[i] = dst[j];
    dst[j] = t;
  }
  dst[n] = 0;
  return dst;
}

template <class C>
C* signedDigits(C* dst, std::int32_t v) {
  if (v < 0) {
    dst[0] = C('-');
    // Negating in 64 bits lets INT32_MIN become 2147483648, which an int32_t cannot hold.
    unsignedDigits(dst + 1, static_cast<std::uint64_t>(-static_cast<std::int64_t>(v)));
    return dst;
  }
  return unsignedDigits(dst, static_cast<std::uint64_t>(v));
}

void asciiPrefix(const char16_t* s, char (&dst)[64]) {
  std::size_t i = 0;
  if (s != nullptr)
    for (; i < 63 && s[i] != 0; ++i) dst[i] = s[i] < 127 ? static_cast<char>(s[i]) : '?';
  dst[i] = 0;
}

}  // namespace

// ---- number parsers ----------------------------------------------------------------------------

int parseDecimal(const char* s, std::int32_t* value, const char** end) { return parseSignedT(s, value, end); }
int parseIntWide(const char16_t* s, std::int32_t* value, const char16_t** end) { return parseSignedT(s, value, end); }

int parseUintWide(const char16_t* s, std::uint32_t* value, const char16_t** end) {
  std::uint32_t v = 0;
  int r = parseNumber(s, Digits::Unsigned32, false, &v, end);
  if (r != 0 && value != nullptr) *value = v;
  return r;
}
int parseUnsigned(const char* s, std::uint32_t* value, const char** end) {
  std::uint32_t v = 0;
  int r = parseNumber(s, Digits::Unsigned32, false, &v, end);
  if (r != 0 && value != nullptr) *value = v;
  return r;
}
int parseByteWide(const char16_t* s, std::uint8_t* value, const char16_t** end) {
  std::uint32_t v = 0;
  int r = parseNumber(s, Digits::Hex8, false, &v, end);
  if (r != 0 && value != nullptr) *value = static_cast<std::uint8_t>(v);
  return r;
}
int parseHexWide(const char16_t* s, std::uint32_t* value, const char16_t** end) {
  std::uint32_t v = 0;
  int r = parseNumber(s, Digits::Hex32, true, &v, end);
  if (r != 0 && value != nullptr) *value = v;
  return r;
}
int parseHexNarrow(const char* s, std::uint32_t* value) {
  std::uint32_t v = 0;
  int r = parseNumber<char>(s, Digits::Hex32, true, &v, nullptr);
  if (r != 0 && value != nullptr) *value = v;
  return r;
}

// ---- numbers to text ---------------------------------------------------------------------------

namespace vxdetail {
char* uintToTextN(char* dst, std::uint32_t v) { return unsignedDigits(dst, v); }
char16_t* uintToWideTextN(char16_t* dst, std::uint32_t v) { return unsignedDigits(dst, v); }
char16_t* intToWideTextN(char16_t* dst, std::int32_t v) { return signedDigits(dst, v); }
char* intToTextN(char* dst, std::int32_t v) { return signedDigits(dst, v); }
char* intToText10N(char* dst, std::int32_t v) {
  char t[12];
  signedDigits(t, v);
  // The full number can need 12 bytes, but dst has 10. If copyBounded refuses, dst is left empty
  // instead of holding part of a number.
  if (!copyBounded(dst, 10, t)) dst[0] = 0;
  return dst;
}
}  // namespace vxdetail

std::u16string intToWstring(std::int32_t v) {
  char16_t t[12];
  return signedDigits(t, v);
}

std::u16string uintToWstring(std::uint32_t v) {
  char16_t t[11];
  return unsignedDigits(t, v);
}
std::string intToString(std::int32_t v) {
  char t[12];
  return signedDigits(t, v);
}
std::u16string doubleToWstring(double v) {
  // The largest double needs 309 digits, a point, six decimals and perhaps a sign, 317 characters
  // in all.
  char t[400];
  auto r = std::to_chars(t, t + sizeof t, v, std::chars_format::fixed, 6);
  if (r.ec != std::errc()) return std::u16string();
  return std::u16string(t, r.ptr);  // ASCII only: each byte is its own unit
}

std::int32_t wideToInt(const char16_t* s) {
  char t[64];
  // Only the first 63 units are looked at, and a replaced unit ends the number, as '?' is no
  // digit.
  asciiPrefix(s, t);
  long v = cLocale() != static_cast<locale_t>(nullptr) ? strtol_l(t, nullptr, 10, cLocale())
                                                       : std::strtol(t, nullptr, 10);
  // Where long has 64 bits, these tests bring the result into range: "3000000000" gives
  // 2147483647.
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

double wideToDouble(const char16_t* s) {
  char t[64];
  asciiPrefix(s, t);
  // If cLocale() gives none, strtod follows the current locale, including its decimal point.
  return cLocale() != static_cast<locale_t>(nullptr) ? strtod_l(t, nullptr, cLocale()) : std::strtod(t, nullptr);
}
