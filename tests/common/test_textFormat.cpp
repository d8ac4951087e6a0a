// printf-style formatting, strict and truncating, narrow and wide.
#include "common/textCopy.h"
#include "common/textFormat.h"
#include "tests/support/testValues.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

using vxtest::repeat16;

TEST(TextConvFormat, StrictAndTruncating) {
  char b[10];
  // Filling the buffer first proves that the refused call itself stores the empty string.
  std::memset(b, 'Z', sizeof b);
  EXPECT_EQ(formatBoundedf(b, sizeof b, "%s", "01234567890123456789"), -1);
  EXPECT_STREQ(b, "");
  EXPECT_EQ(formatBoundedf(b, sizeof b, "%s", "012345678"), 9);  // 9 and the NUL fit
  // The return value is the length of the whole text, 20, although only 9 characters and the NUL
  // are stored.
  EXPECT_EQ(formatTruncf(b, sizeof b, "%s", "01234567890123456789"), 20);
  EXPECT_STREQ(b, "012345678");

  char b10[10];
  EXPECT_EQ(format10(b10, "%d", 123456789), 9);
  // Ten digits need 11 places with the NUL, so the ten-character array refuses them.
  EXPECT_EQ(format10(b10, "%d", 1234567890), -1);
  char b64[64];
  EXPECT_EQ(format64(b64, "%s-%u", "x", 5u), 3);
  EXPECT_STREQ(b64, "x-5");
}

TEST(TextConvFormat, WideFormatting) {
  char16_t b[64];
  // The plain conversions take char16_t text and characters, the h forms narrow ones. A lone E9
  // byte is not valid UTF-8 and becomes one U+FFFD, so the count is 2+1+2+1+1+1+1 = 9.
  EXPECT_EQ(wformatBounded(b, 64, u"%s|%hs|%c|%hc", u"\u0416x", "n\xE9", int(u'\u0431'), 'q'), 9);
  EXPECT_EQ(std::u16string(b), std::u16string(u"\u0416x|n\uFFE9|\u0431|q"));
  EXPECT_EQ(wformatBounded(b, 64, u"[%5d][%-4s][%04x][%.2s][%%][%lu]", -12, u"ab", 0xAB, u"xyz", 7ul), 29);
  EXPECT_EQ(std::u16string(b), u"[  -12][ab  ][00ab][xy][%][7]");
  EXPECT_EQ(wformatBounded(b, 64, u"%*d|%ls|%s", 3, 5, u"l", static_cast<const char16_t*>(nullptr)), 12);
  EXPECT_EQ(std::u16string(b), u"  5|l|(null)");
  EXPECT_EQ(wformatBounded(b, 4, u"%s", u"abcdef"), 6);  // truncating: whole length returned
  EXPECT_EQ(std::u16string(b), u"abc");
  // 2.25 is an exact tie in binary and rounds to the even digit, giving 2.2.
  EXPECT_EQ(wformatBounded(b, 64, u"%.1f %lld %zu %X", 2.25, -5ll, std::size_t(9), 255u), 11);
  EXPECT_EQ(std::u16string(b), u"2.2 -5 9 FF");

  char16_t p[260];
  std::u16string s259 = repeat16(u'a', 259), s260 = repeat16(u'a', 260);
  EXPECT_EQ(wformatPath260(p, u"%s", s259.c_str()), 259);
  EXPECT_EQ(wformatPath260(p, u"%s", s260.c_str()), -1);
  // Unlike formatBoundedf above, a refused path does not leave the buffer empty.
  EXPECT_EQ(wlen(p), 259u);
}

}  // namespace
