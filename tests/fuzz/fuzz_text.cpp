// Number, IPv4 and MAC parsers and the UTF-8 cut on arbitrary text, with round-trip checks.
#include "common/MAC.h"
#include "common/ipv4Text.h"
#include "common/textCompare.h"
#include "common/textCopy.h"
#include "common/textEncoding.h"
#include "common/textNumbers.h"
#include "tests/fuzz/fuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using fuzz::check;

// Reads one input two ways, as bytes for the narrow parsers and as UTF-16 units for the wide ones;
// a failed check aborts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  std::string narrow(reinterpret_cast<const char*>(data), size);
  narrow = narrow.c_str();  // up to the first NUL, as the callers see text
  std::u16string wide;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    // Low byte first: 0x34 0x12 gives 0x1234. An odd last byte is dropped.
    char16_t u = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (u == 0) break;
    wide.push_back(u);
  }

  std::int32_t v = 0;
  const char* end = nullptr;
  int r = parseDecimal(narrow.c_str(), &v, &end);
  check(r >= 0 && r <= 2);
  // Result 1 must have consumed at least one character; only result 2 is held to a round trip.
  if (r == 1) check(end > narrow.c_str() && end <= narrow.c_str() + narrow.size());
  if (r == 2) {
    // Room for "-2147483648", 11 characters and the NUL.
    char t[12];
    std::int32_t back = 0;
    check(parseDecimal(intToText(t, v), &back, nullptr) == 2 && back == v);
  }

  std::uint32_t address = 0;
  if (parseIPv4(narrow.c_str(), &address, nullptr)) {
    char t[16];
    // Starts at 1, so a parse that succeeds without writing cannot pass for address 0.
    std::uint32_t back = 1;
    check(parseIPv4b(ipToText(t, address), &back) && back == address);
  }
  const char* ipEnd = nullptr;
  if (parseIPv4(narrow.c_str(), &address, &ipEnd))
    check(ipEnd >= narrow.c_str() && ipEnd <= narrow.c_str() + narrow.size());

  MAC m;
  if (m.parse(narrow.c_str(), 0)) {
    char t[18];
    MAC back;
    check(back.parse(m.toText(t), ':') && back == m);
  }

  std::uint32_t u = 0;
  std::int32_t i = 0;
  std::uint8_t b = 0;
  const char16_t* wend = nullptr;
  check(parseUintWide(wide.c_str(), &u, &wend) <= 2);
  check(parseIntWide(wide.c_str(), &i, nullptr) <= 2);
  check(parseByteWide(wide.c_str(), &b, &wend) <= 2);
  check(parseHexWide(wide.c_str(), &u, nullptr) <= 2);
  // These four results go unchecked; the calls only have to return without a crash.
  parseIPv4Wide(wide.c_str(), &address, &wend);
  m.parseWide(wide.c_str(), u':');
  wideToInt(wide.c_str());
  wideToDouble(wide.c_str());

  char utf8[1024];
  wideToUtf8Text(utf8, wide.c_str());
  check(std::strlen(utf8) <= 1020);
  // One UTF-16 unit needs at most 3 bytes, and a surrogate pair needs 4 for its two units.
  check(wideToUtf8(wide).size() <= 3 * wide.size());

  // The trim gets a writable buffer, so a copy keeps wide whole for copyPath.
  std::u16string copy = wide;
  trimBlanksWide(copy.data());
  char16_t path[260];
  copyPath(path, wide.c_str());
  check(wlen(path) <= 259);
  return 0;
}
