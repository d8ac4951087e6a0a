// Bounded copies and appends of narrow, wide and path text, and the bounded length.
#include "common/configName.h"
#include "common/hexText.h"
#include "common/textCopy.h"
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
    // Larger than the biggest capacity tested, so the byte just past the capacity lies inside the
    // array. Filling with "Z" makes a write to that byte visible.
    char buf[32];
    std::memset(buf, 'Z', sizeof buf);
    EXPECT_EQ(copyBounded(buf, c.capacity, c.src), c.result) << c.capacity << " " << (c.src ? c.src : "(null)");
    EXPECT_STREQ(buf, c.expect);
    EXPECT_EQ(buf[c.capacity], 'Z') << "wrote past the capacity";
  }
  EXPECT_FALSE(copyBounded(nullptr, 4, "x"));
}

// The 260 units include the NUL: 259 letters fit whole, and of 260 letters the first 259 are kept
// while the result turns false.
TEST(TextConvCopy, PathCopyAtItsLimit) {
  char16_t path[260];
  std::u16string s259 = repeat16(u'a', 259), s260 = repeat16(u'b', 260);
  EXPECT_TRUE(copyPath(path, s259.c_str()));
  EXPECT_EQ(std::u16string(path), s259);
  EXPECT_FALSE(copyPath(path, s260.c_str()));
  EXPECT_EQ(std::u16string(path), repeat16(u'b', 259));

  char16_t w[8];
  EXPECT_FALSE(wcopyBounded(w, 0, u"x"));
  // Puts something in the buffer first, so that the check below proves the null source emptied it.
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
  EXPECT_EQ(w[1], char16_t(0xFFE9));  // sign extension

  char n[1024];
  // Keeps the low byte of each unit, so U+0416 becomes 0x16, and returns true even though the
  // letter is lost.
  EXPECT_TRUE(wideToNarrow1024(n, u"\u0416\u00E9z"));
  EXPECT_EQ(static_cast<unsigned char>(n[0]), 0x16);
  EXPECT_EQ(static_cast<unsigned char>(n[1]), 0xE9);
  EXPECT_EQ(n[2], 'z');

  char opt[256];
  EXPECT_TRUE(copyOptionIdPrefix(opt));
  EXPECT_STREQ(opt, "<option id=\"");
  EXPECT_EQ(std::strlen(opt), 12u);
}

TEST(TextConvAppend, CutsAtCapacity) {
  // The capacity is 16 with the NUL, so 15 characters can be held. After "0123456789" there is
  // room for five more, and "ABCDEFGH" is cut to "ABCDE".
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
  // Without a NUL the buffer counts as full: its last character is overwritten to terminate it and
  // nothing is appended.
  appendNarrow(full, 4, "x");
  EXPECT_STREQ(full, "abc");

  char16_t w[6] = u"ab";
  // Six units leave room for three after "ab": the sign-extended 0xFFFF, "x" and "y"; "z" is cut
  // for the NUL.
  appendNarrowToWide(w, "\xFFxyz");
  EXPECT_EQ(std::u16string(w), std::u16string(u"ab\uFFFFxy"));
  // Neither null call has a result to check; the test needs them to return without touching
  // memory.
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
  std::u16string s259 = repeat16(u'p', 259);
  copyPath(path, s259.c_str());
  wappendBackslash260(path);
  EXPECT_EQ(wlen(path), 259u);
  copyPath(path, u"C:\\");
  wappendBackslash260(path);
  EXPECT_EQ(std::u16string(path), u"C:\\\\");  // appended even after a backslash

  char16_t w4[4] = u"ab";
  appendCharToWide(w4, '\x80');
  // The letter lands at index 2, leaving index 3 for the NUL, so the four units are exactly
  // filled.
  EXPECT_EQ(w4[2], char16_t(0xFF80));

  char16_t p[260];
  makePath260(p, u"D:\\data\\", "terminals");
  EXPECT_EQ(std::u16string(p), u"D:\\data\\terminals");

  char u16b[16] = "port ";
  // The value is the largest 32-bit one and is written in full, not reduced to 16 bits. Five
  // characters, ten digits and the NUL fill the 16 bytes exactly.
  appendUint16(u16b, 4294967295u);
  EXPECT_STREQ(u16b, "port 4294967295");
}

TEST(TextConvLength, NeverPastTheBound) {
  char raw[20];
  std::memset(raw, 'x', sizeof raw);  // no NUL at all
  // The array has 20 bytes and no NUL, so the answer 16 comes from the bound alone.
  EXPECT_EQ(len16(raw), 16u);
  EXPECT_EQ(lenBounded(raw, 0), 0u);
  EXPECT_EQ(len64(nullptr), 0u);
  EXPECT_EQ(wlen16(u"abc"), 3u);
}

}  // namespace
