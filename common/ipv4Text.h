// IPv4 addresses in text, both ways.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// IPv4. An address is a u32 whose lowest-addressed byte is the first number (network order in
// memory). On failure the address out is left as it was.

bool parseIPv4(const char* s, std::uint32_t* address, const char** end);
bool parseIPv4Wide(const char16_t* s, std::uint32_t* address, const char16_t** end);
bool parseIPv4b(const char* s, std::uint32_t* address);  // the whole text only
std::uint32_t swapBytes32(std::uint32_t v);
// Four unsigned numbers joined by "." at the start of the text, the first in the most significant byte
// (unlike the memory order above); numbers above 255 are not refused and text after the fourth is ignored.
bool scanIPv4(const char* text, std::uint32_t* out);

namespace vxdetail {
char* ipToTextN(char* dst, std::uint32_t address);  // needs 16
}  // namespace vxdetail

// "a.b.c.d" of the four bytes of `address` as they lie in memory.
template <std::size_t N>
requires(N >= 16) char* ipToText(char (&dst)[N], std::uint32_t address) { return vxdetail::ipToTextN(dst, address); }
// The same as wide text.
std::u16string ipToWideText(std::uint32_t address);
