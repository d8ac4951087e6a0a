// Hex digits and pairs.
#include "common/hexText.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Buffers hold one or two digits plus the terminating zero. A digit value above 15 gives "?"
// instead of reading past the digits.
TEST(TextConvHex, DigitsAndPairs) {
  char d[2], p[3];
  char16_t wd[2], wp[3];
  EXPECT_STREQ(hexDigitLower(d, 11), "b");
  EXPECT_STREQ(hexDigitUpper(d, 11), "B");
  EXPECT_STREQ(hexDigitUpper(d, 16), "?");
  EXPECT_EQ(std::u16string(whexDigitLower(wd, 15)), u"f");
  EXPECT_EQ(std::u16string(whexDigitUpper(wd, 99)), u"?");
  EXPECT_STREQ(hexPairLower(p, 0xA5), "a5");
  EXPECT_STREQ(hexPairUpper(p, 0x0F), "0F");
  EXPECT_EQ(std::u16string(whexPairUpper(wp, 0xC3)), u"C3");
  EXPECT_EQ(std::u16string(whexPairLower(wp, 0xC3)), u"c3");

  // 77 is a marker: a failed conversion must leave it alone.
  std::uint8_t v = 77;
  EXPECT_TRUE(hexDigitValue('f', &v));
  EXPECT_EQ(v, 15);
  v = 77;
  EXPECT_FALSE(hexDigitValue('g', &v));
  EXPECT_EQ(v, 77);
  EXPECT_TRUE(hexPairToByte('A', 'b', &v));
  EXPECT_EQ(v, 0xAB);
  v = 77;
  // The first digit is valid and the second is not, so nothing may be stored before both are
  // checked.
  EXPECT_FALSE(hexPairToByteWide(u'1', u'x', &v));
  EXPECT_EQ(v, 77);
  EXPECT_FALSE(hexDigitValueWide(u'\uFF11', &v));  // fullwidth digit is no hex digit
}

}  // namespace
