// Folder enumerators, the mapped file with its line cursor, the byte writer and the first-line readers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "common/dirEnum.h"
#include "common/smallFiles.h"
#include "common/mm_file.h"
#include "common/streamOut.h"
#include "common/vxalloc.h"
#include "tests/support/reportRecorder.h"
#include "tests/support/tempInstall.h"

namespace {

// Checks the file helpers against files in a temporary install: folder enumeration, a mapped file
// read line by line, spans of text, a byte writer that can move from a local buffer to the heap,
// and readers of a file's first line. A test creates a file under its native name and opens it
// through the matching char16_t path. The recorder in the fixture shows whether a failure was
// reported or passed silently, and injected file and allocation failures reach the error paths.
class foundationFilesTest : public vxtest::TempInstallTest {
 protected:
  std::string native(const char* name) const { return install.root() + name; }
  std::u16string path(const char* name) const { return vxtest::TempInstall::console(native(name)); }
  ReportRecorder rec;
};

std::vector<std::u16string> namesOf(dirEnum& e) {
  std::vector<std::u16string> out;
  while (e.next()) out.emplace_back(e.name());
  return out;
}

TEST_F(foundationFilesTest, enumeratorsChooseTheirEntries) {
  install.writeFile(native("d/a.vxc"), "x");
  install.makeFolder(native("d/b"));
  std::u16string folder = path("d");  // no trailing separator: one is added
  dirEnum all(folder.c_str(), "*");
  ASSERT_TRUE(all.next());
  EXPECT_EQ(std::u16string(all.name()), u"a.vxc");
  EXPECT_EQ(std::u16string(all.fullPath()), folder + u"\\a.vxc");
  EXPECT_FALSE(all.isDirectory());
  ASSERT_TRUE(all.next());
  EXPECT_TRUE(all.isDirectory());
  EXPECT_FALSE(all.next());
  EXPECT_EQ(namesOf(all), (std::vector<std::u16string>{u"a.vxc", u"b"}));  // starts again after false

  std::u16string withSeparator = folder + u"\\";
  filesEnum files(withSeparator.c_str(), "*");
  ASSERT_TRUE(files.next());
  EXPECT_EQ(std::u16string(files.fullPath()), folder + u"\\a.vxc");  // no second separator
  EXPECT_FALSE(files.next());

  dirEnum none(path("missing").c_str(), "*");
  EXPECT_FALSE(none.next());
  dirEnum noMask(folder.c_str(), nullptr);
  EXPECT_FALSE(noMask.next());
  EXPECT_TRUE(rec.reports().empty());  // enumeration failures are silent
}

TEST_F(foundationFilesTest, mappedLines) {
  install.writeFile(native("lines"), "\r\nab\r\n\r\nc");
  mm_file m;
  ASSERT_TRUE(m.open(path("lines").c_str()));
  EXPECT_EQ(m.size, 9u);
  std::vector<std::string> lines;
  while (m.nextLine()) lines.emplace_back(m.line.start, m.line.length);
  // The nine bytes are three line ends of two, then ab and c. Empty lines are skipped, and c
  // counts as a line although no line end follows it.
  EXPECT_EQ(lines, (std::vector<std::string>{"ab", "c"}));
  EXPECT_FALSE(m.nextLine());
  m.close();
  m.close();

  install.writeFile(native("empty"), "");
  ASSERT_TRUE(m.open(path("empty").c_str()));
  // An empty file opens successfully but has no view, so a null view does not mean that the open
  // failed.
  EXPECT_EQ(m.view, nullptr);
  EXPECT_FALSE(m.nextLine());
  EXPECT_TRUE(rec.reports().empty());

  EXPECT_FALSE(m.open(path("missing").c_str()));
  install.writeFile(native("unmappable"), "x");
  vxfs::failNext(vxfs::Op::map, path("unmappable"), EACCES);
  EXPECT_FALSE(m.open(path("unmappable").c_str()));
  auto reports = rec.reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].line, 21);
  EXPECT_EQ(reports[0].text, "mm file open <" + vxfs::toUtf8(path("missing")) + "> failed 2");
  EXPECT_EQ(reports[1].line, 40);
  // The error code is printed in hexadecimal: EACCES is 13, hence d.
  EXPECT_EQ(reports[1].text, "mm file map <" + vxfs::toUtf8(path("unmappable")) + "> failed d");
}

TEST_F(foundationFilesTest, lineSpanOperations) {
  const char text[] = "key = value";
  lineSpan s{text, 11};
  EXPECT_FALSE(s.skipPrefix("key = value and more", false));
  // The span shrinks from 11 to 8 here, to 7 after the blank and to 5 after advance(2). Positions
  // count from the current start, which puts the last e of "= value" at 6.
  EXPECT_TRUE(s.skipPrefix("key", true));
  EXPECT_TRUE(s.skipBlanks());
  EXPECT_EQ(s.find('='), 0);
  EXPECT_EQ(s.findLast('e'), 6);
  EXPECT_EQ(s.find('#'), -1);
  EXPECT_TRUE(s.advance(2));
  EXPECT_EQ(std::string(s.start, s.length), "value");
  EXPECT_FALSE(s.skipPrefix("value", true));  // nothing left after it: reported
  EXPECT_FALSE(s.advance(9));

  lineSpan none;
  // An empty span gives 0, the same number as a match at the first character, while a failed
  // search in a filled span gives -1. Callers must rule out an empty span first.
  EXPECT_EQ(none.find('x'), 0);
  EXPECT_EQ(none.findLast('x'), 0);
  EXPECT_FALSE(none.advance(1));
  EXPECT_FALSE(none.skipBlanks());
  EXPECT_FALSE(none.skipPrefix("a", false));
  EXPECT_EQ(rec.places(), (std::vector<std::string>{"mm_file:277", "mm_file:304", "mm_file:319", "mm_file:337",
                                                    "mm_file:357", "mm_file:264"}));
}

TEST_F(foundationFilesTest, byteWriterGrowsOnTheHeapAndNeverDropsData) {
  std::uint8_t local[8];
  streamOrigin origin{nullptr, "owner.cpp", 42, false};
  streamOut out(origin, local, sizeof local);
  out.growOp = &streamOut::growHeapFn;
  // Eight bytes fill the local buffer exactly, so growth starts only with the ninth.
  ASSERT_TRUE(out.put("12345678", 8));
  EXPECT_EQ(out.start, local);
  ASSERT_TRUE(out.put("9", 1));
  EXPECT_NE(out.start, local);
  EXPECT_TRUE(out.owned);
  EXPECT_EQ(out.capacity, 4096u);
  EXPECT_EQ(std::memcmp(out.start, "123456789", 9), 0);
  std::uint8_t* cursor = out.growHeap(8193);
  // growHeap returns where the next byte goes in the current block; pointers into the former block
  // can be stale after a reallocation.
  EXPECT_EQ(cursor, out.start + 9);
  // 8193 is one more than two steps of 4096, so the capacity goes up to three steps, 12288.
  EXPECT_EQ(out.capacity, 12288u);
  auto lines = rec.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("WARNING: streamOut (file owner.cpp line 42) alloc 4096 bytes."), std::string::npos);
  EXPECT_NE(lines[1].find("realloc to 12288 bytes."), std::string::npos);

  int rewinds = 0;
  static int* counter;
  counter = &rewinds;
  out.onRewind = [](streamOut&) { ++*counter; };
  // Rewinding empties the writer but keeps its heap block, so the capacity is still 12288 below.
  EXPECT_EQ(out.rewind(), out.start);
  EXPECT_EQ(out.length(), 0u);
  EXPECT_EQ(rewinds, 1);

  // A heap that refuses the growth leaves the writer as it was.
  std::uint8_t* before = out.start;
  vxAllocFailAfter(0);
  EXPECT_FALSE(out.put(std::string(20000, 'q').data(), 20000));
  vxAllocFailReset();
  EXPECT_EQ(out.start, before);
  EXPECT_EQ(out.capacity, 12288u);
  EXPECT_TRUE(out.put("ok", 2));

  // Without a grow operation a write that does not fit fails, and what was written stays.
  rec.clear();
  std::uint8_t small[4];
  streamOut fixed(origin, small, sizeof small);
  ASSERT_TRUE(fixed.put("abc", 3));
  // 3 + 2 bytes exceed the 4 available, and the write is refused as a whole: the length stays 3
  // instead of reaching 4.
  EXPECT_FALSE(fixed.put("de", 2));
  EXPECT_EQ(fixed.length(), 3u);
  EXPECT_EQ(std::memcmp(small, "abc", 3), 0);
  ASSERT_EQ(rec.lines().size(), 1u);
  EXPECT_NE(rec.lines()[0].find("FATAL ERROR: streamOut (file owner.cpp line 42) failed to grow."), std::string::npos);
}

TEST_F(foundationFilesTest, firstLineReaders) {
  install.writeFile(native("ip"), "192.168.100.200\r\n");
  install.writeFile(native("long"), "0123456789abcdefghij");
  install.writeFile(native("one"), "7");
  install.writeFile(native("empty"), "");
  install.writeFile(native("breakFirst"), "\nrest");
  install.writeFile(native("bel"), "host\x07junk");
  // The literal is split because the hex escape would otherwise take the a as another digit. The
  // length is given because a zero byte would end the string early: 2 bytes for the mark, 6 for
  // abc and 4 for the line end.
  install.writeFile(native("wide"), std::string("\xFF\xFE"
                                                "a\0b\0c\0\r\0\n\0",
                                                12));
  install.writeFile(native("wideNoMark"), std::string("x\0y\0", 4));
  install.writeFile(native("oneByte"), "z");

  struct {
    const char* file;
    bool ok;
    const char* text;
  } narrow16[] = {
      {"ip", true, "192.168.100.200"},
      {"long", true, "0123456789abcde"},
      {"one", true, "7"},
      {"empty", false, ""},
      {"breakFirst", true, ""},
      {"bel", true, "host"},
      {"wide", false, ""},
      {"missing", false, ""},
  };
  // Success with an empty text, as for breakFirst, differs from the failure for empty, so the
  // result has to be checked before the line is used. Fifteen characters and a terminator are the
  // limit: the address in ip fits exactly, the longer text is cut after e.
  for (auto& c : narrow16) {
    char line[16];
    EXPECT_EQ(readFirstLine16(path(c.file).c_str(), line), c.ok) << c.file;
    if (c.ok) {
      EXPECT_STREQ(line, c.text) << c.file;
    }
  }
  char line64[64];
  ASSERT_TRUE(readSmallFileLine(path("long").c_str(), line64));
  EXPECT_STREQ(line64, "0123456789abcdefghij");

  struct {
    const char* file;
    bool ok;
    const char16_t* text;
  } wide[] = {{"wide", true, u"abc"}, {"wideNoMark", true, u"xy"}, {"oneByte", false, u""}, {"empty", false, u""}};
  // The mark is optional and does not become part of the text; a single byte is not a whole
  // char16_t, so oneByte fails.
  for (auto& c : wide) {
    char16_t line[64];
    EXPECT_EQ(readFirstLineWide(path(c.file).c_str(), line), c.ok) << c.file;
    if (c.ok) {
      EXPECT_EQ(std::u16string(line), c.text) << c.file;
    }
  }
  EXPECT_TRUE(rec.reports().empty());  // a missing file is not reported
}

}  // namespace
