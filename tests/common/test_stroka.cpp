// The heap string over narrow and UTF-16 text, and the fixed-layout string handed to plug-ins.
#include "common/badString.h"
#include "common/stroka.h"
#include "common/vxalloc.h"
#include "tests/support/reportRecorder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

using nstr = stroka<char>;
using wstr = stroka<char16_t>;

// Goes through textRef and lengthRef, not text and length, so every comparison made with it also
// proves that the two references still follow the string's own fields.
std::u16string U(const wstr& s) { return std::u16string(s.textRef, s.lengthRef); }

// Disarms the allocation hook whatever a test leaves behind.
struct AllocGuard {
  // Runs also when a failed ASSERT leaves the test early; an armed failure left behind would
  // otherwise hit an allocation in some later test.
  ~AllocGuard() { vxAllocFailReset(); }
};

TEST(Stroka, EmptyStringsShareTheLiteralAndAllocateNothing) {
  // The hook's counter is compared rather than the pointers alone, so a block that was allocated
  // and released again would be noticed too.
  long before = vxAllocCount();
  nstr a, b(static_cast<const char*>(nullptr)), c("");
  wstr w, x(u""), y(static_cast<const char16_t*>(nullptr));
  EXPECT_EQ(vxAllocCount(), before);
  for (const nstr* s : {&a, &b, &c}) {
    EXPECT_EQ(s->textRef, nstr::emptyLiteral());
    EXPECT_EQ(s->lengthRef, 0u);
  }
  EXPECT_EQ(w.text, wstr::emptyLiteral());
  EXPECT_EQ(x.text, y.text);

  // None of these adds a unit, so each has to return before it allocates or writes a terminator.
  // The literal is shared by all empty strings of the type, and a write through one of them would
  // show in the others.
  a.append("", 0);
  a.append(static_cast<const char*>(nullptr));
  a.appendCString("");
  w.append(static_cast<const char*>(nullptr), 5);
  w.appendBytes(reinterpret_cast<const unsigned char*>("x"), 0);
  EXPECT_EQ(vxAllocCount(), before);
  EXPECT_EQ(a.text, nstr::emptyLiteral());
  EXPECT_EQ(nstr::emptyLiteral()[0], 0);

  // The string still points at the shared literal here, so clear must not hand that pointer to the
  // heap.
  a.clear();
  a.clear();  // clearing twice is harmless
  a = "again";
  EXPECT_STREQ(a.text, "again");
  EXPECT_EQ(a.length, 5u);
}

TEST(Stroka, NarrowWideConversions) {
  nstr fromWide(u"\u0416\u00E9a");
  ASSERT_EQ(fromWide.length, 3u);
  // Narrowing keeps the low byte and uses no code page: U+0416 becomes 0x16 and U+00E9 becomes
  // 0xE9.
  EXPECT_EQ(static_cast<unsigned char>(fromWide.text[0]), 0x16);  // low byte
  EXPECT_EQ(static_cast<unsigned char>(fromWide.text[1]), 0xE9);
  EXPECT_EQ(nstr::fromWide(u"ok").length, 2u);

  // Plain char widens with its sign: 0xE9 is -23, which gives 0xFFE9 in 16 bits. The unsigned char
  // calls below widen the same byte to 0x00E9, so the two families are not interchangeable above
  // 0x7F.
  wstr signExt("\xE9z");
  EXPECT_EQ(U(signExt), std::u16string(u"\uFFE9z"));
  wstr zeroExt;
  const unsigned char e9[] = {0xE9, 0};
  zeroExt.appendBytesCString(e9);
  EXPECT_EQ(U(zeroExt), u"\u00E9");

  nstr narrow("ab\x80");
  wstr fromNarrow(narrow);
  EXPECT_EQ(U(fromNarrow), std::u16string(u"ab\uFF80"));

  wstr w;
  w = "x\xFF";
  EXPECT_EQ(U(w), std::u16string(u"x\uFFFF"));
  w.append("\x80", 1);
  w.append(u"\u0416");
  w.append("yz");
  EXPECT_EQ(U(w), std::u16string(u"x\uFFFF\uFF80\u0416yz"));

  nstr n;
  n.assignWide(u"\u0431c");
  EXPECT_EQ(n.length, 2u);
  EXPECT_EQ(static_cast<unsigned char>(n.text[0]), 0x31);
  // The count limits what is taken, so three of the six units arrive and a terminator follows
  // them.
  EXPECT_TRUE(n.assignFromWide(u"abcdef", 3));
  EXPECT_STREQ(n.text, "abc");
  EXPECT_TRUE(w.assignFromNarrow("hello", 4));
  EXPECT_EQ(U(w), u"hell");
}

TEST(Stroka, Comparisons) {
  nstr abc("abc"), empty;
  EXPECT_TRUE(abc.equalsWide(u"abc"));
  // One text longer and one shorter by a unit: a comparison that stopped at the end of either side
  // would accept one of them.
  EXPECT_FALSE(abc.equalsWide(u"abcd"));
  EXPECT_FALSE(abc.equalsWide(u"ab"));
  EXPECT_TRUE(nstr("\x16").equalsWide(u"\u0416"));  // low bytes compared
  // Null counts as an empty text, so it equals an empty string and nothing else.
  EXPECT_FALSE(abc.equalsWide(nullptr));
  EXPECT_TRUE(empty.equalsWide(nullptr));
  EXPECT_TRUE(empty.equalsWide(u""));
  EXPECT_TRUE(abc.equals("abc"));
  EXPECT_TRUE(abc == "abc");
  EXPECT_FALSE(abc == "abd");

  wstr w(u"Value");
  EXPECT_TRUE(w.equals(u"Value"));
  EXPECT_FALSE(w.equals(u"value"));
  EXPECT_FALSE(w.equals(nullptr));
  EXPECT_TRUE(wstr().equals(nullptr));
  EXPECT_TRUE(w == wstr(u"Value"));
}

TEST(Stroka, CopiesOwnTheirBlockAndReferences) {
  nstr src("template");
  nstr copy(src);
  EXPECT_NE(copy.text, src.text);
  // A member-by-member copy would leave the references bound to the source's fields; the addresses
  // prove they were bound anew to the copy's own.
  EXPECT_EQ(&copy.textRef, const_cast<const char* const*>(&copy.text));
  EXPECT_EQ(&copy.lengthRef, &copy.length);
  copy.append("-x");
  EXPECT_STREQ(src.text, "template");
  EXPECT_STREQ(copy.textRef, "template-x");

  nstr assigned;
  assigned = src;
  EXPECT_NE(assigned.text, src.text);
  EXPECT_EQ(&assigned.lengthRef, &assigned.length);

  wstr moved(wstr(u"tmp"));
  EXPECT_EQ(U(moved), u"tmp");
  EXPECT_EQ(&moved.lengthRef, &moved.length);
  wstr target(u"old");
  target = std::move(moved);
  EXPECT_EQ(U(target), u"tmp");
  EXPECT_EQ(moved.text, wstr::emptyLiteral());  // NOLINT: a moved-from string is empty
}

TEST(Stroka, AssigningFromItselfNeverReadsFreedText) {
  nstr s("abcdef");
  nstr& alias = s;
  s = alias;
  EXPECT_STREQ(s.text, "abcdef");
  // The source lies inside the block being replaced, so the new text has to be copied before the
  // old block is released.
  s = s.text + 2;  // a part of its own text
  EXPECT_STREQ(s.text, "cdef");
  // Growing from 4 to 8 units may move the block while the source still points into the old one.
  s.append(s.text, s.length);  // its own text appended to itself
  EXPECT_STREQ(s.text, "cdefcdef");
  // Offset 4 of "cdefcdef" is the second "cdef", of which two units are kept.
  EXPECT_TRUE(s.assign(s.text + 4, 2));
  EXPECT_STREQ(s.text, "cd");

  wstr w(u"xy");
  // The source "y" ends at the very terminator the append overwrites, so its length must be taken
  // before the copying starts.
  w.append(w.text + 1);
  EXPECT_EQ(U(w), u"xyy");
}

TEST(Stroka, AllocationFailures) {
  AllocGuard guard;
  ReportRecorder rec;

  // An assignment that cannot allocate leaves the string empty.
  nstr s("before");
  vxAllocFailAfter(0);
  s = "after";
  EXPECT_EQ(s.text, nstr::emptyLiteral());
  EXPECT_EQ(s.length, 0u);

  // An append that cannot allocate leaves it unchanged, both from empty and from a block.
  wstr w;
  vxAllocFailAfter(0);
  EXPECT_FALSE(w.append(u"abc"));
  EXPECT_EQ(w.text, wstr::emptyLiteral());
  // This assignment needs a block and succeeds without a reset: one arming fails a single
  // allocation, which is why the hook is armed again before each failure.
  w = u"keep";
  vxAllocFailAfter(0);
  EXPECT_FALSE(w.append("more"));
  EXPECT_EQ(U(w), u"keep");

  nstr c("copy me");
  vxAllocFailAfter(0);
  nstr failedCopy(c);
  EXPECT_EQ(failedCopy.length, 0u);

  // In order: the assignment, the append to an empty string, the append to a block, the copy.
  // Copying reports from the same place as assigning.
  EXPECT_EQ(rec.places(), (std::vector<std::string>{"stroka:19", "stroka:55", "stroka:55", "stroka:19"}));
  EXPECT_EQ(rec.reports()[0].text, "INTERNAL ERROR (12). Please, contact Varnex tech support.");  // ENOMEM

  // Heap-owned narrow strings are released through destroy.
  nstr* owned = vxNew<nstr>("owned");
  ASSERT_NE(owned, nullptr);
  owned->destroy();
}

TEST(BadString, InlineHeapAndCutForms) {
  struct Case {
    // The record has 20 bytes, 4 of them before the text. The other 16 hold 7 units and the NUL; 8
    // units would need 18, so they go to the heap. Texts beyond 65536 units are cut there.
    std::size_t units;
    std::uint32_t length;
    bool inlineText;
  } cases[] = {{0, 0, true}, {7, 7, true}, {8, 8, false}, {70000, 65536, false}, {65536, 65536, false}};
  for (const auto& c : cases) {
    std::u16string text(c.units, u'q');
    // Every seventh unit gets a letter by its position (0 gives A, 7 gives H), so shifted or
    // wrongly cut text does not compare equal.
    for (std::size_t i = 0; i < c.units; i += 7) text[i] = static_cast<char16_t>(u'A' + i % 26);
    badString b(text.c_str());
    EXPECT_EQ(b.reserved, 0u);
    EXPECT_EQ(b.length, c.length) << c.units;
    EXPECT_EQ(b.capacity, c.length);
    EXPECT_EQ(b.isInline(), c.inlineText);
    EXPECT_EQ(std::u16string(b.text()), text.substr(0, c.length));
    const unsigned char* raw = reinterpret_cast<const unsigned char*>(&b);
    if (c.inlineText) {
      // The units after the NUL stay zero.
      for (std::size_t i = 4 + 2 * c.length; i < 20; ++i) EXPECT_EQ(raw[i], 0) << i;
    } else {
      // The block's pointer sits at offset 4, which is not aligned for 8 bytes, so it is copied
      // out instead of read in place. It ends at byte 12, and the rest must be zero.
      const char16_t* block = nullptr;
      std::memcpy(&block, raw + 4, sizeof block);
      EXPECT_EQ(block, b.text());
      EXPECT_EQ(block[c.length], 0);
      for (std::size_t i = 12; i < 20; ++i) EXPECT_EQ(raw[i], 0) << i;
    }
  }
  badString none(nullptr);
  EXPECT_EQ(none.length, 0u);
  EXPECT_EQ(none.text()[0], 0);
}

TEST(BadString, AllocationFailureLeavesAnEmptyRecord) {
  AllocGuard guard;
  ReportRecorder rec;
  long before = vxAllocCount();
  { badString small(u"1234567"); }
  EXPECT_EQ(vxAllocCount(), before) << "fewer than 8 units allocate nothing";

  // Twelve units do not fit inline, so this constructor has to allocate and meets the armed
  // failure.
  vxAllocFailAfter(0);
  badString b(u"twelve units");
  EXPECT_EQ(b.length, 0u);
  EXPECT_EQ(b.capacity, 0u);
  EXPECT_EQ(b.text()[0], 0);
  EXPECT_EQ(rec.places(), std::vector<std::string>{"badString:48"});
}

}  // namespace

// A wide string takes a narrow one byte by byte.
namespace {

TEST(uiText, WideStrokaTakesANarrowOneByteByByte) {
  stroka<char16_t> wide(u"previous text");
  const stroka<char> narrow("A\xE9z");
  wide = narrow;
  ASSERT_EQ(wide.length, 3u);
  EXPECT_EQ(wide.text[0], u'A');
  EXPECT_EQ(wide.text[1], static_cast<char16_t>(0xFFE9));
  EXPECT_EQ(wide.text[2], u'z');
  EXPECT_EQ(wide.text[3], 0);
  // An empty source brings the string back to the shared literal instead of keeping a block with
  // only a terminator.
  wide = stroka<char>();
  EXPECT_TRUE(wide.empty());
  EXPECT_EQ(wide.text, stroka<char16_t>::emptyLiteral());
}

}  // namespace
