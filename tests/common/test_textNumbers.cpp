// Number parsers and number-to-text conversions: buffers too short do not compile, signed and unsigned,
// decimal and hex, narrow and wide, and the decimal point kept under a German locale.
#include "common/configName.h"
#include "common/hexText.h"
#include "common/ipv4Text.h"
#include "common/textCopy.h"
#include "common/textEncoding.h"
#include "common/textFormat.h"
#include "common/textNumbers.h"
#include "tests/support/testValues.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <locale.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. It hands the current environment on to localedef.
extern char** environ;

namespace {

using vxtest::repeat16;

// ---- compile-time guarantees ------------------------------------------------------------------

template <std::size_t N>
concept uintTextFits = requires(char (&b)[N]) {
  // A size that no overload accepts makes the concept false instead of stopping the build, which
  // lets the test below assert that a call does not compile.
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
  static_assert(uintTextFits<11> && !uintTextFits<10>);
  static_assert(intWideTextFits<12> && !intWideTextFits<11>);
  static_assert(ipTextFits<16> && !ipTextFits<15>);
  static_assert(pathCopyFits<260> && !pathCopyFits<259>);
  SUCCEED();
}

TEST(TextConvParse, SignedDecimal) {
  struct Case {
    const char* text;
    // Passing an end pointer changes the verdict on trailing text: "12abc" gives 1 with it and 0
    // without it.
    bool withEnd;
    // 2 means the whole text was used, blanks included; 1 means a number followed by other text; 0
    // means no number was accepted. The text of INT32_MIN counts as out of range, although the
    // type could hold it.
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
    // A pattern that no case expects as its value, so a write on a failed parse shows up.
    std::int32_t v = 0x5A5A5A5A;
    const char* end = nullptr;
    int r = parseDecimal(c.text, &v, c.withEnd ? &end : nullptr);
    EXPECT_EQ(r, c.result) << '"' << c.text << '"';
    EXPECT_EQ(v, r ? c.value : 0x5A5A5A5A) << '"' << c.text << "\": the value is written only on success";
    // Rows without an end pointer leave end null, so the subtraction must be skipped for them.
    if (c.endOffset >= 0) {
      EXPECT_EQ(end - c.text, c.endOffset) << c.text;
    }
  }
  EXPECT_EQ(parseDecimal(nullptr, nullptr, nullptr), 0);
  std::int32_t v;
  // Trailing blanks still count as a whole number, any other trailing text does not.
  EXPECT_EQ(parseIntegerWhole("42 ", &v), 2);
  EXPECT_EQ(parseIntegerWhole("42 x", &v), 0);
}

TEST(TextConvParse, WideUnsignedHexAndByte) {
  std::uint32_t u = 7;
  EXPECT_EQ(parseUintWide(u"4294967295", &u, nullptr), 2);
  EXPECT_EQ(u, 4294967295u);
  // Starting again from a value other than 0 shows that "+0" really stores its zero.
  u = 7;
  EXPECT_EQ(parseUintWide(u"4294967296", &u, nullptr), 0);
  EXPECT_EQ(parseUintWide(u"-1", &u, nullptr), 0);
  EXPECT_EQ(parseUintWide(u"+0", &u, nullptr), 2);
  EXPECT_EQ(u, 0u);

  std::uint8_t b = 1;
  EXPECT_EQ(parseByteWide(u"ff", &b, nullptr), 2);
  EXPECT_EQ(b, 255);
  // Hex bytes keep only the low 8 bits: 0x123 becomes 0x23. Too many digits are therefore no error
  // here, unlike in the decimal parsers.
  EXPECT_EQ(parseByteWide(u"123", &b, nullptr), 2);
  EXPECT_EQ(b, 0x23);
  EXPECT_EQ(parseByteWide(u"-1", &b, nullptr), 0);

  // Hex accepts a minus sign and wraps, so -1 becomes all ones, while the unsigned decimal and
  // byte parsers refuse it.
  EXPECT_EQ(parseHexWide(u"-1", &u, nullptr), 2);
  EXPECT_EQ(u, 0xFFFFFFFFu);
  EXPECT_EQ(parseHexWide(u"1FFFFFFFF", &u, nullptr), 2);  // wraps, no overflow test
  EXPECT_EQ(u, 0xFFFFFFFFu);
  const char16_t* end = nullptr;
  const char16_t* text = u" aBg";
  // Parsing stops at the g, after one blank and two digits, so the end lies 3 characters in and
  // the result is 1.
  EXPECT_EQ(parseHexWide(text, &u, &end), 1);
  EXPECT_EQ(u, 0xABu);
  EXPECT_EQ(end, text + 3);

  std::int32_t i = 0;
  EXPECT_EQ(parseIntWide(u" -99 ", &i, nullptr), 2);
  EXPECT_EQ(i, -99);
  EXPECT_EQ(parseHexNarrow("DEADbeef", &u), 2);
  EXPECT_EQ(u, 0xDEADBEEFu);
  EXPECT_EQ(parseHexNarrow("12 x", &u), 0);
}

TEST(TextConvFormat, NumbersToText) {
  char ip[16];
  std::uint8_t b1[4] = {10, 0, 0, 1}, b2[4] = {255, 255, 255, 255};
  std::uint32_t a1, a2;
  // Copying the bytes keeps the address in memory order, first octet first, so the expected text
  // does not depend on the machine's byte order.
  std::memcpy(&a1, b1, 4);
  std::memcpy(&a2, b2, 4);
  EXPECT_STREQ(ipToText(ip, a1), "10.0.0.1");
  EXPECT_STREQ(ipToText(ip, a2), "255.255.255.255");

  char16_t w12[12];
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
  // A number that does not fit gives an empty text, never a cut number that could be taken for a
  // real one.
  EXPECT_STREQ(intToText10(t10, 1234567890), "");          // 10 do not
  EXPECT_EQ(intToString(-5), "-5");
  EXPECT_EQ(intToWstring(INT32_MAX), u"2147483647");
  EXPECT_EQ(doubleToWstring(1.5), u"1.500000");
  EXPECT_EQ(doubleToWstring(-0.25), u"-0.250000");
}

TEST(TextConvPlain, WideToNumbers) {
  EXPECT_EQ(wideToInt(u"  42z"), 42);
  // Values out of range are clamped to the nearest int32 limit instead of wrapping or giving 0.
  EXPECT_EQ(wideToInt(repeat16(u'9', 100).c_str()), INT32_MAX);
  EXPECT_EQ(wideToInt((u"-" + repeat16(u'9', 30)).c_str()), INT32_MIN);
  EXPECT_EQ(wideToInt(u"x1"), 0);
  EXPECT_EQ(wideToInt(nullptr), 0);
  // Only the first 63 characters count: the digit at 64 is never seen.
  EXPECT_EQ(wideToInt((repeat16(u' ', 63) + u"7").c_str()), 0);
  // The exponent is read, 2.5 times 10, and the x ends the number without spoiling it.
  EXPECT_DOUBLE_EQ(wideToDouble(u" 2.5e1x"), 25.0);
  EXPECT_DOUBLE_EQ(wideToDouble(u"\u00E9"), 0.0);
}

// Builds a German locale (decimal comma) into a private folder with localedef and switches the
// whole process to it; skips when the locale sources are not installed.
class GermanLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/share/i18n/locales/de_DE"))
      GTEST_SKIP() << "locale sources (package locales) are not installed; cannot build a non-C locale";
    // mkdtemp replaces the X characters in place, so this must be a writable array, and its text
    // is taken over only after the call.
    char tmpl[] = "/tmp/vxlocaleXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::string out = dir_ + "/de_DE.UTF-8";
    const char* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", out.c_str(), nullptr};
    pid_t pid = 0;
    // posix_spawnp looks the program up in PATH and returns an error number directly, with 0 for
    // success.
    ASSERT_EQ(posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    int status = 0;
    // The exit status is not examined: whether the build worked is decided by setlocale below.
    waitpid(pid, &status, 0);
    // LOCPATH must be set before setlocale, which looks there for the new locale.
    setenv("LOCPATH", dir_.c_str(), 1);
    if (setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "could not build or load de_DE.UTF-8";
  }
  // This also runs after a skipped SetUp. The locale belongs to the whole process, so it goes back
  // to "C" for the tests that follow, and dir_ is still empty if the skip came before the folder
  // was made.
  void TearDown() override {
    setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  std::string dir_;
};

TEST_F(GermanLocale, ParsersAndFormattersKeepTheDecimalPoint) {
  char probe[16];
  // Plain snprintf follows the locale. Without the comma here, the checks below would pass even
  // for functions that depend on the locale.
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5") << "the locale did not take effect";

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
  // An address has dots of its own, which must go on being read as separators.
  EXPECT_TRUE(parseIPv4("1.2.3.4", &a, nullptr));
}

}  // namespace
