// The Ethernet address: kinds, text forms and the three parsers.
#include "common/MAC.h"
#include "tests/support/reportRecorder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

MAC of(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint8_t e, std::uint8_t f) {
  const std::uint8_t bytes[6] = {a, b, c, d, e, f};
  return MAC(bytes);
}
MAC all(std::uint8_t v) { return of(v, v, v, v, v, v); }

// The text takes 17 characters and a terminator, hence 18 bytes. It is returned as a string, so it
// outlives the local buffer.
std::string hexOf(const MAC& m) {
  char t[18];
  return m.toText(t);
}

// The two properties are independent, and the rows cover all four combinations. The broadcast
// address is special but not valid, while six BB bytes are both. Changing just the last byte, as
// in BB:BB:BB:BB:BB:BC, makes an address ordinary again.
TEST(MACKinds, ValidAndSpecial) {
  struct Case {
    MAC mac;
    bool valid;
    bool special;
  } cases[] = {
      {all(0x00), false, false},
      {all(0x44), false, false},
      {all(0xFF), false, true},
      {of(0x44, 0x44, 0x44, 0x44, 0x44, 0x45), true, false},
      {of(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01), true, true},  // group 1
      {all(0xBB), true, true},
      {all(0xCD), true, true},
      {all(0x5D), true, true},
      {of(0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBC), true, false},
      {of(0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E), true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.mac.isValid(), c.valid) << hexOf(c.mac);
    EXPECT_EQ(c.mac.isSpecial(), c.special) << hexOf(c.mac);
  }
}

TEST(MACText, NarrowAndWideForms) {
  MAC m = of(0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E);
  char n[18];
  EXPECT_STREQ(m.toText(n), "00:1A:2B:3C:4D:5E");
  EXPECT_STREQ(m.toText(n, true), "00:1a:2b:3c:4d:5e");
  char16_t w[18];
  EXPECT_EQ(std::u16string(m.toDottedText(w)), u"00.1A.2B.3C.4D.5E");
  EXPECT_EQ(std::u16string(m.toColonText(w)), u"00:1A:2B:3C:4D:5E");
  EXPECT_EQ(sizeof(MAC), 6u);
  EXPECT_EQ(std::memcmp(&m, "\x00\x1A\x2B\x3C\x4D\x5E", 6), 0);  // wire order in memory
}

TEST(MACParse, SeparatorsLengthsAndPartialWrites) {
  const MAC target = of(0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E);
  MAC m;
  EXPECT_TRUE(m.parse("00-1a-2B-3c-4D-5e", 0));  // 0 accepts any separator
  EXPECT_EQ(m, target);

  // The filler 77 shows whether a refused parse wrote anything. A wrong separator, a wrong length,
  // an empty text and null must all leave the six bytes as they were.
  MAC untouched = all(0x77);
  EXPECT_FALSE(untouched.parse("00-1a-2B-3c-4D-5e", ':'));
  EXPECT_EQ(untouched, all(0x77));
  EXPECT_FALSE(untouched.parse("00:1A:2B:3C:4D:5", ':'));    // 16 characters
  EXPECT_FALSE(untouched.parse("00:1A:2B:3C:4D:5E0", ':'));  // 18 characters
  EXPECT_FALSE(untouched.parse("", 0));
  EXPECT_FALSE(untouched.parse(nullptr, 0));
  EXPECT_EQ(untouched, all(0x77));

  // A bad pair stops the parse with the pairs before it already stored.
  MAC partial = all(0x77);
  EXPECT_FALSE(partial.parse("00:1A:2B:ZZ:4D:5E", ':'));
  EXPECT_EQ(partial, of(0x00, 0x1A, 0x2B, 0x77, 0x77, 0x77));

  MAC dotted;
  EXPECT_TRUE(dotted.parseDotted("00.1A.2B.3C.4D.5E"));
  EXPECT_EQ(dotted, target);
  // Separator 0 is no wildcard here, unlike in parse above, so the dashed text is refused.
  EXPECT_FALSE(dotted.parse2("00-1A-2B-3C-4D-5E", 0));  // parse2 needs the given separator
  MAC wide;
  EXPECT_TRUE(wide.parseColonWide(u"00:1a:2b:3c:4d:5e"));
  EXPECT_EQ(wide, target);
  EXPECT_TRUE(wide.parseDottedWide(u"FF.FF.FF.FF.FF.07"));
  // Bytes count from 0 in text order, so byte 5 is the last pair, 07.
  EXPECT_EQ(wide.byte(5), 7);
  // The text has the right length of 17, so it is the character outside the hexadecimal digits
  // that gets it refused.
  EXPECT_FALSE(wide.parseWide(u"00:1A:2B:3C:4D:\u0416E", u':'));
}

TEST(MACCopy, NullArgumentsAreReported) {
  ReportRecorder rec;
  // The cast selects the constructor that takes a MAC pointer. Null gives the all-zero address and
  // a report.
  MAC zero(static_cast<const MAC*>(nullptr));
  EXPECT_EQ(zero, MAC());
  MAC m = all(0x12);
  m.assign(nullptr);
  // Assigning null keeps the old value; it does not clear it.
  EXPECT_EQ(m, all(0x12));
  EXPECT_FALSE(m.isEqual(nullptr));
  // One report for each null argument, in the order of the calls: constructor, assign, isEqual.
  EXPECT_EQ(rec.places(), (std::vector<std::string>{"MAC:23", "MAC:46", "MAC:91"}));

  MAC other = all(0x12);
  EXPECT_TRUE(m.isEqual(&other));
  MAC copy(&other);
  EXPECT_EQ(copy, other);
  m.clear();
  EXPECT_EQ(m, MAC());
  m.assign(&other);
  EXPECT_EQ(m, other);
  // A difference in the last byte alone is enough to make two addresses unequal.
  EXPECT_FALSE(m == of(0x12, 0x12, 0x12, 0x12, 0x12, 0x13));
}

}  // namespace
