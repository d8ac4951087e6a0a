// UTF-8 unit by unit, text cut with dots, and the plain ASCII, wide and big-endian conversions.
#include "common/configName.h"
#include "common/hexText.h"
#include "common/textCopy.h"
#include "common/textEncoding.h"
#include "common/textFormat.h"
#include "common/textNumbers.h"
#include "tests/support/testValues.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

using vxtest::repeat16;

TEST(TextConvUtf8, UnitByUnit) {
  // Each UTF-16 unit is encoded alone, so the surrogates D83D and DE00 give ED A0 BD and ED B8 80
  // instead of one four-byte sequence. The input with a zero unit needs its explicit length, or it
  // would end after "a".
  struct Case {
    std::u16string in;
    const char* out;
  } cases[] = {
      {u"A", "A"},
      {u"\u00E9", "\xC3\xA9"},
      {u"\u20AC", "\xE2\x82\xAC"},
      {u"\U0001F600", "\xED\xA0\xBD\xED\xB8\x80"},  // a pair stays two 3-byte sequences
      {std::u16string(u"a\0b", 3), "ab"},           // a unit 0 adds nothing
  };
  for (const auto& c : cases) EXPECT_EQ(wideToUtf8(c.in), c.out);
  EXPECT_EQ(wideToUtf8(static_cast<const char16_t*>(nullptr)), "");

  char b[3];
  // U+07FF is the last unit that fits in two bytes.
  EXPECT_EQ(utf8EncodeUnit(b, u'\u07FF'), 2);
  char buf[8];
  char* cur = buf;
  // The cursor is passed by reference and moves on by the bytes written, so calls can follow one
  // another.
  utf8PutUnit(u'\u0416', cur);
  EXPECT_EQ(cur - buf, 2);
}

TEST(TextConvUtf8, TextCutWithDots) {
  char out[1024];
  struct Case {
    std::size_t letters;
    std::size_t kept;
    bool dots;
  } cases[] = {{2000, 1015, true}, {1014, 1014, false}, {1015, 1015, true}, {0, 0, false}};
  // Reaching 1015 bytes adds the dots even when nothing was left out: 1014 letters stay plain,
  // while exactly 1015 are all kept and still get "...".
  for (const auto& c : cases) {
    std::u16string in = repeat16(u'x', c.letters);
    wideToUtf8Text(out, in.c_str());
    std::string expect(c.kept, 'x');
    if (c.dots) expect += "...";
    EXPECT_EQ(std::string(out), expect) << c.letters;
  }
  // Three-byte units near the limit: never more than 1017 bytes of text, three dots and a NUL.
  std::u16string euros = repeat16(u'\u20AC', 400);
  wideToUtf8Text(out, euros.c_str());
  // After 338 units there are 1014 bytes, still below 1015, so one more is taken: 339 * 3 = 1017.
  EXPECT_EQ(std::strlen(out), 1017u + 3u);
  wideToUtf8Text(out, nullptr);
  EXPECT_STREQ(out, "");
}

TEST(TextConvPlain, AsciiWideAndBigEndian) {
  char a[8];
  EXPECT_FALSE(wideToAscii(u"A\u00E9", a));
  EXPECT_STREQ(a, "A?");
  EXPECT_TRUE(wideToAscii(u"ok", a));
  // U+007F is replaced as well, so the highest unit kept is below it.
  EXPECT_EQ(wstringToString(u"x\u007F\u0416"), "x??");

  char16_t w[4];
  narrowToWide("a\x80", w);
  EXPECT_EQ(w[1], char16_t(0xFF80));
  EXPECT_EQ(charsToWstring(nullptr), u"");
  EXPECT_EQ(stringToWstring(std::string("\xE9", 1)), u"\uFFE9");

  std::uint8_t be[8];
  wideToUtf16BE(be, u"\u0416A");
  const std::uint8_t expect[6] = {0x04, 0x16, 0x00, 0x41, 0, 0};
  // Compares six bytes: two units, high byte first, and the two-byte terminator. The last two
  // bytes of the array are never set.
  EXPECT_EQ(std::memcmp(be, expect, 6), 0);
}

}  // namespace
