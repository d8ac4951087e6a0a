// The in-memory line log: splitting, decoding (UTF-8 or Windows-1251), stamps and the 10240-line bound.
#include "common/basic_log.h"
#include "common/vxalloc.h"
#include "tests/support/reportRecorder.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <regex>
#include <string>

namespace {

std::u16string textOf(const basic_log& log, std::uint32_t i) {
  const logLine* l = log.lineAt(i);
  return l ? std::u16string(l->text, l->length) : u"<none>";
}

// Line i must exist: the pointer is used unchecked. Narrowing each unit to char is enough because
// the stamp holds only ASCII digits and punctuation.
std::string stampOf(const basic_log& log, std::uint32_t i) {
  std::string s;
  for (char16_t c : log.lineAt(i)->stamp) s += char(c);
  return s;
}

// Counts the drop notifications, so a test can tell one call for a whole block from one call per
// line.
class countingLog : public basic_log {
 public:
  int dropped = 0;
  void onLinesDropped() override { ++dropped; }
};

TEST(basicLog, piecesBecomeLinesWithOneStamp) {
  basic_log log;
  EXPECT_EQ(log.feedMark, -1);
  log.add("a\r\nb\n");
  // Pieces made only of line breaks, and the empty piece, add nothing, so the count stays at two.
  log.add("\r\n\n\r");
  log.add("");
  ASSERT_EQ(log.count, 2u);
  EXPECT_EQ(textOf(log, 0), u"a");
  EXPECT_EQ(textOf(log, 1), u"b");
  // Both lines came from one add call and must carry the same stamp, even if the clock moved on in
  // between.
  EXPECT_EQ(stampOf(log, 0), stampOf(log, 1));
  EXPECT_TRUE(std::regex_match(stampOf(log, 0), std::regex(R"(\[\d\d-\d\d-\d\d-\d\d\d\] )")));
  // The text is zero-terminated past its length: "a" has length 1, so index 1 holds the zero.
  EXPECT_EQ(log.lineAt(0)->text[1], 0);
  log.clear();
  EXPECT_EQ(log.count, 0u);
  EXPECT_EQ(log.lineAt(0), nullptr);

  ReportRecorder rec;
  log.add(nullptr);
  EXPECT_EQ(rec.places(), std::vector<std::string>{"basic_log:165"});
}

// One invalid sequence switches the whole piece to Windows-1251. In C0 E0 the second byte is no
// continuation byte, so the pair is read as two separate letters.
TEST(basicLog, decodingRules) {
  struct {
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"plain", u"plain"},
      {"\xD0\x9F\xD1\x80\xD0\xB8", u"При"},                           // UTF-8
      {"\xE2\x82\xAC", u"€"},                                         // three bytes
      {"\xC0\xE0", u"Аа"},                                            // not UTF-8 as a pair: Windows-1251
      {"\x98", u"\uFFFF"},                                            // undefined in Windows-1251
      {"ok \xD0\x9F\xD0", std::u16string(u"ok \u0420\u045F\u0420")},  // cut sequence: the whole piece is 1251
      {"\xF0\x9F\x98\x80", u"\u0440\u045F\uFFFF\u0402"},              // four-byte forms count as invalid
  };
  for (auto& c : cases) {
    basic_log log;
    log.add(c.bytes.c_str());
    ASSERT_EQ(log.count, 1u);
    EXPECT_EQ(textOf(log, 0), c.text) << c.bytes;
  }
}

TEST(basicLog, lengthLimitsOfALine) {
  basic_log log;
  std::string utf8;
  // These 5000 two-byte letters are cut to 4096 units, while 5000 ASCII characters below stay
  // whole, so the 4096 limit must not be taken as a general one.
  for (int i = 0; i < 5000; ++i) utf8 += "\xD0\xAF";
  log.add(utf8.c_str());
  EXPECT_EQ(log.lineAt(0)->length, 4096u);
  log.add(std::string(5000, 'x').c_str());
  EXPECT_EQ(log.lineAt(1)->length, 5000u);
  // The length field holds 16 bits: a longer piece is kept whole, over several lines.
  log.add(std::string(70000, 'y').c_str());
  ASSERT_EQ(log.count, 4u);
  // 70000 does not fit in 16 bits (65535 at most), hence two lines. Only the sum is checked, so
  // the place of the cut is left open.
  EXPECT_EQ(log.lineAt(2)->length + log.lineAt(3)->length, 70000u);
}

TEST(basicLog, theOldest1024LinesGoAtTheLimit) {
  countingLog log;
  for (int i = 0; i < 10239; ++i) log.add(std::to_string(i).c_str());
  EXPECT_EQ(log.count, 10239u);
  EXPECT_EQ(log.dropped, 0);
  // The 10240th line reaches the bound and 1024 go at once: 10240 - 1024 = 9216. The oldest
  // survivor is "1024" at index 0 and the new line sits at 9215.
  log.add("10239");
  EXPECT_EQ(log.count, 9216u);
  EXPECT_EQ(log.dropped, 1);
  EXPECT_EQ(textOf(log, 0), u"1024");
  EXPECT_EQ(textOf(log, 9215), u"10239");
  EXPECT_EQ(log.lineAt(9216), nullptr);
}

TEST(basicLog, windows1251TableMatchesTheSystemConverter) {
  iconv_t cd = iconv_open("UTF-16LE", "CP1251");
  if (cd == (iconv_t)-1) GTEST_SKIP() << "no CP1251 converter on this system";
  for (int b = 0x80; b <= 0xFF; ++b) {
    if (b == 0x98) continue;  // undefined in the code page
    // iconv advances both pointers and reduces both counters, so they are set up again for each
    // byte.
    char in = char(b);
    char out[4] = {};
    char* ip = &in;
    char* op = out;
    std::size_t inLeft = 1, outLeft = sizeof out;
    ASSERT_NE(iconv(cd, &ip, &inLeft, &op, &outLeft), std::size_t(-1)) << b;
    // The low byte comes first in UTF-16LE. The casts to unsigned char stop a byte of 0x80 or more
    // from being sign-extended into the other half.
    char16_t expected = char16_t(static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8));
    EXPECT_EQ(cp1251ToUnicode(static_cast<unsigned char>(b)), expected) << std::hex << b;
  }
  iconv_close(cd);
  EXPECT_EQ(cp1251ToUnicode(0x98), 0xFFFF);
}

TEST(basicLog, aLineThatCannotBeStoredIsReportedAndTheLogStaysUsable) {
  struct {
    const char* text;
    long okBefore;  // allocations that succeed before the failing one
    const char* place;
  } cases[] = {
      {"ascii", 0, "basic_log:22"},
      {"\xD0\x9F", 0, "basic_log:76"},   // UTF-8
      {"\xC0\xE0", 1, "basic_log:103"},  // Windows-1251: the record itself is refused
  };
  for (auto& c : cases) {
    basic_log log;
    // This line makes the log allocate its array before the failure is armed. Without it the array
    // would be refused first, as with the fresh log below.
    log.add("first");
    ReportRecorder rec;
    vxAllocFailAfter(c.okBefore);
    log.add(c.text);
    // Lifted before the checks so that the next add can succeed and show the log still works.
    vxAllocFailReset();
    EXPECT_EQ(rec.places(), std::vector<std::string>{c.place}) << c.text;
    EXPECT_EQ(log.count, 1u);
    log.add("after");
    EXPECT_EQ(log.count, 2u);
  }
  basic_log fresh;
  ReportRecorder rec;
  vxAllocFailAfter(0);
  fresh.add("no array");
  vxAllocFailReset();
  EXPECT_EQ(rec.places(), std::vector<std::string>{"basic_log:171"});
  EXPECT_EQ(fresh.count, 0u);
}

// The result is the number of bytes used, or 0 when the sequence is cut, malformed or empty. C0 80
// is accepted as two bytes that give unit 0.
TEST(basicLog, utf8DecodeChar) {
  struct {
    const char* bytes;
    std::size_t remaining;
    int used;
    char16_t unit;
  } cases[] = {
      {"A", 1, 1, u'A'},         {"\xD0\x9F", 2, 2, u'П'},  {"\xD0\x9F", 1, 0, 0}, {"\xE2\x82\xAC", 3, 3, u'€'},
      {"\xE2\x82\xAC", 2, 0, 0}, {"\xE2\x41\xAC", 3, 0, 0}, {"\xC0\x80", 2, 2, 0}, {"", 0, 0, 0},
  };
  for (auto& c : cases) {
    // The filler value tells a unit that was really written as 0, as for C0 80, from one left
    // untouched.
    char16_t u = 0xBEEF;
    EXPECT_EQ(utf8DecodeChar(reinterpret_cast<const unsigned char*>(c.bytes), c.remaining, &u), c.used);
    if (c.used) {
      EXPECT_EQ(u, c.unit);
    }
  }
}

}  // namespace
