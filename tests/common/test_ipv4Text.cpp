// The dotted IPv4 parser.
#include "common/hexText.h"
#include "common/ipv4Text.h"
#include "common/textCopy.h"
#include "common/textNumbers.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(TextConvParse, IPv4) {
  struct Case {
    const char* text;
    bool withEnd;
    bool ok;
    std::uint8_t bytes[4];
    int endOffset;
  } cases[] = {
      {"192.168.1.10", false, true, {192, 168, 1, 10}, -1},
      {" 192.168.1.10 ", false, true, {192, 168, 1, 10}, -1},
      {"192 .168.1.10", false, false, {}, -1},
      {"256.1.1.1", false, false, {}, -1},
      {"1.2.3", false, false, {}, -1},
      {"-1.2.3.4", false, false, {}, -1},
      {"1.2.3.4:80", false, false, {}, -1},
      {"1.2.3.4:80", true, true, {1, 2, 3, 4}, 7},
      {"010.0.+1.-0", false, true, {10, 0, 1, 0}, -1},  // leading zeros, "+" and "-0" accepted
      {"1.2.3.256", false, false, {}, -1},
      {"", false, false, {}, -1},
  };
  for (const auto& c : cases) {
    std::uint32_t a = 0xCAFEBABE;
    const char* end = nullptr;
    bool ok = parseIPv4(c.text, &a, c.withEnd ? &end : nullptr);
    EXPECT_EQ(ok, c.ok) << c.text;
    if (c.ok) {
      // Compares memory, not a number: the octets lie in the address in the order they are
      // written, whatever the byte order of the machine.
      EXPECT_EQ(std::memcmp(&a, c.bytes, 4), 0) << c.text;
      if (c.endOffset >= 0) {
        EXPECT_EQ(end - c.text, c.endOffset);
      }
    } else {
      EXPECT_EQ(a, 0xCAFEBABE) << c.text << ": the address out stays as it was";
    }
  }
  std::uint32_t a = 0;
  EXPECT_TRUE(parseIPv4Wide(u"10.0.0.1", &a, nullptr));
  EXPECT_FALSE(parseIPv4b("10.0.0.1 x", &a));
  // A null address only asks whether the text is valid.
  EXPECT_TRUE(parseIPv4b("10.0.0.1", nullptr));
  EXPECT_EQ(swapBytes32(0x01020304u), 0x04030201u);
}

}  // namespace

TEST(TextConvFormat, IPv4AsWideText) {
  // The bytes are copied in as they stand, so the formatter must print the first byte in memory
  // first.
  const std::uint8_t bytes[4] = {192, 0, 2, 255};
  std::uint32_t address;
  std::memcpy(&address, bytes, 4);
  EXPECT_EQ(ipToWideText(address), u"192.0.2.255");
}
