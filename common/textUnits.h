// Character-unit helpers the text files share: sign extension of a narrow byte, the low byte of a
// wide unit, blanks, decimal and hex digit values, and a length that never reads past a bound.
#pragma once

#include <cstddef>
#include <cstdint>

namespace textunits {

inline char16_t signExtend(char c) {
  return static_cast<char16_t>(static_cast<std::int16_t>(static_cast<signed char>(c)));
}
inline char lowByte(char16_t u) { return static_cast<char>(static_cast<unsigned char>(u & 0xFF)); }

template <class C>
inline bool isBlank(C c) {
  return c == C(' ') || c == C('\t');
}

template <class C>
inline int decimalDigit(C c) {
  return (c >= C('0') && c <= C('9')) ? static_cast<int>(c - C('0')) : -1;
}

template <class C>
inline int hexDigit(C c) {
  if (c >= C('0') && c <= C('9')) return static_cast<int>(c - C('0'));
  if (c >= C('a') && c <= C('f')) return static_cast<int>(c - C('a')) + 10;
  if (c >= C('A') && c <= C('F')) return static_cast<int>(c - C('A')) + 10;
  return -1;
}

template <class C>
std::size_t lengthUpTo(const C* s, std::size_t bound) {
  std::size_t n = 0;
  while (n < bound && s[n] != 0) ++n;
  return n;
}

}  // namespace textunits
