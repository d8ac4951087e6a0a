/*
 * Splits each unit into two bytes by shifting, low byte first: 0x0416 becomes 16 04.
 */
#include "tests/support/utf16Bytes.h"

namespace vxtest {

std::string utf16le(std::u16string_view text, bool mark) {
  std::string s;
  if (mark) s += "\xFF\xFE";
  for (char16_t u : text) {
    s.push_back(static_cast<char>(u & 0xFF));
    s.push_back(static_cast<char>(u >> 8));
  }
  return s;
}

}  // namespace vxtest
