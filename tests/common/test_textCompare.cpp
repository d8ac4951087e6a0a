// Latin-only case folding and comparisons, and the blank trimming, skipping and finding.
#include "common/textCompare.h"
#include "tests/support/testValues.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

using vxtest::repeat16;

TEST(TextConvCase, LatinOnlyFolding) {
  EXPECT_EQ(toUpperLatin('q'), 'Q');
  EXPECT_EQ(toUpperLatin('Q'), 'Q');
  // The byte E9 comes back unchanged: folding touches the ASCII letters and leaves accented Latin
  // ones alone.
  EXPECT_EQ(toUpperLatin('\xE9'), '\xE9');
  EXPECT_EQ(toUpperLatinWide(u'\u0436'), u'\u0436');  // Cyrillic is not folded

  EXPECT_TRUE(strEqualNoCase("ScReEn", "SCREEN"));
  EXPECT_FALSE(strEqualNoCase("Screen", "Screens"));
  EXPECT_FALSE(strEqualNoCase("x", nullptr));
  EXPECT_TRUE(wstrEqualNoCase(u"mAc", u"MaC"));
  EXPECT_FALSE(wstrEqualNoCase(u"\u0436\u0443\u043A", u"\u0416\u0423\u041A"));
  EXPECT_TRUE(equalsIgnoreCaseWA(u"Config.VXC", "config.vxc"));
  EXPECT_TRUE(equalsIgnoreCaseWA(u"\uFFE9", "\xE9"));  // byte sign-extended before comparing
  // The byte E9 widens to 0xFFE9, which differs from the unit 0x00E9, so the same letter in the
  // two encodings does not match.
  EXPECT_FALSE(equalsIgnoreCaseWA(u"\u00E9", "\xE9"));

  EXPECT_TRUE(strStartsWithNoCase("M2_screen", "m2_"));
  EXPECT_TRUE(strStartsWithNoCase("x", ""));
  EXPECT_FALSE(strStartsWithNoCase("m", "m2"));
  EXPECT_TRUE(wcsStartsWithNoCase(u"Template", u"TEMP"));

  EXPECT_TRUE(wcsEndsWith(u"name.VXC", u".vxc"));
  EXPECT_FALSE(wcsEndsWith(u"vxc", u".vxc"));
  EXPECT_TRUE(wcsEndsWith(u"a", u""));
  EXPECT_FALSE(wcsEndsWith(nullptr, u""));

  EXPECT_TRUE(isAutoValue("[AUTO]", 6));
  EXPECT_TRUE(isAutoValue("[auto]", 100));  // text and literal end together
  EXPECT_FALSE(isAutoValue("[auto]x", 100));
  // The second argument bounds the comparison. With 3 only "[au" is compared and matches; with 4
  // the NUL of the text meets the "t" of the literal and the match fails.
  EXPECT_TRUE(isAutoValue("[au", 3));
  EXPECT_FALSE(isAutoValue("[au", 4));
  EXPECT_TRUE(isAutoValue("anything", 0));
  EXPECT_FALSE(isAutoValue(nullptr, 0));

  EXPECT_TRUE(wstrEqual(u"Ab", u"Ab"));
  EXPECT_FALSE(wstrEqual(u"Ab", u"AB"));
  EXPECT_FALSE(wstrEqual(u"", nullptr));
}

TEST(TextConvBlanks, TrimSkipAndFind) {
  // Has to be a writable array, because trimming ends the text in place by writing a NUL after the
  // "b".
  char16_t t[] = u"  a b \t";
  char16_t* r = trimBlanksWide(t);
  EXPECT_EQ(std::u16string(r), u"a b");
  EXPECT_EQ(r, t + 2);  // not moved
  char16_t allBlank[] = u" \t ";
  // With nothing but blanks the start of the buffer is returned, not a pointer past the skipped
  // blanks, and its first unit becomes NUL.
  EXPECT_EQ(trimBlanksWide(allBlank), allBlank);
  EXPECT_EQ(allBlank[0], 0);
  EXPECT_EQ(trimBlanksWide(nullptr), nullptr);

  EXPECT_STREQ(skipBlanks(" \t x "), "x ");
  EXPECT_EQ(skipBlanks(static_cast<const char*>(nullptr)), nullptr);

  const char16_t* s = u"key=value";
  EXPECT_EQ(wcsFindChar(s, "="), s + 3);
  EXPECT_EQ(wcsFindChar(s, "#"), nullptr);
  EXPECT_EQ(wcsFindChar(s, ""), nullptr);
  // The "=" sits at index 5000, beyond the search bound, so it is reported as absent although the
  // text holds it.
  std::u16string longText = repeat16(u'a', 5000) + u"=";
  EXPECT_EQ(wcsFindChar(longText.c_str(), "="), nullptr);  // looks at no more than 4096 units
}

}  // namespace
