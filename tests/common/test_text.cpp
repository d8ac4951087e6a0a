// Bounded copies and appends, number/IPv4/hex parsers and formatters, case folding, UTF-8.
#include <gtest/gtest.h>

#include <locale.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/configName.h"
#include "common/countryCodes.h"
#include "common/hexText.h"
#include "common/ipv4Text.h"
#include "common/textCompare.h"
#include "common/textCopy.h"
#include "common/textEncoding.h"
#include "common/textFormat.h"
#include "common/textNumbers.h"
#include "common/validHandle.h"

// Pins down the edge behaviour of the text helpers: what fits, what is cut, what a refused input
// leaves behind and what is returned. Many tests run a table of cases through one function, and
// outputs are often preset to a marker value so that an untouched result can be told from a
// written one. The last fixture switches the process to a locale with a decimal comma and repeats
// a few conversions, then restores the C locale. The environment declared here is handed to the
// localedef process which that fixture starts.
extern char** environ;

namespace {

std::u16string repeat16(char16_t c, std::size_t n) { return std::u16string(n, c); }

// ---- compile-time guarantees ------------------------------------------------------------------

template <std::size_t N>
concept uintTextFits = requires(char (&b)[N]) {
  // Only asks whether the call compiles for an array of N, so a refused size becomes a false value
  // that static_assert can test instead of a build error.
  uintToText(b, 1u);
};
template <std::size_t N>
concept intWideTextFits = requires(char16_t (&b)[N]) {
  intToWideText(b, 1);
};
template <std::size_t N>
concept ipTextFits = requires(char (&b)[N]) {
  ipToText(b, 1u);
};
template <std::size_t N>
concept pathCopyFits = requires(char16_t (&b)[N]) {
  copyPath(b, u"");
};

TEST(TextConvBuffers, ShortBuffersDoNotCompile) {
  // The limits are the longest text plus its NUL: 4294967295 has 10 digits, so 11 fits and 10 does
  // not.
  static_assert(uintTextFits<11> && !uintTextFits<10>);
  // -2147483648 takes 11 characters with its sign, hence 12.
  static_assert(intWideTextFits<12> && !intWideTextFits<11>);
  static_assert(ipTextFits<16> && !ipTextFits<15>);
  static_assert(pathCopyFits<260> && !pathCopyFits<259>);
  SUCCEED();
}

// ---- bounded copy -----------------------------------------------------------------------------

TEST(TextConvCopy, NarrowCopyCutsAndTerminates) {
  struct Case {
    std::size_t capacity;
    const char* src;
    bool result;
    const char* expect;
  } cases[] = {
      {16, "hello", true, "hello"},
      {6, "hello", true, "hello"},  // exactly fits with its NUL
      {5, "hello", false, "hell"},  // one short: cut at capacity-1
      {1, "x", false, ""},          // capacity 1 holds only the NUL
      {8, "", true, ""},
      {8, nullptr, false, ""},  // a source of none empties the destination
  };
  for (const auto& c : cases) {
    char buf[32];
    // The filler makes buf[capacity], the first byte behind the stated capacity, a guard that must
    // still be 'Z' after the copy. The largest capacity is 16, so the guard lies inside the 32
    // bytes.
    std::memset(buf, 'Z', sizeof buf);
    EXPECT_EQ(copyBounded(buf, c.capacity, c.src), c.result) << c.capacity << " " << (c.src ? c.src : "(null)");
    EXPECT_STREQ(buf, c.expect);
    EXPECT_EQ(buf[c.capacity], 'Z') << "wrote past the capacity";
  }
  EXPECT_FALSE(copyBounded(nullptr, 4, "x"));
}

TEST(TextConvCopy, PathCopyAtItsLimit) {
  char16_t path[260];
  // 259 units and the NUL fill the 260 exactly. With 260 units the last is dropped and the copy
  // returns false, but the path is still terminated.
  std::u16string s259 = repeat16(u'a', 259), s260 = repeat16(u'b', 260);
  EXPECT_TRUE(copyPath(path, s259.c_str()));
  EXPECT_EQ(std::u16string(path), s259);
  EXPECT_FALSE(copyPath(path, s260.c_str()));
  EXPECT_EQ(std::u16string(path), repeat16(u'b', 259));

  char16_t w[8];
  EXPECT_FALSE(wcopyBounded(w, 0, u"x"));
  // Gives the first unit a value other than 0, so that the check below proves the null source
  // wrote a terminator.
  w[0] = u'q';
  EXPECT_FALSE(wcopyBounded(w, nullptr));
  EXPECT_EQ(w[0], 0);
}

TEST(TextConvCopy, NarrowWideConversionsOnCopy) {
  char16_t w[8] = u"keep";
  EXPECT_FALSE(copyNarrowToWideN(w, 8, nullptr));  // untouched, unlike the other copies
  EXPECT_EQ(std::u16string(w), u"keep");
  EXPECT_TRUE(copyNarrowToWideN(w, 8, "A\xE9"));
  EXPECT_EQ(w[0], u'A');
  // As a signed char 0xE9 is -23, which widens to 0xFFE9 and not to the Latin-1 letter 0x00E9.
  EXPECT_EQ(w[1], char16_t(0xFFE9));  // sign extension

  char n[1024];
  EXPECT_TRUE(wideToNarrow1024(n, u"\u0416\u00E9z"));
  // Narrowing keeps just the low byte of a unit: 0x0416 becomes 0x16, and the high byte is lost
  // although the call returns true.
  EXPECT_EQ(static_cast<unsigned char>(n[0]), 0x16);
  EXPECT_EQ(static_cast<unsigned char>(n[1]), 0xE9);
  EXPECT_EQ(n[2], 'z');

  char opt[256];
  EXPECT_TRUE(copyOptionIdPrefix(opt));
  EXPECT_STREQ(opt, "<option id=\"");
  EXPECT_EQ(std::strlen(opt), 12u);
}

// ---- bounded append ---------------------------------------------------------------------------

TEST(TextConvAppend, CutsAtCapacity) {
  struct Case {
    const char* start;
    const char* add;
    const char* expect;
  } cases[] = {
      {"0123456789abcde", "X", "0123456789abcde"},    // 15 of 16: full already
      {"0123456789", "ABCDEFGH", "0123456789ABCDE"},  // 10 of 16: at most 5 more
      {"", "abc", "abc"},
      {"ab", "", "ab"},
  };
  for (const auto& c : cases) {
    char buf[16];
    copy16(buf, c.start);
    appendNarrow(buf, c.add);
    EXPECT_STREQ(buf, c.expect);
  }
  char full[4] = {'a', 'b', 'c', 'd'};  // no NUL inside the capacity
  appendNarrow(full, 4, "x");
  // The append terminates the buffer in its last place, so 'd' is lost and nothing of "x" is
  // added.
  EXPECT_STREQ(full, "abc");

  char16_t w[6] = u"ab";
  appendNarrowToWide(w, "\xFFxyz");
  // Six units hold five characters and the NUL. After "ab" there is room for three: the byte 0xFF,
  // sign-extended to 0xFFFF, then x and y; z is dropped.
  EXPECT_EQ(std::u16string(w), std::u16string(u"ab\uFFFFxy"));
  // The null calls have no expectation of their own: they only have to return.
  appendWide(w, nullptr);
  appendWide(nullptr, 4, u"x");
}

TEST(TextConvAppend, OneCharacterOnlyWhenThereIsRoom) {
  char b16[16];
  copy16(b16, "10.0.0.1234");  // 11 characters
  appendDot16(b16);
  EXPECT_STREQ(b16, "10.0.0.1234.");
  copy16(b16, "123456789012345");  // 15 characters
  appendDot16(b16);
  EXPECT_STREQ(b16, "123456789012345");

  char16_t path[260];
  // A path of 259 units has no room left, so the backslash is left out and the path stays as it
  // was.
  std::u16string s259 = repeat16(u'p', 259);
  copyPath(path, s259.c_str());
  wappendBackslash260(path);
  EXPECT_EQ(wlen(path), 259u);
  copyPath(path, u"C:\\");
  wappendBackslash260(path);
  EXPECT_EQ(std::u16string(path), u"C:\\\\");  // appended even after a backslash

  char16_t w4[4] = u"ab";
  appendCharToWide(w4, '\x80');
  EXPECT_EQ(w4[2], char16_t(0xFF80));

  char16_t p[260];
  // The folder brings its own backslash, and the name is joined straight behind it.
  makePath260(p, u"D:\\data\\", "terminals");
  EXPECT_EQ(std::u16string(p), u"D:\\data\\terminals");

  char u16b[16] = "port ";
  // The 16 is the size of the buffer, not the width of the number: a full 32-bit value is printed.
  // "port " and 10 digits make 15 characters, which with the NUL just fit.
  appendUint16(u16b, 4294967295u);
  EXPECT_STREQ(u16b, "port 4294967295");
}

TEST(TextConvLength, NeverPastTheBound) {
  char raw[20];
  std::memset(raw, 'x', sizeof raw);  // no NUL at all
  // With no NUL in 20 bytes, the count has to stop at the bound of 16.
  EXPECT_EQ(len16(raw), 16u);
  EXPECT_EQ(lenBounded(raw, 0), 0u);
  EXPECT_EQ(len64(nullptr), 0u);
  EXPECT_EQ(wlen16(u"abc"), 3u);
}

// ---- number parsers ---------------------------------------------------------------------------

TEST(TextConvParse, SignedDecimal) {
  // The result is 2 when the number and the blanks around it use up the whole text, 1 when other
  // text follows and the caller asked for the end, and 0 on failure. So "12abc" gives 1 with an
  // end pointer and 0 without one. The end offset also depends on this: 5 for " -12 ", where the
  // trailing blank is consumed, but 2 for "12 abc". INT32_MIN counts as out of range here, and
  // blanks may stand between sign and digits.
  struct Case {
    const char* text;
    bool withEnd;
    int result;
    std::int32_t value;
    int endOffset;  // -1: not checked
  } cases[] = {
      {" -12 ", false, 2, -12, -1},
      {" -12 ", true, 2, -12, 5},  // the end is the NUL
      {"12abc", true, 1, 12, 2},
      {"12abc", false, 0, 0, -1},
      {"12 abc", true, 1, 12, 2},  // blanks after the number are not part of the end
      {"2147483647", false, 2, 2147483647, -1},
      {"2147483648", false, 0, 0, -1},
      {"-2147483648", false, 0, 0, -1},
      {"+", false, 0, 0, -1},
      {"", false, 0, 0, -1},
      {"- 5", false, 2, -5, -1},
      {"\t+7\t", false, 2, 7, -1},
      {"\n7", false, 0, 0, -1},  // only space and tab are blanks
      {"007", false, 2, 7, -1},
  };
  for (const auto& c : cases) {
    // The marker differs from each expected value in the table, so a refused text that still wrote
    // something would show.
    std::int32_t v = 0x5A5A5A5A;
    const char* end = nullptr;
    int r = parseDecimal(c.text, &v, c.withEnd ? &end : nullptr);
    EXPECT_EQ(r, c.result) << '"' << c.text << '"';
    EXPECT_EQ(v, r ? c.value : 0x5A5A5A5A) << '"' << c.text << "\": the value is written only on success";
    if (c.endOffset >= 0) {
      EXPECT_EQ(end - c.text, c.endOffset) << c.text;
    }
  }
  EXPECT_EQ(parseDecimal(nullptr, nullptr, nullptr), 0);
  std::int32_t v;
  // The whole-text form accepts trailing blanks but no further characters.
  EXPECT_EQ(parseIntegerWhole("42 ", &v), 2);
  EXPECT_EQ(parseIntegerWhole("42 x", &v), 0);
}

TEST(TextConvParse, WideUnsignedHexAndByte) {
  std::uint32_t u = 7;
  EXPECT_EQ(parseUintWide(u"4294967295", &u, nullptr), 2);
  EXPECT_EQ(u, 4294967295u);
  // Set back to 7 so that the 0 checked below has to come from "+0" and not from an earlier call.
  u = 7;
  EXPECT_EQ(parseUintWide(u"4294967296", &u, nullptr), 0);
  EXPECT_EQ(parseUintWide(u"-1", &u, nullptr), 0);
  EXPECT_EQ(parseUintWide(u"+0", &u, nullptr), 2);
  EXPECT_EQ(u, 0u);

  std::uint8_t b = 1;
  EXPECT_EQ(parseByteWide(u"ff", &b, nullptr), 2);
  EXPECT_EQ(b, 255);
  EXPECT_EQ(parseByteWide(u"123", &b, nullptr), 2);
  // The text is read as hex, so "123" is 0x123, and the byte keeps its low part 0x23 without
  // reporting an overflow.
  EXPECT_EQ(b, 0x23);
  EXPECT_EQ(parseByteWide(u"-1", &b, nullptr), 0);

  EXPECT_EQ(parseHexWide(u"-1", &u, nullptr), 2);
  // The hex parser takes a minus sign and negates in 32 bits, so -1 becomes 0xFFFFFFFF. The
  // decimal and byte parsers above refuse the same text.
  EXPECT_EQ(u, 0xFFFFFFFFu);
  EXPECT_EQ(parseHexWide(u"1FFFFFFFF", &u, nullptr), 2);  // wraps, no overflow test
  EXPECT_EQ(u, 0xFFFFFFFFu);
  const char16_t* end = nullptr;
  const char16_t* text = u" aBg";
  EXPECT_EQ(parseHexWide(text, &u, &end), 1);
  EXPECT_EQ(u, 0xABu);
  // The blank, 'a' and 'B' are consumed, and 'g' at offset 3 stops the number. Because the end was
  // asked for, the result is 1 and not 0.
  EXPECT_EQ(end, text + 3);

  std::int32_t i = 0;
  EXPECT_EQ(parseIntWide(u" -99 ", &i, nullptr), 2);
  EXPECT_EQ(i, -99);
  EXPECT_EQ(parseHexNarrow("DEADbeef", &u), 2);
  EXPECT_EQ(u, 0xDEADBEEFu);
  EXPECT_EQ(parseHexNarrow("12 x", &u), 0);
}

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
      // Compares the bytes in memory: the first part of the address lies at the lowest one,
      // whatever the byte order of the machine.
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
  // A null output is allowed, and then the call only tells whether the text is an address.
  EXPECT_TRUE(parseIPv4b("10.0.0.1", nullptr));
  EXPECT_EQ(swapBytes32(0x01020304u), 0x04030201u);
}

// ---- numbers and hex to text ------------------------------------------------------------------

TEST(TextConvFormat, NumbersToText) {
  char ip[16];
  std::uint8_t b1[4] = {10, 0, 0, 1}, b2[4] = {255, 255, 255, 255};
  std::uint32_t a1, a2;
  // Copying the four bytes gives the value the same memory layout that the IPv4 parser produces,
  // with 10 first.
  std::memcpy(&a1, b1, 4);
  std::memcpy(&a2, b2, 4);
  EXPECT_STREQ(ipToText(ip, a1), "10.0.0.1");
  EXPECT_STREQ(ipToText(ip, a2), "255.255.255.255");
  const std::uint8_t b3[4] = {192, 0, 2, 255};
  std::uint32_t a3;
  std::memcpy(&a3, b3, 4);
  EXPECT_EQ(ipToWideText(a3), u"192.0.2.255");

  char16_t w12[12];
  // The longest result, 11 characters and the NUL, fills the 12 units exactly.
  EXPECT_EQ(std::u16string(intToWideText(w12, INT32_MIN)), u"-2147483648");
  EXPECT_EQ(std::u16string(intToWideText(w12, 0)), u"0");
  char16_t w4[4];
  EXPECT_EQ(std::u16string(byteToDecimalText(w4, 255)), u"255");
  char n11[11], n6[6], n4[4];
  EXPECT_STREQ(uintToText(n11, 4294967295u), "4294967295");
  EXPECT_STREQ(ushortToText(n6, 65535), "65535");
  EXPECT_STREQ(byteToText(n4, 7), "7");

  char t10[10];
  EXPECT_STREQ(intToText10(t10, -12345678), "-12345678");  // 9 characters fit
  EXPECT_STREQ(intToText10(t10, 1234567890), "");          // 10 do not
  EXPECT_EQ(intToString(-5), "-5");
  EXPECT_EQ(intToWstring(INT32_MAX), u"2147483647");
  // Six decimals are printed, as with %f.
  EXPECT_EQ(doubleToWstring(1.5), u"1.500000");
  EXPECT_EQ(doubleToWstring(-0.25), u"-0.250000");
}

TEST(TextConvHex, DigitsAndPairs) {
  char d[2], p[3];
  char16_t wd[2], wp[3];
  EXPECT_STREQ(hexDigitLower(d, 11), "b");
  EXPECT_STREQ(hexDigitUpper(d, 11), "B");
  // A value above 15 has no digit and gives "?" rather than a character from beyond the digits.
  EXPECT_STREQ(hexDigitUpper(d, 16), "?");
  EXPECT_EQ(std::u16string(whexDigitLower(wd, 15)), u"f");
  EXPECT_EQ(std::u16string(whexDigitUpper(wd, 99)), u"?");
  EXPECT_STREQ(hexPairLower(p, 0xA5), "a5");
  EXPECT_STREQ(hexPairUpper(p, 0x0F), "0F");
  EXPECT_EQ(std::u16string(whexPairUpper(wp, 0xC3)), u"C3");
  EXPECT_EQ(std::u16string(whexPairLower(wp, 0xC3)), u"c3");

  std::uint8_t v = 77;
  EXPECT_TRUE(hexDigitValue('f', &v));
  EXPECT_EQ(v, 15);
  v = 77;
  EXPECT_FALSE(hexDigitValue('g', &v));
  EXPECT_EQ(v, 77);
  EXPECT_TRUE(hexPairToByte('A', 'b', &v));
  EXPECT_EQ(v, 0xAB);
  v = 77;
  // The first character is a good digit and the second is not. The byte must stay 77 rather than
  // take half a result such as 0x10.
  EXPECT_FALSE(hexPairToByteWide(u'1', u'x', &v));
  EXPECT_EQ(v, 77);
  EXPECT_FALSE(hexDigitValueWide(u'\uFF11', &v));  // fullwidth digit is no hex digit
}

// ---- printf-style formatting -------------------------------------------------------------------

TEST(TextConvFormat, StrictAndTruncating) {
  char b[10];
  std::memset(b, 'Z', sizeof b);
  // The strict form takes all or nothing: 20 characters do not fit in 10 bytes, so it returns -1
  // and leaves an empty text.
  EXPECT_EQ(formatBoundedf(b, sizeof b, "%s", "01234567890123456789"), -1);
  EXPECT_STREQ(b, "");
  EXPECT_EQ(formatBoundedf(b, sizeof b, "%s", "012345678"), 9);  // 9 and the NUL fit
  // The truncating form keeps the first 9 characters and returns 20, the length the whole text
  // would have had. A result of 10 or more therefore means that it was cut.
  EXPECT_EQ(formatTruncf(b, sizeof b, "%s", "01234567890123456789"), 20);
  EXPECT_STREQ(b, "012345678");

  char b10[10];
  EXPECT_EQ(format10(b10, "%d", 123456789), 9);
  // Ten digits need 11 bytes with the NUL, one more than there is.
  EXPECT_EQ(format10(b10, "%d", 1234567890), -1);
  char b64[64];
  EXPECT_EQ(format64(b64, "%s-%u", "x", 5u), 3);
  EXPECT_STREQ(b64, "x-5");
}

TEST(TextConvFormat, WideFormatting) {
  char16_t b[64];
  // In a wide format %s takes char16_t text and %hs takes char text, whose bytes are
  // sign-extended, so 0xE9 comes out as 0xFFE9. The result counts units, here 9.
  EXPECT_EQ(wformatBounded(b, 64, u"%s|%hs|%c|%hc", u"\u0416x", "n\xE9", int(u'\u0431'), 'q'), 9);
  EXPECT_EQ(std::u16string(b), std::u16string(u"\u0416x|n\uFFE9|\u0431|q"));
  // %.2s takes two units of "xyz", and %-4s pads on the right. The fields come to 7 + 6 + 6 + 4 +
  // 3 + 3 = 29 units.
  EXPECT_EQ(wformatBounded(b, 64, u"[%5d][%-4s][%04x][%.2s][%%][%lu]", -12, u"ab", 0xAB, u"xyz", 7ul), 29);
  EXPECT_EQ(std::u16string(b), u"[  -12][ab  ][00ab][xy][%][7]");
  // The star takes its width, 3, from the arguments ahead of the number 5. A null text is printed
  // as "(null)".
  EXPECT_EQ(wformatBounded(b, 64, u"%*d|%ls|%s", 3, 5, u"l", static_cast<const char16_t*>(nullptr)), 12);
  EXPECT_EQ(std::u16string(b), u"  5|l|(null)");
  EXPECT_EQ(wformatBounded(b, 4, u"%s", u"abcdef"), 6);  // truncating: whole length returned
  EXPECT_EQ(std::u16string(b), u"abc");
  EXPECT_EQ(wformatBounded(b, 64, u"%.1f %lld %zu %X", 2.25, -5ll, std::size_t(9), 255u), 11);
  // 2.25 is exact in binary and lies halfway between 2.2 and 2.3; the tie goes to the even digit.
  EXPECT_EQ(std::u16string(b), u"2.2 -5 9 FF");

  char16_t p[260];
  std::u16string s259 = repeat16(u'a', 259), s260 = repeat16(u'a', 260);
  EXPECT_EQ(wformatPath260(p, u"%s", s259.c_str()), 259);
  // Unlike wformatBounded, which returned the full length 6 above, the path form answers -1 for a
  // text that is too long. The path still ends within its 260 units.
  EXPECT_EQ(wformatPath260(p, u"%s", s260.c_str()), -1);
  EXPECT_EQ(wlen(p), 259u);
}

// ---- case folding and comparisons --------------------------------------------------------------

TEST(TextConvCase, LatinOnlyFolding) {
  EXPECT_EQ(toUpperLatin('q'), 'Q');
  EXPECT_EQ(toUpperLatin('Q'), 'Q');
  EXPECT_EQ(toUpperLatin('\xE9'), '\xE9');
  EXPECT_EQ(toUpperLatinWide(u'\u0436'), u'\u0436');  // Cyrillic is not folded

  EXPECT_TRUE(strEqualNoCase("ScReEn", "SCREEN"));
  EXPECT_FALSE(strEqualNoCase("Screen", "Screens"));
  EXPECT_FALSE(strEqualNoCase("x", nullptr));
  EXPECT_TRUE(wstrEqualNoCase(u"mAc", u"MaC"));
  // The two words differ only in Cyrillic case, which is not folded, so they count as different.
  EXPECT_FALSE(wstrEqualNoCase(u"\u0436\u0443\u043A", u"\u0416\u0423\u041A"));
  EXPECT_TRUE(equalsIgnoreCaseWA(u"Config.VXC", "config.vxc"));
  // The byte 0xE9 becomes 0xFFE9 first, so it matches that unit and not the real letter 0x00E9
  // tested next.
  EXPECT_TRUE(equalsIgnoreCaseWA(u"\uFFE9", "\xE9"));  // byte sign-extended before comparing
  EXPECT_FALSE(equalsIgnoreCaseWA(u"\u00E9", "\xE9"));

  EXPECT_TRUE(strStartsWithNoCase("M2_screen", "m2_"));
  EXPECT_TRUE(strStartsWithNoCase("x", ""));
  EXPECT_FALSE(strStartsWithNoCase("m", "m2"));
  EXPECT_TRUE(wcsStartsWithNoCase(u"Template", u"TEMP"));

  // The ending is compared without regard to case. A suffix longer than the text fails, an empty
  // one matches, and a null text fails even against an empty suffix.
  EXPECT_TRUE(wcsEndsWith(u"name.VXC", u".vxc"));
  EXPECT_FALSE(wcsEndsWith(u"vxc", u".vxc"));
  EXPECT_TRUE(wcsEndsWith(u"a", u""));
  EXPECT_FALSE(wcsEndsWith(nullptr, u""));

  // The number is the most characters to compare. "[au" matches for 3 but not for 4, where the
  // text has ended and the literal goes on. With 0 nothing is compared and a text passes, but null
  // does not.
  EXPECT_TRUE(isAutoValue("[AUTO]", 6));
  EXPECT_TRUE(isAutoValue("[auto]", 100));  // text and literal end together
  EXPECT_FALSE(isAutoValue("[auto]x", 100));
  EXPECT_TRUE(isAutoValue("[au", 3));
  EXPECT_FALSE(isAutoValue("[au", 4));
  EXPECT_TRUE(isAutoValue("anything", 0));
  EXPECT_FALSE(isAutoValue(nullptr, 0));

  EXPECT_TRUE(wstrEqual(u"Ab", u"Ab"));
  EXPECT_FALSE(wstrEqual(u"Ab", u"AB"));
  EXPECT_FALSE(wstrEqual(u"", nullptr));
}

TEST(TextConvBlanks, TrimSkipAndFind) {
  // A writable array is needed, because trimming writes a terminator behind the last character
  // that is kept.
  char16_t t[] = u"  a b \t";
  char16_t* r = trimBlanksWide(t);
  EXPECT_EQ(std::u16string(r), u"a b");
  // The result points into the caller's buffer, two units in. Code that later releases the buffer
  // must keep the original pointer.
  EXPECT_EQ(r, t + 2);  // not moved
  char16_t allBlank[] = u" \t ";
  // With nothing but blanks the start is returned, and the first unit becomes 0.
  EXPECT_EQ(trimBlanksWide(allBlank), allBlank);
  EXPECT_EQ(allBlank[0], 0);
  EXPECT_EQ(trimBlanksWide(nullptr), nullptr);

  EXPECT_STREQ(skipBlanks(" \t x "), "x ");
  EXPECT_EQ(skipBlanks(static_cast<const char*>(nullptr)), nullptr);

  const char16_t* s = u"key=value";
  EXPECT_EQ(wcsFindChar(s, "="), s + 3);
  EXPECT_EQ(wcsFindChar(s, "#"), nullptr);
  // An empty search text finds nothing, not even the terminator of the text.
  EXPECT_EQ(wcsFindChar(s, ""), nullptr);
  std::u16string longText = repeat16(u'a', 5000) + u"=";
  EXPECT_EQ(wcsFindChar(longText.c_str(), "="), nullptr);  // looks at no more than 4096 units
}

// ---- UTF-8 and plain conversions ----------------------------------------------------------------

TEST(TextConvUtf8, UnitByUnit) {
  // Each 16-bit unit is encoded by itself, in one to three bytes. A character beyond U+FFFF
  // therefore gives six bytes from its two surrogates, where standard UTF-8 has four. The explicit
  // length 3 in the last case carries the zero unit into the string, which would otherwise end at
  // "a".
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
  // The cursor is moved on by the number of bytes written, so calls can follow one another without
  // the caller counting.
  utf8PutUnit(u'\u0416', cur);
  EXPECT_EQ(cur - buf, 2);
}

TEST(TextConvUtf8, TextCutWithDots) {
  char out[1024];
  // Copying stops once 1015 bytes are reached, and the dots are added at that point. So 1014
  // letters stay as they are, while 1015 are kept in full and still get the dots.
  struct Case {
    std::size_t letters;
    std::size_t kept;
    bool dots;
  } cases[] = {{2000, 1015, true}, {1014, 1014, false}, {1015, 1015, true}, {0, 0, false}};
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
  // After 338 units there are 1014 bytes, still under 1015, so one more goes in and gives 1017.
  // With three dots and the NUL that is 1021 bytes, within the 1024.
  EXPECT_EQ(std::strlen(out), 1017u + 3u);
  wideToUtf8Text(out, nullptr);
  EXPECT_STREQ(out, "");
}

TEST(TextConvPlain, AsciiWideAndBigEndian) {
  char a[8];
  // False means that at least one character was replaced by '?', but the text is still written.
  EXPECT_FALSE(wideToAscii(u"A\u00E9", a));
  EXPECT_STREQ(a, "A?");
  EXPECT_TRUE(wideToAscii(u"ok", a));
  // 0x7F is replaced as well, although it belongs to ASCII.
  EXPECT_EQ(wstringToString(u"x\u007F\u0416"), "x??");

  char16_t w[4];
  narrowToWide("a\x80", w);
  EXPECT_EQ(w[1], char16_t(0xFF80));
  EXPECT_EQ(charsToWstring(nullptr), u"");
  EXPECT_EQ(stringToWstring(std::string("\xE9", 1)), u"\uFFE9");

  std::uint8_t be[8];
  wideToUtf16BE(be, u"\u0416A");
  // The high byte comes first in each unit, and the terminator is two zero bytes, so 6 bytes are
  // compared.
  const std::uint8_t expect[6] = {0x04, 0x16, 0x00, 0x41, 0, 0};
  EXPECT_EQ(std::memcmp(be, expect, 6), 0);
}

TEST(TextConvPlain, WideToNumbers) {
  EXPECT_EQ(wideToInt(u"  42z"), 42);
  // Too many digits give the nearest limit, INT32_MAX here and INT32_MIN with a minus sign,
  // instead of wrapping.
  EXPECT_EQ(wideToInt(repeat16(u'9', 100).c_str()), INT32_MAX);
  EXPECT_EQ(wideToInt((u"-" + repeat16(u'9', 30)).c_str()), INT32_MIN);
  EXPECT_EQ(wideToInt(u"x1"), 0);
  EXPECT_EQ(wideToInt(nullptr), 0);
  // Only the first 63 characters count: the digit at 64 is never seen.
  EXPECT_EQ(wideToInt((repeat16(u' ', 63) + u"7").c_str()), 0);
  // The exponent is read, 2.5 times 10, and the 'x' ends the number without an error.
  EXPECT_DOUBLE_EQ(wideToDouble(u" 2.5e1x"), 25.0);
  EXPECT_DOUBLE_EQ(wideToDouble(u"\u00E9"), 0.0);
}

TEST(TextConvMisc, HandlesNamesAndCountries) {
  // Windows functions report failure with either 0 or -1, depending on the function, so both count
  // as no handle.
  EXPECT_FALSE(isValidHandle(std::intptr_t(0)));
  EXPECT_FALSE(isValidHandle(std::intptr_t(-1)));
  EXPECT_TRUE(isValidHandle(std::intptr_t(5)));

  char16_t name[64];
  stripConfigExtension(name, u"office.VXC");
  EXPECT_EQ(std::u16string(name), u"office");
  stripConfigExtension(name, u"office");
  EXPECT_EQ(std::u16string(name), u"office");
  // 64 units leave no room for the NUL in the 64. The name becomes empty rather than cut, since a
  // cut name could stand for another configuration. With 63 it fits.
  stripConfigExtension(name, std::u16string(64, u'n'));
  EXPECT_EQ(name[0], 0);
  stripConfigExtension(name, std::u16string(63, u'n'));
  EXPECT_EQ(wlen(name), 63u);

  EXPECT_EQ(countryCodeIndex(u"AE"), 0);
  EXPECT_EQ(countryCodeIndex(u"RU"), 134);
  EXPECT_EQ(countryCodeIndex("ZA"), 165);
  EXPECT_EQ(countryCodeIndex(u"USA"), countryCodeIndex(u"US"));  // the first two characters
  // Codes are matched in capitals only, and a text of fewer than two characters finds nothing.
  EXPECT_EQ(countryCodeIndex(u"ru"), -1);
  EXPECT_EQ(countryCodeIndex(u"XX"), -1);
  EXPECT_EQ(countryCodeIndex(u""), -1);
  EXPECT_EQ(countryCodeIndex(u"R"), -1);
  // The list is sorted and complete.
  for (int i = 1; i < countryCodeCount; ++i) EXPECT_LT(std::strcmp(countryCodeAt(i - 1), countryCodeAt(i)), 0);
  // The index just past the last code gives null instead of reading beyond the list.
  EXPECT_EQ(countryCodeAt(countryCodeCount), nullptr);
}

// ---- locale independence ------------------------------------------------------------------------

// Builds a German locale (decimal comma) into a private folder with localedef and switches the
// whole process to it; skips when the locale sources are not installed.
class GermanLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/share/i18n/locales/de_DE"))
      GTEST_SKIP() << "locale sources (package locales) are not installed; cannot build a non-C locale";
    // mkdtemp writes the generated name over the X characters, so this has to be a writable array.
    char tmpl[] = "/tmp/vxlocaleXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // Stored before the steps that can still fail or skip, because googletest runs TearDown after
    // those too and the folder has to be removed.
    dir_ = tmpl;
    std::string out = dir_ + "/de_DE.UTF-8";
    const char* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", out.c_str(), nullptr};
    pid_t pid = 0;
    // The return value only tells whether the process could be started; posix_spawnp gives an
    // error number, not -1.
    ASSERT_EQ(posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    int status = 0;
    // The locale files have to be complete before setlocale looks for them. Whether the build
    // worked is then decided by setlocale.
    waitpid(pid, &status, 0);
    // glibc searches this folder for locales, so it has to be set before setlocale is called.
    setenv("LOCPATH", dir_.c_str(), 1);
    if (setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "could not build or load de_DE.UTF-8";
  }
  void TearDown() override {
    // The locale belongs to the whole process, so tests that run later would otherwise print
    // decimal commas.
    setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  // Empty until a folder has been created, which tells TearDown whether there is one to remove.
  std::string dir_;
};

TEST_F(GermanLocale, ParsersAndFormattersKeepTheDecimalPoint) {
  char probe[16];
  // Plain snprintf follows the locale and has to print a comma. Without this proof the checks
  // below would also pass in the C locale and show nothing.
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5") << "the locale did not take effect";

  // A parser that followed the locale would stop at the point and return 1.
  EXPECT_DOUBLE_EQ(wideToDouble(u"1.5"), 1.5);
  EXPECT_EQ(wideToInt(u" 1234"), 1234);
  EXPECT_EQ(doubleToWstring(0.5), u"0.500000");
  char b[16];
  EXPECT_EQ(formatBoundedf(b, sizeof b, "%.2f", 2.5), 4);
  EXPECT_STREQ(b, "2.50");
  char16_t w[16];
  wformatBounded(w, 16, u"%.1f", 0.5);
  EXPECT_EQ(std::u16string(w), u"0.5");
  std::int32_t v = 0;
  EXPECT_EQ(parseDecimal(" -7 ", &v, nullptr), 2);
  EXPECT_EQ(v, -7);
  std::uint32_t a = 0;
  EXPECT_TRUE(parseIPv4("1.2.3.4", &a, nullptr));
}

}  // namespace
