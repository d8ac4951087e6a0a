// Conversions between UTF-16 (char16_t), UTF-8, big-endian UTF-16, ASCII and sign-extended narrow text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// UTF-8, UTF-16 and plain conversions. UTF-8 is made unit by unit (1 to 3 bytes each); surrogate
// units are encoded on their own, never paired.

std::string wideToUtf8(const std::u16string& s);  // a unit 0 adds nothing
std::string wideToUtf8(const char16_t* s);        // null gives ""
namespace vxdetail {
char* wideToUtf8TextN(char* dst, const char16_t* s);  // needs 1024
}  // namespace vxdetail

// 1024 bytes: cut with "..." once more than 1014 bytes stand; null or empty gives "".
template <std::size_t N>
requires(N >= 1024) char* wideToUtf8Text(char (&dst)[N], const char16_t* s) {
  return vxdetail::wideToUtf8TextN(dst, s);
}
void utf8PutUnit(char16_t unit, char*& cursor);  // writes 1-3 bytes and advances
int utf8EncodeUnit(char* dst, char16_t unit);    // writes 1-3 bytes, returns their number
// Units big-endian then two zero bytes; dst must hold 2 * (length + 1) bytes.
void wideToUtf16BE(std::uint8_t* dst, const char16_t* s);
void utf16UnitToBE(std::uint8_t* cursor, char16_t unit);  // the cursor is not advanced
// Units below 127 become their byte, others '?'; dst holds length + 1. True when none was replaced.
bool wideToAscii(const char16_t* s, char* dst);
void narrowToWide(const char* s, char16_t* dst);  // sign extension; dst holds length + 1
std::u16string charsToWstring(const char* s);     // sign extension; null gives ""
std::u16string bytesToWide(const char* s);        // each byte zero-extended (Latin-1); null gives ""
std::u16string bytesToWide(std::string_view s);   // the same, every byte of s
std::u16string stringToWstring(const std::string& s);
std::string wstringToString(const std::u16string& s);  // units below 127, others '?'
