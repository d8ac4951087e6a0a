// Hex digits to text and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

// Hex digits. A digit value above 15 gives "?". Pairs are high half first.

char hexCharLower(unsigned v);  // one digit character, '?' above 15
char hexCharUpper(unsigned v);

// Hex text to values, either case. False leaves the out value unwritten.
bool hexDigitValue(char c, std::uint8_t* value);
bool hexDigitValueWide(char16_t c, std::uint8_t* value);
bool hexPairToByte(char high, char low, std::uint8_t* value);
bool hexPairToByteWide(char16_t high, char16_t low, std::uint8_t* value);

namespace hexTextDetail {
// The digits (each 0..15, '?' above) into dst in the case asked for, ended by a NUL.
template <class Char, std::size_t N>
Char* put(Char (&dst)[N], bool upper, std::initializer_list<unsigned> digits) {
  std::size_t i = 0;
  for (unsigned d : digits)
    dst[i++] = static_cast<Char>(static_cast<unsigned char>(upper ? hexCharUpper(d) : hexCharLower(d)));
  dst[i] = 0;
  return dst;
}
}  // namespace hexTextDetail

// One digit, or a byte's two (high half first), as a NUL-ended text in dst.
template <std::size_t N>
requires(N >= 2) char* hexDigitLower(char (&dst)[N], unsigned v) { return hexTextDetail::put(dst, false, {v}); }
template <std::size_t N>
requires(N >= 2) char* hexDigitUpper(char (&dst)[N], unsigned v) { return hexTextDetail::put(dst, true, {v}); }
template <std::size_t N>
requires(N >= 2) char16_t* whexDigitLower(char16_t (&dst)[N], unsigned v) {
  return hexTextDetail::put(dst, false, {v});
}
template <std::size_t N>
requires(N >= 2) char16_t* whexDigitUpper(char16_t (&dst)[N], unsigned v) { return hexTextDetail::put(dst, true, {v}); }
template <std::size_t N>
requires(N >= 3) char* hexPairLower(char (&dst)[N], std::uint8_t b) {
  return hexTextDetail::put(dst, false, {unsigned(b) >> 4, unsigned(b) & 15u});
}
template <std::size_t N>
requires(N >= 3) char* hexPairUpper(char (&dst)[N], std::uint8_t b) {
  return hexTextDetail::put(dst, true, {unsigned(b) >> 4, unsigned(b) & 15u});
}
template <std::size_t N>
requires(N >= 3) char16_t* whexPairLower(char16_t (&dst)[N], std::uint8_t b) {
  return hexTextDetail::put(dst, false, {unsigned(b) >> 4, unsigned(b) & 15u});
}
template <std::size_t N>
requires(N >= 3) char16_t* whexPairUpper(char16_t (&dst)[N], std::uint8_t b) {
  return hexTextDetail::put(dst, true, {unsigned(b) >> 4, unsigned(b) & 15u});
}
