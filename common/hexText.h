// Hex digits to text and back.
#pragma once

#include <cstddef>
#include <cstdint>

// Hex digits. A digit value above 15 gives "?". Pairs are high half first.

char hexCharLower(unsigned v);  // one digit character, '?' above 15
char hexCharUpper(unsigned v);

// Hex text to values, either case. False leaves the out value unwritten.
bool hexDigitValue(char c, std::uint8_t* value);
bool hexDigitValueWide(char16_t c, std::uint8_t* value);
bool hexPairToByte(char high, char low, std::uint8_t* value);
bool hexPairToByteWide(char16_t high, char16_t low, std::uint8_t* value);

template <std::size_t N>
requires(N >= 2) char* hexDigitLower(char (&dst)[N], unsigned v) {
  dst[0] = hexCharLower(v);
  dst[1] = 0;
  return dst;
}
template <std::size_t N>
requires(N >= 2) char* hexDigitUpper(char (&dst)[N], unsigned v) {
  dst[0] = hexCharUpper(v);
  dst[1] = 0;
  return dst;
}
template <std::size_t N>
requires(N >= 2) char16_t* whexDigitLower(char16_t (&dst)[N], unsigned v) {
  dst[0] = static_cast<unsigned char>(hexCharLower(v));
  dst[1] = 0;
  return dst;
}
template <std::size_t N>
requires(N >= 2) char16_t* whexDigitUpper(char16_t (&dst)[N], unsigned v) {
  dst[0] = static_cast<unsigned char>(hexCharUpper(v));
  dst[1] = 0;
  return dst;
}
template <std::size_t N>
requires(N >= 3) char* hexPairLower(char (&dst)[N], std::uint8_t b) {
  dst[0] = hexCharLower(b >> 4);
  dst[1] = hexCharLower(b & 15u);
  dst[2] = 0;
  return dst;
}
template <std::size_t N>
requires(N >= 3) char* hexPairUpper(char (&dst)[N], std::uint8_t b) {
  dst[0] = hexCharUpper(b >> 4);
  dst[1] = hexCharUpper(b & 15u);
  dst[2] = 0;
  return dst;
}
template <std::size_t N>
requires(N >= 3) char16_t* whexPairLower(char16_t (&dst)[N], std::uint8_t b) {
  dst[0] = static_cast<unsigned char>(hexCharLower(b >> 4));
  dst[1] = static_cast<unsigned char>(hexCharLower(b & 15u));
  dst[2] = 0;
  return dst;
}
template <std::size_t N>
requires(N >= 3) char16_t* whexPairUpper(char16_t (&dst)[N], std::uint8_t b) {
  dst[0] = static_cast<unsigned char>(hexCharUpper(b >> 4));
  dst[1] = static_cast<unsigned char>(hexCharUpper(b & 15u));
  dst[2] = 0;
  return dst;
}
