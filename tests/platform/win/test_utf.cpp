/*
 * Checks the conversions between UTF-8 and UTF-16 in both directions, over whole strings and one
 * code point at a time. Malformed input is never an error: it turns into U+FFFD, and the text
 * around it is kept. Tables pair each input with its exact output, and a failing row prints its
 * UTF-8 side through hex, since the raw bytes may not be printable.
 */
#include "platform/win/utf.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string hex(std::string_view s) {
  std::string out;
  static const char digits[] = "0123456789ABCDEF";
  // The bytes are read as unsigned, because a negative char would give a negative index into
  // digits. The byte 0xD1 gives 13 and 1, so "D1 ".
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
    out += ' ';
  }
  return out;
}

TEST(utf, fromUtf8ReplacesEveryBadByteAndKeepsWhatFollows) {
  // The count is one U+FFFD for each bad byte, not for each bad sequence: E2 82 before "A" gives
  // two, and the "A" survives. Some literals are split because a hex escape would otherwise take a
  // following "b" or "A" as one more digit.
  struct {
    const char* utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"plain ascii", u"plain ascii"},
      {"\xD1\x81\xD0\xBF\xD0\xB5\xD1\x86", u"спец"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"a\xFF"
       "b",
       u"a\uFFFDb"},                                      // never a lead byte
      {"\x80x", u"\uFFFDx"},                              // stray continuation byte
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong "/"
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},            // overlong "/" in three bytes
      {"\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // overlong U+FFFF
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xE2\x82", u"\uFFFD\uFFFD"},  // cut short at the end
      {"\xE2"
       "A",
       u"\uFFFD"
       "A"},  // cut short by an ASCII byte at the end
      {"\xE2\x82"
       "A\xE2\x82\xAC",
       u"\uFFFD\uFFFDA\u20AC"},  // cut short in the middle
      {"\xC3(b", u"\uFFFD(b"},
  };
  for (const auto& c : cases) EXPECT_EQ(vxutf::fromUtf8(c.utf8), c.utf16) << hex(c.utf8);
}

TEST(utf, toUtf8ReplacesUnpairedSurrogates) {
  struct {
    std::u16string utf16;
    const char* utf8;
  } cases[] = {
      {u"", ""},
      {u"спец.so", "\xD1\x81\xD0\xBF\xD0\xB5\xD1\x86.so"},
      {u"\u07FF\u0800\uFFFF", "\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::u16string{0xD83D}, "\xEF\xBF\xBD"},                      // high surrogate at the end
      {std::u16string{0xD83D, u'x'}, "\xEF\xBF\xBDx"},               // high surrogate before a plain unit
      {std::u16string{0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // pair in the wrong order
      {std::u16string{0xD83D, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(vxutf::toUtf8(c.utf16), c.utf8) << hex(c.utf8);
}

TEST(utf, wellFormedTextSurvivesTheRoundTrip) {
  std::u16string all;
  // The values sit on both sides of each change in UTF-8 length (7F/80, 7FF/800, FFFF/10000) and
  // of the surrogate gap (D7FF/E000), and end at the highest code point. U+FFFD is among them
  // because real text may contain it.
  for (char32_t cp : {0x1u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD7FFu, 0xE000u, 0xFFFDu, 0xFFFFu, 0x10000u, 0x10FFFFu})
    vxutf::appendUtf16(all, cp);
  EXPECT_EQ(vxutf::fromUtf8(vxutf::toUtf8(all)), all);
}

TEST(utf, codePointsThatAreNotScalarValuesAreAppendedAsReplacement) {
  // Both ends of the surrogate range and the first value past U+10FFFF.
  for (char32_t cp : {char32_t(0xD800), char32_t(0xDFFF), char32_t(0x110000)}) {
    std::string u8;
    std::u16string u16;
    vxutf::appendUtf8(u8, cp);
    vxutf::appendUtf16(u16, cp);
    EXPECT_EQ(u8, "\xEF\xBF\xBD") << unsigned(cp);
    EXPECT_EQ(u16, u"\uFFFD") << unsigned(cp);
  }
}

TEST(utf, stepwiseDecodingAdvancesByTheUnitsItRead) {
  std::size_t i = 0;
  const std::u16string_view w = u"a\U0001F600";
  EXPECT_EQ(vxutf::nextFromUtf16(w, i), U'a');
  EXPECT_EQ(vxutf::nextFromUtf16(w, i), U'\U0001F600');
  // One unit for "a" and two for the surrogate pair bring the index to 3, the length of the view.
  EXPECT_EQ(i, w.size());
  i = 0;
  const std::string_view n = "\xE2\x82\xAC\xE2";
  EXPECT_EQ(vxutf::nextFromUtf8(n, i), U'\u20AC');
  EXPECT_EQ(i, 3u);
  // The last E2 lacks its continuation bytes, yet the index still moves from 3 to 4, so a loop
  // over malformed text comes to an end.
  EXPECT_EQ(vxutf::nextFromUtf8(n, i), vxutf::replacement);
  EXPECT_EQ(i, 4u);
}

}  // namespace
