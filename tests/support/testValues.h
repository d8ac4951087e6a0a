// Small values many test files build the same way. The test files of one program are compiled together, a
// few to a unit, so a helper they share lives here rather than in each file.
#pragma once

#include "platform/win/files.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vxtest {

inline std::u16string repeat16(char16_t c, std::size_t n) { return std::u16string(n, c); }

inline std::string utf8(const std::u16string& s) { return vxfs::toUtf8(s); }

// An IPv4 address as the console keeps it: the first number in the lowest byte.
inline std::uint32_t ip(int a, int b, int c, int d) {
  return std::uint32_t(a) | std::uint32_t(b) << 8 | std::uint32_t(c) << 16 | std::uint32_t(d) << 24;
}

}  // namespace vxtest
