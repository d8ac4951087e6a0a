// Decimal and hex numbers in text: parsers with one result protocol, and numbers to text.
// Nothing here depends on the process locale.
#pragma once

#include "common/textCopy.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Number parsers. Result: 0 no number (also out of range, or text after the number when `end` is
// null); 1 a number followed by more text (`*end` = the character after the last digit); 2 the
// whole text, blanks (space, tab) around it allowed (`*end` = the NUL). `*value` is written only
// for results 1 and 2. Blanks may stand before and after the sign.

enum : int { parseNone = 0, parsePrefix = 1, parseWhole = 2 };

int parseDecimal(const char* s, std::int32_t* value, const char** end);  // |v| <= 2147483647
inline int parseInteger(const char* s, std::int32_t* value, const char** end) { return parseDecimal(s, value, end); }
inline int parseIntegerWhole(const char* s, std::int32_t* value) { return parseDecimal(s, value, nullptr); }
inline int parseIntegerWhole2(const char* s, std::int32_t* value) { return parseDecimal(s, value, nullptr); }
int parseIntWide(const char16_t* s, std::int32_t* value, const char16_t** end);
int parseUintWide(const char16_t* s, std::uint32_t* value, const char16_t** end);  // "-" gives 0
int parseUnsigned(const char* s, std::uint32_t* value, const char** end);          // "-" gives 0
int parseByteWide(const char16_t* s, std::uint8_t* value, const char16_t** end);   // hex, low 8 bits
int parseHexWide(const char16_t* s, std::uint32_t* value, const char16_t** end);   // hex, wraps mod 2^32
int parseHexNarrow(const char* s, std::uint32_t* value);                           // whole text only

// ---------------------------------------------------------------------------------------------
// Numbers to text. Each takes the destination array, which must be at least as long as the
// longest result, and returns it.

// The unsized bodies live in vxdetail; callers use the sized forms below.
namespace vxdetail {
char* uintToTextN(char* dst, std::uint32_t v);              // needs 11
char16_t* uintToWideTextN(char16_t* dst, std::uint32_t v);  // needs 11
char16_t* intToWideTextN(char16_t* dst, std::int32_t v);    // needs 12
char* intToTextN(char* dst, std::int32_t v);                // needs 12
char* intToText10N(char* dst, std::int32_t v);              // 10 bytes
}  // namespace vxdetail

template <std::size_t N>
requires(N >= 12) char* intToText(char (&dst)[N], std::int32_t v) { return vxdetail::intToTextN(dst, v); }
template <std::size_t N>
requires(N >= 11) char* uintToText(char (&dst)[N], std::uint32_t v) { return vxdetail::uintToTextN(dst, v); }
template <std::size_t N>
requires(N >= 6) char* ushortToText(char (&dst)[N], std::uint16_t v) { return vxdetail::uintToTextN(dst, v); }
template <std::size_t N>
requires(N >= 4) char* byteToText(char (&dst)[N], std::uint8_t v) { return vxdetail::uintToTextN(dst, v); }
template <std::size_t N>
requires(N >= 11) char16_t* uintToWideText(char16_t (&dst)[N], std::uint32_t v) {
  return vxdetail::uintToWideTextN(dst, v);
}
template <std::size_t N>
requires(N >= 11) char16_t* uintToWideText2(char16_t (&dst)[N], std::uint32_t v) {
  return vxdetail::uintToWideTextN(dst, v);
}
template <std::size_t N>
requires(N >= 4) char16_t* byteToDecimalText(char16_t (&dst)[N], std::uint8_t v) {
  return vxdetail::uintToWideTextN(dst, v);
}
template <std::size_t N>
requires(N >= 12) char16_t* intToWideText(char16_t (&dst)[N], std::int32_t v) {
  return vxdetail::intToWideTextN(dst, v);
}
// Ten bytes: values whose text has at most 9 characters; a longer one leaves the buffer empty.
template <std::size_t N>
requires(N >= 10) char* intToText10(char (&dst)[N], std::int32_t v) { return vxdetail::intToText10N(dst, v); }

std::u16string intToWstring(std::int32_t v);
std::u16string uintToWstring(std::uint32_t v);
std::string intToString(std::int32_t v);
std::u16string doubleToWstring(double v);  // fixed, six digits after the point, always "."

// The first 63 characters narrowed to ASCII, then a decimal conversion in the "C" conventions:
// leading white space, optional sign, digits up to the first other character; none gives 0;
// an integer beyond i32 gives the nearest limit.
std::int32_t wideToInt(const char16_t* s);
double wideToDouble(const char16_t* s);

// Appends the decimal text of v to a 16-character buffer.
template <std::size_t N>
requires(N >= 16) void appendUint16(char (&dst)[N], std::uint32_t v) {
  char t[11];
  appendNarrow(&dst[0], 16, vxdetail::uintToTextN(t, v));
}
template <std::size_t N>
requires(N >= 16) void wappendUint16(char16_t (&dst)[N], std::uint32_t v) {
  char16_t t[11];
  appendWide(&dst[0], 16, vxdetail::uintToWideTextN(t, v));
}
