/*
 * Both character widths share two templates over hexDigit, whose negative result marks a
 * non-digit; the out value is written only after every digit has passed, and may be null when only
 * the test is wanted.
 */
#include "common/hexText.h"

#include "common/textUnits.h"

char hexCharLower(unsigned v) { return v > 15 ? '?' : "0123456789abcdef"[v]; }
char hexCharUpper(unsigned v) { return v > 15 ? '?' : "0123456789ABCDEF"[v]; }

namespace {

using textunits::hexDigit;

template <class C>
bool hexValueT(C c, std::uint8_t* value) {
  int d = hexDigit(c);
  if (d < 0) return false;
  if (value != nullptr) *value = static_cast<std::uint8_t>(d);
  return true;
}
template <class C>
bool hexPairT(C high, C low, std::uint8_t* value) {
  int h = hexDigit(high), l = hexDigit(low);
  if (h < 0 || l < 0) return false;
  // The high digit fills the upper four bits: "3" and "f" give 3 << 4 | 15 = 63.
  if (value != nullptr) *value = static_cast<std::uint8_t>(h << 4 | l);
  return true;
}
}  // namespace

bool hexDigitValue(char c, std::uint8_t* value) { return hexValueT(c, value); }
bool hexDigitValueWide(char16_t c, std::uint8_t* value) { return hexValueT(c, value); }
bool hexPairToByte(char high, char low, std::uint8_t* value) { return hexPairT(high, low, value); }
bool hexPairToByteWide(char16_t high, char16_t low, std::uint8_t* value) { return hexPairT(high, low, value); }
